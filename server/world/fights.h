// The fights the battle engine runs: one registry keyed by a fight id, kept on the stores'
// event loop (every member touched only there, inside `Context::call`). Each fight holds
// its battle, the characters fighting it and the waits of its round driver, counted on a
// steady clock the caller hands in: an order that does not come within the wait starts the
// round on what stands (the last order, else an attack), a pause whose GO does not come is
// released, and acknowledgements that do not come are given up on. The waits that run out
// with no request are the owner's `tick`.
//
// Frames for a member go back to the request that caused them (`order`, `ack`, `start`)
// or, when no request of that member caused them (a wait run out, a settlement's save that
// came in, another member's order), through the players in play (`Players::push`), sent
// with that member's next answers.
//
// Nothing a client sends is trusted: the fighter is the member the caller names, never a
// figure of a body; rows, targets, skills, bag slots and pets go through the engine's own
// checks and a refused order answers the engine's refusal with nothing filed; an
// acknowledgement never counts past the round (or pause) the fight is in.
//
// A fight has one window per character in it: its fighters (a lone fighter, a party side
// by side, a duel's two sides, the challenged side's window seeing the field handed
// across, or a bout's scripted fighter, whom the server plays) and its watchers, who are sent every round and
// acknowledge it but file nothing. Each fighter files its own orders; a round starts once every active
// fighter has filed. Every fighter is settled by the one settlement of the fight's end.
//
// A fight the server plays from a script of its own (`ScriptedFight`, `start_scripted`) is
// held the same way for its one fighter, with no battle: the script answers the fighter's
// orders and acknowledgements, and its end is the engine's settlement of a fight it did not
// play.
//
// A fighter whose connection dropped (`drop`) is away: it fights on with its cleaned
// standing order until the fight ends and is settled into the store, or, when no end
// comes within AWAY_ROUNDS and nobody is left to play it, the fight is cancelled with
// nothing paid.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/error.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/requests/battle.h"
#include "rules/common/rng.h"
#include "rules/friends/store.h"
#include "server/accounts/store/battle_store.h"
#include "server/accounts/store/store.h"
#include "server/combat/battle.h"
#include "server/combat/encounters.h"
#include "server/world/players.h"

namespace ks2::server::world {

using FightClock = std::chrono::steady_clock;

// Rounds an away fighter fights on before the fight is cancelled.
inline constexpr int AWAY_ROUNDS = 200;
// Tries of a settlement whose save failed, each a wait apart, before the fight ends
// without its body (logged).
inline constexpr int SETTLE_TRIES = 3;

// A fight whose windows are all gone played out on the standing orders: the open round
// finished, then whole rounds up to AWAY_ROUNDS. Its end mode, 0 when no end came.
std::uint32_t fight_out_away(combat::Battle& battle);

// What a fight reads from outside, over the character store: each fighter's derived stats
// with its worn set, the quest rules' experience factor of an authored fight, and the
// store a fight writes. The rest is the engine's own defaults (the holy, pet and sheet rules).
class StoreServices final : public combat::BattleServices {
 public:
  StoreServices(accounts::CharacterStore& chars, rules::rng::Source* rng);
  combat::CharStats char_stats(const core::Json& character) const override;
  // The quest rules' factor on a won authored fight's experience.
  double fight_exp_bonus(std::int64_t fight_id) const override;
  combat::BattleStore* store() const override { return &store_; }

