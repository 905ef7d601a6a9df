#include "server/world/fights.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iterator>
#include <set>
#include <span>

#include "core/error.h"
#include "core/log.h"
#include "proto/place.h"
#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "rules/fight_wire.h"
#include "rules/friends/bonds.h"
#include "rules/items/bag.h"
#include "rules/items/catalog.h"
#include "rules/quests/rewards.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/mentors.h"
#include "server/accounts/character/reserve.h"
#include "server/accounts/character/shapes.h"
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

// The reserve push of a fighter as its stored record holds it: a settled fight tops the
// bars up from the reserve.
Push reserve_push(accounts::CharacterStore& chars, const Fighter& who) {
  return {ns::OP_STATUS, ns::SUB_RESERVE,
          accounts::reserve_body(accounts::fight_record(chars, who.identity, who.character))};
}

// What the fighter's owed-item queue has room for lands in its bag (oldest first, as at
// every bag push): whether anything landed.
bool land_owed(accounts::CharacterStore& chars, const Fighter& who) {
  const auto landed = accounts::deliver_owed_items(chars, who.identity, who.character);
  for (const auto& [type, qty] : landed)
    logger()->info("char {}: {} of item {} owed land in its bag at its fight's end", who.character, qty,
                   type);
  return !landed.empty();
}

// What a fighter whose end was paid is told after its FightEnd, from its stored record: the
// reserve, and the bag when what it was owed found room there (a potion drunk to its last,
// what the fight spent): the owed-item queue lands at every fight's end as at every bag
// push.
std::vector<Push> settled_pushes(accounts::CharacterStore& chars, const Fighter& who) {
  std::vector<Push> out{reserve_push(chars, who)};
  if (const Json* c = land_owed(chars, who) ? chars.peek(who.identity, who.character) : nullptr)
    out.push_back({ns::OP_STATUS, ns::SUB_INVENTORY,
                   rules::items::inventory_snapshot_body(
                       accounts::counted_bag(c->value("inventory", Json::object())))});
  return out;
}

// The loyalty face over a pet unit that may disobey.
Push loyalty_face(std::uint32_t pet) {
  return {ns::OP_ACTION, ns::SUB_FIGHT_FACE, core::ByteWriter().u32(pet).u32(combat::LOYALTY_FACE).take()};
}

}  // namespace

// ---- What a fight reads from the store

StoreServices::StoreServices(accounts::CharacterStore& chars, rules::rng::Source* rng)
    : chars_(chars), store_(chars, rng) {}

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
  if (battle.in_round()) {
    combat::RoundStep step = battle.continue_round();
    while (step.waiting != nullptr) {
      battle.release(step.waiting);
      step = battle.continue_round();
    }
    end = step.end;
  }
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
    StoreServices services;
    std::unique_ptr<combat::Battle> battle;
  };
  try {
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
      held.reset();
    });
    // A won fight of a timed guild run counts its time with its pay, in the change the save
    // above holds.
    const combat::Member* me = held->battle->member_for(id);
    if (!seconds || end_mode != combat::END_VICTORY || me == nullptr || !me->settled) return;
    try {
      accounts::note_guild_fight(chars, who.identity, who.character, *seconds, held->battle->enemy_defs);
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
  erase(id);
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
  const auto it = of_.find(id);
  if (it == of_.end()) return;
  const Wake& w = it->second;
  if (w.tick) ticks_.erase({*w.tick, id});
  ats_.erase({w.at, id});
  saving_.erase(id);
  over_.erase(id);
  of_.erase(it);
}

std::vector<std::int64_t> Fights::Timeline::ran_out(FightClock::time_point now) const {
  std::vector<std::int64_t> out;
  for (auto it = ticks_.begin(); it != ticks_.end() && it->first <= now; ++it) out.push_back(it->second);
  std::ranges::sort(out);
  return out;
}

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

