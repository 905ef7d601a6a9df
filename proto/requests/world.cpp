/*
 * Writes and reads the bodies of position, character, party, event, trade, pvp, friend, marriage
 * and vendor requests. Apart from the position tick, each writer hands its fields to `words` in
 * body order, and each reader gives `read_words` a lambda that builds the struct from the same
 * order. `read_words` checks for 4 * N bytes before it loads any and ignores the rest, so a
 * two-word request is read from 8 bytes or more and refused at 7. Ids, verdicts and kinds come
 * back as sent; only flags are turned into bools.
 */
#include "proto/requests/world.h"

#include <array>
#include <initializer_list>

namespace ks2::proto::requests {

namespace {

// N is part of the type, so a lambda that takes Words<2> does not compile with read_words<1>.
template <std::size_t N>
using Words = std::array<std::uint32_t, N>;

// The order inside the braces is the order in the body, four bytes a value, so two values give 8
// bytes.
core::Bytes words(std::initializer_list<std::uint32_t> values) {
  core::ByteWriter w;
  for (const std::uint32_t v : values) w.u32(v);
  return w.take();
}

// A flag takes a whole word, which lets the readers fetch it like any other field.
std::uint32_t flag(bool on) {
  return on ? 1 : 0;
}

// The body's first N words made into a request by `make`; nothing for a body shorter.
template <std::size_t N, class Make>
auto read_words(core::ByteView body, Make make) -> std::optional<decltype(make(Words<N>{}))> {
  if (body.size() < 4 * N) return std::nullopt;
  Words<N> w{};
  for (std::size_t i = 0; i < N; ++i) w[i] = core::load_u32(body.data() + 4 * i);
  return make(w);
}

}  // namespace

// The body has 16 bytes: the character at offsets 0 and 4, x at 8, y at 10 and a zero word at 12.
// The u16 coordinates are why it is not built with `words`.
core::Bytes position_tick_body(const PositionTick& q) {
  return core::ByteWriter().u32(q.character).u32(q.character).u16(q.x).u16(q.y).u32(0).take();
}

std::optional<PositionTick> read_position_tick(core::ByteView body) {
  if (body.size() < POSITION_TICK_BODY) return std::nullopt;
  const std::uint8_t* p = body.data();
  // The second character word at offset 4 and the word after y are skipped without being compared.
  // Offsets 8 and 10 are tied to the writer's layout and must change with it.
  return PositionTick{core::load_u32(p), core::load_u16(p + 8), core::load_u16(p + 10)};
}

core::Bytes char_select_body(const CharSelect& q) {
  return words({q.character});
}

std::optional<CharSelect> read_char_select(core::ByteView body) {
  // The braces fill the struct by position, here and in the readers below, so the words must
  // follow the order in which its members are declared. Where two members share a type, a swap
  // still compiles and mixes up their values.
  return read_words<1>(body, [](const Words<1>& w) { return CharSelect{w[0]}; });
}

core::Bytes char_delete_body(const CharDelete& q) {
  return words({q.character});
}

std::optional<CharDelete> read_char_delete(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return CharDelete{w[0]}; });
}

core::Bytes party_apply_body(const PartyApply& q) {
  return words({q.leader});
}

std::optional<PartyApply> read_party_apply(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return PartyApply{w[0]}; });
}

core::Bytes party_decide_body(const PartyDecide& q) {
  return words({q.applicant, q.verdict});
}

std::optional<PartyDecide> read_party_decide(core::ByteView body) {
  // The verdict is kept as a plain number, so a value such as 9 comes through as 9 and is left for
  // the caller to judge.
  return read_words<2>(body, [](const Words<2>& w) { return PartyDecide{w[0], w[1]}; });
}

core::Bytes party_kick_body(const PartyKick& q) {
  return words({q.member});
}

std::optional<PartyKick> read_party_kick(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return PartyKick{w[0]}; });
}

core::Bytes party_transfer_body(const PartyTransfer& q) {
  // This is the same one-word layout as the kick body. The bytes alone do not tell the two apart,
  // so the reader has to be chosen by the kind of message.
  return words({q.member});
}

std::optional<PartyTransfer> read_party_transfer(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return PartyTransfer{w[0]}; });
}

core::Bytes event_request_body(const EventRequest& q) {
  return words({q.event, q.action});
}

std::optional<EventRequest> read_event_request(core::ByteView body) {
  // The action is not matched against the event; both words are handed on as they came.
  return read_words<2>(body, [](const Words<2>& w) { return EventRequest{w[0], w[1]}; });
}

core::Bytes event_fight_body(const EventFight& q) {
  return words({q.event, q.spawn});
}

std::optional<EventFight> read_event_fight(core::ByteView body) {
  return read_words<2>(body, [](const Words<2>& w) { return EventFight{w[0], w[1]}; });
}

core::Bytes trade_ask_body(const TradeAsk& q) {
  return words({q.other});
}

