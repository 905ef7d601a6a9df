// The round boundary's links to the orders: a round the server played on without our order,
// and the acknowledgement of a played round or segment.
#include <algorithm>

#include "client/net/session.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

}  // namespace

bool BattleScene::_played_on_without_us() {
  if (events.empty() && !end_result && round_no == 0) return false;
  if (round_no > 0) {
    logger()->info("the server played round {} without an order from us", round_no);
  } else if (events.empty()) {
    logger()->info("the server ended the fight before any round was played");
  } else {
    logger()->info("the server played a round without an order from us");
  }
  committed = true;
  round_pending = false;
  state = "run";
  return true;
}

void BattleScene::_send_ack(std::int64_t round, std::optional<std::int64_t> segment) {
  if (round < 0 || round > 0xFFFFFFFFLL || (segment && (*segment < 0 || *segment > 0xFFFFFFFFLL))) return;
  std::optional<std::uint32_t> seg;
  if (segment) seg = static_cast<std::uint32_t>(*segment);
  if (!session) {
    logger()->debug("round {} played; no session to acknowledge it to", round);
    return;
  }
  if (!session->send_fight_ack(static_cast<std::uint32_t>(round), seg)) {
    logger()->warn("round {} could not be acknowledged: the connection is down", round);
  }
}

}  // namespace ks2::client::world::battle
