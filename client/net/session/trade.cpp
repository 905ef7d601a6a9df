// Trades between two players: the notice push (0x03/0x81), the state push (0x03/0x86)
// and the four trade requests; the give to a player (0x03/0x80) shares their offer body.
#include "rules/trade.h"

#include <algorithm>

#include "client/net/session/families.h"
#include "client/net/session/social.h"
#include "rules/charnames.h"

namespace ks2::client::net::session {

static_assert(TRADE_MAX_ITEMS == rules::trade::MAX_ITEMS && TRADE_MAX_PETS == rules::trade::MAX_PETS &&
              TRADE_EMPTY_SLOT == rules::trade::EMPTY_SLOT);

namespace {

// One pet tail at `off`: its pets and its whole length as it claims it (64 bits: 8 + 212
// times a count the wire states), or nothing when fewer than 8 bytes remain.
std::optional<std::pair<std::vector<rules::pets::Pet>, std::uint64_t>> pet_tail(core::ByteView body,
                                                                                std::uint64_t off) {
  if (off > body.size() || body.size() - off < 8) return std::nullopt;
  const std::uint64_t count = core::load_u32(body.data() + off + 4);
  const std::uint64_t length = 8 + PET_RECORD * count;
  const std::uint64_t have = std::min<std::uint64_t>(length, body.size() - off);
  auto pets =
      parse_pet_list(body.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(have))).second;
  return std::pair{std::move(pets), length};
}

}  // namespace

std::optional<TradeState> parse_trade_state(core::ByteView body) {
  if (body.size() < TRADE_STATE_RECORD) return std::nullopt;
  core::ByteReader r(body);
  TradeState t;
  t.open = r.u32() != 0;
  t.partner_id = r.u32();
  t.partner_name = rules::charnames::decode(r.bytes(16));
  t.my_locked = r.u32() != 0;
  t.my_confirmed = r.u32() != 0;
  t.their_locked = r.u32() != 0;
  t.their_confirmed = r.u32() != 0;
  t.my_gold = r.u32();
  for (std::size_t i = 0; i < TRADE_MAX_ITEMS; ++i) {
    MyTradeItem cell{r.u32(), r.u32(), r.u32()};
    if (cell.slot != TRADE_EMPTY_SLOT && cell.qty > 0) t.my_items.push_back(cell);
  }
  t.their_gold = r.u32();
  for (std::size_t i = 0; i < TRADE_MAX_ITEMS; ++i) {
    TheirTradeItem cell{r.u32(), r.u32()};
    if (cell.type != 0 && cell.qty > 0) t.their_items.push_back(cell);
  }
  std::uint64_t off = TRADE_STATE_RECORD;
  if (auto mine = pet_tail(body, off)) {
    t.my_pets = std::move(mine->first);
    off += mine->second;
    if (auto theirs = pet_tail(body, off)) t.their_pets = std::move(theirs->first);
  }
  return t;
}

namespace {

bool on_trade_notice(Session& s, const QKFrame& f) {
  push_capped(s.trade_notices, *parse_trade_notice(f.body));
  return true;
}

bool on_trade_state(Session& s, const QKFrame& f) {
  auto state = parse_trade_state(f.body);
  if (!state) return true;
  s.trade = std::move(*state);
  ++s.trade_version;
  return true;
}

std::vector<rules::trade::Pair> pairs(const std::vector<Gift>& gifts) {
  return {gifts.begin(), gifts.end()};
}

}  // namespace

void register_trade_frames(Session& s) {
  s.register_branch(OP_WORLD, SUB_TRADE_NOTICE, on_trade_notice, 12);
  s.register_branch(OP_WORLD, SUB_TRADE_STATE, on_trade_state, TRADE_STATE_RECORD);
}

bool Session::in_trade() const {
  return trade && trade->open;
}

bool Session::trade_ask(std::int64_t char_id) {
  return _request("the trade ask", OP_WORLD, SUB_TRADE_ASK,
                  [&] { return core::ByteWriter().u32(exact_u32(char_id, "character id")).take(); });
}

bool Session::trade_answer(std::int64_t asker_id, std::int64_t verdict) {
  return _request("the trade answer", OP_WORLD, SUB_TRADE_ANSWER, [&] {
    return core::ByteWriter().u32(exact_u32(asker_id, "asker id")).u32(exact_u32(verdict, "verdict")).take();
  });
}

bool Session::trade_offer(std::int64_t gold, const std::vector<Gift>& gifts,
                          const std::vector<std::int64_t>& pets) {
  return _request("the trade offer", OP_WORLD, SUB_TRADE_OFFER,
                  [&] { return rules::trade::trade_offer_body(gold, pairs(gifts), pets); });
}

bool Session::trade_action(std::int64_t action) {
  return _request("the trade action", OP_WORLD, SUB_TRADE_ACTION,
                  [&] { return core::ByteWriter().u32(exact_u32(action, "action")).take(); });
}

bool Session::give_to_player(std::int64_t char_id, std::int64_t gold, const std::vector<Gift>& gifts) {
  if (!client.connected()) return _send(OP_WORLD, SUB_GIVE_PLAYER);  // logged, nothing sent
  if (char_id <= 0 || (gold <= 0 && gifts.empty())) return false;
  return _request("the give to a player", OP_WORLD, SUB_GIVE_PLAYER, [&] {
    core::ByteWriter w;
    w.u32(exact_u32(char_id, "character id"));
    w.bytes(core::ByteView(rules::trade::offer_body(gold, pairs(gifts))));
    return w.take();
  });
}

}  // namespace ks2::client::net::session