std::optional<TradeAsk> read_trade_ask(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return TradeAsk{w[0]}; });
}

core::Bytes trade_answer_body(const TradeAnswer& q) {
  return words({q.asker, q.verdict});
}

std::optional<TradeAnswer> read_trade_answer(core::ByteView body) {
  // The asker comes first and the verdict second, the same shape as a party decision.
  return read_words<2>(body, [](const Words<2>& w) { return TradeAnswer{w[0], w[1]}; });
}

core::Bytes trade_action_body(const TradeAction& q) {
  return words({q.action});
}

std::optional<TradeAction> read_trade_action(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return TradeAction{w[0]}; });
}

core::Bytes pvp_challenge_body(const PvpChallenge& q) {
  return words({q.target});
}

std::optional<PvpChallenge> read_pvp_challenge(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return PvpChallenge{w[0]}; });
}

core::Bytes pvp_setting_body(const PvpSetting& q) {
  return words({flag(q.allow)});
}

std::optional<PvpSetting> read_pvp_setting(core::ByteView body) {
  // Any nonzero word counts as allowed, though the writer sends only 1 or 0: a 7 reads as true and
  // would be written back as 1.
  return read_words<1>(body, [](const Words<1>& w) { return PvpSetting{w[0] != 0}; });
}

core::Bytes pvp_watch_body(const PvpWatch& q) {
  return words({q.target});
}

std::optional<PvpWatch> read_pvp_watch(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return PvpWatch{w[0]}; });
}

core::Bytes friend_add_body(const FriendAdd& q) {
  return words({q.other});
}

std::optional<FriendAdd> read_friend_add(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return FriendAdd{w[0]}; });
}

core::Bytes friend_remove_body(const FriendRemove& q) {
  return words({q.other});
}

std::optional<FriendRemove> read_friend_remove(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return FriendRemove{w[0]}; });
}

core::Bytes friend_read_body(const FriendRead& q) {
  return words({q.message});
}

std::optional<FriendRead> read_friend_read(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return FriendRead{w[0]}; });
}

core::Bytes friend_info_request_body(const FriendInfoRequest& q) {
  return words({q.other});
}

std::optional<FriendInfoRequest> read_friend_info_request(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return FriendInfoRequest{w[0]}; });
}

core::Bytes friend_setting_body(const FriendSetting& q) {
  return words({flag(q.allow_add), flag(q.refuse_msg)});
}

std::optional<FriendSetting> read_friend_setting(core::ByteView body) {
  // Both flags have the same type, so only their place tells them apart: allow_add at offset 0,
  // refuse_msg at offset 4. The words 1, 0 read as adding allowed and messages not refused.
  return read_words<2>(body, [](const Words<2>& w) { return FriendSetting{w[0] != 0, w[1] != 0}; });
}

core::Bytes friend_block_body(const FriendBlock& q) {
  return words({q.other, flag(q.on)});
}

std::optional<FriendBlock> read_friend_block(core::ByteView body) {
  // Only the second word is a flag; the first is an id and keeps its full value.
  return read_words<2>(body, [](const Words<2>& w) { return FriendBlock{w[0], w[1] != 0}; });
}

core::Bytes friend_history_request_body(const FriendHistoryRequest& q) {
  return words({q.other});
}

std::optional<FriendHistoryRequest> read_friend_history_request(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return FriendHistoryRequest{w[0]}; });
}

core::Bytes marry_body(const Marry& q) {
  return words({q.npc});
}

std::optional<Marry> read_marry(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return Marry{w[0]}; });
}

core::Bytes celebrate_body(const Celebrate& q) {
  return words({q.npc});
}

std::optional<Celebrate> read_celebrate(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return Celebrate{w[0]}; });
}

core::Bytes divorce_body(const Divorce& q) {
  return words({q.npc, q.kind});
}

std::optional<Divorce> read_divorce(core::ByteView body) {
  // An 8-byte body is needed even when the kind is 0, since a body with the NPC alone is refused.
  return read_words<2>(body, [](const Words<2>& w) { return Divorce{w[0], w[1]}; });
}

core::Bytes vendor_browse_body(const VendorBrowse& q) {
  return words({q.seller});
}

std::optional<VendorBrowse> read_vendor_browse(core::ByteView body) {
  return read_words<1>(body, [](const Words<1>& w) { return VendorBrowse{w[0]}; });
}

core::Bytes vendor_buy_body(const VendorBuy& q) {
  return words({q.seller, q.kind, q.key, q.qty});
}

std::optional<VendorBuy> read_vendor_buy(core::ByteView body) {
  // The longest body of the `words` requests, 16 bytes: seller at 0, kind at 4, key at 8 and qty
  // at 12. All four are u32, so the compiler does not notice if this order and the writer's drift
  // apart.
  return read_words<4>(body, [](const Words<4>& w) { return VendorBuy{w[0], w[1], w[2], w[3]}; });
}

}  // namespace ks2::proto::requests
