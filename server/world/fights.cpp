/*
 * Keeps the registry of running fights: builds them from stored records, routes a character's
 * orders, acknowledgements and lost connections to its fight, and wakes the fights whose waits ran
 * out. Engine-played and scripted fights live in separate maps but draw their ids from one
 * counter, and each kind has a Timeline that tells tick what is due and the loop when to come
 * back. windows_ lists the fights holding a window of a character and must change together with
 * fights_. An ended fight stays in its map, marked over, until sweep removes it at the end of a
 * tick. A save may answer later still, so its callback owns what it needs and checks that the
 * registry is there.
 */
#include "server/world/fights.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <set>
#include <span>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/quests/rewards.h"
#include "server/accounts/character/status_page.h"
#include "server/accounts/pets/pets.h"
#include "server/accounts/pets/selectors.h"
#include "server/accounts/quests/deific_items.h"
#include "server/combat/constants.h"

namespace ks2::server::world {

namespace {

namespace ns = proto;
using core::Json;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.fights");
}

}  // namespace

// ---- What a fight reads from the store

StoreServices::StoreServices(accounts::CharacterStore& chars, rules::rng::Source* rng)
    : chars_(chars), store_(chars, rng) {}

// Copies the computed stats into the engine's form. A zero mp_floor or mp_ref counts as not given,
// so what CharStats starts with stands.
combat::CharStats StoreServices::char_stats(const Json& character) const {
  const rules::stats::Stats st = accounts::fight_stats(chars_, character);
  combat::CharStats out;
  out.level = st.level;
  out.max_hp = st.max_hp;
  out.max_mp = st.max_mp;
  out.atk = st.atk;
  out.spd = st.spd;
  out.def = static_cast<double>(st.def);
  out.gear = st.gear;
  if (st.mp_floor != 0) out.mp_floor = static_cast<double>(st.mp_floor);
  if (st.mp_ref != 0) out.mp_ref = st.mp_ref;
  return out;
}

double StoreServices::fight_exp_bonus(std::int64_t fight_id) const {
  return rules::quests::fight_exp_bonus(fight_id);
}

// The setup keeps a pointer to `character`, not a copy. The caller has to build the battle before
// anything writes to the store, or the pointer may no longer fit the record.
combat::BattleSetup fighter_setup(accounts::CharacterStore& chars, const Fighter& who, const Json& character,
                                  combat::Party party, bool wild) {
  combat::BattleSetup setup;
  setup.identity_hex = who.identity;
  setup.stored = &character;
  setup.pet = accounts::active_pet(chars, who.identity, who.character);
  setup.monsters = std::move(party);
  setup.wild = wild;
  return setup;
}

// ---- A fight nobody watches

std::uint32_t fight_out_away(combat::Battle& battle) {
  std::uint32_t end = 0;
  // A round left open is finished first, and its pauses are released at once because nobody is
  // there to acknowledge them. It does not count against AWAY_ROUNDS: a fight dropped in mid-round
  // may play that round and AWAY_ROUNDS more.
  if (battle.in_round()) {
    combat::RoundStep step = battle.continue_round();
    while (step.waiting != nullptr) {
      battle.release(step.waiting);
      step = battle.continue_round();
    }
    end = step.end;
  }
  // Stops at the first round that brings an end. If none does, 0 is returned and the caller
  // cancels the fight.
  for (int r = 0; end == 0 && r < AWAY_ROUNDS; ++r) end = battle.resolve_orders().end;
  return end;
}

// ---- A fight the engine did not play

void settle_unplayed(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who,
                     combat::Party party, std::uint32_t end_mode, std::optional<Left> left,
                     std::function<void(std::optional<core::Bytes>)> done, std::int64_t fight_id,
                     std::optional<double> seconds) {
  // The battle lives until its save answers.
  struct Held {
    Held(accounts::CharacterStore& c, const Fighter& w, rules::rng::Source& r) : services(c, &r) {}
    // Declared ahead of the battle that is built on it: members are destroyed in reverse order, so
    // the battle goes first and its services outlast it.
    StoreServices services;
    std::unique_ptr<combat::Battle> battle;
  };
  try {
    // When the fight cannot be settled, `done` is called with nothing before this function
    // returns. A caller must therefore be ready for its callback to run within the call.
    const Json* character = accounts::fight_record(chars, who.identity, who.character);
    if (character == nullptr) {
      logger()->error("char {}: its scripted fight is not settled: the character is not stored",
                      who.character);
      done(std::nullopt);
      return;
    }
    if (party.empty()) {
      logger()->error("char {}: its scripted fight is not settled: it rolled no pack", who.character);
      done(std::nullopt);
      return;
    }
    auto held = std::make_shared<Held>(chars, who, random);
    combat::BattleSetup setup = fighter_setup(chars, who, *character, std::move(party));
    setup.fight_id = fight_id;
    held->battle = std::make_unique<combat::Battle>(held->services, random, std::move(setup));
    // What the script left of the fighter replaces the bars the battle opened with, held within
    // its limits. With a max_hp of 300, a left hp of 450 becomes 300 and one of -20 becomes 0.
    // Without `left` the opening bars stand.
    if (left) {
      combat::Unit& me = held->battle->player();
      me.hp = std::clamp(left->hp, 0, me.max_hp);
      me.mp = std::clamp(left->mp, 0, me.max_mp);
    }
    const std::int64_t id = who.character;
    // What the save's answer runs touches no store: it may come once the store is let go
    // (the server's end settles the fights still running, and its last write answers late).
    held->battle->finish_all(end_mode, [held, done = std::move(done), id](combat::Battle::Settled s) mutable {
      std::optional<core::Bytes> body;
      if (auto it = s.bodies.find(id); !s.error && it != s.bodies.end()) body = std::move(it->second);
      if (!body) logger()->error("char {}: its scripted fight settled with no end body", id);
      done(std::move(body));
      // The callback owns the battle, and the battle may in turn hold the callback. Letting go
      // here keeps the two from holding each other alive.
      held.reset();
    });
    // A won fight of a timed guild run counts its time with its pay, in the change the save
    // above holds.
    const combat::Member* me = held->battle->member_for(id);
    if (!seconds || end_mode != combat::END_VICTORY || me == nullptr || !me->settled) return;
    // Caught apart from the rest: the pay is under way by now, so a note that fails is logged and
    // does not count as a failed settlement.
    try {
      accounts::note_guild_fight(chars, who.identity, who.character, *seconds, held->battle->enemy_defs());
    } catch (const std::exception& e) {
      logger()->error("char {}: its scripted fight's time was not noted on its guild run: {}", id, e.what());
    }
  } catch (const std::exception& e) {
    logger()->error("char {}: its scripted fight's settlement failed: {}", who.character, e.what());
    if (done) done(std::nullopt);
  }
}

