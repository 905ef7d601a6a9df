// The open round: the units still to act, the events since its last frame, the orders in
// force, the pause before a per-unit window's unit and the GO that releases it, the end it
// reached, and the events that happened between rounds. The round driver (round.cpp) walks
// it; the order filing and the acknowledgements (orders.cpp) read the pause and give the GO.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "core/seam.h"
#include "server/combat/constants.h"
#include "server/combat/event.h"
#include "server/combat/orders.h"
#include "server/combat/roster.h"
#include "server/loop.h"

namespace ks2::server::combat {

// The end an open round reached; `none` while the fight goes on.
enum class RoundEnd : std::uint32_t { none = 0, victory = END_VICTORY, defeat = END_DEFEAT };

class RoundState {
 public:
  // ---- Between rounds.
  // Events that happened outside a round; the next round frame opens with them.
  KS2_TEST_SEAM const std::vector<EventRecord>& pending_events() const { return pending_events_; }
  void queue_event(const EventRecord& ev) { pending_events_.push_back(ev); }

  // ---- Opening a round.
  // The round opens: segment 0, its events the pending ones (and none pending), no order
  // in force yet.
  void open() {
    segment_ = 0;
    turn_events_ = std::move(pending_events_);
    pending_events_.clear();
    turn_orders_.clear();
  }
  // `order` is in force for the fighter `char_id` this round.
  void set_order(std::int64_t char_id, const Order& order) { turn_orders_[char_id] = order; }
  // The order in force for that fighter; nothing when none was put in force.
  const Order* order_for(std::int64_t char_id) const {
    const auto it = turn_orders_.find(char_id);
    return it == turn_orders_.end() ? nullptr : &it->second;
  }
  // The turn order of the round: open from here, no unit waited on or released, no end.
  void line_up(UnitList queue) {
    turn_queue_ = std::move(queue);
    waiting_ = nullptr;
    released_ = nullptr;
    round_end_ = RoundEnd::none;
  }

  // ---- Walking the round.
  bool in_round() const { return turn_queue_.has_value(); }
  // The units still to act; nothing while no round is open.
  KS2_TEST_SEAM const std::optional<UnitList>& turn_queue() const { return turn_queue_; }
  // The open round's queue, taken from its head by the driver. Only while `in_round`.
  UnitList& queue() { return *turn_queue_; }
  // The events since the round's last frame; each turn appends its own.
  std::vector<EventRecord>& events() { return turn_events_; }
  // A frame carried the events: the list starts again.
  void clear_events() { turn_events_.clear(); }
  // The segment number the round's next frame carries; `next_segment` once it is built.
  std::int64_t segment() const { return segment_; }
  void next_segment() { segment_ += 1; }
  // The end the round reached.
  RoundEnd round_end() const { return round_end_; }
  void set_end(RoundEnd end) { round_end_ = end; }

  // ---- The pause before a per-unit window's unit.
  // The round stops before `unit`: the pause is the frame about to be built (this
  // segment), and its GO is still to come.
  void pause(Unit* unit) {
    waiting_ = unit;
    pause_seg_ = segment_;
    go_ready_ = false;
  }
  // The unit before which the round is paused, or nothing.
  Unit* waiting() const { return waiting_; }
  // The segment of the frame that announced the pause; -1 for none yet.
  std::int64_t pause_seg() const { return pause_seg_; }
  // The GO for the waited unit came in.
  void go() { go_ready_ = true; }
  bool go_ready() const { return go_ready_; }
  // The round may take `unit` without stopping before it again.
  void release(Unit* unit) { released_ = unit; }
  Unit* released() const { return released_; }
  // A unit takes its turn: the pause and the release are spent.
  void take_turn() {
    released_ = nullptr;
    waiting_ = nullptr;
  }
  // The round is complete: nothing queued, waited on or released.
  void close() {
    turn_queue_.reset();
    waiting_ = nullptr;
    released_ = nullptr;
  }

 private:
  std::vector<EventRecord> pending_events_;
  std::optional<UnitList> turn_queue_;
  std::vector<EventRecord> turn_events_;
  std::map<std::int64_t, Order> turn_orders_;
  Unit* waiting_ = nullptr;
  Unit* released_ = nullptr;
  RoundEnd round_end_ = RoundEnd::none;
  std::int64_t segment_ = 0;
  // The connection handlers' clock on a paused unit; the engine never touches it.
  KS2_BY_DESIGN std::optional<TimerHandle> turn_timer_;
  std::int64_t pause_seg_ = -1;
  bool go_ready_ = false;
};

}  // namespace ks2::server::combat
