/*
 * Turns bag and item requests into body bytes and back, keeping no state between calls. Most
 * bodies are rows of u32 words passed to the shared word helpers; the move packs two u16 and the
 * use may end early, so those two have readers of their own. A reader built on read_words_as names
 * no fields, so each writer's list must keep the order of its struct's members. Slots, counts and
 * types pass through unjudged.
 */
#include "proto/requests/bag.h"

#include "proto/requests/words.h"

namespace ks2::proto::requests {

using detail::read_words_as;
using detail::words_body;

core::Bytes item_move_body(const ItemMove& move) {
  // The destination goes first: a move from slot 2 to slot 5 is 05 00 02 00.
  return core::ByteWriter().u16(move.to).u16(move.from).take();
}
std::optional<ItemMove> read_item_move(core::ByteView body) {
  // load_u16 gets a bare pointer and cannot check the length, so this test must come before both
  // loads.
  if (body.size() < ITEM_MOVE_SIZE) return std::nullopt;
  return ItemMove{core::load_u16(body.data()), core::load_u16(body.data() + 2)};
}

core::Bytes item_use_body(const ItemUse& use) {
  // The leading 0 holds the place of the unread word, putting the slot at offset 4 and the target
  // at 8.
  return words_body<3>({0, use.slot, use.target});
}
std::optional<ItemUse> read_item_use(core::ByteView body) {
  const auto head = detail::read_words<2>(body);
  if (!head) return std::nullopt;
  // The second, longer read only finds out whether the target came. An 8-byte body is still a
  // valid use with target 0, the same result as a target sent as 0.
  const auto whole = detail::read_words<3>(body);
  return ItemUse{(*head)[1], whole ? (*whole)[2] : 0};
}

core::Bytes item_ask_body(const ItemAsk& ask) {
  return words_body<1>({ask.slot});
}
std::optional<ItemAsk> read_item_ask(core::ByteView body) {
  return read_words_as<ItemAsk, 1>(body);
}

core::Bytes stock_ask_body(const StockAsk& ask) {
  return words_body<1>({ask.shop});
}
std::optional<StockAsk> read_stock_ask(core::ByteView body) {
  return read_words_as<StockAsk, 1>(body);
}

core::Bytes item_grant_body(const ItemGrant& grant) {
  return words_body<3>({grant.type, grant.qty, grant.slot});
}
std::optional<ItemGrant> read_item_grant(core::ByteView body) {
  return read_words_as<ItemGrant, 3>(body);
}

core::Bytes equip_body(const Equip& equip) {
  return words_body<1>({equip.slot});
}
std::optional<Equip> read_equip(core::ByteView body) {
  return read_words_as<Equip, 1>(body);
}

core::Bytes unequip_body(const Unequip& unequip) {
  return words_body<1>({unequip.index});
}
std::optional<Unequip> read_unequip(core::ByteView body) {
  return read_words_as<Unequip, 1>(body);
}

core::Bytes item_drop_body(const ItemDrop& drop) {
  return words_body<1>({drop.slot});
}
std::optional<ItemDrop> read_item_drop(core::ByteView body) {
  return read_words_as<ItemDrop, 1>(body);
}

core::Bytes prize_claim_body(const PrizeClaim& claim) {
  return words_body<1>({claim.slot});
}
std::optional<PrizeClaim> read_prize_claim(core::ByteView body) {
  return read_words_as<PrizeClaim, 1>(body);
}

core::Bytes gamble_body(const Gamble& gamble) {
  // The stake precedes the NPC, while the ingot and hours bodies lead with the NPC; swapped words
  // would still compile and keep the length.
  return words_body<2>({gamble.stake, gamble.npc});
}
std::optional<Gamble> read_gamble(core::ByteView body) {
  return read_words_as<Gamble, 2>(body);
}

core::Bytes sack_ask_body(const SackAsk& ask) {
  return words_body<4>({ask.action, ask.sack_slot, ask.other, ask.qty});
}
std::optional<SackAsk> read_sack_ask(core::ByteView body) {
  return read_words_as<SackAsk, 4>(body);
}

core::Bytes ingot_buy_body(const IngotBuy& buy) {
  return words_body<2>({buy.npc, buy.count});
}
std::optional<IngotBuy> read_ingot_buy(core::ByteView body) {
  return read_words_as<IngotBuy, 2>(body);
}

core::Bytes mall_buy_body(const MallBuy& buy) {
  return words_body<4>({buy.tab, buy.item, buy.qty, buy.currency});
}
std::optional<MallBuy> read_mall_buy(core::ByteView body) {
  return read_words_as<MallBuy, 4>(body);
}

core::Bytes master_hours_body(const MasterHours& ask) {
  return words_body<2>({ask.npc, ask.hours});
}
std::optional<MasterHours> read_master_hours(core::ByteView body) {
  return read_words_as<MasterHours, 2>(body);
}

core::Bytes stack_split_body(const StackSplit& split) {
  // Slot first and type last, the reverse of the grant's order.
  return words_body<3>({split.slot, split.qty, split.type});
}
std::optional<StackSplit> read_stack_split(core::ByteView body) {
  return read_words_as<StackSplit, 3>(body);
}

}  // namespace ks2::proto::requests
