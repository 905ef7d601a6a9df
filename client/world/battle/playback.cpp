// The round boundary's links to the orders until their own module lands (a round played
// on without our order, a pause answered, an open pick lapsing, a round sent while our
// character is down) and the acknowledgement of a played round or segment.
#include <algorithm>

#include "client/net/session.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() { return core::log::get("ks2.battle"); }

}  // namespace

bool BattleScene::_played_on_without_us() {
  if (events.empty() && !end_result && round_no == 0) return false;
  logger()->info("the server played round {} without an order from us", round_no);
  committed = true;
  round_pending = false;
  state = "run";
  return true;
}

void BattleScene::_answer_turn() {
  const std::optional<std::int64_t> seq = _pause_seq;
  turn_answered = true;
  turn_prompt.reset();
  _pause_seq.reset();
  // No round may wait on us: a pause answered without an action frame (and the orders
  // cannot file one yet) is acknowledged, which the server takes as "play the filed
  // order".
  if (seq) _send_ack(round_no, seq);
}

void BattleScene::_lapse_pick() {
  picker.reset();
  bag_window.reset();
  pet_window.reset();
  aiming = false;
  pet_aiming = false;
}

void BattleScene::_send_round() {
  // Our character is down and no pet fights on: nothing to send, the rounds just flow.
  if (player && player->dead && !_pet_only()) {
    committed = true;
    round_pending = true;
    state = "run";
  }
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