// ---- When the fights next have something to do

void Fights::Timeline::put(std::int64_t id, const Wake& wake) {
  // The old wake goes first, because the sets are keyed by time and id: a new deadline would
  // otherwise stand beside the old one and the fight would come due twice.
  erase(id);
  // The tick is filed whatever the wait is, so a fight that waits on a save can still have a retry
  // time in ticks_.
  if (wake.tick) ticks_.emplace(*wake.tick, id);
  switch (wake.wait) {
    case Wait::At:
      ats_.emplace(wake.at, id);
      break;
    case Wait::Saving:
      saving_.insert(id);
      break;
    case Wait::Over:
      over_.insert(id);
      break;
    case Wait::None:
      break;
  }
  of_.emplace(id, wake);
}

void Fights::Timeline::erase(std::int64_t id) {
  // The stored wake holds the times the keys were made from, which is why `of_` keeps a copy of
  // it. The sets that do not hold the fight are left as they are by the erase.
  const auto it = of_.find(id);
  if (it == of_.end()) return;
  const Wake& w = it->second;
  if (w.tick) ticks_.erase({*w.tick, id});
  ats_.erase({w.at, id});
  saving_.erase(id);
  over_.erase(id);
  // Last, since `w` refers into this entry.
  of_.erase(it);
}

// The set is ordered by time, so the walk stops at the first wait still running. The result is
// then sorted by id, which makes fights due together run in the order they were started: fight 7
// due at 1 s and fight 3 due at 2 s come out at 5 s as 3, 7.
std::vector<std::int64_t> Fights::Timeline::ran_out(FightClock::time_point now) const {
  std::vector<std::int64_t> out;
  for (auto it = ticks_.begin(); it != ticks_.end() && it->first <= now; ++it) out.push_back(it->second);
  std::ranges::sort(out);
  return out;
}

// Gives the earliest of three times, or nothing if no fight waits. With a deadline 10 s away and
// one save pending the answer is 50 ms from now; with an ended fight still to be swept it is
// `now`.
std::optional<FightClock::time_point> Fights::Timeline::next(FightClock::time_point now) const {
  // A settlement waits on its save, which the next tick collects; an end that went out is
  // forgotten at once.
  std::optional<FightClock::time_point> at;
  const auto take = [&](FightClock::time_point d) {
    if (!at || d < *at) at = d;
  };
  if (!ats_.empty()) take(ats_.begin()->first);
  if (!saving_.empty()) take(now + std::chrono::milliseconds(50));
  if (!over_.empty()) take(now);
  return at;
}

// ---- A fight a script plays: touched only on the loop's thread

struct Fights::Scripted {
  std::int64_t id = 0;
  Fighter who;
  std::unique_ptr<ScriptedFight> script;
  std::int64_t pack = 0;  // the authored fight its settlement rolls
  std::function<void(std::uint32_t)> settled;
  FightClock::time_point begun{};
  Players* players = nullptr;    // null once the registry is gone
  bool away = false;             // its fighter's connection dropped
  bool settling = false;         // decided: the settlement's save is awaited
  bool over = false;             // its end went out (or it was cancelled)
  Timeline* timeline = nullptr;  // the registry's, while it holds the fight

  Scripted() = default;
  // The destructor takes the id off the timeline, so destroying a copy would silence the script it
  // was copied from.
  Scripted(const Scripted&) = delete;
  Scripted& operator=(const Scripted&) = delete;
  ~Scripted() {
    if (timeline != nullptr) timeline->erase(id);
  }

  // Its state and its script's wait as the registry's wakes read them: the script's waits
  // run while it plays, and nothing once it is decided, away or over.
  void note() {
    if (timeline == nullptr) return;
    const std::optional<FightClock::time_point> d = script->due();
    Timeline::Wake w;
    if (!over && !settling && !away) w.tick = d;
    if (over) {
      w.wait = Timeline::Wait::Over;
    } else if (settling) {
      w.wait = Timeline::Wait::Saving;
    } else if (!away && d) {
      w.wait = Timeline::Wait::At;
      w.at = *d;
    }
    timeline->put(id, w);
  }

  // As with an engine's fight, the record is cleared only if it still names this one. A null
  // `players` means the registry is gone.
  void release() {
    if (players == nullptr) return;
    if (Player* p = players->find(who.character); p != nullptr && p->fight == id)
      players->set_fight(who.character, std::nullopt);
  }
  // Its end as its terms take it, once: the record in play stands in it no more.
  void finish(std::uint32_t end) {
    if (over) return;
    // Set before the callback runs, so a finish() reached from inside it returns at once. sweep
    // finds the script through the note that follows.
    over = true;
    note();
    release();
    auto run = std::exchange(settled, nullptr);
    // With the registry gone the callback is dropped without being run.
    if (!run || players == nullptr) return;
    try {
      run(end);
    } catch (const std::exception& e) {
      logger()->error("char {}: what its scripted fight's end runs failed: {}", who.character, e.what());
    }
  }
};