// ---- One fight: touched only on the loop's thread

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

  ~Fight() {
    if (timeline != nullptr) timeline->erase(id);
    finished(0);
  }

  // The phase and the deadline as the registry's wakes read them.
  void note() {
    if (timeline == nullptr) return;
    Timeline::Wake w{.tick = deadline};
    if (phase == Phase::Settling) {
      w.wait = Timeline::Wait::Saving;
    } else if (phase == Phase::Over) {
      w.wait = Timeline::Wait::Over;
    } else if (deadline) {
      w.wait = Timeline::Wait::At;
      w.at = *deadline;
    }
    timeline->put(id, w);
  }

  Window* window_of(std::int64_t character) {
    for (Window& w : windows)
      if (w.who.character == character) return &w;
    return nullptr;
  }
  const Window* window_of(std::int64_t character) const {
    return const_cast<Fight*>(this)->window_of(character);
  }
  // A fighter window that still plays (neither away, nor fled).
  bool plays(const Window& w) const { return !w.watcher && !w.away && !w.done; }
  bool anyone_plays() const {
    return std::ranges::any_of(windows, [&](const Window& w) { return plays(w); });
  }

  // The window's record in play stands in this fight no more.
  void release(const Window& w) {
    if (gone()) return;
    if (Player* p = players.find(w.who.character); p != nullptr && p->fight == id)
      players.set_fight(w.who.character, std::nullopt);
  }

  // The fight's end as its terms take it: once, the first word standing. The records in
  // play of its windows stand in it no more.
  void finished(std::uint32_t end) {
    for (const Window& w : windows) release(w);
    if (!settled) return;
    if (gone()) {
      // What the end would run reaches the players in play, gone with the registry.
      logger()->warn("fight {}: its end came after the fights were let go; nothing more runs", id);
      settled = nullptr;
      return;
    }
    auto run = std::move(settled);
    settled = nullptr;
    try {
      run(end);
    } catch (const std::exception& e) {
      logger()->error("char {}: what its fight's end runs failed: {}", who.character, e.what());
    }
  }

  void emit(const Window& w, Push p) {
    if (w.away || gone()) return;
    if (reply != nullptr && w.who.character == asking) {
      reply->push_back(std::move(p));
    } else {
      players.push(w.who.character, std::move(p));
    }
  }
  void to_all(const Push& p) {
    for (const Window& w : windows)
      if (!w.done) emit(w, p);
  }

  // Each owner whose bag an item was drunk from since the last frame is told its bag after
  // the round frame that shows the drink, so its fight bag no longer offers what is gone.
  void tell_bags() {
    std::set<std::int64_t> owners;
    for (; bags_told < battle->used_items.size(); ++bags_told)
      owners.insert(battle->used_items[bags_told].first);
    for (const Window& w : windows) {
      if (w.done || w.watcher || !owners.contains(w.who.character)) continue;
      const Json* c = chars.peek(w.who.identity, w.who.character);
      if (c == nullptr) continue;
      emit(w, {ns::OP_STATUS, ns::SUB_INVENTORY,
               rules::items::inventory_snapshot_body(
                   accounts::counted_bag(c->value("inventory", Json::object())))});
    }
  }

  void over() {
    phase = Phase::Over;
    deadline.reset();
    note();
  }

  // One step of the round driver as frames: the join of units that came onto the field,
  // then the round frame; the phase that follows it.
  void send_step(const combat::RoundStep& step, FightClock::time_point now) {
    if (!battle->joined.empty()) {
      // A pet changed onto the field whose loyalty lets it disobey shows the loyalty face
      // from its arrival on, as the opening pets do.
      const std::vector<std::uint32_t> disloyal = battle->disloyal_pets(battle->joined);
      for (const Window& w : windows) {
        if (w.done) continue;
        emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_JOIN, battle->join_body(w.mirror)});
        for (const std::uint32_t pet : disloyal) emit(w, loyalty_face(pet));
      }
      battle->take_joined();
    }
    to_all({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, step.frame});
    tell_bags();
    deadline = now + wait;
    if (step.waiting != nullptr) {
      phase = Phase::Paused;
      note();
    } else if (step.end != 0) {
      end_mode = step.end;
      phase = Phase::Ending;
      note();
      if (battle->end_waiting().empty()) settle(now);
    } else {
      phase = Phase::Acks;
      note();
      if (battle->all_played()) open_orders(now);
    }
  }

  void open_orders(FightClock::time_point now) {
    phase = Phase::Orders;
    deadline = now + wait;
    note();
  }

  void run_round(FightClock::time_point now) {
    // A bout's one fighter is the server's, with no window a round could wait on: each of
    // its rounds is whole, the fighter attacking.
    if (bout) return send_step(battle->resolve_round(combat::CMD_ATTACK), now);
    battle->begin_round();
    send_step(battle->continue_round(), now);
  }

  void go_on(FightClock::time_point now) {
    battle->release(battle->waiting);
    send_step(battle->continue_round(), now);
  }

  // What a watcher is told at the end: the end mode as the leader's side took it, its own
  // stored level and bars, nothing gained.
  core::Bytes watcher_end(const Window& w) const {
    const Json* c = accounts::fight_record(chars, w.who.identity, w.who.character);
    const auto figure = [&](const char* key) {
      return c ? static_cast<std::uint32_t>(c->value(key, std::int64_t{0})) : 0u;
    };
    // No pet, no gold, no talent.
    return rules::fight::end_body({.mode = static_cast<std::uint32_t>(end_mode),
                                   .level = figure("level"),
                                   .hp = static_cast<std::int32_t>(figure("hp")),
                                   .mp = static_cast<std::int32_t>(figure("mp"))});
  }

  // A fighter of a fight against monsters lost who stood in it to the end: it is set down
  // at the revive point.
  bool revived(const Window& w) const {
    if (end_mode != combat::END_DEFEAT || duel || bout || battle->pvp || w.watcher || w.done) return false;
    const combat::Member* m = battle->member_for(w.who.character);
    return m != nullptr && !m->fled;
  }

  // The engine's settlement of every fighter; each FightEnd goes out once one save holds
  // the whole pay (and the spot a lost fight sets its fighters down at).
  void settle(FightClock::time_point now) {
    phase = Phase::Settling;
    deadline.reset();
    note();
    ++settle_tries;
    for (const Window& w : windows)
      if (revived(w))
        accounts::set_location(chars, w.who.identity, w.who.character, combat::REVIVE_POINT.map,
                               combat::REVIVE_POINT.x, combat::REVIVE_POINT.y);
    battle->finish_all(end_mode, [self = shared_from_this(), now](combat::Battle::Settled s) {
      if (s.error) {
        // Nothing went out: the next tick asks again (a second call pays nobody twice).
        self->deadline = now + self->wait;
        self->note();
        return;
      }
      self->finished(self->end_mode);
      self->over();
      // Its pay is saved; a registry let go (the server's exit) has no players or stores left
      // to tell or count for it.
      if (self->gone()) return;
      self->count_together();
      const bool won = self->end_mode == combat::END_VICTORY && !self->duel && !self->battle->pvp;
      logger()->info("char {}: fight {} is settled (end mode {})", self->who.character, self->id,
                     self->end_mode);
      for (Window& w : self->windows) {
        if (w.done) continue;
        // A fighter who fled is told its own end with its own save.
        if (const combat::Member* m = self->battle->member_for(w.who.character); m != nullptr && m->fled)
          continue;
        const bool revive = self->revived(w);
        w.done = true;
        if (w.watcher) {
          self->emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_END, self->watcher_end(w)});
          continue;
        }
        auto it = s.bodies.find(w.who.character);
        if (it == s.bodies.end()) {
          logger()->error("char {}: its fight settled with no end body (unpaid {})", w.who.character,
                          s.unpaid.size());
          continue;
        }
        self->emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(it->second)});
        for (Push& p : settled_pushes(self->chars, w.who)) self->emit(w, std::move(p));
        if (revive) self->revive(w);
        // A win a believed fight rumour doubled: its spreader is told what is left of it.
        if (const combat::Member* m = self->battle->member_for(w.who.character); m && m->rumor_paid != 0) {
          const std::string line = rules::rumors::fights_left_line(m->rumor_paid, m->rumor_left);
          self->emit(w, {ns::OP_CHAT, ns::SUB_CHAT_LINE,
                         rules::chat::line_body(rules::chat::SYSTEM, 0, "System", line)});
        }
        if (won) self->fight_won(w);
      }
    });
    note_runs(now);
  }

  // A fighter who lost, its spot saved at the revive point: held there in play and told so.
  void revive(const Window& w) {
    const Spot at{combat::REVIVE_POINT.map, combat::REVIVE_POINT.x, combat::REVIVE_POINT.y};
    const Player* p = players.find(w.who.character);
    if (p == nullptr) return;
    players.move(w.who.character, at, p->moved_at);
    emit(w, {ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(at.map, at.x, at.y)});
  }

  // A won fight's time, counted on each paid fighter's timed guild run in the pass of its
  // pay, so that the save the pay waits on holds it too and nothing is left for the save's
  // answer to write (which may come once the registry and the store are gone). Once a
  // fighter: a settlement asked again counts nothing twice.
  void note_runs(FightClock::time_point now) {
    if (end_mode != combat::END_VICTORY || duel || battle->pvp) return;
    const double seconds = std::chrono::duration<double>(now - begun).count();
    for (Window& w : windows) {
      const combat::Member* m = battle->member_for(w.who.character);
      if (w.watcher || w.run_noted || m == nullptr || m->fled || !m->settled) continue;
      w.run_noted = true;
      try {
        accounts::note_guild_fight(chars, w.who.identity, w.who.character, seconds, battle->enemy_defs);
      } catch (const std::exception& e) {
        logger()->error("char {}: fight {}'s time was not noted on its guild run: {}", w.who.character, id,
                        e.what());
      }
    }
  }

  // What a won fight runs for each of its fighters once its end went out: a Master's win
  // counted for its Disciples, and a wild fight's Tripod roll.
  void fight_won(const Window& w) {
    // A Master's win counts for each of its active Disciples who fought it to the end.
    std::set<std::int64_t> present;
    for (const Window& o : windows)
      if (const combat::Member* m = battle->member_for(o.who.character); !o.watcher && m && !m->fled)
        present.insert(o.who.character);
    if (present.size() > 1) accounts::count_mentor_fight(chars, w.who.identity, w.who.character, present);
    if (battle->wild) tripod_drop(w);
  }

  // A won wild fight: a fighter who carries a Dragon Tripod may draw a shape potion off the
  // beaten pack (the store's roll), told with its bag and a line after its end.
  void tripod_drop(const Window& w) {
    // One species name a beaten monster: its "species", else its "name" (a definition is a
    // species of the wild tables); never both, so none is drawn twice as often as its pack.
    std::vector<std::string> names;
    for (const Json& d : battle->enemy_defs) {
      const Json& species = core::member(d, "species");
      const Json& v = species.is_string() && !species.get_ref<const std::string&>().empty()
                          ? species
                          : core::member(d, "name");
      if (v.is_string()) names.push_back(v.get<std::string>());
    }
    try {
      const auto drop = accounts::roll_shape_drop(chars, w.who.identity, w.who.character, names);
      // A Tripod spent leaves its slot: what the full bag was owed (the draught too) lands there.
      if (drop && drop->second) land_owed(chars, w.who);
      const Json* c = drop ? chars.record(w.who.identity, w.who.character) : nullptr;
      if (c == nullptr) return;
      const auto entry = rules::items::get(drop->first);
      const std::string potion = entry ? entry->name : "item " + std::to_string(drop->first);
      logger()->info("char {}: the Dragon Tripod draws item {} off fight {}{}", w.who.character, drop->first,
                     id, drop->second ? ", and is spent" : "");
      emit(w, {ns::OP_STATUS, ns::SUB_INVENTORY,
               rules::items::inventory_snapshot_body(
                   accounts::counted_bag(c->value("inventory", Json::object())))});
      const std::string line = fmt::format("The Dragon Tripod draws a {} off the beaten pack.{}", potion,
                                           drop->second ? " The Dragon Tripod is spent." : "");
      emit(w,
           {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", line)});
    } catch (const std::exception& e) {
      logger()->error("char {}: the Dragon Tripod's roll after fight {} failed: {}", w.who.character, id,
                      e.what());
    }
  }

  // A party's fight, settled, is one fight its fighters fought together: every friend pair
  // among them gains its friendship (the friend rules judge which pairs count).
  void count_together() {
    if (friends == nullptr || gone()) return;
    std::vector<std::int64_t> fought;
    for (const Window& w : windows)
      if (!w.watcher) fought.push_back(w.who.character);
    if (fought.size() < 2) return;
    try {
      if (const std::int64_t pairs = rules::friends::note_fight(*friends, std::move(fought)); pairs > 0)
        logger()->info("fight {}: {} friend pair(s) of the party fought it together", id, pairs);
    } catch (const std::exception& e) {
      logger()->error("fight {}: its party's friendship was not counted: {}", id, e.what());
    }
  }

  // The fighter escapes: its own round and its own end. A lone side that escaped ends the
  // fight as fled; a duel's escaper loses it; a party fights on without it.
  void flee(Window& w, combat::Member& m, FightClock::time_point now) {
    emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_ROUND, battle->flee(m)});
    const bool foe = std::ranges::any_of(battle->foes, [&](const auto& f) { return f.get() == &m; });
    const std::int64_t c = w.who.character;
    if (on_fled) {
      try {
        on_fled(c);
      } catch (const std::exception& e) {
        logger()->error("char {}: what its escape from fight {} runs failed: {}", c, id, e.what());
      }
    }
    const bool side_left =
        std::ranges::any_of(foe ? battle->foes : battle->members, [](const auto& f) { return !f->out(); });
    auto escaped = [self = shared_from_this(), c](std::optional<core::Bytes> body) {
      logger()->info("char {} escaped fight {}", c, self->id);
      Window* x = self->window_of(c);
      if (x == nullptr) return;
      if (body && !self->gone()) {
        self->emit(*x, {ns::OP_ACTION, ns::SUB_FIGHT_END, std::move(*body)});
        for (Push& p : settled_pushes(self->chars, x->who)) self->emit(*x, std::move(p));
      }
      x->done = true;
      self->release(*x);
    };
    if (duel) {
      battle->finish_one(m, combat::END_FLED, std::move(escaped));
      if (side_left) return;
      end_mode = foe ? combat::END_VICTORY : combat::END_DEFEAT;
      settle(now);
      return;
    }
    if (side_left) {
      battle->finish_one(m, combat::END_FLED, std::move(escaped));
      if (phase == Phase::Orders && battle->ready()) run_round(now);
      return;
    }
    phase = Phase::Settling;
    deadline.reset();
    note();
    battle->finish_one(
        m, combat::END_FLED,
        [self = shared_from_this(), escaped = std::move(escaped)](std::optional<core::Bytes> b) {
          self->end_mode = combat::END_FLED;
          self->finished(combat::END_FLED);
          self->over();
          escaped(std::move(b));
          for (Window& x : self->windows) {
            if (!x.watcher || x.done) continue;
            x.done = true;
            self->emit(x, {ns::OP_ACTION, ns::SUB_FIGHT_END, self->watcher_end(x)});
          }
        });
  }

  void order(Window& w, core::ByteView body, FightClock::time_point now) {
    if (phase == Phase::Settling || phase == Phase::Over || phase == Phase::Ending || !plays(w)) return;
    // Filed as the client sent it: the engine checks the rows, targets, skills and slots.
    const combat::ActionFrame frame = combat::read_action(body);
    const std::span<const std::uint32_t> words = frame.words();
    const std::int64_t c = w.who.character;
    // An order for the next round stands for the window's acknowledgement of the last.
    if (phase == Phase::Acks) battle->ack_round(c, battle->round);
    const combat::Filing filed = battle->file_action(c, words, frame.per_unit);
    if (filed.refused) {
      emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, combat::Battle::refuse_body(*filed.refused)});
      return;
    }
    if (!filed.filed) return;
    if (!words.empty() && words[combat::O_CMD] == combat::CMD_FLEE) {
      if (combat::Member* m = battle->member_for(c)) flee(w, *m, now);
      return;
    }
    if (phase == Phase::Paused) {
      if (filed.go && battle->pause_played()) go_on(now);
      return;
    }
    if (phase == Phase::Acks && battle->all_played()) open_orders(now);
    if (phase == Phase::Orders && filed.ready) run_round(now);
  }

  void ack(Window& w, core::ByteView body, FightClock::time_point now) {
    const std::optional<combat::AckFrame> frame = combat::read_ack(body);
    if (!frame || w.away || w.done) return;
    const std::int64_t c = w.who.character;
    // A window acknowledges what it was sent: the round the fight stands in, never one
    // still to come or one gone by.
    if (frame->round != battle->round) {
      logger()->info("char {}: an acknowledgement of round {} in round {} of fight {} counts nothing", c,
                     frame->round, battle->round, id);
      return;
    }
    const std::int64_t round_no = frame->round;
    if (frame->segment) {
      if (phase != Phase::Paused) return;
      const std::int64_t seg = std::min<std::int64_t>(*frame->segment, battle->pause_seg);
      if (battle->ack_pause(c, round_no, seg)) go_on(now);
      return;
    }
    battle->ack_round(c, round_no);
    if (phase == Phase::Acks && battle->all_played()) {
      open_orders(now);
      // Orders filed while the round's last acknowledgement was awaited start the next.
      if (battle->ready()) run_round(now);
    }
    if (phase == Phase::Ending && battle->end_waiting().empty()) settle(now);
  }

  void tick(FightClock::time_point now) {
    if (!deadline || now < *deadline) return;
    switch (phase) {
      case Phase::Orders:
        if (bout && battle->watchers.empty()) {
          fight_out(now);
          break;
        }
        if (!battle->waiting_on().empty())
          logger()->info("fight {}: no order came in time from every fighter; the round plays on", id);
        run_round(now);
        break;
      case Phase::Paused:
        go_on(now);
        break;
      case Phase::Acks:
        battle->give_up_acks();
        open_orders(now);
        break;
      case Phase::Ending:
        battle->give_up_acks();
        settle(now);
        break;
      case Phase::Settling:
        if (settle_tries >= SETTLE_TRIES) {
          logger()->error("char {}: its fight's settlement could not be saved; the fight ends without it",
                          who.character);
          finished(0);
          over();
        } else {
          settle(now);
        }
        break;
      case Phase::Over:
        deadline.reset();
        note();
        break;
    }
  }

  // A watcher leaves: its window closes and every other window is told the list.
  void leave_watch(Window& w) {
    w.away = true;
    w.done = true;
    w.conn->closing = true;
    release(w);
    std::erase_if(battle->watchers, [&](const auto& kv) { return kv.second.char_id == w.who.character; });
    const Push list{ns::OP_ACTION, ns::SUB_FIGHT_WATCHERS, battle->watchers_body()};
    for (const Window& x : windows)
      if (!x.done) emit(x, list);
  }

  // A fighter's connection dropped: it fights on away on the cleaned standing order. While
  // another fighter plays the fight goes on with it; otherwise the open round and the
  // rounds after it play out until an end, which is settled, or the fight is cancelled.
  void drop(Window& w) {
    if (w.away) return;
    if (w.watcher) {
      leave_watch(w);
      return;
    }
    w.away = true;
    w.conn->closing = true;
    battle->conns.erase(w.who.character);
    release(w);
    if (phase == Phase::Settling || phase == Phase::Over || w.done) return;
    if (combat::Member* m = battle->member_for(w.who.character); m != nullptr && !m->out())
      battle->go_away(*m);
    const FightClock::time_point now = FightClock::now();
    if (anyone_plays()) {
      if (phase == Phase::Orders && battle->ready()) run_round(now);
      return;
    }
    if (phase == Phase::Ending) {
      settle(now);
      return;
    }
    fight_out(now);
  }

  // Nobody plays the fight: the open round and the rounds after it play out on the standing
  // orders until an end, which is settled, or the fight is cancelled.
  void fight_out(FightClock::time_point now) {
    const std::uint32_t end = fight_out_away(*battle);
    if (end == 0) {
      logger()->warn("fight {}: it found no end in {} rounds away; cancelled, nothing paid", id, AWAY_ROUNDS);
      finished(0);
      over();
      return;
    }
    logger()->info("fight {}: it ended away (end mode {}) and is settled", id, end);
    end_mode = end;
    settle(now);
  }

  void drop_all() {
    for (Window& w : windows) drop(w);
  }

  // Called off with nothing paid, its one fighter in play `w` taken out of play: its
  // watchers are told the end, and no record in play stands in it any more.
  void cancel(Window& w) {
    w.away = true;
    w.done = true;
    w.conn->closing = true;
    battle->conns.erase(w.who.character);
    logger()->info("fight {}: its fighter {} was taken out of play; cancelled, nothing paid", id,
                   w.who.character);
    for (Window& x : windows) {
      if (!x.watcher || x.done) continue;
      x.done = true;
      emit(x, {ns::OP_ACTION, ns::SUB_FIGHT_END, watcher_end(x)});
    }
    finished(0);
    over();
  }
};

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

  void release() {
    if (players == nullptr) return;
    if (Player* p = players->find(who.character); p != nullptr && p->fight == id)
      players->set_fight(who.character, std::nullopt);
  }
  // Its end as its terms take it, once: the record in play stands in it no more.
  void finish(std::uint32_t end) {
    if (over) return;
    over = true;
    note();
    release();
    auto run = std::exchange(settled, nullptr);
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
  Asking(Fights::Fight& f, std::int64_t character) : f_(f) {
    f_.asking = character;
    f_.reply = &out_;
  }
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
  for (const auto& [id, s] : std::map(scripted_)) {
    try {
      drop(s->who.character);
    } catch (const std::exception& e) {
      logger()->error("fight {} could not be left: {}", id, e.what());
    }
    s->players = nullptr;
    s->timeline = nullptr;
  }
  for (auto& [id, f] : fights_) {
    try {
      f->drop_all();
    } catch (const std::exception& e) {
      logger()->error("fight {} could not be left: {}", id, e.what());
    }
    f->timeline = nullptr;
  }
  *held_ = false;
}

