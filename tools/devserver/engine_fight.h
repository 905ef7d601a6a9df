// The development world's side of the battle engine's fights: the walk between wild rolls,
// the field's fights started in the server's registry of fights (server/world/fights.h,
// whose rows answer their orders and acknowledgements), and the engine's settlement and
// item checks of the scripted fight the guard plays (fight.h).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "server/combat/battle.h"
#include "server/combat/encounters.h"
#include "server/serve/session.h"
#include "server/world/fights.h"
#include "tools/devserver/core.h"
#include "tools/devserver/fight.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The character a fight or a walk belongs to: its login identity and its id, as the
// connection holds them.
struct FightSeat {
  std::string identity_hex;
  std::int64_t char_id = 0;
};

using server::world::AWAY_ROUNDS;
using server::world::fight_out_away;
using server::world::FightTerms;
using server::world::SETTLE_TRIES;
using server::world::StoreServices;

// How long a scripted fight's settlement waits for its save.
inline constexpr std::chrono::seconds SETTLE_WAIT{5};

// The engine's settlement of a fight the engine did not play (the guard's scripted one):
// the character as stored, with its battle pet, against the pack the world's authored
// fight `fight` rolls at the character's level, settled with `end_mode` as a non-wild
// fight the engine had brought to that end (server::world::settle_unplayed); `left`, when
// handed, the HP and MP the last round showed, which the store then keeps. Its experience
// goes by the engine's own curve and level cap, with no level of a script's. The FightEnd
// body once the save holds; nothing (logged) when the character is not stored, the
// settlement fails or its save does not come within `wait`. `seconds`: how long it was
// fought, which a win counts on a timed guild run. Called off the loop's thread.
std::optional<core::Bytes> settle_scripted(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                           std::uint32_t end_mode, Clock::duration wait,
                                           std::optional<server::world::Left> left = std::nullopt,
                                           std::optional<double> seconds = std::nullopt);

// The engine's side of a restorative the scripted fight plays, over the stored bag: the
// character as stored (its battle pet out) against the pack the world's authored fight
// `fight` rolls, the order filed as the client filed it. `scripted_item_ok`: the engine's
// order checks let it be filed (every item row names a restorative the stored bag holds
// enough of). `use_scripted_item`: the engine's item turn of row `row` (ROW_PLAYER,
// ROW_PET) on the target the order names, standing at `hp`, takes one out of the stored
// bag: what it gave back, the HP after it and the bag's snapshot body; nothing (logged)
// when the engine refused the order or used nothing. Off the loop's thread.
bool scripted_item_ok(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                      const server::combat::Order& order);
std::optional<ItemUsed> use_scripted_item(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                          std::uint32_t row, const server::combat::Order& order,
                                          std::int32_t hp);

// The walk between wild rolls in the development world's field zones: each accepted spot
// of the character adds the distance from the last (at most WALK_STEP_MAX a step), and
// when the walk budget the encounter rules drew is spent, the zone's wild party is rolled
// (the character's no-encounter timer keeping a weak pack away). Loop thread only.
inline constexpr double WALK_STEP_MAX = 400.0;

class WildWalk {
 public:
  // The party met at this step, or nothing. A new map (or the first spot) starts a new
  // budget. Reads the stored character; nothing for one that is not stored.
  std::optional<server::combat::Party> step(ServerCore& core, const FightSeat& seat, std::int64_t map_no,
                                            double x, double y);
  // Forgets the walk (a fight began, the character changed).
  void reset() { *this = WildWalk(); }
  double walked() const { return walked_; }
  double budget() const { return budget_; }

 private:
  std::optional<std::int64_t> map_;
  std::pair<double, double> at_{0.0, 0.0};
  double walked_ = 0.0;
  double budget_ = 0.0;
};

// What a connection keeps of the field: the walk, and the registry's fight it led to (the
// session's fight while it runs). Play hands it the character's accepted spots; the
// fight's orders and acknowledgements are the request layer's rows (handlers/fight.cpp).
class FieldFights {
 public:
  FieldFights(ServerCore& core, server::serve::Session& session, Clock::duration wait)
      : core_(core), session_(session), wait_(wait) {}
  // The running fight is dropped: fought out away and settled, or cancelled.
  ~FieldFights();
  FieldFights(const FieldFights&) = delete;
  FieldFights& operator=(const FieldFights&) = delete;

  // What a won wild fight on a map runs once settled, on the loop's thread; it may run
  // after the connection is gone, so it holds nothing of the connection's.
  std::function<void(std::int64_t map_no)> wild_won;

  // The character stands at (x, y) on `map_no`: the opening of the fight it walked into,
  // or nothing. No walk counts while a fight runs.
  std::vector<Reply> walked(const FightSeat& seat, std::int64_t map_no, double x, double y,
                            Clock::time_point now);
  // A fight the walk did not start (an event spawn's, the guard's practice pack): its
  // opening, or nothing when one runs already or it does not build (logged; its terms' end
  // then runs with 0).
  std::vector<Reply> begin(const FightSeat& seat, server::combat::Party party, FightTerms terms,
                           Clock::time_point now);
  // The connection's fight runs in the registry (its end not yet out).
  bool running() const;
  // Runs the registry's waits due by `now` (their frames left for the players in play);
  // whether the connection's fight ended with it (or before it), which forgets it.
  bool tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const;
  // The character leaves (another is chosen, the connection ends): a running fight is
  // dropped and the walk forgotten.
  void leave();

 private:
  std::vector<Reply> started(const FightSeat& seat, server::combat::Party party, FightTerms terms,
                             Clock::time_point now);

  ServerCore& core_;
  server::serve::Session& session_;
  Clock::duration wait_;
  WildWalk walk_;
  // The registry's fight the connection stands in, and its fighter.
  struct Running {
    std::int64_t fight = 0;
    std::int64_t character = 0;
  };
  std::optional<Running> fight_;
};

}  // namespace ks2::devserver
