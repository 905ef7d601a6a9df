// The round boundary's links to the orders: a round the server played on without our order,
// and the playback's bookkeeping (playback.h): the phases, the round, the pause and the
// acknowledgement of a played round or segment.
#include "client/world/battle/playback.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <ostream>
#include <string_view>
#include <utility>

#include "client/net/session.h"
#include "client/world/battle/clocks.h"
#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

// Both tables are indexed by the enumerator's value, so their order must follow the enums in
// playback.h: EventPhase::Counter is 3 and reads "counter".
constexpr std::array<std::string_view, 3> SCENE_PHASES{"first", "run", "end"};
constexpr std::array<std::string_view, 8> EVENT_PHASES{"dash", "swing", "snap", "counter",
                                                       "cast", "item",  "web",  "tail"};

}  // namespace

std::string_view phase_name(ScenePhase phase) {
  return SCENE_PHASES.at(static_cast<std::size_t>(phase));
}

std::string_view phase_name(EventPhase phase) {
  return EVENT_PHASES.at(static_cast<std::size_t>(phase));
}

std::ostream& operator<<(std::ostream& out, ScenePhase phase) {
  return out << phase_name(phase);
}

std::ostream& operator<<(std::ostream& out, EventPhase phase) {
  return out << phase_name(phase);
}

// Events are taken from the front of `events`, so an overflow loses the latest ones: with 4,000
// waiting and 200 arriving, room is 96 and the last 104 are left out.
std::size_t Playback::queue(const std::vector<net::session::FightEvent>& events) {
  // The min keeps the unsigned subtraction from wrapping should the queue ever exceed the cap.
  const std::size_t room = MAX_QUEUED_EVENTS - std::min(MAX_QUEUED_EVENTS, events_.size());
  const std::size_t take = std::min(room, events.size());
  events_.insert(events_.end(), events.begin(), events.begin() + static_cast<std::ptrdiff_t>(take));
  return take;
}

// front() on an empty vector is undefined, so callers must check first; the erase also invalidates
// the pointer next() gave.
net::session::FightEvent Playback::take_next() {
  net::session::FightEvent e = events_.front();
  events_.erase(events_.begin());
  return e;
}

std::vector<net::session::FightEvent> Playback::take_all() {
  return std::exchange(events_, {});
}

// Sets the event but not its phase or clock, which keep their old values until enter() is called.
net::session::FightEvent Playback::start_next() {
  event_ = take_next();
  return *event_;
}

void Playback::advance(ScenePhase to) {
  if (to > state_) state_ = to;
}

bool Playback::take_round(std::int64_t number, bool open, std::optional<std::int64_t> waits_on,
                          std::int64_t seq) {
  // Compared before the fields below are overwritten. Round 5 left open and then sent again as 5
  // continues (false); round 5 closed and then 5 again opens (true).
  const bool opens = number != round_no_ || !round_open_;
  round_no_ = number;
  round_open_ = open;
  turn_prompt_.reset();
  if (open && waits_on) turn_prompt_ = waits_on;
  turn_answered_ = false;
  _pick_hold = 0.0;
  _pause_seq.reset();
  if (open) _pause_seq = seq;
  // A closed round is acknowledged once it has played, whatever its number.
  _ack_due = !open;
  return opens;
}

// `_ack_due` is left alone, so a closed round still owed its acknowledgement can send it after
// this.
void Playback::close_for_end() {
  round_open_ = false;
  turn_prompt_.reset();
  _pause_seq.reset();
}

bool Playback::hold_pick(double dt) {
  _pick_hold += dt;
  return _pick_hold >= PICK_HOLD_T;
}

std::optional<std::int64_t> Playback::answer_turn() {
  turn_answered_ = true;
  turn_prompt_.reset();
  // Emptying the segment here keeps a later ack_pause() from acknowledging the pause the caller is
  // answering.
  return std::exchange(_pause_seq, std::nullopt);
}

void Playback::ack_pause() {
  if (turn_prompt_ || !_pause_seq) return;
  send_ack(*_pause_seq);
  _pause_seq.reset();
}

void Playback::ack_closed_round() {
  if (!_ack_due) return;
  // Cleared before sending, so repeated calls make one attempt per closed round.
  _ack_due = false;
  _acked_round = round_no_;
  send_ack(std::nullopt);
}

void Playback::send_ack(std::optional<std::int64_t> segment) const {
  const std::int64_t round = round_no_;
  // The acknowledgement takes 32-bit numbers: without this check 4,294,967,296 would be cast to 0
  // and name another round.
  if (round < 0 || round > 0xFFFFFFFFLL || (segment && (*segment < 0 || *segment > 0xFFFFFFFFLL))) return;
  std::optional<std::uint32_t> seg;
  if (segment) seg = static_cast<std::uint32_t>(*segment);
  if (!session_) {
    logger()->debug("round {} played; no session to acknowledge it to", round);
    return;
  }
  if (!session_->send_fight_ack(static_cast<std::uint32_t>(round), seg)) {
    logger()->warn("round {} could not be acknowledged: the connection is down", round);
  }
}

bool BattleScene::_played_on_without_us() {
  // The round number starts at 0, so a frame without events but with a positive number still
  // counts as played on.
  if (playback_.events().empty() && !end_result_ && playback_.round_no() == 0) return false;
  if (playback_.round_no() > 0) {
    logger()->info("the server played round {} without an order from us", playback_.round_no());
  } else if (playback_.events().empty()) {
    logger()->info("the server ended the fight before any round was played");
  } else {
    logger()->info("the server played a round without an order from us");
  }
  orders_.set_committed(true);
  orders_.set_round_pending(false);
  // taking_orders() requires First, so it is false from here on.
  playback_.advance(ScenePhase::Run);
  return true;
}

}  // namespace ks2::client::world::battle
