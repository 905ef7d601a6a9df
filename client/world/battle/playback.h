// The scene's playback bookkeeping: the phase the scene is in, the events waiting to play
// and the one playing with its phase and clock, the round the feed has opened, the pause it
// waits on, the acknowledgement of what has played, the wait of a decided fight for its end,
// and the count of the frames the feed drops. It decides nothing: the feed (feed.cpp) tells
// it what came, the driver (driver.cpp) what has played, and it answers what is due.
//
// Main thread only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string_view>
#include <vector>

#include "client/net/session/mirror.h"
#include "core/seam.h"

namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::world::battle {

// The playback queue holds at most this many events; the excess is logged and dropped.
inline constexpr std::size_t MAX_QUEUED_EVENTS = 4096;

// The scene's phase: the opening command phase (the countdown on screen, no round sent
// yet), rounds flowing, the fight's end playing. It only moves on; a watched fight starts
// in Run.
enum class ScenePhase : std::uint8_t { First, Run, End };

// The phase of the event playing, in the order an attack runs through them; a cast, an
// item use and a capture have their own, and every event closes with its tail.
enum class EventPhase : std::uint8_t { Dash, Swing, Snap, Counter, Cast, Item, Web, Tail };

// The phases' names ("first", "run", "end"; "dash", "swing" ...), as the logs write them.
std::string_view phase_name(ScenePhase phase);
std::string_view phase_name(EventPhase phase);
std::ostream& operator<<(std::ostream& out, ScenePhase phase);
std::ostream& operator<<(std::ostream& out, EventPhase phase);

class Playback {
 public:
  // `session`: where the acknowledgements go; nothing: none are sent (logged).
  explicit Playback(net::session::Session* session = nullptr) : session_(session) {}

  // ---- The scene's phase ------------------------------------------------------------------
  ScenePhase state() const { return state_; }
  // Moves the scene on to `to`; a phase earlier than the one it is in is ignored.
  void advance(ScenePhase to);

  // ---- The event feed ---------------------------------------------------------------------
  // The events waiting to play, in order, and the one playing (nothing: none).
  const std::vector<net::session::FightEvent>& events() const { return events_; }
  const std::optional<net::session::FightEvent>& event() const { return event_; }
  // Whether nothing plays and nothing waits.
  bool idle() const { return !event_ && events_.empty(); }
  // Queues `events` behind those waiting, as many as MAX_QUEUED_EVENTS leaves room for;
  // answers how many it took.
  std::size_t queue(const std::vector<net::session::FightEvent>& events);
  // The event next in the queue; null: none waits.
  const net::session::FightEvent* next() const { return events_.empty() ? nullptr : &events_.front(); }
  // Takes the next event off the queue, to fold into the one playing or to land at once
  // (the queue holds one).
  net::session::FightEvent take_next();
  // Takes every event still waiting off the queue.
  std::vector<net::session::FightEvent> take_all();
  // The next event starts playing (the queue holds one): a copy of it.
  net::session::FightEvent start_next();
  // The event playing has ended, or is dropped.
  void end_event() { event_.reset(); }

  // ---- The playback time ------------------------------------------------------------------
  // The time the queued rounds may still take to play: each round opened adds `round_t`
  // (the longest an honest round of the field plays), to what a round still playing has
  // left when `carry` (a played round's leftover is not kept).
  void add_round_time(double round_t, bool carry) {
    _play_allowance = (carry ? std::max(0.0, _play_allowance) : 0.0) + round_t;
  }
  // The fight's end holds what is left to at most `round_t`; with nothing to play, none.
  void hold_time_to(double round_t) {
    _play_allowance = idle() ? 0.0 : std::clamp(_play_allowance, 0.0, round_t);
  }
  // `dt` of it is spent; true once it is all spent (the rest then lands at once).
  bool spend_time(double dt) {
    _play_allowance -= dt;
    return _play_allowance <= 0.0;
  }
  // What is left is given up: the rest has landed at once.
  void give_up_time() { _play_allowance = 0.0; }

  // ---- The event playing ------------------------------------------------------------------
  EventPhase event_phase() const { return event_phase_; }
  // Seconds the event has spent in its phase (or in its combo's hit).
  double event_t() const { return event_t_; }
  // The event enters `phase`, `t` seconds into it.
  void enter(EventPhase phase, double t = 0.0) {
    event_phase_ = phase;
    event_t_ = t;
  }
  // The phase's clock runs on `dt`, or starts again (the next hit of a combo string).
  void tick(double dt) { event_t_ += dt; }
  void restart_clock() { event_t_ = 0.0; }

  // ---- The round --------------------------------------------------------------------------
  std::int64_t round_no() const { return round_no_; }
  // Whether the round stays open: the server waits on an answer before it plays the rest.
  bool round_open() const { return round_open_; }
  // Takes a round frame: round `number`, left open (a pause) or closed, the unit of ours
  // it waits on (nothing: none of ours) and the pause's segment. A closed round is due its
  // acknowledgement once it has played; an open one drops what an earlier pause waited
  // for. True when the frame opens a round (a new number, or the last one was closed).
  bool take_round(std::int64_t number, bool open, std::optional<std::int64_t> waits_on, std::int64_t seq);
  // The fight's end closes the round: nothing of it waits for an answer any more.
  void close_for_end();

  // ---- The pause on one of our units ------------------------------------------------------
  // The unit of ours the open round waits on; nothing: none.
  KS2_TEST_SEAM std::optional<std::int64_t> turn_prompt() const { return turn_prompt_; }
  // Whether the pause on our unit has been answered.
  KS2_TEST_SEAM bool turn_answered() const { return turn_answered_; }
  // The open round's segment, while it waits on an answer or an acknowledgement.
  KS2_TEST_SEAM std::optional<std::int64_t> pause_seq() const { return _pause_seq; }
  // Whether the pause on our unit still waits for its answer.
  bool awaits_turn() const { return turn_prompt_ && !turn_answered_; }
  // Seconds the player has held the pause with a pick open.
  KS2_TEST_SEAM double pick_hold() const { return _pick_hold; }
  // The pick is held `dt` seconds more; true once it has been held PICK_HOLD_T.
  bool hold_pick(double dt);
  // The pause is answered: the segment it waited on (nothing: none), no longer pending.
  std::optional<std::int64_t> answer_turn();

  // ---- Acknowledgements -------------------------------------------------------------------
  // The number of the round acknowledged last.
  KS2_TEST_SEAM std::int64_t acked_round() const { return _acked_round; }
  // A pause on a unit not ours is acknowledged with its segment once the round's events
  // have played.
  void ack_pause();
  // A closed round that has played is acknowledged once, whatever its number.
  void ack_closed_round();
  // Acknowledges `segment` of the round (nothing: the whole round).
  void send_ack(std::optional<std::int64_t> segment) const;

  // ---- The end's wait and what the feed drops ----------------------------------------------
  // The seconds a decided fight has waited for its end since the last round came; a round
  // starts the wait again.
  double end_wait() const { return _end_wait; }
  void wait_end(double dt) { _end_wait += dt; }
  void restart_end_wait() { _end_wait = 0.0; }
  // Why the feed drops a frame: a round after the fight's end, an end after the first, a
  // round of another fight, a round naming units this fight never had (those events left
  // out), a join naming fighters beyond MAX_ARRIVALS.
  enum class Dropped : std::uint8_t {
    RoundAfterEnd,
    EndAfterEnd,
    ForeignRound,
    StrayRound,
    JoinBeyond,
    Count
  };
  // Counts one more frame dropped for `why`; true for the first, the one logged.
  bool drop(Dropped why) { return ++dropped_.at(static_cast<std::size_t>(why)) == 1; }

 private:
  net::session::Session* session_ = nullptr;
  ScenePhase state_ = ScenePhase::First;
  std::vector<net::session::FightEvent> events_;
  std::optional<net::session::FightEvent> event_;
  double _play_allowance = 0.0;
  EventPhase event_phase_ = EventPhase::Dash;
  double event_t_ = 0.0;
  std::int64_t round_no_ = 0;
  bool round_open_ = false;
  std::optional<std::int64_t> turn_prompt_;
  bool turn_answered_ = false;
  std::optional<std::int64_t> _pause_seq;
  double _pick_hold = 0.0;
  // A round is acknowledged once it has played, whatever its number: `_ack_due` marks a
  // closed round not acknowledged yet, so a number that jumps or goes down never leaves a
  // later round unacknowledged.
  std::int64_t _acked_round = 0;
  bool _ack_due = false;
  double _end_wait = 0.0;
  std::array<std::size_t, static_cast<std::size_t>(Dropped::Count)> dropped_{};
};

}  // namespace ks2::client::world::battle