 private:
  accounts::CharacterStore& chars_;
  mutable accounts::AccountsBattleStore store_;
};

// A character who fights: its roster identity and its id.
struct Fighter {
  std::string identity;
  std::int64_t character = 0;
};

// The setup of a fight of `who` (its stored record `character`, with its battle pet out)
// against `party`. The record is read in place: it must stand unchanged until the battle is
// built. Loop thread only.
combat::BattleSetup fighter_setup(accounts::CharacterStore& chars, const Fighter& who,
                                  const core::Json& character, combat::Party party, bool wild = false);

// The engine's settlement of a fight the engine did not play (a scripted one): `who` as
// stored, with its battle pet, against `party`, settled with `end_mode` as a non-wild fight
// the engine had brought to that end; `left`, when handed, the HP and MP the fight left the
// character at, which the store then keeps. Its experience goes by the engine's own curve
// and level cap. `done` gets the FightEnd body once the save holds, on the loop's thread;
// nothing (logged) when the character is not stored, the party is empty or the settlement
// fails. Loop thread only.
struct Left {
  std::int32_t hp = 0;
  std::int32_t mp = 0;
};
// `fight_id`, when not 0, is the authored fight the party was rolled from (a win of it
// spends a believed rumour of that fight); `seconds`, when given, how long it was fought (a
// win counts them on a timed guild run).
void settle_unplayed(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who,
                     combat::Party party, std::uint32_t end_mode, std::optional<Left> left,
                     std::function<void(std::optional<core::Bytes>)> done, std::int64_t fight_id = 0,
                     std::optional<double> seconds = std::nullopt);

// What a fight is besides its party: met on a walk (wild) or asked for (an event's spawn, a
// guard's practice pack, a Survival round, a quest step's), the backdrop when its monsters name none, and
// what its end runs once, on the loop's thread, after the engine's settlement: the end mode (END_VICTORY,
// END_DEFEAT, END_FLED), or 0 for a fight cancelled or given up with nothing paid.
struct FightTerms {
  bool wild = true;
  std::int64_t fight_bg = 0;
  std::int64_t fight_id = 0;  // the authored fight asked for (0: none), whose rumour a win spends
  // A duel of the guild war: it ends as the war does (a loser left at 1 HP, the pets settled
  // as in a lost fight), not as a plain duel whose bars go back to the stored figures.
  bool war = false;
  // A round of the Survival Test: the level gap runs in it as in a wild fight, and the
  // monsters' side never goes under its even factor.
  bool survival = false;
  // A quest step's fight: its monsters lie crossed once down.
  bool quest_fight = false;
  std::function<void(std::uint32_t end)> settled;
  // Run on the loop's thread for each fighter who escapes, as it escapes: one who fled
  // takes no part in the end the others fight to (its own end is END_FLED).
  std::function<void(std::int64_t character)> fled;
};

// A fight the server plays from a script of its own rather than with the battle engine (a
// show of the development world's): the registry holds it for its one fighter, hands it the
// fighter's orders and acknowledgements and runs out its waits, and once it is decided pays
// it with the engine's settlement of a fight it did not play (`settle_unplayed`) against the
// authored fight its terms name, rolled at the fighter's stored level. Its frames carry no
// end: the end the settlement made (or, when it paid nothing, `unpaid_end`) is the registry's.
class ScriptedFight {
 public:
  virtual ~ScriptedFight() = default;
  // What opens it: the fight start and the notices that go with it.
  virtual std::vector<Push> opening() const = 0;
  // An order (0x0c/0x22) and an acknowledgement (0x0c/0x26), as the client's request read.
  virtual std::vector<Push> order(const proto::requests::FightOrder& order, FightClock::time_point now) = 0;
  virtual std::vector<Push> ack(const proto::requests::FightAck& ack, FightClock::time_point now) = 0;
  // What its waits run out into by `now`; when they next run out (nothing once decided).
  virtual std::vector<Push> tick(FightClock::time_point now) = 0;
  virtual std::optional<FightClock::time_point> due() const = 0;
  // It is decided, and with which end mode (END_VICTORY, END_DEFEAT, END_FLED), the
  // character left at the HP and MP its last round showed.
  virtual bool over() const = 0;
  virtual std::uint32_t end_mode() const = 0;
  virtual Left left() const = 0;
  virtual std::int64_t round() const = 0;
  // The FightEnd body (0x0c/0x24) told when the settlement paid nothing.
  virtual core::Bytes unpaid_end() const = 0;
};

// A watch refused: the fight has the most watchers it admits.
KS2_DECLARE_ERROR(WatchersFull, core::Error);

class Fights {
 public:
  Fights(accounts::CharacterStore& chars, rules::rng::Source& random, Players& players);
  // Every fight still running is dropped (fought out away and settled, or cancelled).
  ~Fights();
  Fights(const Fights&) = delete;
  Fights& operator=(const Fights&) = delete;