namespace {

// The fight's answers to the request of `character`: what goes to it is answered, the
// rest left for the other windows in play.
class Asking {
 public:
  // Lends its own vector to the fight for the length of one request, so it has to outlive the call
  // it wraps. A second one on the same fight would take over the reply and clear it when it ends.
  Asking(Fights::Fight& f, std::int64_t character) : f_(f) {
    f_.asking = character;
    f_.reply = &out_;
  }
  // Clearing in the destructor covers an order or acknowledgement that throws; otherwise `reply`
  // would point at a vector that no longer exists.
  ~Asking() {
    f_.asking = 0;
    f_.reply = nullptr;
  }
  Asking(const Asking&) = delete;
  Asking& operator=(const Asking&) = delete;
  std::vector<Push> take() { return std::move(out_); }

 private:
  Fights::Fight& f_;
  std::vector<Push> out_;
};

}  // namespace

// ---- The registry

Fights::Fights(accounts::CharacterStore& chars, rules::rng::Source& random, Players& players)
    : chars_(chars), random_(random), players_(players) {}

Fights::~Fights() {
  // A copy of the map is walked. It keeps the scripts alive and the loop steady while drop runs
  // callbacks that may reach back into the registry.
  for (const auto& [id, s] : std::map(scripted_)) {
    try {
      drop(s->who.character);
    } catch (const std::exception& e) {
      logger()->error("fight {} could not be left: {}", id, e.what());
    }
    // From here on a save that answers finds no players and leaves the rest undone. It comes after
    // drop, which still needs them.
    s->players = nullptr;
    s->timeline = nullptr;
  }
  for (auto& [id, f] : fights_) {
    try {
      f->drop_all();
    } catch (const std::exception& e) {
      logger()->error("fight {} could not be left: {}", id, e.what());
    }
    // A pending save can keep the fight alive longer than the timeline, so the fight's destructor
    // must not find a pointer to it. The flag the fights share goes false last, when they have all
    // been left.
    f->timeline = nullptr;
  }
  *held_ = false;
}

// The gate each start and watch goes through. It throws before anything is registered, so a
// refused start leaves no trace. The reference goes into the store's own record and is good until
// something writes there.
const Json& Fights::joining(const Fighter& who) const {
  if (const auto already = fight_of(who.character))
    throw core::ValueError("character " + std::to_string(who.character) + " fights in fight " +
                           std::to_string(*already) + " already");
  // A bout's fighter is marked away and so is not found by fight_of; it needs a check of its own.
  if (const auto bout = bout_of(who.character))
    throw core::ValueError("character " + std::to_string(who.character) + " fights in bout " +
                           std::to_string(*bout) + " already");
  if (const auto watched = watched_by(who.character))
    throw core::ValueError("character " + std::to_string(who.character) + " watches fight " +
                           std::to_string(*watched));
  const Json* character = accounts::fight_record(chars_, who.identity, who.character);
  if (character == nullptr)
    throw core::NotFoundError("character " + std::to_string(who.character) + " is not stored");
  return *character;
}

Fights::Started Fights::open(std::shared_ptr<Fight> f, combat::BattleSetup setup, FightTerms terms,
                             FightClock::time_point now) {
  // The battle is built on the services and the random source the Fight holds, so it belongs in
  // the Fight and must not outlive it.
  f->battle = std::make_unique<combat::Battle>(f->services, f->rng, std::move(setup));
  // Countdowns: the client floats the turns a status still holds.
  f->battle->mark({.pk = f->pk,
                   .war = terms.war ? std::optional<Json>(Json::object()) : std::nullopt,
                   .survival = terms.survival,
                   .quest_fight = terms.quest_fight,
                   .countdowns = true});
  f->timeline = &timeline_;
  f->registry = held_;
  f->deadline = now + f->wait;
  f->note();
  f->begun = now;
  // Handed over after the battle is built: if building it throws, the half-made fight is destroyed
  // with no callback in it and the terms are not told of an end.
  f->settled = std::move(terms.settled);
  f->on_fled = std::move(terms.fled);
  Started out{f->id, {}};
  const std::vector<std::uint32_t> disloyal = f->battle->disloyal_pets();
  for (std::size_t i = 0; i < f->windows.size(); ++i) {
    Fight::Window& w = f->windows[i];
    f->battle->windows().seat(w.who.character, w.conn);
    players_.set_fight(w.who.character, f->id);
    // The start frame is made per window, because the challenged side of a duel sees the field
    // handed across.
    std::vector<Push> opening{{ns::OP_ACTION, ns::SUB_FIGHT_START, f->battle->start_body(w.mirror)}};
    // A pet whose loyalty lets it disobey shows the loyalty face from the first round on.
    for (const std::uint32_t pet : disloyal) opening.push_back(Fight::loyalty_face(pet));
    for (Push& p : opening) {
      // The first window is the one whose request opened the fight, so its frames are returned as
      // the answer. The others are in play and are pushed theirs.
      if (i == 0) {
        out.opening.push_back(std::move(p));
      } else {
        players_.push(w.who.character, std::move(p));
      }
    }
  }
  // Both indexes are filled here with no lookup in between. fight_of and its like call
  // fights_.at() on the ids they find in windows_, which throws for an id the map does not hold.
  for (const Fight::Window& w : f->windows) keep_window(w.who.character, f->id);
  fights_.emplace(f->id, std::move(f));
  return out;
}

Fights::Started Fights::start(Fighter who, combat::Party party, FightTerms terms, FightClock::time_point now,
                              FightClock::duration wait) {
  return start_party(company(std::move(who)), std::move(party), std::move(terms), now, wait);
}

