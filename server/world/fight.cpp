/*
 * Drives one engine-played fight as a state machine: orders, acknowledgements, dropped connections
 * and run-out waits move it between taking orders, playing a round, waiting for the clients and
 * settling. send_step is the hub: it turns an engine step into frames and picks the next phase
 * from it. The registry learns of due fights from its timeline, so a change of phase or deadline
 * has to be followed by note(). settle starts the save of the pay and its callback sends the ends;
 * that callback holds the fight by a shared pointer and asks gone() before it reaches for players
 * or stores. finished() releases the fighters and runs the terms' end callback, once.
 */
#include "server/world/fight.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <set>
#include <span>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "proto/place.h"
#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "rules/fight_wire.h"
#include "rules/friends/bonds.h"
#include "rules/items/bag.h"
#include "rules/items/catalog.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/mentors.h"
#include "server/accounts/character/reserve.h"
#include "server/accounts/character/shapes.h"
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
  // Delivery comes before the caller reads the record, so that the bag it then sends already holds
  // what landed.
  const auto landed = accounts::deliver_owed_items(chars, who.identity, who.character);
  for (const auto& [type, qty] : landed)
    logger()->info("char {}: {} of item {} owed land in its bag at its fight's end", who.character, qty,
                   type);
  return !landed.empty();
}

}  // namespace

std::vector<Push> Fights::Fight::settled_pushes(accounts::CharacterStore& chars, const Fighter& who) {
  std::vector<Push> out{reserve_push(chars, who)};
  // land_owed runs first, and the record is looked up only if something landed. With nothing owed,
  // or no room for it, the result is the reserve push alone.
  if (const Json* c = land_owed(chars, who) ? chars.peek(who.identity, who.character) : nullptr)
    out.push_back({ns::OP_STATUS, ns::SUB_INVENTORY,
                   rules::items::inventory_snapshot_body(
                       accounts::counted_bag(c->value("inventory", Json::object())))});
  return out;
}

Push Fights::Fight::loyalty_face(std::uint32_t pet) {
  return {ns::OP_ACTION, ns::SUB_FIGHT_FACE, core::ByteWriter().u32(pet).u32(combat::LOYALTY_FACE).take()};
}

// A fight destroyed before its end still lets its fighters go and gives its terms 0, the same
// value a cancelled fight gives. After a normal end `settled` is already empty, so finished()
// finds nothing left to run.
Fights::Fight::~Fight() {
  if (timeline != nullptr) timeline->erase(id);
  finished(0);
}