  struct Started {
    std::int64_t id = 0;
    std::vector<Push> opening;  // the fight start (0x0c/0x21) for the fighter
  };
  // A fight of `who` against `party` (instances as roll_encounter or roll_scripted_fight
  // make them), its waits `wait` long from `now`; the fighter's record among the players in
  // play names it. A fighter of a party in play takes its party along (`start_party`): the
  // other members in play on its map, stored, and standing in no fight. Throws core::NotFoundError when the
  // character is not stored, core::ValueError when the fight does not build or the character fights already.
  Started start(Fighter who, combat::Party party, FightTerms terms, FightClock::time_point now,
                FightClock::duration wait);
  // Who fights beside `who` when its fight starts now: `who` first, then the members of its
  // party in play that `start` takes along (five fighters at most).
  std::vector<Fighter> company(Fighter who) const;
  // As `start`, the party side by side: `members` leader first (five at most), each
  // stored, each in play and fighting nothing; the leader's opening is answered and each
  // other member's left for it among the players in play.
  Started start_party(std::vector<Fighter> members, combat::Party party, FightTerms terms,
                      FightClock::time_point now, FightClock::duration wait);
  // A duel of two players: `challenger` leads (END_VICTORY is its win), `challenged` is
  // the side it fights, whose opening (the field handed across) is left for it in play;
  // `pk` a player kill (the engine's kill settlement). Throws as `start`.
  KS2_TEST_SEAM Started start_duel(Fighter challenger, Fighter challenged, FightTerms terms, bool pk,
                                   FightClock::time_point now, FightClock::duration wait);
  // As above, side against side: `challengers` (their leader first) against `challenged`
  // (their lead first), five at most each, no character twice; every window of the
  // challenged side sees the field handed across and is left its opening in play.
  Started start_duel(std::vector<Fighter> challengers, std::vector<Fighter> challenged, FightTerms terms,
                     bool pk, FightClock::time_point now, FightClock::duration wait);
  // A bout of `who`, a stored character no player plays (a scripted fighter), against
  // `party`, for others to watch: the server plays it on its standing order (an attack),
  // as a fighter away fights on, so nothing is sent at the start. Its first round starts
  // `first` after `now`; each later one once every watcher (`watch`) acknowledged the last,
  // or `wait` after it. A bout nobody watches when its round is due is fought out at once
  // (as a fight whose windows are all gone). Its end is the engine's settlement of `who`.
  // Throws as `start`.
  Started start_bout(Fighter who, combat::Party party, FightTerms terms, FightClock::time_point now,
                     FightClock::duration first, FightClock::duration wait);
  // A fight of `who` played by `script` (its waits its own), paid at its end by the
  // engine's settlement against the authored fight `terms.fight_id`; the fighter's record
  // among the players in play names it, and `opening` is the script's. Its end goes to the
  // fighter through the players in play once the settlement's save holds, then
  // `terms.settled` runs. A fighter whose connection dropped is away: the script plays on by
  // its waits at once, and its end is settled, or it is cancelled with nothing paid when no
  // end comes within AWAY_ROUNDS rounds. Throws as `start` (a null script: core::ValueError).
  Started start_scripted(Fighter who, std::unique_ptr<ScriptedFight> script, FightTerms terms,
                         FightClock::time_point now);
  // `watcher` watches the running fight: the watch mark, the fight's start and the
  // watchers list for it, the new list left for every other window. Throws
  // core::NotFoundError when the fight is not running or the watcher is not stored,
  // core::ValueError when the character fights or watches already, WatchersFull when
  // combat::MAX_WATCHERS watch it already.
  std::vector<Push> watch(std::int64_t fight, Fighter watcher);
  // The watcher leaves the fight it watches (the mark cleared for it); whether it watched.
  bool unwatch(std::int64_t character);
  // The running fight `character` watches; nothing when none.
  std::optional<std::int64_t> watched_by(std::int64_t character) const;
  // The characters fighting in fight `fight` (away or not), leader first; none when it is
  // not here.
  std::vector<std::int64_t> fighters(std::int64_t fight) const;
  // Those of them who escaped it, in the same order: asked by what its end runs
  // (`FightTerms::settled`), while the fight is still here; none for a fight not here.
  std::vector<std::int64_t> fled(std::int64_t fight) const;