std::vector<Fighter> Fights::company(Fighter who) const {
  // A party member's fight takes the party: each member in play on the same map, stored,
  // and standing in no fight, side by side in the party's order.
  std::vector<Fighter> members{std::move(who)};
  // A starter who is not in play, or is in no party, fights alone.
  const Player* p = players_.find(members.front().character);
  if (p != nullptr && p->party) {
    const std::int64_t map = p->spot.map;
    // The starter keeps the first place, which makes it the leader, and the others follow in party
    // order. Once five are gathered the rest are passed over, so of a party of six on one map the
    // last one stays out.
    for (const std::int64_t other : players_.in_party(*p->party)) {
      const Player* o = players_.find(other);
      if (other == members.front().character || o == nullptr || o->spot.map != map || o->fight ||
          fight_of(other) || watched_by(other) || members.size() >= 5)
        continue;
      if (const auto found = chars_.peek_by_id(other)) members.push_back({found->first, other});
    }
  }
  return members;
}

Fights::Started Fights::start_party(std::vector<Fighter> members, combat::Party party, FightTerms terms,
                                    FightClock::time_point now, FightClock::duration wait) {
  if (members.empty()) throw core::ValueError("a fight needs a fighter");
  if (members.size() > 5) throw core::ValueError("a party fights five at most");
  // Read in place: nothing writes to the store before the battle is built.
  std::vector<const Json*> records;
  // joining() throws at the first member who cannot fight, before an id is used or a player is
  // marked.
  for (const Fighter& m : members) records.push_back(&joining(m));
  // Kept aside for the log line, as the terms are moved into open().
  const bool wild = terms.wild;
  const std::int64_t id = next_++;
  auto f = std::make_shared<Fight>(id, members, wait, chars_, random_, players_);
  f->friends = friends_;
  combat::BattleSetup setup = fighter_setup(chars_, f->who, *records[0], std::move(party), terms.wild);
  setup.fight_bg = terms.fight_bg;
  setup.fight_id = terms.fight_id;
  // Starts at 1: the leader, member 0, already is the setup's own fighter.
  for (std::size_t i = 1; i < members.size(); ++i)
    setup.others.push_back({.identity_hex = members[i].identity,
                            .pet = accounts::active_pet(chars_, members[i].identity, members[i].character),
                            .stored = records[i]});
  Started out = open(std::move(f), std::move(setup), std::move(terms), now);
  logger()->info("char {}: a{} fight {} of {} against {} starts", members.front().character,
                 wild ? " wild" : "n asked", id, members.size(), fights_.at(id)->battle->enemy_defs().size());
  return out;
}

Fights::Started Fights::start_duel(Fighter challenger, Fighter challenged, FightTerms terms, bool pk,
                                   FightClock::time_point now, FightClock::duration wait) {
  return start_duel(std::vector<Fighter>{std::move(challenger)}, std::vector<Fighter>{std::move(challenged)},
                    std::move(terms), pk, now, wait);
}

Fights::Started Fights::start_duel(std::vector<Fighter> challengers, std::vector<Fighter> challenged,
                                   FightTerms terms, bool pk, FightClock::time_point now,
                                   FightClock::duration wait) {
  if (challengers.empty() || challenged.empty()) throw core::ValueError("a duel needs two sides");
  if (challengers.size() > 5 || challenged.size() > 5) throw core::ValueError("a side fights five at most");
  // One set covers both sides, so a character is refused whether it is named twice on one side or
  // once on each: {5, 7} against {7} throws.
  std::set<std::int64_t> seen;
  for (const auto* side : {&challengers, &challenged})
    for (const Fighter& f : *side)
      if (!seen.insert(f.character).second) throw core::ValueError("a duel needs two characters");
  // Read in place: nothing writes to the store before the battle is built.
  std::vector<const Json*> mine, theirs;
  for (const Fighter& f : challengers) mine.push_back(&joining(f));
  for (const Fighter& f : challenged) theirs.push_back(&joining(f));
  const std::int64_t id = next_++;
  // Challengers first, then the challenged. The mirror flags below rest on this order: in a duel
  // of two against two, windows 2 and 3 are mirrored.
  std::vector<Fighter> all = challengers;
  all.insert(all.end(), challenged.begin(), challenged.end());
  auto f = std::make_shared<Fight>(id, all, wait, chars_, random_, players_);
  f->duel = true;
  // The challenged side's windows see the field handed across.
  for (std::size_t i = challengers.size(); i < f->windows.size(); ++i) f->windows[i].mirror = true;
  // An empty party: the other side is made of the characters in setup.foes.
  combat::BattleSetup setup = fighter_setup(chars_, challengers.front(), *mine.front(), {});
  setup.fight_bg = terms.fight_bg;
  for (std::size_t i = 1; i < challengers.size(); ++i)
    setup.others.push_back(
        {.identity_hex = challengers[i].identity,
         .pet = accounts::active_pet(chars_, challengers[i].identity, challengers[i].character),
         .stored = mine[i]});
  // Starts at 0, unlike the loop above, since none of the challenged is in the setup yet.
  for (std::size_t i = 0; i < challenged.size(); ++i)
    setup.foes.push_back(
        {.identity_hex = challenged[i].identity,
         .pet = accounts::active_pet(chars_, challenged[i].identity, challenged[i].character),
         .stored = theirs[i]});
  f->pk = pk;
  Started out = open(std::move(f), std::move(setup), std::move(terms), now);
  logger()->info("char {} ({} a side) duels char {} ({} a side) in fight {}{}", challengers.front().character,
                 challengers.size(), challenged.front().character, challenged.size(), id,
                 pk ? " (a player kill)" : "");
  return out;
}

