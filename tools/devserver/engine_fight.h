// A fight computed by the battle engine for one connection: the character as the
// character store holds it (with its battle pet) against a pack the encounter rules
// rolled, its rounds run on the orders the client sends, its end settled through the
// engine's settlement (exp, gold, items, pet growth written to the store, one save, then
// the FightEnd body).
//
// The object lives on the connection's thread; every touch of the battle and the store
// runs on the ServerCore loop's thread through `ServerCore::call`. The clocks are the
// connection's: an order that does not come within the wait starts the round on what
// stands (the last order, else an attack), a pause whose GO does not come is released,
// and acknowledgements that do not come are given up on. A save's completion arrives on
// the loop's thread and waits in a guarded outbox until the next `tick`.
//
// Nothing the client sends is trusted: the fighter is the connection's own character,
// never a figure of a body; rows, targets, skills, bag slots and pets go through the
// engine's own checks and a refused order answers the engine's refusal with nothing
// filed; an acknowledgement never counts past the round (or pause) the fight is in.
//
// A dropped connection (`drop`, also run by the destructor) leaves the fighter away: it
// fights on with its cleaned standing order until the fight ends and is settled, or, when
// no end comes within AWAY_ROUNDS, the fight is cancelled with nothing paid.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "rules/common/rng.h"
#include "server/accounts/battle_store.h"
#include "server/combat/battle.h"
#include "server/combat/encounters.h"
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

// Rounds an away fighter fights on before the fight is cancelled.
inline constexpr int AWAY_ROUNDS = 200;
// Tries of a settlement whose save failed, each a wait apart, before the fight ends
// without its body (logged).
inline constexpr int SETTLE_TRIES = 3;
// How long a scripted fight's settlement waits for its save.
inline constexpr std::chrono::seconds SETTLE_WAIT{5};

// A fight whose windows are all gone played out on the standing orders: the open round
// finished, then whole rounds up to AWAY_ROUNDS. Its end mode, 0 when no end came.
std::uint32_t fight_out_away(server::combat::Battle& battle);

// What a fight reads from outside, over the character store: each fighter's derived
// stats with its worn set, its stored pets (found under the identity of the character
// that owns them), and the store a fight writes. The rest is the engine's own defaults
// (the holy, pet and sheet rules).
class StoreServices final : public server::combat::BattleServices {
 public:
  // `identities`: the login identity of each fighting character, by its id.
  StoreServices(server::accounts::CharacterStore& chars, std::map<std::int64_t, std::string> identities,
                rules::rng::Source* rng);
  server::combat::CharStats char_stats(const core::Json& character) const override;
  std::optional<core::Json> stored_pet(std::int64_t char_id, std::int64_t uid) const override;
  server::combat::BattleStore* store() const override { return &store_; }

 private:
  server::accounts::CharacterStore& chars_;
  std::map<std::int64_t, std::string> identities_;
  mutable server::accounts::AccountsBattleStore store_;
};

// The engine's settlement of a fight the engine did not play (the guard's scripted one):
// the character as stored, with its battle pet, against the pack the world's authored
// fight `fight` rolls at the character's level, settled with `end_mode` as a non-wild
// fight the engine had brought to that end. Its experience goes by the
// engine's own curve and level cap, with no level of a script's. The FightEnd body once
// the save holds; nothing (logged) when the character is not stored, the settlement fails
// or its save does not come within `wait`. Called off the loop's thread.
std::optional<core::Bytes> settle_scripted(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                           std::uint32_t end_mode, Clock::duration wait);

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

// The engine's figures of the scripted fight: one battle held for the fight's life, the
// character as stored (its battle pet out) against the pack the world's authored fight
// `fight` rolls, drawing from `rng` (the server's random source when none is handed). The
// character shows its engine unit's figures; its own basic attack is the engine's swing of
// that unit on the pack's monster standing for the target, at the HP the fight shows; the
// end is settled on this battle with the HP and MP the last round left the character, so
// the store keeps what the fight showed. Called off the loop's thread.
class ScriptedFigures {
 public:
  // Nothing (logged) when the character is not stored or the pack does not roll.
  static std::shared_ptr<ScriptedFigures> open(ServerCore& core, const FightSeat& seat, std::int64_t fight,
                                               std::unique_ptr<rules::rng::Source> rng = nullptr);
  ~ScriptedFigures();
  ScriptedFigures(const ScriptedFigures&) = delete;
  ScriptedFigures& operator=(const ScriptedFigures&) = delete;