// The wake carries two things: `tick`, when Fights::tick must call this fight, and `wait`, what
// the registry's next wake-up time is reckoned from. They can differ: after a failed save the
// phase is still Settling, so the wait is Saving, while `tick` holds the time of the retry.
void Fights::Fight::note() {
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

// The pointer goes into `windows`, which Fights::watch erases from and appends to. Code that runs
// later, such as a save's callback, has to look the window up again by its character.
Fights::Fight::Window* Fights::Fight::window_of(std::int64_t character) {
  for (Window& w : windows)
    if (w.who.character == character) return &w;
  return nullptr;
}

const Fights::Fight::Window* Fights::Fight::window_of(std::int64_t character) const {
  return const_cast<Fight*>(this)->window_of(character);
}

bool Fights::Fight::anyone_plays() const {
  return std::ranges::any_of(windows, [&](const Window& w) { return plays(w); });
}

// The record is cleared only while it still names this fight, so a character who has since entered
// another fight is not taken out of that one. Once the registry is gone `players` must not be
// touched.
void Fights::Fight::release(const Window& w) {
  if (gone()) return;
  if (Player* p = players.find(w.who.character); p != nullptr && p->fight == id)
    players.set_fight(w.who.character, std::nullopt);
}

void Fights::Fight::finished(std::uint32_t end) {
  // The fighters are let go before the callback runs, so whatever the terms do at the end meets
  // characters who no longer stand in this fight.
  for (const Window& w : windows) release(w);
  if (!settled) return;
  if (gone()) {
    // What the end would run reaches the players in play, gone with the registry.
    logger()->warn("fight {}: its end came after the fights were let go; nothing more runs", id);
    settled = nullptr;
    return;
  }
  // Taken out and cleared before the call: if the callback leads back here, the second pass finds
  // nothing to run.
  auto run = std::move(settled);
  settled = nullptr;
  // The destructor comes through here too, and an exception leaving a destructor would end the
  // process, so a failing callback is logged and goes no further.
  try {
    run(end);
  } catch (const std::exception& e) {
    logger()->error("char {}: what its fight's end runs failed: {}", who.character, e.what());
  }
}

// While a request runs, frames for the asking character gather in its answer and the other windows
// are pushed theirs; outside a request `reply` is null and everything is pushed. `done` is not
// tested here, because settle marks a window done just before it sends that window its end.
void Fights::Fight::emit(const Window& w, Push p) {
  if (w.away || gone()) return;
  if (reply != nullptr && w.who.character == asking) {
    reply->push_back(std::move(p));
  } else {
    players.push(w.who.character, std::move(p));
  }
}

void Fights::Fight::to_all(const Push& p) {
  for (const Window& w : windows)
    if (!w.done) emit(w, p);
}

void Fights::Fight::tell_bags() {
  std::set<std::int64_t> owners;
  // bags_told is a cursor into the battle's list of used items. With 3 items used and a cursor of
  // 1, entries 1 and 2 are read and the cursor stops at 3. The set makes one bag push out of two
  // drinks by the same owner.
  for (; bags_told < battle->used_items().size(); ++bags_told)
    owners.insert(battle->used_items()[bags_told].first);
  for (const Window& w : windows) {
    if (w.done || w.watcher || !owners.contains(w.who.character)) continue;
    const Json* c = chars.peek(w.who.identity, w.who.character);
    if (c == nullptr) continue;
    emit(w, {ns::OP_STATUS, ns::SUB_INVENTORY,
             rules::items::inventory_snapshot_body(
                 accounts::counted_bag(c->value("inventory", Json::object())))});
  }
}

// Marks the end and nothing else: the frames and finished() are the caller's work. The note files
// the fight among the ended ones, from where the registry's sweep forgets it.
void Fights::Fight::over() {
  phase = Phase::Over;
  deadline.reset();
  note();
}

// The phase may have moved on by the time this returns: where no acknowledgement is awaited it
// goes straight on to settle or open_orders. Callers should not assume the phase they came with.
void Fights::Fight::send_step(const combat::RoundStep& step, FightClock::time_point now) {
  if (!battle->joined().empty()) {
    // A pet changed onto the field whose loyalty lets it disobey shows the loyalty face
    // from its arrival on, as the opening pets do.
    const std::vector<std::uint32_t> disloyal = battle->disloyal_pets(battle->joined());
    for (const Window& w : windows) {
      if (w.done) continue;
      emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_JOIN, battle->join_body(w.mirror)});
      for (const std::uint32_t pet : disloyal) emit(w, loyalty_face(pet));
    }
    // The joined units are cleared after the loop, since join_body is built anew for each window
    // to suit its side of the field.
    battle->take_joined();
  }
  to_all({ns::OP_ACTION, ns::SUB_FIGHT_ROUND, step.frame});
  tell_bags();
  // One deadline serves the three outcomes below, so it is set ahead of the note() in each branch.
  deadline = now + wait;
  if (step.waiting != nullptr) {
    phase = Phase::Paused;
    note();
  } else if (step.end != 0) {
    end_mode = step.end;
    phase = Phase::Ending;
    note();
    // With no window left to acknowledge the last round, waiting for the deadline would only delay
    // the pay.
    if (battle->end_waiting().empty()) settle(now);
  } else {
    phase = Phase::Acks;
    note();
    if (battle->all_played()) open_orders(now);
  }
}

// This opens the phase and restarts the wait but starts no round. A caller whose fighters may have
// filed already asks battle->ready() itself, as ack does.
void Fights::Fight::open_orders(FightClock::time_point now) {
  phase = Phase::Orders;
  deadline = now + wait;
  note();
}

