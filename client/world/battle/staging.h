// How the event playing is staged: the run it plays (the event and what folded into it: the
// rest of a cast or item use, the swings of a combo string), the swing of the string being
// played and whether its blow has landed, the counter-attack it brings, the combo counter
// shown, and the lead and hold of a cast, an item use and a capture net (the actor's own
// bank first, then the effect). The driver (driver.cpp) and the staging files (casts.cpp,
// camera.cpp, impacts.cpp, folding.cpp) set it as the event plays; the overlays read the
// combo counter.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "client/net/session/mirror.h"

namespace ks2::client::world::battle {

class Staging {
 public:
  using FightEvent = net::session::FightEvent;

  // ---- The run --------------------------------------------------------------------------
  const std::vector<FightEvent>& run() const { return _run; }
  void set_run(std::vector<FightEvent> run) { _run = std::move(run); }
  void extend_run(const std::vector<FightEvent>& more) { _run.insert(_run.end(), more.begin(), more.end()); }
  // The swing of the combo string being played (0: the first), and whether its blow (or
  // the run's impact) has landed.
  int combo_i() const { return _combo_i; }
  void set_combo_i(int swing) { _combo_i = swing; }
  // The next swing of the string: its blow has still to land.
  void next_combo() {
    ++_combo_i;
    _impact_done = false;
  }
  bool impact_done() const { return _impact_done; }
  void set_impact_done(bool done) { _impact_done = done; }
  // The swing the string is at, or `fallback` past its end.
  const FightEvent& combo_hit(const FightEvent& fallback) const {
    return _combo_i >= 0 && static_cast<std::size_t>(_combo_i) < _run.size() ? _run[_combo_i] : fallback;
  }
  // The combo counter shown (0: none).
  int combo_shown() const { return combo_shown_; }
  void set_combo_shown(int count) { combo_shown_ = count; }

  // ---- The counter-attack ---------------------------------------------------------------
  const std::optional<FightEvent>& counter_ev() const { return _counter_ev; }
  bool counter_hit() const { return _counter_hit; }
  // The event brings `counter`, not landed yet.
  void set_counter_ev(std::optional<FightEvent> counter) {
    _counter_ev = counter;
    _counter_hit = false;
  }
  void set_counter_hit(bool hit) { _counter_hit = hit; }

  // ---- The leads and holds ----------------------------------------------------------------
  // A cast: the seconds its art holds the field, the actor's lead before it goes off, and
  // whether it has.
  double cast_wait() const { return _cast_wait; }
  void set_cast_wait(double seconds) { _cast_wait = seconds; }
  double cast_lead() const { return _cast_lead; }
  void set_cast_lead(double seconds) { _cast_lead = seconds; }
  bool cast_fired() const { return _cast_fired; }
  void set_cast_fired(bool fired) { _cast_fired = fired; }
  // An item use: the actor's lead, and whether the item has gone off.
  double item_lead() const { return _item_lead; }
  void set_item_lead(double seconds) { _item_lead = seconds; }
  bool item_fired() const { return _item_fired; }
  void set_item_fired(bool fired) { _item_fired = fired; }
  // A capture net: the thrower's lead, and whether the net is out.
  double web_lead() const { return _web_lead; }
  void set_web_lead(double seconds) { _web_lead = seconds; }
  bool web_thrown() const { return _web_thrown; }
  void set_web_thrown(bool thrown) { _web_thrown = thrown; }

 private:
  std::vector<FightEvent> _run;
  int _combo_i = 0;
  bool _impact_done = false;
  int combo_shown_ = 0;
  std::optional<FightEvent> _counter_ev;
  bool _counter_hit = false;
  double _cast_wait = 0.0;
  double _cast_lead = 0.0;
  bool _cast_fired = true;
  double _item_lead = 0.0;
  bool _item_fired = false;
  double _web_lead = 0.0;
  bool _web_thrown = true;
};

}  // namespace ks2::client::world::battle