  // `shown` with the engine unit's level, HP, MP, attack and speed.
  Figures me(Figures shown) const;
  // The engine's swing of the character's unit on the pack's `place`-th monster (taken round
  // the pack), standing at `hp`: its event under the fight's ids `src` and `tgt`.
  RoundEvent swing(std::uint32_t src, std::uint32_t tgt, std::size_t place, std::int32_t hp);
  // The engine's settlement of the end `end_mode`, the character left at `hp` and `mp`: the
  // FightEnd body once its save holds, nothing (logged) when it fails or does not come
  // within `wait`.
  std::optional<core::Bytes> settle(std::uint32_t end_mode, std::int32_t hp, std::int32_t mp,
                                    Clock::duration wait);

  struct Held;

 private:
  ScriptedFigures(ServerCore& core, std::shared_ptr<Held> held) : core_(core), held_(std::move(held)) {}
  ServerCore& core_;
  std::shared_ptr<Held> held_;
};

// What a fight is besides its party: met on a walk (wild) or asked for (an event's spawn),
// the backdrop when its monsters name none, and what its end runs once, on the loop's
// thread, after the engine's settlement: the end mode (END_VICTORY, END_DEFEAT, END_FLED),
// or 0 for a fight cancelled or given up with nothing paid (also when it never built).
struct FightTerms {
  bool wild = true;
  std::int64_t fight_bg = 0;
  std::function<void(std::uint32_t end)> settled;
};

class EngineFight {
 public:
  // A fight against `party` (instances as roll_encounter or roll_scripted_fight make them).
  // Throws core::NotFoundError when the character is not stored, core::ValueError when the
  // fight does not build.
  EngineFight(ServerCore& core, FightSeat seat, server::combat::Party party, Clock::time_point now,
              Clock::duration wait, FightTerms terms = {});
  ~EngineFight();
  EngineFight(const EngineFight&) = delete;
  EngineFight& operator=(const EngineFight&) = delete;

  // The fight start (0x0c/0x21).
  std::vector<Reply> opening();
  // An action frame (0x0c/0x22): a refusal, a round's frames, or nothing while others
  // are awaited.
  std::vector<Reply> order(core::ByteView body, Clock::time_point now);
  // An acknowledgement (0x0c/0x26): the round or pause it lets go on.
  std::vector<Reply> ack(core::ByteView body, Clock::time_point now);
  // What the clocks run out into by `now`, and a settled end that has come in.
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const;
  // The FightEnd went out (or the fight was cancelled).
  bool over() const;
  // The round the fight stands in.
  std::int64_t round() const;
  // The connection dropped: the fighter fights on away and the fight is settled, or
  // cancelled. Nothing is sent. Idempotent.
  void drop();

  struct State;

 private:
  ServerCore& core_;
  std::shared_ptr<State> state_;
};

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

// What a connection keeps of the field: the walk, and the engine fight it led to. Play
// hands it the character's accepted spots and, while a fight runs, its action frames and
// acknowledgements.
class FieldFights {
 public:
  FieldFights(ServerCore& core, Clock::duration wait) : core_(core), wait_(wait) {}

  // What a won wild fight on a map runs once settled, on the loop's thread; it may run
  // after the connection is gone, so it holds nothing of the connection's.
  std::function<void(std::int64_t map_no)> wild_won;

  // The character stands at (x, y) on `map_no`: the opening of the fight it walked into,
  // or nothing. No walk counts while a fight runs.
  std::vector<Reply> walked(const FightSeat& seat, std::int64_t map_no, double x, double y,
                            Clock::time_point now);
  // A fight the walk did not start (an event spawn's): its opening, or nothing when one
  // runs already or it does not build (logged; its terms' end then runs with 0).
  std::vector<Reply> begin(const FightSeat& seat, server::combat::Party party, FightTerms terms,
                           Clock::time_point now);
  // A fight runs (its end not yet sent).
  bool running() const { return fight_ != nullptr; }
  // An action frame or acknowledgement of the running fight (its end comes with `tick`).
  std::vector<Reply> frame(std::uint16_t subop, core::ByteView body, Clock::time_point now);
  std::vector<Reply> tick(Clock::time_point now);
  std::optional<Clock::time_point> due() const { return fight_ ? fight_->due() : std::nullopt; }
  // The character leaves (another is chosen, the connection ends): a running fight is
  // dropped and the walk forgotten.
  void leave();

 private:
  // A fight whose engine or store work failed is dropped (settled away or cancelled), so
  // that the connection goes on.
  void give_up(const std::exception& e);

  ServerCore& core_;
  Clock::duration wait_;
  WildWalk walk_;
  std::unique_ptr<EngineFight> fight_;
};

}  // namespace ks2::devserver