void Fights::Fight::run_round(FightClock::time_point now) {
  // A bout's one fighter is the server's, with no window a round could wait on: each of
  // its rounds is whole, the fighter attacking.
  if (bout) return send_step(battle->resolve_round(combat::CMD_ATTACK), now);
  battle->begin_round();
  send_step(battle->continue_round(), now);
}

// Reached when the pause was played and also when its deadline ran out, so a silent client holds a
// pause for one `wait` at the longest. The release must come first, or the round would still be
// waiting on the same pause.
void Fights::Fight::go_on(FightClock::time_point now) {
  battle->release(battle->round_state().waiting());
  send_step(battle->continue_round(), now);
}

core::Bytes Fights::Fight::watcher_end(const Window& w) const {
  const Json* c = accounts::fight_record(chars, w.who.identity, w.who.character);
  // A missing record or a missing key gives 0, so the watcher still gets an end body.
  const auto figure = [&](const char* key) {
    return c ? static_cast<std::uint32_t>(c->value(key, std::int64_t{0})) : 0u;
  };
  // No pet, no gold, no talent.
  return rules::fight::end_body({.mode = static_cast<std::uint32_t>(end_mode),
                                 .level = figure("level"),
                                 .hp = static_cast<std::int32_t>(figure("hp")),
                                 .mp = static_cast<std::int32_t>(figure("mp"))});
}

// True for a defeat by monsters of a fighter who neither fled nor had its end sent. A window that
// is away still counts: its stored spot is moved even though nobody is connected to be told.
bool Fights::Fight::revived(const Window& w) const {
  if (end_mode != combat::END_DEFEAT || duel || bout || battle->pvp() || w.watcher || w.done) return false;
  const combat::Member* m = battle->member_for(w.who.character);
  return m != nullptr && !m->fled;
}