Fights::Started Fights::start_bout(Fighter who, combat::Party party, FightTerms terms,
                                   FightClock::time_point now, FightClock::duration first,
                                   FightClock::duration wait) {
  const Json& record = joining(who);
  const std::int64_t id = next_++;
  auto f = std::make_shared<Fight>(id, std::vector<Fighter>{who}, wait, chars_, random_, players_);
  f->bout = true;
  combat::BattleSetup setup = fighter_setup(chars_, who, record, std::move(party), terms.wild);
  setup.fight_bg = terms.fight_bg;
  // Taken before `f` is moved away. The fight itself does not move, as the registry holds it by
  // shared pointer.
  Fight& bout = *f;
  Started out = open(std::move(f), std::move(setup), std::move(terms), now);
  out.opening.clear();  // no window of it plays
  // The server plays the fighter from the first round on, as it plays a fighter away.
  Fight::Window& w = bout.windows.front();
  w.away = true;
  w.conn->closing = true;
  bout.battle->windows().unseat(who.character);
  // The fighter's record in play stands in the bout no more, so the character is free to go about
  // while the server fights for it. bout_of still finds the bout and keeps it from joining another
  // fight.
  bout.release(w);
  if (combat::Member* m = bout.battle->member_for(who.character)) bout.battle->go_away(*m);
  // open() set the deadline by `wait`; the first round comes after `first` instead, which gives
  // watchers time to arrive. If none is there when it runs out, tick plays the bout to its end.
  // The new deadline has to be noted again.
  bout.deadline = now + first;
  bout.note();
  logger()->info("char {}: a bout {} against {} starts for watchers", who.character, id,
                 bout.battle->enemy_defs().size());
  return out;
}

Fights::Started Fights::start_scripted(Fighter who, std::unique_ptr<ScriptedFight> script, FightTerms terms,
                                       FightClock::time_point now) {
  if (!script) throw core::ValueError("a scripted fight needs its script");
  // Called for its checks; the record is not needed here.
  joining(who);
  auto s = std::make_shared<Scripted>();
  s->id = next_++;
  s->who = std::move(who);
  s->script = std::move(script);
  s->pack = terms.fight_id;
  s->settled = std::move(terms.settled);
  s->begun = now;
  s->players = &players_;
  Started out{s->id, s->script->opening()};
  players_.set_fight(s->who.character, s->id);
  logger()->info("char {}: a scripted fight {} starts, paid as fight {}", s->who.character, s->id, s->pack);
  s->timeline = &scripted_timeline_;
  // Noted after the script was asked for its opening, so the timeline gets the wait as it stands
  // once the fight has begun.
  s->note();
  scripted_.emplace(s->id, std::move(s));
  return out;
}

// Without a character this finds a script that still runs, its fighter away or not. With one, that
// character must be its fighter and still be there. So running() is true for a script whose
// fighter dropped, while fight_of no longer finds it.
Fights::Scripted* Fights::scripted(std::int64_t fight, std::optional<std::int64_t> character) const {
  const auto it = scripted_.find(fight);
  if (it == scripted_.end() || it->second->over) return nullptr;
  if (character && (it->second->away || it->second->who.character != *character)) return nullptr;
  return it->second.get();
}

// Whatever steps a script passes the frames through here, which files its next wait and catches
// the moment it is over. The frames come back unchanged; the end is sent by the save's answer.
std::vector<Push> Fights::after(Scripted& s, std::vector<Push> frames, FightClock::time_point now) {
  if (s.settling || s.over || !s.script->over()) {
    s.note();
    return frames;
  }
  // Set before the settlement starts, so a further step cannot settle the script a second time.
  s.settling = true;
  s.note();
  const std::uint32_t mode = s.script->end_mode();
  const Json* c = accounts::fight_record(chars_, s.who.identity, s.who.character);
  const std::int64_t level = c != nullptr ? c->value("level", std::int64_t{1}) : 1;
  combat::Party party;
  // A roll that throws leaves the party empty. settle_unplayed then answers without a body, and
  // the fighter is sent the script's unpaid end.
  try {
    party = combat::roll_scripted_fight(s.pack, level, &random_);
  } catch (const std::exception& e) {
    logger()->error("fight {}: the fight {} it is paid as does not roll: {}", s.id, s.pack, e.what());
  }
  logger()->info("char {}: scripted fight {} is decided (end mode {}) and settled", s.who.character, s.id,
                 mode);
  // Shared with the callback, so the script outlasts its place in the map until the save has
  // answered.
  const std::shared_ptr<Scripted> held = scripted_.at(s.id);
  settle_unplayed(
      chars_, random_, s.who, std::move(party), mode, s.script->left(),
      [held, mode, chars = &chars_](std::optional<core::Bytes> body) {
        if (held->players == nullptr) {
          logger()->warn("fight {}: its end came after the fights were let go; nothing more runs", held->id);
          return;
        }
        if (!body) logger()->error("char {}: scripted fight {} ends unpaid", held->who.character, held->id);
        // A fighter who is away is sent nothing, but finish() below still gives the terms the end
        // mode.
        if (!held->away) {
          held->players->push(held->who.character, {ns::OP_ACTION, ns::SUB_FIGHT_END,
                                                    body ? std::move(*body) : held->script->unpaid_end()});
          if (body)
            for (Push& p : Fight::settled_pushes(*chars, held->who))
              held->players->push(held->who.character, std::move(p));
        }
        held->finish(mode);
      },
      s.pack, std::chrono::duration<double>(now - s.begun).count());
  return frames;
}