const Json& Fights::joining(const Fighter& who) const {
  if (const auto already = fight_of(who.character))
    throw core::ValueError("character " + std::to_string(who.character) + " fights in fight " +
                           std::to_string(*already) + " already");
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
  f->battle = std::make_unique<combat::Battle>(f->services, f->rng, std::move(setup));
  f->battle->pk = f->pk;
  if (terms.war) f->battle->war = Json::object();
  f->battle->survival = terms.survival;
  f->battle->quest_fight = terms.quest_fight;
  f->battle->countdowns = true;  // the client floats the turns a status still holds
  f->timeline = &timeline_;
  f->registry = held_;
  f->deadline = now + f->wait;
  f->note();
  f->begun = now;
  f->settled = std::move(terms.settled);
  f->on_fled = std::move(terms.fled);
  Started out{f->id, {}};
  const std::vector<std::uint32_t> disloyal = f->battle->disloyal_pets();
  for (std::size_t i = 0; i < f->windows.size(); ++i) {
    Fight::Window& w = f->windows[i];
    f->battle->conns[w.who.character] = w.conn;
    players_.set_fight(w.who.character, f->id);
    std::vector<Push> opening{{ns::OP_ACTION, ns::SUB_FIGHT_START, f->battle->start_body(w.mirror)}};
    // A pet whose loyalty lets it disobey shows the loyalty face from the first round on.
    for (const std::uint32_t pet : disloyal) opening.push_back(loyalty_face(pet));
    for (Push& p : opening) {
      if (i == 0) {
        out.opening.push_back(std::move(p));
      } else {
        players_.push(w.who.character, std::move(p));
      }
    }
  }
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
  const Player* p = players_.find(members.front().character);
  if (p != nullptr && p->party) {
    const std::int64_t map = p->spot.map;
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
  for (const Fighter& m : members) records.push_back(&joining(m));
  const bool wild = terms.wild;
  const std::int64_t id = next_++;
  auto f = std::make_shared<Fight>(id, members, wait, chars_, random_, players_);
  f->friends = friends_;
  combat::BattleSetup setup = fighter_setup(chars_, f->who, *records[0], std::move(party), terms.wild);
  setup.fight_bg = terms.fight_bg;
  setup.fight_id = terms.fight_id;
  for (std::size_t i = 1; i < members.size(); ++i)
    setup.others.push_back({.identity_hex = members[i].identity,
                            .pet = accounts::active_pet(chars_, members[i].identity, members[i].character),
                            .stored = records[i]});
  Started out = open(std::move(f), std::move(setup), std::move(terms), now);
  logger()->info("char {}: a{} fight {} of {} against {} starts", members.front().character,
                 wild ? " wild" : "n asked", id, members.size(), fights_.at(id)->battle->enemy_defs.size());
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
  std::set<std::int64_t> seen;
  for (const auto* side : {&challengers, &challenged})
    for (const Fighter& f : *side)
      if (!seen.insert(f.character).second) throw core::ValueError("a duel needs two characters");
  // Read in place: nothing writes to the store before the battle is built.
  std::vector<const Json*> mine, theirs;
  for (const Fighter& f : challengers) mine.push_back(&joining(f));
  for (const Fighter& f : challenged) theirs.push_back(&joining(f));
  const std::int64_t id = next_++;
  std::vector<Fighter> all = challengers;
  all.insert(all.end(), challenged.begin(), challenged.end());
  auto f = std::make_shared<Fight>(id, all, wait, chars_, random_, players_);
  f->duel = true;
  // The challenged side's windows see the field handed across.
  for (std::size_t i = challengers.size(); i < f->windows.size(); ++i) f->windows[i].mirror = true;
  combat::BattleSetup setup = fighter_setup(chars_, challengers.front(), *mine.front(), {});
  setup.fight_bg = terms.fight_bg;
  for (std::size_t i = 1; i < challengers.size(); ++i)
    setup.others.push_back(
        {.identity_hex = challengers[i].identity,
         .pet = accounts::active_pet(chars_, challengers[i].identity, challengers[i].character),
         .stored = mine[i]});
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
  Fight& bout = *f;
  Started out = open(std::move(f), std::move(setup), std::move(terms), now);
  out.opening.clear();  // no window of it plays
  // The server plays the fighter from the first round on, as it plays a fighter away.
  Fight::Window& w = bout.windows.front();
  w.away = true;
  w.conn->closing = true;
  bout.battle->conns.erase(who.character);
  bout.release(w);
  if (combat::Member* m = bout.battle->member_for(who.character)) bout.battle->go_away(*m);
  bout.deadline = now + first;
  bout.note();
  logger()->info("char {}: a bout {} against {} starts for watchers", who.character, id,
                 bout.battle->enemy_defs.size());
  return out;
}

Fights::Started Fights::start_scripted(Fighter who, std::unique_ptr<ScriptedFight> script, FightTerms terms,
                                       FightClock::time_point now) {
  if (!script) throw core::ValueError("a scripted fight needs its script");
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
  s->note();
  scripted_.emplace(s->id, std::move(s));
  return out;
}

Fights::Scripted* Fights::scripted(std::int64_t fight, std::optional<std::int64_t> character) const {
  const auto it = scripted_.find(fight);
  if (it == scripted_.end() || it->second->over) return nullptr;
  if (character && (it->second->away || it->second->who.character != *character)) return nullptr;
  return it->second.get();
}

std::vector<Push> Fights::after(Scripted& s, std::vector<Push> frames, FightClock::time_point now) {
  if (s.settling || s.over || !s.script->over()) {
    s.note();
    return frames;
  }
  s.settling = true;
  s.note();
  const std::uint32_t mode = s.script->end_mode();
  const Json* c = accounts::fight_record(chars_, s.who.identity, s.who.character);
  const std::int64_t level = c != nullptr ? c->value("level", std::int64_t{1}) : 1;
  combat::Party party;
  try {
    party = combat::roll_scripted_fight(s.pack, level, &random_);
  } catch (const std::exception& e) {
    logger()->error("fight {}: the fight {} it is paid as does not roll: {}", s.id, s.pack, e.what());
  }
  logger()->info("char {}: scripted fight {} is decided (end mode {}) and settled", s.who.character, s.id,
                 mode);
  const std::shared_ptr<Scripted> held = scripted_.at(s.id);
  settle_unplayed(
      chars_, random_, s.who, std::move(party), mode, s.script->left(),
      [held, mode, chars = &chars_](std::optional<core::Bytes> body) {
        if (held->players == nullptr) {
          logger()->warn("fight {}: its end came after the fights were let go; nothing more runs", held->id);
          return;
        }
        if (!body) logger()->error("char {}: scripted fight {} ends unpaid", held->who.character, held->id);
        if (!held->away) {
          held->players->push(held->who.character, {ns::OP_ACTION, ns::SUB_FIGHT_END,
                                                    body ? std::move(*body) : held->script->unpaid_end()});
          if (body)
            for (Push& p : settled_pushes(*chars, held->who))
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
  const Json& record = joining(watcher);
  Fight& f = *it->second;
  if (f.battle->watchers.size() >= combat::MAX_WATCHERS)
    throw WatchersFull("fight " + std::to_string(fight) + " has the " + std::to_string(combat::MAX_WATCHERS) +
                       " watchers it admits");
  std::erase_if(f.windows,
                [&](const Fight::Window& w) { return w.watcher && w.who.character == watcher.character; });
  Fight::Window w{.who = watcher, .watcher = true};
  combat::Watcher seat(w.conn, watcher.identity, record, f.services.sprite_of(record));
  seat.acked = f.battle->round;  // it joins at the round it is sent
  seat.seg_played = {f.battle->round, f.battle->pause_seg};
  f.battle->watchers.emplace(f.next_watcher++, std::move(seat));
  f.windows.push_back(w);
  keep_window(watcher.character, fight);
  players_.set_fight(watcher.character, fight);
  const Push list{ns::OP_ACTION, ns::SUB_FIGHT_WATCHERS, f.battle->watchers_body()};
  for (const Fight::Window& x : f.windows)
    if (!x.done && x.who.character != watcher.character) f.emit(x, list);
  core::ByteWriter mark;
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
  f.leave_watch(*f.window_of(character));
  core::ByteWriter mark;
  mark.u32(0);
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

std::span<const std::int64_t> Fights::windows_of(std::int64_t character) const {
  const auto it = windows_.find(character);
  return it == windows_.end() ? std::span<const std::int64_t>{} : std::span<const std::int64_t>(it->second);
}

void Fights::keep_window(std::int64_t character, std::int64_t fight) {
  std::vector<std::int64_t>& ids = windows_[character];
  const auto at = std::ranges::lower_bound(ids, fight);
  if (at == ids.end() || *at != fight) ids.insert(at, fight);
}

std::vector<std::int64_t> Fights::fighters(std::int64_t fight) const {
  std::vector<std::int64_t> out;
  if (const auto s = scripted_.find(fight); s != scripted_.end()) return {s->second->who.character};
  const auto it = fights_.find(fight);
  if (it == fights_.end()) return out;
  for (const Fight::Window& w : it->second->windows)
    if (!w.watcher) out.push_back(w.who.character);
  return out;
}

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

std::vector<Push> Fights::order(std::int64_t fight, std::int64_t character, core::ByteView body,
                                FightClock::time_point now) {
  if (!fights_in(fight, character)) return {};
  if (Scripted* s = scripted(fight, character))
    return s->settling ? std::vector<Push>{} : after(*s, s->script->order(body, now), now);
  Fight& f = *fights_.at(fight);
  Asking asking(f, character);
  f.order(*f.window_of(character), body, now);
  return asking.take();
}

std::vector<Push> Fights::ack(std::int64_t fight, std::int64_t character, core::ByteView body,
                              FightClock::time_point now) {
  if (!fights_in(fight, character) && !watches(fight, character)) return {};
  if (Scripted* s = scripted(fight, character))
    return s->settling ? std::vector<Push>{} : after(*s, s->script->ack(body, now), now);
  Fight& f = *fights_.at(fight);
  Asking asking(f, character);
  f.ack(*f.window_of(character), body, now);
  return asking.take();
}

void Fights::tick(FightClock::time_point now) {
  std::vector<std::shared_ptr<Scripted>> scripts;
  for (const std::int64_t id : scripted_timeline_.ran_out(now))
    if (const auto it = scripted_.find(id); it != scripted_.end()) scripts.push_back(it->second);
  for (const std::shared_ptr<Scripted>& s : scripts) {
    const std::int64_t id = s->id;
    if (s->over || s->settling || s->away) continue;
    try {
      for (Push& p : after(*s, s->script->tick(now), now)) players_.push(s->who.character, std::move(p));
    } catch (const std::exception& e) {
      logger()->error("scripted fight {} failed ({}); cancelled, nothing paid", id, e.what());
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
  for (const std::int64_t id : std::vector(timeline_.over().begin(), timeline_.over().end())) {
    timeline_.erase(id);
    const auto f = fights_.find(id);
    if (f == fights_.end()) continue;
    f->second->timeline = nullptr;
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
  if (scripted_.contains(fight)) return scripted(fight, character) != nullptr;
  const auto it = fights_.find(fight);
  if (it == fights_.end() || it->second->phase == Fight::Phase::Over) return false;
  const Fight::Window* w = it->second->window_of(character);
  return w != nullptr && it->second->plays(*w);
}

bool Fights::watches(std::int64_t fight, std::int64_t character) const {
  return watched_by(character) == fight;
}

std::optional<std::int64_t> Fights::round(std::int64_t fight) const {
  if (const auto s = scripted_.find(fight); s != scripted_.end()) return s->second->script->round();
  const auto it = fights_.find(fight);
  if (it == fights_.end()) return std::nullopt;
  return it->second->battle->round;
}

const combat::Battle* Fights::battle(std::int64_t fight) const {
  const auto it = fights_.find(fight);
  return it == fights_.end() ? nullptr : it->second->battle.get();
}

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
    s->away = true;
    s->release();
    s->note();
    if (s->settling) return;
    try {
      const std::int64_t last = s->script->round() + AWAY_ROUNDS;
      for (int step = 0; !s->script->over() && s->script->round() <= last && step < 8 * AWAY_ROUNDS; ++step) {
        const std::optional<FightClock::time_point> at = s->script->due();
        if (!at) break;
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
    after(*s, {}, s->script->due().value_or(FightClock::now()));
    return;
  }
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
    s->away = true;
    logger()->info("scripted fight {}: its fighter {} was taken out of play; cancelled, nothing paid", *id,
                   character);
    s->finish(0);
    return;
  }
  const std::shared_ptr<Fight> f = fights_.at(*id);
  Fight::Window* w = f->window_of(character);
  const bool others = std::ranges::any_of(
      f->windows, [&](const Fight::Window& x) { return x.who.character != character && f->plays(x); });
  // Where others fight it too it goes on without this one, as at a log-off; a fight being
  // settled ends as decided.
  if (w == nullptr || others || f->phase == Fight::Phase::Settling || f->phase == Fight::Phase::Ending)
    return drop(character);
  f->cancel(*w);
}

}  // namespace ks2::server::world