  // An order (0x0c/0x22) of `character` in fight `fight`: the frames for it (a refusal, a
  // round's frames, or none while others are awaited; none for a watcher's, which files
  // nothing). Nothing at all for a fight that is not running or a character that neither
  // fights nor watches it: the order is none of the fight's. The fight is looked up once,
  // here: the caller names the fight its character stands in.
  std::optional<std::vector<Push>> order(std::int64_t fight, std::int64_t character,
                                         const proto::requests::FightOrder& order,
                                         FightClock::time_point now);
  // An acknowledgement (0x0c/0x26) of a fighter or a watcher: the frames of the round or
  // pause it lets go on; nothing at all, as for an order.
  std::optional<std::vector<Push>> ack(std::int64_t fight, std::int64_t character,
                                       const proto::requests::FightAck& ack, FightClock::time_point now);
  // Runs out every wait due by `now` (frames pushed to the players in play) and forgets the
  // fights whose end went out.
  void tick(FightClock::time_point now);
  // When `tick` next has something to do (a settlement waiting on its save: soon).
  std::optional<FightClock::time_point> due(FightClock::time_point now) const;

  // The fight is here and its end has not gone out.
  bool running(std::int64_t fight) const;
  // `character` fights in the running fight `fight` (not away, not fled).
  KS2_TEST_SEAM bool fights_in(std::int64_t fight, std::int64_t character) const;
  // `character` watches the running fight `fight`.
  KS2_TEST_SEAM bool watches(std::int64_t fight, std::int64_t character) const;
  // The round the fight stands in (or ended in, until the next tick forgets it); nothing
  // for a fight not here.
  KS2_TEST_SEAM std::optional<std::int64_t> round(std::int64_t fight) const;
  // The battle of the running fight `fight` the engine plays; null for one not here.
  KS2_TEST_SEAM const combat::Battle* battle(std::int64_t fight) const;
  // The running fight `character` fights in; nothing when none.
  std::optional<std::int64_t> fight_of(std::int64_t character) const;
  // `character` fights with its pet `uid` in a running fight not yet settled for it
  // (away or not): the pet took the field there, and is out or stood down since. Its pay
  // is the fight's to settle, so the pet may not change hands meanwhile.
  bool fights_with_pet(std::int64_t character, std::int64_t uid) const;
  // The running bout whose scripted fighter `character` is; nothing when none.
  std::optional<std::int64_t> bout_of(std::int64_t character) const;
  KS2_TEST_SEAM std::size_t size() const { return fights_.size() + scripted_.size(); }
  // How long a round of a fight a request starts (a duel) waits for orders.
  FightClock::duration round_wait() const { return round_wait_; }
  void set_round_wait(FightClock::duration wait) { round_wait_ = wait; }
  // The friend store whose pairs a party's settled fight counts (every friend pair of its
  // fighters gains the friendship of one fight together); null, the default: none. It must
  // outlive the registry.
  void set_friends(rules::friends::FriendStore* friends) { friends_ = friends; }

