// One fight of the registry (server/world/fights.h): its battle, the window of each
// character in it, its round driver's phase and waits, and the settlement its end runs.
// Touched only on the loop's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/bytes.h"
#include "rules/common/rng.h"
#include "rules/friends/store.h"
#include "server/accounts/store/store.h"
#include "server/combat/battle.h"
#include "server/world/fights.h"
#include "server/world/players.h"

namespace ks2::server::world {

struct Fights::Fight : std::enable_shared_from_this<Fight> {
  enum class Phase { Orders, Paused, Acks, Ending, Settling, Over };

  // One character's view of the fight.
  struct Window {
    Fighter who;
    std::shared_ptr<combat::ConnView> conn = std::make_shared<combat::ConnView>();
    bool mirror = false;     // a duel's challenged side: the field handed across
    bool watcher = false;    // sent the rounds, files nothing
    bool away = false;       // its connection dropped (or it stopped watching)
    bool done = false;       // its end went out (it fled, or the fight was settled)
    bool run_noted = false;  // a won fight's time counted on its guild run (once, with its pay)
  };

  std::int64_t id = 0;
  Fighter who;  // the leader
  FightClock::duration wait;
  accounts::CharacterStore& chars;
  Players& players;
  StoreServices services;
  rules::rng::Source& rng;
  std::unique_ptr<combat::Battle> battle;
  std::vector<Window> windows;  // the fighters, leader first, then the watchers
  bool duel = false;
  std::size_t bags_told = 0;  // the battle's used items whose owners were told their bag
  bool bout = false;          // its fighter is played by the server, for watchers (start_bout)
  bool pk = false;            // a duel that is a player kill: the engine's kill settlement
  // Whether the registry is still here: shared by every fight it made, those it let go of
  // before its end among them. Once it is gone (and with it the store and the players in
  // play the fight may outlast), a save that answers touches nothing and tells nobody.
  std::shared_ptr<const bool> registry = std::make_shared<const bool>(true);
  bool gone() const { return !*registry; }
  Phase phase = Phase::Orders;
  std::optional<FightClock::time_point> deadline;
  FightClock::time_point begun{};  // when it opened: a won fight's time runs from here
  std::uint32_t end_mode = 0;
  int settle_tries = 0;
  std::int64_t next_watcher = 1;
  std::function<void(std::uint32_t)> settled;  // run once, by finished()
  std::function<void(std::int64_t)> on_fled;   // the terms' `fled`, for each fighter who escapes
  // A party's fight: the friend store its settlement counts the fighters' pairs in.
  rules::friends::FriendStore* friends = nullptr;
  // The character whose request runs now and its answers: its frames go there, every other
  // window's through the players in play.
  std::int64_t asking = 0;
  std::vector<Push>* reply = nullptr;
  // The registry's timeline while the registry holds the fight: every change of the phase
  // or the deadline is noted there.
  Timeline* timeline = nullptr;

  Fight(std::int64_t i, const std::vector<Fighter>& all, FightClock::duration d, accounts::CharacterStore& c,
        rules::rng::Source& r, Players& p)
      : id(i), who(all.front()), wait(d), chars(c), players(p), services(c, &r), rng(r) {
    for (const Fighter& f : all) windows.push_back({.who = f});
  }

  ~Fight();

  // The phase and the deadline as the registry's wakes read them.
  void note();

  Window* window_of(std::int64_t character);
  const Window* window_of(std::int64_t character) const;
  // A fighter window that still plays (neither away, nor fled).
  bool plays(const Window& w) const { return !w.watcher && !w.away && !w.done; }
  bool anyone_plays() const;

  // The window's record in play stands in this fight no more.
  void release(const Window& w);

  // The fight's end as its terms take it: once, the first word standing. The records in
  // play of its windows stand in it no more.
  void finished(std::uint32_t end);

  void emit(const Window& w, Push p);
  void to_all(const Push& p);

  // Each owner whose bag an item was drunk from since the last frame is told its bag after
  // the round frame that shows the drink, so its fight bag no longer offers what is gone.
  void tell_bags();

  void over();

  // One step of the round driver as frames: the join of units that came onto the field,
  // then the round frame; the phase that follows it.
  void send_step(const combat::RoundStep& step, FightClock::time_point now);

  void open_orders(FightClock::time_point now);
  void run_round(FightClock::time_point now);
  void go_on(FightClock::time_point now);

  // What a watcher is told at the end: the end mode as the leader's side took it, its own
  // stored level and bars, nothing gained.
  core::Bytes watcher_end(const Window& w) const;

  // A fighter of a fight against monsters lost who stood in it to the end: it is set down
  // at the revive point.
  bool revived(const Window& w) const;

  // The engine's settlement of every fighter; each FightEnd goes out once one save holds
  // the whole pay (and the spot a lost fight sets its fighters down at).
  void settle(FightClock::time_point now);

  // A fighter who lost, its spot saved at the revive point: held there in play and told so.
  void revive(const Window& w);

  // A won fight's time, counted on each paid fighter's timed guild run in the pass of its
  // pay, so that the save the pay waits on holds it too and nothing is left for the save's
  // answer to write (which may come once the registry and the store are gone). Once a
  // fighter: a settlement asked again counts nothing twice.
  void note_runs(FightClock::time_point now);

  // What a won fight runs for each of its fighters once its end went out: a Master's win
  // counted for its Disciples, and a wild fight's Tripod roll.
  void fight_won(const Window& w);

  // A won wild fight: a fighter who carries a Dragon Tripod may draw a shape potion off the
  // beaten pack (the store's roll), told with its bag and a line after its end.
  void tripod_drop(const Window& w);

  // A party's fight, settled, is one fight its fighters fought together: every friend pair
  // among them gains its friendship (the friend rules judge which pairs count).
  void count_together();

  // The fighter escapes: its own round and its own end. A lone side that escaped ends the
  // fight as fled; a duel's escaper loses it; a party fights on without it.
  void flee(Window& w, combat::Member& m, FightClock::time_point now);

  // The window's order and acknowledgement, as the client's request read.
  void order(Window& w, const proto::requests::FightOrder& order, FightClock::time_point now);
  void ack(Window& w, const proto::requests::FightAck& ack, FightClock::time_point now);
  void tick(FightClock::time_point now);

  // A watcher leaves: its window closes and every other window is told the list.
  void leave_watch(Window& w);

  // A fighter's connection dropped: it fights on away on the cleaned standing order. While
  // another fighter plays the fight goes on with it; otherwise the open round and the
  // rounds after it play out until an end, which is settled, or the fight is cancelled.
  void drop(Window& w);

  // Nobody plays the fight: the open round and the rounds after it play out on the standing
  // orders until an end, which is settled, or the fight is cancelled.
  void fight_out(FightClock::time_point now);

  void drop_all();

  // Called off with nothing paid, its one fighter in play `w` taken out of play: its
  // watchers are told the end, and no record in play stands in it any more.
  void cancel(Window& w);

  // What a fighter whose end was paid is told after its FightEnd, from its stored record: the
  // reserve, and the bag when what it was owed found room there (a potion drunk to its last,
  // what the fight spent): the owed-item queue lands at every fight's end as at every bag
  // push.
  static std::vector<Push> settled_pushes(accounts::CharacterStore& chars, const Fighter& who);
  // The loyalty face over a pet unit that may disobey.
  static Push loyalty_face(std::uint32_t pet);
};

}  // namespace ks2::server::world
