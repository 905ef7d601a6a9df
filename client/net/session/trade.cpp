// Trades between two players: the notice push (0x03/0x81), the state push (0x03/0x86)
// and the four trade requests; the give to a player (0x03/0x80) shares their offer body.
#include "rules/trade.h"

#include <algorithm>

#include "client/net/session/families.h"
#include "client/net/session/readers.h"
#include "client/net/session/social.h"
#include "proto/requests/world.h"
#include "rules/trade_wire.h"

namespace ks2::client::net::session {

namespace rq = proto::requests;

static_assert(TRADE_MAX_ITEMS == rules::trade::MAX_ITEMS && TRADE_MAX_PETS == rules::trade::MAX_PETS &&
              TRADE_EMPTY_SLOT == rules::trade::EMPTY_SLOT);

std::optional<TradeState> parse_trade_state(core::ByteView body) {
  auto t = rules::trade::read_state(body);
  if (!t) return t;
  if (const auto& named = readers().named) {
    for (auto* list : {&t->my_pets, &t->their_pets}) {
      for (rules::pets::Pet& pet : *list) pet.name = named("pets", pet.name);
    }
  }
  return t;
}

namespace trade_frames {

bool on_trade_notice(Session& s, const QKFrame& f) {
  push_capped(s.trade_notices, *parse_trade_notice(f.body));
  return true;
}

bool on_trade_state(Session& s, const QKFrame& f) {
  auto state = parse_trade_state(f.body);
  if (!state) return true;
  s.trade = std::move(*state);
  s.trade_cancelled = false;
  ++s.trade_version;
  return true;
}

}  // namespace trade_frames

namespace {

std::vector<rules::trade::Pair> pairs(const std::vector<Gift>& gifts) {
  return {gifts.begin(), gifts.end()};
}

}  // namespace

bool Session::in_trade() const {
  return trade && trade->open && !trade_cancelled;
}

bool Session::trade_ask(std::int64_t char_id) {
  const bool sent = _request("the trade ask", OP_WORLD, SUB_TRADE_ASK,
                             [&] { return rq::trade_ask_body({exact_u32(char_id, "character id")}); });
  if (sent) push_capped(trade_asks_out, char_id, TRADE_ASKS_HELD);
  return sent;
}

bool Session::trade_answer(std::int64_t asker_id, std::int64_t verdict) {
  const bool sent = _request("the trade answer", OP_WORLD, SUB_TRADE_ANSWER, [&] {
    return rq::trade_answer_body({exact_u32(asker_id, "asker id"), exact_u32(verdict, "verdict")});
  });
  // A yes makes the asker a partner as our own ask does.
  if (sent && verdict == TRADE_ACCEPT) push_capped(trade_asks_out, asker_id, TRADE_ASKS_HELD);
  return sent;
}

bool Session::trade_offer(std::int64_t gold, const std::vector<Gift>& gifts,
                          const std::vector<std::int64_t>& pets) {
  return _request("the trade offer", OP_WORLD, SUB_TRADE_OFFER,
                  [&] { return rules::trade::trade_offer_body(gold, pairs(gifts), pets); });
}

bool Session::trade_action(std::int64_t action) {
  const bool ending = action == TRADE_CANCEL && in_trade();
  const bool sent = _request("the trade action", OP_WORLD, SUB_TRADE_ACTION,
                             [&] { return rq::trade_action_body({exact_u32(action, "action")}); });
  // Our cancel ends our side of the trade at once: nothing of ours waits any longer on a
  // server that never closes it.
  if (sent && ending) trade_cancelled = true;
  return sent;
}

bool Session::give_to_player(std::int64_t char_id, std::int64_t gold, const std::vector<Gift>& gifts) {
  if (!client.connected()) return _send(OP_WORLD, SUB_GIVE_PLAYER);  // logged, nothing sent
  if (gold <= 0 && gifts.empty()) return false;
  // The character id goes out as given, 0 too (the server's notice answers a give to no
  // one); a negative id does not fit the field and is refused as the body's encoding error.
  return _request("the give to a player", OP_WORLD, SUB_GIVE_PLAYER, [&] {
    return rules::trade::give_body(exact_u32(char_id, "character id"), gold, pairs(gifts));
  });
}

}  // namespace ks2::client::net::session