std::vector<Push> Fights::watch(std::int64_t fight, Fighter watcher) {
  const auto it = fights_.find(fight);
  if (it == fights_.end() || it->second->phase == Fight::Phase::Over)
    throw core::NotFoundError("fight " + std::to_string(fight) + " is not running");
  // Refuses a character who fights or watches already, so the window added below is its one active
  // window.
  const Json& record = joining(watcher);
  Fight& f = *it->second;
  if (f.battle->windows().watchers().size() >= combat::MAX_WATCHERS)
    throw WatchersFull("fight " + std::to_string(fight) + " has the " + std::to_string(combat::MAX_WATCHERS) +
                       " watchers it admits");
  // A window left from an earlier watch of this fight is removed, or window_of would find that
  // closed one first. It comes after the checks, so a refused watch changes nothing.
  std::erase_if(f.windows,
                [&](const Fight::Window& w) { return w.watcher && w.who.character == watcher.character; });
  Fight::Window w{.who = watcher, .watcher = true};
  combat::Watcher seat(w.conn, watcher.identity, record, f.services.sprite_of(record));
  // Without this the fight would wait for the newcomer to acknowledge a round it was not sent.
  seat.acked = f.battle->round();  // it joins at the round it is sent
  seat.seg_played = {f.battle->round(), f.battle->round_state().pause_seg()};
  f.battle->windows().admit(f.next_watcher++, std::move(seat));
  // The window stored here and the seat given to the battle share one connection view, so marking
  // it as closing through the window reaches the seat too.
  f.windows.push_back(w);
  keep_window(watcher.character, fight);
  players_.set_fight(watcher.character, fight);
  const Push list{ns::OP_ACTION, ns::SUB_FIGHT_WATCHERS, f.battle->watchers_body()};
  // The newcomer is skipped because it gets the same list in the answer below.
  for (const Fight::Window& x : f.windows)
    if (!x.done && x.who.character != watcher.character) f.emit(x, list);
  core::ByteWriter mark;
  // 1 tells the client that it watches; unwatch sends 0 in the same frame.
  mark.u32(1);
  logger()->info("char {} watches fight {}", watcher.character, fight);
  return {{ns::OP_ACTION, ns::SUB_FIGHT_WATCH, mark.take()},
          {ns::OP_ACTION, ns::SUB_FIGHT_START, f.battle->start_body(false)},
          list};
}

bool Fights::unwatch(std::int64_t character) {
  const auto id = watched_by(character);
  if (!id) return false;
  Fight& f = *fights_.at(*id);
  // watched_by has just found this window, so the lookup cannot come back null.
  f.leave_watch(*f.window_of(character));
  core::ByteWriter mark;
  mark.u32(0);
  // Pushed straight through the players: leave_watch has marked the window away, and emit would
  // drop the frame.
  players_.push(character, {ns::OP_ACTION, ns::SUB_FIGHT_WATCH, mark.take()});
  return true;
}

std::optional<std::int64_t> Fights::watched_by(std::int64_t character) const {
  for (const std::int64_t id : windows_of(character)) {
    const Fight& f = *fights_.at(id);
    if (f.phase == Fight::Phase::Over) continue;
    const Fight::Window* w = f.window_of(character);
    if (w != nullptr && w->watcher && !w->away && !w->done) return id;
  }
  return std::nullopt;
}

// A view into the index and not a copy. It is good until a window is added for the character or
// the fights are swept, so a loop over it must do neither.
std::span<const std::int64_t> Fights::windows_of(std::int64_t character) const {
  const auto it = windows_.find(character);
  return it == windows_.end() ? std::span<const std::int64_t>{} : std::span<const std::int64_t>(it->second);
}

// The ids stay sorted and single. Adding 5 to {3, 9} gives {3, 5, 9}, and adding 9 again changes
// nothing, as when somebody comes back to a fight it watched before. The lookups by character thus
// meet the oldest fight first.
void Fights::keep_window(std::int64_t character, std::int64_t fight) {
  std::vector<std::int64_t>& ids = windows_[character];
  const auto at = std::ranges::lower_bound(ids, fight);
  if (at == ids.end() || *at != fight) ids.insert(at, fight);
}

// Names the fighters the fight was made with, those who fled or dropped included, for as long as
// it is kept. An unknown id gives an empty list.
std::vector<std::int64_t> Fights::fighters(std::int64_t fight) const {
  std::vector<std::int64_t> out;
  if (const auto s = scripted_.find(fight); s != scripted_.end()) return {s->second->who.character};
  const auto it = fights_.find(fight);
  if (it == fights_.end()) return out;
  for (const Fight::Window& w : it->second->windows)
    if (!w.watcher) out.push_back(w.who.character);
  return out;
}

// Empty for a scripted fight, as its id is not in fights_.
std::vector<std::int64_t> Fights::fled(std::int64_t fight) const {
  std::vector<std::int64_t> out;
  const auto it = fights_.find(fight);
  if (it == fights_.end() || !it->second->battle) return out;
  for (const Fight::Window& w : it->second->windows) {
    if (w.watcher) continue;
    if (const combat::Member* m = it->second->battle->member_for(w.who.character); m != nullptr && m->fled)
      out.push_back(w.who.character);
  }
  return out;
}

// Where a request lands: either `script` is set, or `fight` and `window` together. With all three
// null the character has no place in that fight.
struct Fights::Seat {
  Scripted* script = nullptr;
  Fight* fight = nullptr;
  Fight::Window* window = nullptr;
};

Fights::Seat Fights::seat_of(std::int64_t fight, std::int64_t character) const {
  // The ids of the scripts and of the engine's fights are one count: a fight is in one map.
  if (const auto s = scripted_.find(fight); s != scripted_.end()) {
    const Scripted& held = *s->second;
    if (held.over || held.away || held.who.character != character) return {};
    return {.script = s->second.get()};
  }
  const auto it = fights_.find(fight);
  if (it == fights_.end() || it->second->phase == Fight::Phase::Over) return {};
  Fight& f = *it->second;
  Fight::Window* w = f.window_of(character);
  // A watcher's window counts while it watches: not away, not done (watched_by). Its order
  // files nothing (Fight::order), its acknowledgement counts.
  if (w == nullptr || !(f.plays(*w) || (w->watcher && !w->away && !w->done))) return {};
  return {.fight = &f, .window = w};
}

