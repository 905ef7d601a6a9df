// The bag family: the bag dump (0x07/0x01), a piece worn (0x07/0x41) and taken off
// (0x07/0x42), a stack split (0x07/0x5D), the Sort (0x07/0x5C), a stack dragged to another
// slot (0x07/0x04) and the sacks (0x07/0x55), each worked by the character store's own
// operation on the stored character (server/accounts/bag/gear, bag_moves, sacks) and answered
// from what the record then holds. A refusal is the operation's own, answered with the
// bag's refusal line (a sack's with its state push and the sack code); nothing has moved.
// No sack is opened, filled or emptied in a fight (SACK_IN_BATTLE).
#include "server/serve/handlers/bag.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "proto/bodies.h"
#include "proto/messages.h"
#include "proto/requests/bag.h"
#include "rules/gems/wire.h"
#include "rules/items/bag.h"
#include "rules/items/equip.h"
#include "rules/items/sacks.h"
#include "rules/npcgate.h"
#include "rules/pets/crystals.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/gear.h"
#include "server/accounts/bag/moves.h"
#include "server/accounts/bag/sacks.h"
#include "server/accounts/money/mall.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/common.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/quest_steps.h"

namespace ks2::server::serve {

namespace {

namespace ns = proto;
namespace items = rules::items;
namespace sa = accounts;
namespace rq = proto::requests;
using core::Json;

// The stored bag after a request: its refusal line, or the pushes.
void answer(Session& s, Context& ctx, const std::optional<std::string>& refusal) {
  if (refusal) {
    serve_log()->info("bag request of character {} refused: {}", *s.character, *refusal);
    return ctx.out.send(bag_refusal_line(*refusal));
  }
  ctx.out.send(ctx.call([&] { return stored_bag(ctx.characters, s); }));
}

void dump(Session& s, Context& ctx) {
  ctx.out.send(ctx.call([&] {
    std::vector<Answer> out = stored_bag(ctx.characters, s);
    // The purse of Gold Ingots goes with the dump.
    if (const Json* c = ctx.characters.peek(s.identity, *s.character)) {
      const auto [silver, gold] = sa::ingots(*c);
      out.push_back(
          {ns::OP_STATUS, ns::SUB_INGOTS, core::ByteWriter().u32(word(silver)).u32(word(gold)).take()});
    }
    return out;
  }));
}

// The descriptor of what the stored bag holds in the asked slot; an empty or unknown slot is
// refused with the bag's own line.
void describe(Session& s, Context& ctx, const rq::ItemAsk& q) {
  const std::int64_t slot = q.slot;
  ctx.out.send(ctx.call([&]() -> std::vector<Answer> {
    const Json* c = ctx.characters.peek(s.identity, *s.character);
    const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
    if (!entry || !entry->is_object() || !entry->contains("type"))
      return {bag_refusal_line(sa::REFUSE_NOT_IN_BAG)};
    return {{ns::OP_STATUS, ns::SUB_ITEM_DESCRIPTOR,
             items::descriptor_body(slot, sa::number_at(*entry, "type"))}};
  }));
}

void wear(Session& s, Context& ctx, const rq::Equip& q) {
  const std::int64_t slot = q.slot;
  std::int64_t type = 0;
  const std::optional<std::string> refusal = ctx.call([&] {
    if (const Json* c = ctx.characters.peek(s.identity, *s.character))
      type = sa::int_field(core::member(core::member(*c, "inventory"), std::to_string(slot)), "type");
    return sa::equip_from_slot(ctx.characters, s.identity, *s.character, slot).refusal;
  });
  answer(s, ctx, refusal);
  // A quest stage that waits for this piece to be put on moves on (the server saw it worn).
  if (!refusal) ctx.out.send(ctx.call([&] { return put_on_paid(s, ctx, type); }));
}

void take_off(Session& s, Context& ctx, const rq::Unequip& q) {
  const std::uint32_t index = q.index;
  if (index >= items::EQUIP_SLOTS.size()) return answer(s, ctx, std::string(sa::REFUSE_NOTHING_WORN));
  const std::string_view box = items::EQUIP_SLOTS[index];
  answer(s, ctx,
         ctx.call([&] { return sa::unequip(ctx.characters, s.identity, *s.character, box).refusal; }));
}

void split(Session& s, Context& ctx, const rq::StackSplit& q) {
  const std::int64_t slot = q.slot, qty = q.qty, type = q.type;
  answer(s, ctx, ctx.call([&] {
    return sa::split_stack(ctx.characters, s.identity, *s.character, slot, qty, type).refusal;
  }));
}

void sort(Session& s, Context& ctx) {
  ctx.call([&] { sa::sort_bag(ctx.characters, s.identity, *s.character); });
  answer(s, ctx, std::nullopt);
}

void move(Session& s, Context& ctx, const rq::ItemMove& q) {
  const std::int64_t dst = q.to, src = q.from;
  const bool moved =
      ctx.call([&] { return sa::move_slot(ctx.characters, s.identity, *s.character, src, dst).has_value(); });
  answer(s, ctx, moved ? std::nullopt : std::optional<std::string>(sa::REFUSE_NOT_IN_BAG));
}

// ---- the sacks

Answer sack_state(std::int64_t slot, std::int64_t type, std::int64_t code, const Json& rows) {
  return {ns::OP_STATUS, ns::SUB_SACK_STATE, items::sack_body(slot, items::sack_capacity(type), code, rows)};
}

void sack(Session& s, Context& ctx, const rq::SackAsk& q) {
  const std::int64_t action = q.action, slot = q.sack_slot, other = q.other, qty = q.qty;
  struct Done {
    std::int64_t slot = 0, type = 0, code = items::SACK_OK;
    Json rows = Json::object();
    bool moved = false;
    std::vector<Answer> bag;
  };
  Done d = ctx.call([&] {
    Done out{.slot = slot};
    sa::CharacterStore& store = ctx.characters;
    const Json* c = store.record(s.identity, *s.character);
    const Json* entry = c ? sa::bag_entry(*c, slot) : nullptr;
    if (!entry || !items::is_sack(sa::number_at(*entry, "type"))) {
      out.code = items::SACK_NOT_A_SACK;
      return out;
    }
    // A fighter's bag belongs to its fight: its sacks open, fill and empty only outside one.
    if (s.fight) {
      out.code = items::SACK_IN_BATTLE;
    } else if (action == items::SACK_PUT) {
      const sa::SackPut p = sa::sack_put(store, s.identity, *s.character, slot, other, qty);
      out.code = p.code;
      out.slot = p.sack_slot;
      out.moved = p.code == items::SACK_OK;
    } else if (action == items::SACK_TAKE) {
      out.code = sa::sack_take(store, s.identity, *s.character, slot, other, qty).code;
      out.moved = out.code == items::SACK_OK;
    }
    if (const Json* after = store.record(s.identity, *s.character)) {
      const Json* held = sa::bag_entry(*after, out.slot);
      // Each row at the count a take gives of it (stack_qty): the state body takes only whole
      // counts, and would show a row stored without one as none.
      out.rows = sa::counted_bag(sa::sack_rows(held));
      out.type = held ? sa::number_at(*held, "type") : 0;
    }
    if (out.moved) out.bag = stored_bag(store, s);
    return out;
  });
  if (d.code != items::SACK_OK)
    serve_log()->info("sack request {} of character {} on slot {} refused: code {}", action, *s.character,
                      slot, d.code);
  ctx.out.send(sack_state(d.slot, d.type, d.code, d.rows));
  ctx.out.send(std::move(d.bag));
}

// A bag request refused before the store was asked: the bag's line, for a failed write the
// save failure's, for anything else what the request would have found.
std::vector<Answer> bag_refusal(Routed why, std::string_view refusal) {
  return {bag_refusal_line(why == Routed::UNSAVED ? sa::REFUSE_NOT_WRITTEN : refusal)};
}
std::vector<Answer> not_in_bag(Routed why, const Request&) {
  return bag_refusal(why, sa::REFUSE_NOT_IN_BAG);
}
std::vector<Answer> empty_slot(Routed why, const Request&) {
  return bag_refusal(why, sa::REFUSE_EMPTY_SLOT);
}
std::vector<Answer> nothing_worn(Routed why, const Request&) {
  return bag_refusal(why, sa::REFUSE_NOTHING_WORN);
}
std::vector<Answer> split_gone(Routed why, const Request&) {
  return bag_refusal(why, sa::REFUSE_SPLIT_GONE);
}
// A sack request refused: the state push of no sack, whatever the reason.
std::vector<Answer> sack_refusal(Routed, const Request&) {
  return {sack_state(0, 0, items::SACK_NOT_A_SACK, Json::object())};
}

}  // namespace

Answer bag_refusal_line(std::string_view why) {
  return {ns::OP_STATUS, ns::SUB_EQUIP_REFUSE, proto::code_text_body({0, std::string(why)}, true)};
}

std::string talk_refusal(const Context& ctx, const combat::ConnView& view, std::string_view what) {
  if (!view.talk) return "the character talks to no NPC";
  const auto rec = rules::npcgate::npc(*view.talk);
  const std::string npc = rec && !rec->name.empty() ? fmt::format("NPC {} ({})", *view.talk, rec->name)
                                                    : fmt::format("NPC {}", *view.talk);
  if (!ctx.gate.talking_to(view)) return npc + " is not in reach of the character";
  return fmt::format("{} does not offer {}", npc, what);
}

std::vector<Answer> stored_bag(sa::CharacterStore& store, const Session& s) {
  std::vector<Answer> a;
  if (!s.character) return a;
  // What a full bag left owed lands as soon as there is room, before the bag is told.
  for (const auto& [type, qty] : sa::deliver_owed_items(store, s.identity, *s.character))
    serve_log()->info("{} of item {} owed to character {} land in its bag", qty, type, *s.character);
  const Json* c = store.peek(s.identity, *s.character);
  if (!c) return a;
  const Json inv =
      c->contains("inventory") && (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  const Json sockets = sa::sockets_for(store, s.identity, *s.character);
  std::map<std::string, std::int64_t, std::less<>> worn;
  for (const auto& [slot, type] : sa::equipment_for(store, s.identity, *s.character)) worn[slot] = type;
  a.push_back({ns::OP_STATUS, ns::SUB_INVENTORY, items::inventory_snapshot_body(sa::counted_bag(inv))});
  a.push_back({ns::OP_STATUS, ns::SUB_EQUIPMENT, items::equipment_frame_body(worn)});
  a.push_back({ns::OP_STATUS, ns::SUB_SOCKETS, rules::gems::sockets_body(inv, sockets)});
  // Which slots hold saved Magical Stones, and the pair each keeps, for the item card. A
  // stored stone the block cannot carry leaves the block empty; the bag is told all the same.
  core::Bytes stones;
  try {
    stones = rules::petres::stones_body(inv);
  } catch (const core::Error& e) {
    serve_log()->warn("the saved stones of character {} are not told: {}", *s.character, e.what());
    stones = core::ByteWriter().u32(0).take();
  }
  a.push_back({ns::OP_STATUS, ns::SUB_BAG_STONES, std::move(stones)});
  return a;
}

std::vector<Answer> used_bag(sa::CharacterStore& store, const Session& s,
                             const std::vector<std::int64_t>& changed) {
  const Json* c = s.character ? store.peek(s.identity, *s.character) : nullptr;
  if (!c) return {};
  std::vector<core::Bytes> records;
  for (const std::int64_t slot : changed) {
    const Json* e = sa::bag_entry(*c, slot);
    records.push_back(e ? items::occupancy_record(slot, sa::number_at(*e, "type"), sa::shown_qty(*e))
                        : items::empty_record(slot));
  }
  std::vector<Answer> a{{ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, items::occupancy_frame_body(records)}};
  std::ranges::move(stored_bag(store, s), std::back_inserter(a));
  return a;
}

std::vector<Answer> stored_gold(sa::CharacterStore& store, const Session& s) {
  const Json* c = s.character ? store.record(s.identity, *s.character) : nullptr;
  if (!c) return {};
  return {
      {ns::OP_VITALS, ns::SUB_VITALS_GOLD, core::ByteWriter().u32(word(sa::number_at(*c, "gold"))).take()}};
}

world::TradeReach trade_reach(sa::CharacterStore& store, world::Players& players,
                              rules::friends::FriendStore* friends) {
  return {store, players,
          [&store](const std::string& identity, std::int64_t character) {
            const Session who{.identity = identity, .character = character};
            std::vector<world::Push> out = stored_bag(store, who);
            for (Answer& a : stored_gold(store, who)) out.push_back(std::move(a));
            return out;
          },
          friends};
}

std::span<const Row> bag_rows() {
  // Every bag line but the sack's tells a failed write itself.
  static const Row ROWS[] = {
      {ns::OP_STATUS, ns::SUB_INVENTORY, bodiless<dump>, Stage::World, not_in_bag,
       READS_ONLY | TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_ITEM_DESCRIPTOR, by<rq::read_item_ask, describe>, Stage::World, not_in_bag,
       READS_ONLY | TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_EQUIP, by<rq::read_equip, wear>, Stage::World, empty_slot, TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_UNEQUIP, by<rq::read_unequip, take_off>, Stage::World, nothing_worn,
       TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_SPLIT_STACK, by<rq::read_stack_split, split>, Stage::World, split_gone,
       TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_SORT_BAG, bodiless<sort>, Stage::World, not_in_bag, TELLS_UNSAVED},
      // The pair carries the bag's push too; its shortest body is the move's two slots, so a
      // shorter move is refused as short, with the bag's line.
      {ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, by<rq::read_item_move, move>, Stage::World, not_in_bag,
       TELLS_UNSAVED},
      {ns::OP_STATUS, ns::SUB_SACK_REQUEST, by<rq::read_sack_ask, sack>, Stage::World, sack_refusal},
  };
  return ROWS;
}

}  // namespace ks2::server::serve