  // `character`'s connection dropped: it fights on away and its fight is settled, or
  // cancelled. Nothing is sent to it. Idempotent; nothing for a character not fighting.
  void drop(std::int64_t character);
  // `character` is taken out of play (the operator's ban): the fight it alone plays is
  // called off with nothing paid (the program's end hook run with 0, its watchers told the
  // end); one others fight too goes on without it, and one already decided ends as decided,
  // as at `drop`. Nothing is sent to it. Nothing for a character not fighting.
  void cancel(std::int64_t character);

  struct Fight;  // fight.h
  struct Scripted;

  // When each fight next has something for the registry, kept as its waits change so that
  // a wake reads the fights due, not every fight: the wait `tick` runs out (any phase), and
  // what `due` makes of it (a wait, a settlement's save, an end to forget, or nothing).
  class Timeline {
   public:
    enum class Wait { None, At, Saving, Over };
    struct Wake {
      std::optional<FightClock::time_point> tick;
      Wait wait = Wait::None;
      FightClock::time_point at{};  // Wait::At
    };
    void put(std::int64_t id, const Wake& wake);
    void erase(std::int64_t id);
    // The fights whose wait ran out by `now`, by id.
    std::vector<std::int64_t> ran_out(FightClock::time_point now) const;
    // The earliest of the waits, a save's soon, and an end's now; nothing when none.
    std::optional<FightClock::time_point> next(FightClock::time_point now) const;
    // The fights whose end went out, to forget.
    const std::set<std::int64_t>& over() const { return over_; }

   private:
    std::map<std::int64_t, Wake> of_;
    std::set<std::pair<FightClock::time_point, std::int64_t>> ticks_, ats_;
    std::set<std::int64_t> saving_, over_;
  };

 private:
  void sweep();
  // Where `character` sits in the running fight `fight`, from one look at the fights: the
  // script it plays, or its window in the engine's fight as a fighter who plays it or as its
  // watcher; neither when it neither fights nor watches it.
  struct Seat;
  Seat seat_of(std::int64_t fight, std::int64_t character) const;
  // The running scripted fight `fight`, with `character` playing it when handed; null when none.
  Scripted* scripted(std::int64_t fight, std::optional<std::int64_t> character = std::nullopt) const;
  // What a scripted fight answers `character`'s request or its waits with, and its
  // settlement once it is decided.
  std::vector<Push> after(Scripted& s, std::vector<Push> frames, FightClock::time_point now);
  Started open(std::shared_ptr<Fight> f, combat::BattleSetup setup, FightTerms terms,
               FightClock::time_point now);
  // The stored record, read in place, of a character that may take a new window (fights
  // and watches nothing); throws as `start`.
  const core::Json& joining(const Fighter& who) const;
  // The fights `character` has a window in (a fighter's or a watcher's, done or not),
  // oldest first; empty when none. The looks by character read these, not every fight: a
  // position report asks whether its character watches one.
  std::span<const std::int64_t> windows_of(std::int64_t character) const;
  void keep_window(std::int64_t character, std::int64_t fight);

  accounts::CharacterStore& chars_;
  rules::rng::Source& random_;
  Players& players_;
  // Before the fights: a fight let go with the registry still finds its timeline.
  Timeline timeline_;
  Timeline scripted_timeline_;
  // True while the registry stands: each fight holds it, so that a save answering after
  // the registry (and the store and players it stands on) went touches nothing.
  std::shared_ptr<bool> held_ = std::make_shared<bool>(true);
  std::map<std::int64_t, std::shared_ptr<Fight>> fights_;
  // Each character's fights in `fights_` it has a window in, oldest first (windows_of).
  std::map<std::int64_t, std::vector<std::int64_t>> windows_;
  std::map<std::int64_t, std::shared_ptr<Scripted>> scripted_;
  std::int64_t next_ = 1;
  FightClock::duration round_wait_ = std::chrono::seconds(30);
  rules::friends::FriendStore* friends_ = nullptr;
};

}  // namespace ks2::server::world

// One fight's own type, which needs the registry's types above.
#include "server/world/fight.h"  // IWYU pragma: export