std::optional<std::vector<Push>> Fights::order(std::int64_t fight, std::int64_t character,
                                               const proto::requests::FightOrder& order,
                                               FightClock::time_point now) {
  // A missing answer means the character has no seat there; an empty list means the order was
  // taken and there is nothing to say. A script already being settled gives the latter.
  const Seat at = seat_of(fight, character);
  if (Scripted* s = at.script)
    return s->settling ? std::vector<Push>{} : after(*s, s->script->order(order, now), now);
  if (at.window == nullptr) return std::nullopt;
  Asking asking(*at.fight, character);
  at.fight->order(*at.window, order, now);
  return asking.take();
}

std::optional<std::vector<Push>> Fights::ack(std::int64_t fight, std::int64_t character,
                                             const proto::requests::FightAck& ack,
                                             FightClock::time_point now) {
  const Seat at = seat_of(fight, character);
  if (Scripted* s = at.script)
    return s->settling ? std::vector<Push>{} : after(*s, s->script->ack(ack, now), now);
  if (at.window == nullptr) return std::nullopt;
  // Lives through the call, so what the acknowledgement sets off, a new round for instance, is
  // gathered for this character and pushed to the others.
  Asking asking(*at.fight, character);
  at.fight->ack(*at.window, ack, now);
  return asking.take();
}

void Fights::tick(FightClock::time_point now) {
  std::vector<std::shared_ptr<Scripted>> scripts;
  // The scripts due are gathered as shared pointers first, as a step may run callbacks that change
  // the maps.
  for (const std::int64_t id : scripted_timeline_.ran_out(now))
    if (const auto it = scripted_.find(id); it != scripted_.end()) scripts.push_back(it->second);
  for (const std::shared_ptr<Scripted>& s : scripts) {
    const std::int64_t id = s->id;
    // Asked again here because an earlier script's callback may have ended this one since the list
    // was made.
    if (s->over || s->settling || s->away) continue;
    try {
      for (Push& p : after(*s, s->script->tick(now), now)) players_.push(s->who.character, std::move(p));
    } catch (const std::exception& e) {
      logger()->error("scripted fight {} failed ({}); cancelled, nothing paid", id, e.what());
      // A script that throws is ended with 0, so it is swept and does not come due again.
      s->finish(0);
    }
  }
  // A tick may settle a fight whose end runs what its terms hold: the fights due are
  // taken first (every connection's tick comes here, and most find none due).
  std::vector<std::pair<std::int64_t, std::shared_ptr<Fight>>> running;
  for (const std::int64_t id : timeline_.ran_out(now))
    if (const auto it = fights_.find(id); it != fights_.end()) running.emplace_back(id, it->second);
  for (const auto& [id, f] : running) {
    try {
      f->tick(now);
    } catch (const std::exception& e) {
      logger()->error("fight {} failed ({}); its fighters are left away", id, e.what());
      // Two steps down: a fight that fails is played out with its windows away, and if that fails
      // too it is ended with 0 and marked over. One broken fight therefore does not keep the
      // others from their tick.
      try {
        f->drop_all();
      } catch (const std::exception& again) {
        logger()->error("fight {} could not be left: {}", id, again.what());
        f->finished(0);
        f->over();
      }
    }
  }
  sweep();
}

void Fights::sweep() {
  // The ids are copied, since the erase below changes the set being read.
  for (const std::int64_t id : std::vector(timeline_.over().begin(), timeline_.over().end())) {
    timeline_.erase(id);
    const auto f = fights_.find(id);
    if (f == fights_.end()) continue;
    // A save's callback may still hold the fight. Without a timeline its later notes do nothing,
    // so a forgotten id is not filed again.
    f->second->timeline = nullptr;
    // The index must lose this id together with the map; a leftover would make fights_.at() throw
    // in the next lookup of that character. Characters left with no fight lose their entry.
    for (const Fight::Window& w : f->second->windows) {
      const auto it = windows_.find(w.who.character);
      if (it == windows_.end()) continue;
      std::erase(it->second, id);
      if (it->second.empty()) windows_.erase(it);
    }
    fights_.erase(f);
  }
  for (const std::int64_t id :
       std::vector(scripted_timeline_.over().begin(), scripted_timeline_.over().end())) {
    scripted_timeline_.erase(id);
    const auto s = scripted_.find(id);
    if (s == scripted_.end()) continue;
    s->second->timeline = nullptr;
    scripted_.erase(s);
  }
}

// Gives the earlier of the two timelines' times, whichever one exists if the other has nothing,
// and nothing if no fight waits. The time may lie in the past, which means a tick is due now.
std::optional<FightClock::time_point> Fights::due(FightClock::time_point now) const {
  const std::optional<FightClock::time_point> fought = timeline_.next(now);
  const std::optional<FightClock::time_point> scripted = scripted_timeline_.next(now);
  if (!fought || !scripted) return fought ? fought : scripted;
  return std::min(*fought, *scripted);
}

bool Fights::running(std::int64_t fight) const {
  if (scripted(fight)) return true;
  const auto it = fights_.find(fight);
  return it != fights_.end() && it->second->phase != Fight::Phase::Over;
}

bool Fights::fights_in(std::int64_t fight, std::int64_t character) const {
  // An id among the scripts is answered there for good: the two maps share one counter, so it
  // cannot be in the other as well.
  if (scripted_.contains(fight)) return scripted(fight, character) != nullptr;
  const auto it = fights_.find(fight);
  if (it == fights_.end() || it->second->phase == Fight::Phase::Over) return false;
  const Fight::Window* w = it->second->window_of(character);
  return w != nullptr && it->second->plays(*w);
}

bool Fights::watches(std::int64_t fight, std::int64_t character) const {
  // No watched fight compares unequal to any id, so a character who watches nothing gives false.
  return watched_by(character) == fight;
}