// The phase has no deadline while the save is awaited, so tick leaves the fight alone until the
// callback either ends it or sets a deadline for another try.
void Fights::Fight::settle(FightClock::time_point now) {
  phase = Phase::Settling;
  deadline.reset();
  note();
  ++settle_tries;
  // The revive spot is written before finish_all so that the save which holds the pay holds the
  // spot as well.
  for (const Window& w : windows)
    if (revived(w))
      accounts::set_location(chars, w.who.identity, w.who.character, combat::REVIVE_POINT.map,
                             combat::REVIVE_POINT.x, combat::REVIVE_POINT.y);
  // `now` is the time settle was called, not the time the save answered. Called at 10 s with a
  // wait of 5 s, a save that fails at 17 s sets a deadline of 15 s, which has already passed, so
  // the next tick retries at once.
  battle->finish_all(end_mode, [self = shared_from_this(), now](combat::Battle::Settled s) {
    if (s.error) {
      // Nothing went out: the next tick asks again (a second call pays nobody twice).
      self->deadline = now + self->wait;
      self->note();
      return;
    }
    // This runs even when the registry is gone: finished() then drops the terms' callback with a
    // warning, and release does nothing.
    self->finished(self->end_mode);
    self->over();
    // Its pay is saved; a registry let go (the server's exit) has no players or stores left
    // to tell or count for it.
    if (self->gone()) return;
    self->count_together();
    const bool won = self->end_mode == combat::END_VICTORY && !self->duel && !self->battle->pvp();
    logger()->info("char {}: fight {} is settled (end mode {})", self->who.character, self->id,
                   self->end_mode);
    for (Window& w : self->windows) {
      if (w.done) continue;
      // A fighter who fled is told its own end with its own save.
      if (const combat::Member* m = self->battle->member_for(w.who.character); m != nullptr && m->fled)
        continue;
      // Asked before `done` is set, because revived() refuses a window that is done.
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
  // This has to follow finish_all, since it counts only members the battle shows as settled.
  note_runs(now);
}

void Fights::Fight::revive(const Window& w) {
  const Spot at{combat::REVIVE_POINT.map, combat::REVIVE_POINT.x, combat::REVIVE_POINT.y};
  // A character no longer in play needs nothing here, as settle has written the spot to its stored
  // record. For one in play its own moved_at is handed on with the new spot.
  const Player* p = players.find(w.who.character);
  if (p == nullptr) return;
  players.move(w.who.character, at, p->moved_at);
  emit(w, {ns::OP_WORLD, ns::SUB_LOCATION_STATE, proto::place_body(at.map, at.x, at.y)});
}

void Fights::Fight::note_runs(FightClock::time_point now) {
  if (end_mode != combat::END_VICTORY || duel || battle->pvp()) return;
  // Time runs from the opening of the fight to this settlement: opened at 100.0 s and settled at
  // 142.5 s, it counts 42.5 seconds.
  const double seconds = std::chrono::duration<double>(now - begun).count();
  for (Window& w : windows) {
    const combat::Member* m = battle->member_for(w.who.character);
    if (w.watcher || w.run_noted || m == nullptr || m->fled || !m->settled) continue;
    // Set before the call, so a note that throws is logged once and not tried again by a later
    // settlement.
    w.run_noted = true;
    try {
      accounts::note_guild_fight(chars, w.who.identity, w.who.character, seconds, battle->enemy_defs());
    } catch (const std::exception& e) {
      logger()->error("char {}: fight {}'s time was not noted on its guild run: {}", w.who.character, id,
                      e.what());
    }
  }
}

void Fights::Fight::fight_won(const Window& w) {
  // A Master's win counts for each of its active Disciples who fought it to the end.
  std::set<std::int64_t> present;
  for (const Window& o : windows)
    if (const combat::Member* m = battle->member_for(o.who.character); !o.watcher && m && !m->fled)
      present.insert(o.who.character);
  // `present` holds the fighter itself, so a size above 1 means somebody fought beside it. Of
  // three fighters with one fled, two remain and the win is counted; a lone fighter's win is not.
  if (present.size() > 1) accounts::count_mentor_fight(chars, w.who.identity, w.who.character, present);
  if (battle->wild()) tripod_drop(w);
}

void Fights::Fight::tripod_drop(const Window& w) {
  // One species name a beaten monster: its "species", else its "name" (a definition is a
  // species of the wild tables); never both, so none is drawn twice as often as its pack.
  std::vector<std::string> names;
  // One name is gathered per monster, not per species, so a pack of three alike gives the same
  // name three times. An empty "species" falls back to "name", and a monster with neither adds
  // nothing.
  for (const Json& d : battle->enemy_defs()) {
    const Json& species = core::member(d, "species");
    const Json& v = species.is_string() && !species.get_ref<const std::string&>().empty()
                        ? species
                        : core::member(d, "name");
    if (v.is_string()) names.push_back(v.get<std::string>());
  }
  // This runs inside settle's loop over the windows. An exception is stopped here so that the
  // windows after this one still get their ends.
  try {
    const auto drop = accounts::roll_shape_drop(chars, w.who.identity, w.who.character, names);
    // A Tripod spent leaves its slot: what the full bag was owed (the draught too) lands there.
    if (drop && drop->second) land_owed(chars, w.who);
    // Read after land_owed, so the bag sent below holds both the drawn potion and what was owed.
    // Without a drop the pointer is null and nothing is sent.
    const Json* c = drop ? chars.record(w.who.identity, w.who.character) : nullptr;
    if (c == nullptr) return;
    const auto entry = rules::items::get(drop->first);
    // An item the catalogue does not hold is named by its number, such as "item 42".
    const std::string potion = entry ? entry->name : "item " + std::to_string(drop->first);
    logger()->info("char {}: the Dragon Tripod draws item {} off fight {}{}", w.who.character, drop->first,
                   id, drop->second ? ", and is spent" : "");
    emit(w, {ns::OP_STATUS, ns::SUB_INVENTORY,
             rules::items::inventory_snapshot_body(
                 accounts::counted_bag(c->value("inventory", Json::object())))});
    const std::string line = fmt::format("The Dragon Tripod draws a {} off the beaten pack.{}", potion,
                                         drop->second ? " The Dragon Tripod is spent." : "");
    emit(w, {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", line)});
  } catch (const std::exception& e) {
    logger()->error("char {}: the Dragon Tripod's roll after fight {} failed: {}", w.who.character, id,
                    e.what());
  }
}

void Fights::Fight::count_together() {
  if (friends == nullptr || gone()) return;
  std::vector<std::int64_t> fought;
  // Fighters who fled or lost their connection are still listed, since their windows stay until
  // the fight is forgotten. The outcome is not asked: a lost fight counts as a won one does.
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

void Fights::Fight::flee(Window& w, combat::Member& m, FightClock::time_point now) {
  emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_ROUND, battle->flee(m)});
  // The side is found by identity: `m` is on the challenged side if it is one of the objects in
  // foes().
  const bool foe = std::ranges::any_of(battle->foes(), [&](const auto& f) { return f.get() == &m; });
  const std::int64_t c = w.who.character;
  if (on_fled) {
    try {
      on_fled(c);
    } catch (const std::exception& e) {
      logger()->error("char {}: what its escape from fight {} runs failed: {}", c, id, e.what());
    }
  }
  // Read after battle->flee(m), so the one escaping no longer counts as left. In a party of three
  // where one fled earlier, this escape leaves one and the fight goes on.
  const bool side_left =
      std::ranges::any_of(foe ? battle->foes() : battle->members(), [](const auto& f) { return !f->out(); });
  // The callback carries the character and not the window: a watcher may join before the save
  // answers, and growing `windows` would leave a reference dangling.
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
    // The end mode is told from the challengers' side: if the last of the challenged escapes it is
    // a victory, if the last challenger does it is a defeat.
    end_mode = foe ? combat::END_VICTORY : combat::END_DEFEAT;
    settle(now);
    return;
  }
  if (side_left) {
    battle->finish_one(m, combat::END_FLED, std::move(escaped));
    // The one who fled may have been the last whose order was awaited, so the round can start now
    // instead of at the deadline.
    if (phase == Phase::Orders && battle->ready()) run_round(now);
    return;
  }
  // The phase is set before finish_one, so that a save answering within the call can move it to
  // Over without being overwritten here.
  phase = Phase::Settling;
  deadline.reset();
  note();
  battle->finish_one(m, combat::END_FLED,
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

void Fights::Fight::order(Window& w, const proto::requests::FightOrder& order, FightClock::time_point now) {
  if (phase == Phase::Settling || phase == Phase::Over || phase == Phase::Ending || !plays(w)) return;
  // Filed as the client sent it: the engine checks the rows, targets, skills and slots.
  const std::span<const std::uint32_t> words(order.words.data(), order.fields);
  const bool per_unit = order.flags && (*order.flags & combat::Battle::PER_UNIT) != 0;
  const std::int64_t c = w.who.character;
  // An order for the next round stands for the window's acknowledgement of the last.
  if (phase == Phase::Acks) battle->ack_round(c, battle->round());
  const combat::Filing filed = battle->file_action(c, words, per_unit);
  if (filed.refused) {
    emit(w, {ns::OP_ACTION, ns::SUB_FIGHT_REFUSE, combat::Battle::refuse_body(*filed.refused)});
    return;
  }
  if (!filed.filed) return;
  // A flight is acted on after it was filed, so the engine has had its chance to refuse it.
  if (!words.empty() && words[combat::O_CMD] == combat::CMD_FLEE) {
    if (combat::Member* m = battle->member_for(c)) flee(w, *m, now);
    return;
  }
  if (phase == Phase::Paused) {
    if (filed.go && battle->pause_played()) go_on(now);
    return;
  }
  // The order may have supplied the last acknowledgement. Orders then open, and if it was also the
  // last order awaited, the next line starts the round in the same call.
  if (phase == Phase::Acks && battle->all_played()) open_orders(now);
  if (phase == Phase::Orders && filed.ready) run_round(now);
}

void Fights::Fight::ack(Window& w, const proto::requests::FightAck& ack, FightClock::time_point now) {
  if (w.away || w.done) return;
  const std::int64_t c = w.who.character;
  // A window acknowledges what it was sent: the round the fight stands in, never one
  // still to come or one gone by.
  if (ack.round != battle->round()) {
    logger()->info("char {}: an acknowledgement of round {} in round {} of fight {} counts nothing", c,
                   ack.round, battle->round(), id);
    return;
  }
  const std::int64_t round_no = ack.round;
  if (ack.segment) {
    if (phase != Phase::Paused) return;
    // A client cannot play further than the round has gone: told segment 9 while the pause stands
    // at 3, the fight counts 3.
    const std::int64_t seg = std::min<std::int64_t>(*ack.segment, battle->round_state().pause_seg());
    if (battle->ack_pause(c, round_no, seg)) go_on(now);
    return;
  }
  battle->ack_round(c, round_no);
  if (phase == Phase::Acks && battle->all_played()) {
    open_orders(now);
    // Orders filed while the round's last acknowledgement was awaited start the next.
    if (battle->ready()) run_round(now);
  }
  // The last acknowledgement of a decided fight settles it at once, without waiting for the
  // deadline.
  if (phase == Phase::Ending && battle->end_waiting().empty()) settle(now);
}

void Fights::Fight::tick(FightClock::time_point now) {
  if (!deadline || now < *deadline) return;
  switch (phase) {
    case Phase::Orders:
      // A bout is played for its watchers, so once none is left its remaining rounds are resolved
      // in one go.
      if (bout && battle->windows().watchers().empty()) {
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
      // Clients that did not answer are no longer waited for, and the orders phase then gets a
      // full wait of its own.
      battle->give_up_acks();
      open_orders(now);
      break;
    case Phase::Ending:
      battle->give_up_acks();
      settle(now);
      break;
    case Phase::Settling:
      // settle_tries counts each call of settle, the first included. When the limit is reached the
      // terms are given 0 and the fight ends.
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

void Fights::Fight::leave_watch(Window& w) {
  w.away = true;
  w.done = true;
  w.conn->closing = true;
  release(w);
  // Dismissed before the list is built, so the list the other windows get no longer names this
  // watcher.
  battle->windows().dismiss(w.who.character);
  const Push list{ns::OP_ACTION, ns::SUB_FIGHT_WATCHERS, battle->watchers_body()};
  for (const Window& x : windows)
    if (!x.done) emit(x, list);
}

void Fights::Fight::drop(Window& w) {
  if (w.away) return;
  if (w.watcher) {
    leave_watch(w);
    return;
  }
  w.away = true;
  w.conn->closing = true;
  battle->windows().unseat(w.who.character);
  release(w);
  // Once the end is being settled or was sent there is nothing left to play, and the pay goes on
  // without the connection.
  if (phase == Phase::Settling || phase == Phase::Over || w.done) return;
  if (combat::Member* m = battle->member_for(w.who.character); m != nullptr && !m->out()) battle->go_away(*m);
  const FightClock::time_point now = FightClock::now();
  if (anyone_plays()) {
    // The fighter who left may have been the one the round was waiting on.
    if (phase == Phase::Orders && battle->ready()) run_round(now);
    return;
  }
  // The outcome is known and nobody is left to acknowledge it, so it is settled without delay.
  if (phase == Phase::Ending) {
    settle(now);
    return;
  }
  fight_out(now);
}

void Fights::Fight::fight_out(FightClock::time_point now) {
  // The rounds are resolved within this call and send no frames. A result of 0 means no side won
  // in the rounds allowed.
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

void Fights::Fight::drop_all() {
  // Fighters come before watchers in the list, so the last fighter to go finds nobody playing and
  // has the fight played out.
  for (Window& w : windows) drop(w);
}

// Not for a fight already decided: Fights::cancel sends those to drop, so end_mode is still 0 in
// what the watchers are told.
void Fights::Fight::cancel(Window& w) {
  w.away = true;
  w.done = true;
  w.conn->closing = true;
  battle->windows().unseat(w.who.character);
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

}  // namespace ks2::server::world