std::optional<std::int64_t> Fights::round(std::int64_t fight) const {
  if (const auto s = scripted_.find(fight); s != scripted_.end()) return s->second->script->round();
  const auto it = fights_.find(fight);
  if (it == fights_.end()) return std::nullopt;
  return it->second->battle->round();
}

// The pointer belongs to the registry and is good until the fight is swept. A scripted fight has
// none.
const combat::Battle* Fights::battle(std::int64_t fight) const {
  const auto it = fights_.find(fight);
  return it == fights_.end() ? nullptr : it->second->battle.get();
}

// Finds the fight the character still plays. Watching, having dropped out or having had its end
// does not count, so a dropped fighter is free to join elsewhere while its old fight is settled.
std::optional<std::int64_t> Fights::fight_of(std::int64_t character) const {
  for (const std::int64_t id : windows_of(character)) {
    const Fight& f = *fights_.at(id);
    if (f.phase == Fight::Phase::Over) continue;
    const Fight::Window* w = f.window_of(character);
    if (w != nullptr && f.plays(*w)) return id;
  }
  for (const auto& [id, s] : scripted_)
    if (scripted(id, character)) return id;
  return std::nullopt;
}

// Broader than fight_of: a fighter who is away still counts until its pay is settled, because the
// pets it fought with are part of that settlement. A watcher has no member in the battle and is
// passed over.
bool Fights::fights_with_pet(std::int64_t character, std::int64_t uid) const {
  for (const std::int64_t id : windows_of(character)) {
    const Fight& f = *fights_.at(id);
    if (f.phase == Fight::Phase::Over) continue;
    const combat::Member* m = f.battle->member_for(character);
    if (m == nullptr || m->settled || m->fled) continue;
    if (std::ranges::any_of(m->fought, [&](const combat::FoughtPet& p) { return p.uid == uid; })) return true;
  }
  return false;
}

// Compares with the bout's own fighter, since its watchers have windows in it too.
std::optional<std::int64_t> Fights::bout_of(std::int64_t character) const {
  for (const std::int64_t id : windows_of(character))
    if (const Fight& f = *fights_.at(id);
        f.bout && f.phase != Fight::Phase::Over && f.who.character == character)
      return id;
  return std::nullopt;
}

void Fights::drop(std::int64_t character) {
  std::optional<std::int64_t> id = fight_of(character);
  if (!id) id = watched_by(character);
  if (!id) return;
  if (const auto it = scripted_.find(*id); it != scripted_.end()) {
    // The script plays on by its waits at once, and its end is settled; one that finds no
    // end within AWAY_ROUNDS rounds is cancelled with nothing paid.
    const std::shared_ptr<Scripted> s = it->second;
    // Set before the script plays on, so that nothing it brings is sent to the lost connection.
    s->away = true;
    s->release();
    s->note();
    // The settlement's save is already awaited, and its answer ends the script.
    if (s->settling) return;
    try {
      const std::int64_t last = s->script->round() + AWAY_ROUNDS;
      // Two limits hold the loop. Dropped in round 4 with AWAY_ROUNDS at 30, it would stop once
      // round 35 is reached, and after 240 steps in case the script ticks on without its round
      // moving.
      for (int step = 0; !s->script->over() && s->script->round() <= last && step < 8 * AWAY_ROUNDS; ++step) {
        const std::optional<FightClock::time_point> at = s->script->due();
        if (!at) break;
        // The script is given its own due time in place of the clock, so waits that would take
        // minutes pass within this call.
        s->script->tick(*at);
      }
    } catch (const std::exception& e) {
      logger()->error("scripted fight {} failed away ({}); cancelled, nothing paid", *id, e.what());
      s->finish(0);
      return;
    }
    if (!s->script->over()) {
      logger()->warn("scripted fight {}: it found no end in {} rounds away; cancelled, nothing paid", *id,
                     AWAY_ROUNDS);
      s->finish(0);
      return;
    }
    logger()->info("scripted fight {}: it ended away (end mode {})", *id, s->script->end_mode());
    // The script's last due time stands for `now`, so the length counted for a guild run is the
    // time the script played through and not the moment of the drop. The clock serves if the
    // script waits for nothing.
    after(*s, {}, s->script->due().value_or(FightClock::now()));
    return;
  }
  // Held by a shared pointer, as dropping may settle the fight and run its callbacks.
  const std::shared_ptr<Fight> f = fights_.at(*id);
  f->drop(*f->window_of(character));
  if (Player* p = players_.find(character); p != nullptr && p->fight == *id)
    players_.set_fight(character, std::nullopt);
}

void Fights::cancel(std::int64_t character) {
  const std::optional<std::int64_t> id = fight_of(character);
  if (!id) return drop(character);  // a watcher stops watching
  if (const auto it = scripted_.find(*id); it != scripted_.end()) {
    const std::shared_ptr<Scripted> s = it->second;
    // A decided one whose settlement's save is awaited ends as decided.
    if (s->settling) return drop(character);
    // Marked away first, so the character no longer counts as fighting when finish() runs the
    // terms' callback.
    s->away = true;
    logger()->info("scripted fight {}: its fighter {} was taken out of play; cancelled, nothing paid", *id,
                   character);
    s->finish(0);
    return;
  }
  const std::shared_ptr<Fight> f = fights_.at(*id);
  Fight::Window* w = f->window_of(character);
  // Counts those who still play, not those who began: in a party of three with one already away,
  // one other is left and the fight goes on for it. With both away it is cancelled.
  const bool others = std::ranges::any_of(
      f->windows, [&](const Fight::Window& x) { return x.who.character != character && f->plays(x); });
  // Where others fight it too it goes on without this one, as at a log-off; a fight being
  // settled ends as decided.
  if (w == nullptr || others || f->phase == Fight::Phase::Settling || f->phase == Fight::Phase::Ending)
    return drop(character);
  f->cancel(*w);
}

}  // namespace ks2::server::world
