/*
 * Keeps the spawns of the running events: which stand on which map, when they open, refill and go,
 * who has claimed them and what they pay. The board holds one set for each event key and writes
 * the sets to a JSON file, while fight claims and the chests of a trip live in memory alone.
 * `tell_spawns` brings the board to the present moment and pushes the spawns to players whose map
 * or board version moved. `click_spawn` turns a click into a claim, then either pays a prize at
 * once or rolls a fight. `spawn_fight_ended` closes that fight's claim: a spawn must be taken or
 * released, or it stays out of sight for the rest of the opening. A change to a set needs
 * `changed` to be told to players and `save` to outlive a restart.
 */
#include "server/world/spawns.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <utility>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/common/rng.h"
#include "rules/common/servertime.h"
#include "rules/events/bands.h"
#include "rules/events/chests.h"
#include "rules/events/labels.h"
#include "rules/events/levels.h"
#include "rules/events/placement.h"
#include "rules/events/places.h"
#include "rules/events/prizes.h"
#include "rules/events/rewards.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/events/zadud.h"
#include "rules/items/seam.h"
#include "rules/maps/zones.h"
#include "rules/mentor/titles.h"
#include "rules/npcgate.h"
#include "rules/quests/wire.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/rumors.h"
#include "server/accounts/character/titles.h"
#include "server/accounts/prizes/events.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/talkgate.h"
#include "server/world/chat.h"

namespace ks2::server::world {

namespace {

namespace ev = rules::events;
namespace ns = proto;
using core::Json;

auto logger() {
  return core::log::get("ks2.spawns");
}

// Server time in epoch seconds, unless the caller fixes the moment. The calendar windows,
// `refill_at` and `down_until` are compared on this one scale.
double clock_now(std::optional<double> now) {
  return now ? *now : rules::servertime::now().epoch();
}

// A value that does not read as a whole number gives the fallback, so kept files and event tables
// with absent members can be read without a check at each call.
std::int64_t int_or(const Json& v, std::int64_t fallback) {
  return ev::read_int(v).value_or(fallback);
}

// A member of the event's spawn block (null when there is none).
const Json& spawn_member(const Json& spec, const char* key) {
  return core::member(core::member(spec, "spawn"), key);
}

// Keeps the order in which the maps are first met and drops repeats, so two places on one map give
// one entry.
void add_map(std::vector<std::int64_t>& maps, std::int64_t m) {
  if (std::ranges::find(maps, m) == maps.end()) maps.push_back(m);
}

// The maps the event's spawns may stand on: its places', its levels', a prize event's
// pool, else its own map.
std::vector<std::int64_t> spawn_maps(const Json& spec) {
  std::vector<std::int64_t> maps;
  for (const ev::Town& t : ev::towns(spec)) add_map(maps, t.map);
  for (const ev::Level& l : ev::levels(spec)) add_map(maps, l.map);
  if (ev::is_prize(spec)) {
    const Json& pool = spawn_member(spec, "maps");
    if (pool.is_array()) {
      for (const Json& m : pool) {
        if (const auto n = ev::read_int(m)) add_map(maps, *n);
      }
    }
  }
  // The event's own map counts only when nothing above named one: an event with places on maps 3
  // and 7 and `map` 5 yields 3 and 7, not 5.
  if (maps.empty()) {
    if (const auto m = ev::read_int(core::member(spec, "map"))) maps.push_back(*m);
  }
  return maps;
}

// The name over the event's spawns: its spawn block's, else the event's own.
std::string spawn_name(const Json& spec) {
  // The first member that is a string wins, even an empty one; an absent or non-string name in the
  // spawn block falls through to the event's.
  for (const Json* v : {&spawn_member(spec, "name"), &core::member(spec, "name")}) {
    if (v->is_string()) return v->get<std::string>();
  }
  return {};
}

// The event's name as its lines tell it: its own, else its key.
std::string event_name(const Json& spec) {
  const Json& name = core::member(spec, "name");
  return name.is_string() ? name.get<std::string>() : ev::text_of(core::member(spec, "key"));
}

// The raid's name as the world lines tell it.
std::string raid_name(const Json& spec, const Json& raid) {
  const Json& name = core::member(raid, "name");
  return name.is_string() ? name.get<std::string>() : spawn_name(spec);
}

// One shape serves three readers: the board's file, the body of the spawns push, and the list of
// spots a new roll must avoid. A key renamed here has to be renamed in `spawn_of` as well, or kept
// spawns lose that value at the next start. A level of 0 and an empty kind are left out, and read
// back as such.
Json spawn_json(const StandingSpawn& s) {
  Json j{{"id", s.id},     {"map", s.map},     {"x", s.x},      {"y", s.y},
         {"file", s.file}, {"fight", s.fight}, {"name", s.name}};
  if (s.level != 0) j["level"] = s.level;
  if (!s.kind.empty()) j["kind"] = s.kind;
  return j;
}

// Reads both the board's own file and what the placement rolls answer. A number that is absent or
// does not read becomes 0 instead of failing the whole set.
StandingSpawn spawn_of(const Json& j) {
  StandingSpawn s;
  s.id = int_or(core::member(j, "id"), 0);
  s.map = int_or(core::member(j, "map"), 0);
  s.x = int_or(core::member(j, "x"), 0);
  s.y = int_or(core::member(j, "y"), 0);
  s.file = int_or(core::member(j, "file"), 0);
  s.fight = int_or(core::member(j, "fight"), 0);
  const Json& name = core::member(j, "name");
  if (name.is_string()) s.name = name.get<std::string>();
  s.level = int_or(core::member(j, "level"), 0);
  const Json& kind = core::member(j, "kind");
  if (kind.is_string()) s.kind = kind.get<std::string>();
  return s;
}

// Elements that are no whole number are skipped, and anything but an array gives an empty list, so
// one bad mark in a raid's `warn_at` does not cost the others.
std::vector<std::int64_t> ints_of(const Json& v) {
  std::vector<std::int64_t> out;
  if (v.is_array()) {
    for (const Json& e : v) {
      if (const auto n = ev::read_int(e)) out.push_back(*n);
    }
  }
  return out;
}

// Whether the map's file lies where the event rules read it (KS2_MAP_DIR).
bool map_file_held(std::int64_t map) {
  // With an error code passed in, the filesystem calls answer false for a missing folder instead
  // of throwing, so a server without map files simply places no spawns.
  std::error_code missing;
  return fs::is_directory(rules::zones::map_dir(), missing) &&
         fs::exists(rules::zones::map_path(rules::zones::stem_for_number(map)), missing);
}

// The group of places a spread event's map belongs to (its maps), empty when none.
std::vector<std::int64_t> group_of(const Json& spec, std::int64_t map_no) {
  for (std::vector<std::int64_t>& group : ev::spread_groups(spec)) {
    if (std::ranges::find(group, map_no) != group.end()) return group;
  }
  return {};
}

}  // namespace

bool has_spawns(const Json& spec) {
  // The clock never rolls an on-demand event's spawns; levels stand spawns only on a
  // standing event (the Hurricanes' own calendar).
  if (ev::is_on_demand(spec)) return false;
  // Any one of these is enough. The refresh, the pushes and the claims ask this first, so an event
  // that fails it is neither rolled nor shown as a calendar event; an on-demand event goes through
  // the trips instead.
  return ev::is_set(spec, "towns") || ev::is_set(spec, "spawn") ||
         (ev::is_standing(spec) && ev::is_set(spec, "levels")) || ev::raid(spec).has_value();
}

// A place may name another event that hides it while that one is open. The spawns are not removed:
// `standing` leaves them out and `claim_for` refuses them until the other event closes. A name
// that matches no event hides nothing. The calendar read may throw, which both callers catch.
bool place_hidden(const Json& spec, std::int64_t map_no, double now) {
  const std::optional<ev::Town> town = ev::town_of(spec, Json(map_no));
  if (!town || town->hidden_during.empty()) return false;
  const std::optional<ev::Entry> other = ev::event(town->hidden_during);
  return other && server::talkgate::event_window(*other, now).has_value();
}

// ---- The board

EventSpawns::EventSpawns(fs::path file, bool keep_on_damage) : file_(std::move(file)) {
  std::string bytes;
  try {
    bytes = core::read_file(file_);
  } catch (const core::NotFoundError&) {
    // Only a file that is not there counts as a first start. Any other read failure leaves the
    // constructor as an exception, so a file that exists but cannot be opened is not taken for an
    // empty board.
    return;
  }
  try {
    const Json doc = core::parse_json(bytes);
    if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
    // The counter is kept so that ids go on from where they were, and it never starts below
    // `FIRST_SPAWN_ID`, whatever the file says.
    next_id_ = std::max(FIRST_SPAWN_ID, int_or(core::member(doc, "next_id"), FIRST_SPAWN_ID));
    const Json& sets = core::member(doc, "sets");
    if (!sets.is_object()) return;
    for (auto it = sets.begin(); it != sets.end(); ++it) {
      Set set;
      set.opened = ev::read_real(core::member(it.value(), "opened")).value_or(0.0);
      if (const auto at = ev::read_real(core::member(it.value(), "refill_at"))) set.refill_at = *at;
      const Json& spawns = core::member(it.value(), "spawns");
      if (spawns.is_array()) {
        for (const Json& s : spawns) set.spawns.push_back(spawn_of(s));
      }
      const Json& wins = core::member(it.value(), "wins");
      if (wins.is_object()) {
        for (auto w = wins.begin(); w != wins.end(); ++w) {
          // JSON object keys are text, so the character's id is read back from its digits; a key
          // that does not read is dropped with its count.
          if (const auto who = ev::read_int(Json(w.key()))) set.wins[*who] = int_or(w.value(), 0);
        }
      }
      set.found = ints_of(core::member(it.value(), "found"));
      const Json& raid = core::member(it.value(), "raid");
      // Negative figures become 0. Round 0 means no raid has begun in this set, and `refresh_one`
      // then treats a raid event as newly opened.
      set.raid.round = std::max<std::int64_t>(0, int_or(core::member(raid, "round"), 0));
      set.raid.hp = std::max<std::int64_t>(0, int_or(core::member(raid, "hp"), 0));
      if (const auto at = ev::read_real(core::member(raid, "down_until"))) set.raid.down_until = *at;
      sets_[it.key()] = std::move(set);
    }
    changed();  // the kept refills and raid returns are due as before
  } catch (const std::exception& e) {
    // When asked to keep a damaged file, the board refuses to start and leaves the file in place,
    // since the next save would overwrite it with a fresh board.
    if (keep_on_damage) {
      logger()->error("{} unreadable: {}; mend or remove it, then start again", file_.string(), e.what());
      throw core::DecodeError(file_.string() + " unreadable: " + e.what() +
                              "; mend or remove it, then start again");
    }
    const fs::path kept = core::aside_path(file_);
    std::error_code ec;
    fs::rename(file_, kept, ec);
    logger()->error("{} does not read ({}); kept as {}, the event spawns start afresh", file_.string(),
                    e.what(), kept.string());
    // Sets read before the failure are dropped as well, so the board begins either with everything
    // in the file or with nothing.
    sets_.clear();
    next_id_ = FIRST_SPAWN_ID;
  }
}

// To be called after a change to the sets or trips that players should see. It finds the earliest
// moment at which a refill or a raid return falls due, which lets `look_at` test one number: a
// refill at 500 and a raid return at 300 give 300, and 0 means nothing is waited for. The raised
// version makes the tellers push the spawns again.
void EventSpawns::changed() {
  double due = 0;
  for (const auto& [key, set] : sets_) {
    for (const std::optional<double>& at : {set.refill_at, set.raid.down_until}) {
      if (at && (due == 0 || *at < due)) due = *at;
    }
  }
  due_.store(due);
  version_.fetch_add(1);
}

// Writes the whole board each time. Claims are not written, and a claimed spawn is still among its
// set's spawns, so after a restart in the middle of a fight that spawn stands free again. Trips
// are not written either.
void EventSpawns::save() const {
  Json sets = Json::object();
  for (const auto& [key, set] : sets_) {
    Json spawns = Json::array();
    for (const StandingSpawn& s : set.spawns) spawns.push_back(spawn_json(s));
    Json& kept = sets[key] = Json{{"opened", set.opened}, {"spawns", std::move(spawns)}};
    if (set.refill_at) kept["refill_at"] = *set.refill_at;
    if (!set.wins.empty()) {
      Json wins = Json::object();
      for (const auto& [who, n] : set.wins) wins[std::to_string(who)] = n;
      kept["wins"] = std::move(wins);
    }
    if (!set.found.empty()) kept["found"] = set.found;
    // Only a raid that has begun is written; an absent block reads back as round 0.
    if (set.raid.round != 0) {
      kept["raid"] = Json{{"round", set.raid.round}, {"hp", set.raid.hp}};
      if (set.raid.down_until) kept["raid"]["down_until"] = *set.raid.down_until;
    }
  }
  try {
    core::write_atomic(file_, core::dump_json(Json{{"next_id", next_id_}, {"sets", std::move(sets)}}) + "\n");
  } catch (const std::exception& e) {
    // A failed write is logged and play goes on from memory. The next save writes the full board
    // again, so nothing has to be queued for a retry.
    logger()->error("the event spawns could not be kept in {}: {}", file_.string(), e.what());
  }
}

// Adds spawns to the set and removes none. `only_map` limits the roll to the place, level or group
// of that map, as a refill needs; `count` replaces the rolled number. The kinds of event are tried
// in a fixed order (prize, levels, places, single map), and the first that fits ends the roll.
void EventSpawns::roll(const Json& spec, Set& set, std::optional<std::int64_t> only_map,
                       std::optional<std::int64_t> count) {
  rules::rng::Source& rng = rules::rng::or_default(nullptr);
  const std::string key = ev::text_of(core::member(spec, "key"));
  const std::string name = spawn_name(spec);
  const std::int64_t event_fight = int_or(spawn_member(spec, "fight"), 0);
  const std::int64_t event_file = int_or(spawn_member(spec, "file"), 0);
  const auto has_map_file = [&](std::int64_t map) {
    if (map_file_held(map)) return true;
    // A server whose map folder the rules are not pointed at (KS2_MAP_DIR) places none.
    logger()->info(
        "event \"{}\": map {} has no map file where the event rules read it; no spawns stand there", key,
        map);
    return false;
  };
  // Moves the counter past every id kept, whichever way the roll numbered it: a spawn with id 42
  // kept while the counter is at 40 leaves it at 43. All events and trips draw on this one
  // counter.
  const auto keep = [&](StandingSpawn s) {
    next_id_ = std::max(next_id_, s.id + 1);
    set.spawns.push_back(std::move(s));
  };
  const auto place = [&](std::int64_t map, std::int64_t n, const std::optional<ev::Region>& region,
                         const auto& dress) {
    if (n <= 0 || !has_map_file(map)) return;
    // Everything in the set is passed as a spot to avoid, the spawns being fought over included,
    // because they come back to the same spot if the fight is lost.
    Json avoid = Json::array();
    for (const StandingSpawn& s : set.spawns) avoid.push_back(spawn_json(s));
    const Json placed = ev::roll_spawns(spec, next_id_, map, n, region, avoid, &rng);
    // Fewer spots than asked for is accepted: those found are kept and the shortfall is only
    // logged.
    if (static_cast<std::int64_t>(placed.size()) < n) {
      logger()->warn("event \"{}\": {} of {} spawns placed on map {}", key, placed.size(), n, map);
    }
    for (const Json& p : placed) {
      StandingSpawn s = spawn_of(p);
      // The name is set before `dress` runs, so a dress may replace it, as the one for levels
      // does.
      s.name = name;
      dress(s);
      keep(std::move(s));
    }
  };
  const auto dress_town = [&](const ev::Town& t) {
    // The place is held by reference, so the returned dress may be used only while the list of
    // places it came from is alive; both uses below call it on the spot.
    return [&t, event_file, event_fight](StandingSpawn& s) {
      s.file = t.file != 0 ? t.file : event_file;
      s.fight = t.fight != 0 ? t.fight : event_fight;
    };
  };

  // A prize event: one spawn on each map its roll draws, dressed as its kind.
  if (ev::is_prize(spec)) {
    for (const Json& p : ev::roll_prize_spawns(spec, next_id_, &rng)) {
      StandingSpawn s = spawn_of(p);
      // The whole roll is made first and filtered afterwards, so maps that were drawn but are not
      // wanted, or have no file, are not drawn again.
      if (only_map && s.map != *only_map) continue;
      if (!has_map_file(s.map)) continue;
      keep(std::move(s));
    }
    return;
  }
  // A standing event's levels: one spawn on each level's map; a level without a fight has
  // nothing for a click to start and stands none.
  const std::vector<ev::Level> levels = ev::levels(spec);
  if (!levels.empty()) {
    for (const ev::Level& l : levels) {
      if (only_map && l.map != *only_map) continue;
      if (l.fight == 0) continue;
      place(l.map, 1, std::nullopt, [&](StandingSpawn& s) {
        s.file = event_file;
        s.fight = l.fight;
        s.level = l.n;
        // Level 3 of spawns named "Storm" stands as "Storm 3"; an empty name stays empty instead
        // of becoming a bare number.
        s.name = name.empty() ? name : name + " " + std::to_string(l.n);
      });
    }
    return;
  }
  const std::vector<ev::Town> towns = ev::towns(spec);
  if (!towns.empty()) {
    // A spread event: one count roll a group, each spawn on one place of the group.
    if (const std::optional<ev::CountPair> shared = ev::spread(spec)) {
      // The places of each group, the groups in the order first met (as spread_groups has
      // them), each place with its own rectangle and dress.
      std::vector<std::pair<std::string, std::vector<const ev::Town*>>> groups;
      // The groups hold pointers into `towns`, which must not be changed while they are in use.
      for (const ev::Town& t : towns) {
        auto g = std::ranges::find_if(groups, [&](const auto& e) { return e.first == t.group; });
        if (g == groups.end()) g = groups.insert(groups.end(), {t.group, {}});
        g->second.push_back(&t);
      }
      for (const auto& group : groups) {
        const std::vector<const ev::Town*>& places = group.second;
        // A refill names one map, and the whole group holding that map is rolled, so the fresh
        // spawns may come to stand on any of the group's places.
        if (only_map && std::ranges::none_of(places, [&](const ev::Town* t) { return t->map == *only_map; }))
          continue;
        // The cap bears on the rolled number only; a count given by the caller is used as it is.
        const std::int64_t n =
            count ? *count : std::min(rng.randint(shared->first, shared->second), ev::MAX_SPAWN_COUNT);
        for (std::int64_t i = 0; i < n; ++i) {
          // The place is drawn anew for each spawn, so with three places and a count of 4 one
          // place may get several and another none. Placing them one at a time also lets each see
          // the earlier ones as spots to avoid.
          const ev::Town& t = *rng.choice(places);
          place(t.map, 1, t.region, dress_town(t));
        }
      }
      return;
    }
    for (const ev::Town& t : towns) {
      if (only_map && t.map != *only_map) continue;
      // Each place rolls its own number here, unlike a spread group, which shares one.
      const std::int64_t n = count ? *count : rng.randint(t.count.first, t.count.second);
      place(t.map, std::min(n, ev::MAX_SPAWN_COUNT), t.region, dress_town(t));
    }
    return;
  }
  // Prize events, levels and places have returned by now, so this list holds the event's own map
  // or nothing.
  const std::vector<std::int64_t> maps = spawn_maps(spec);
  if (maps.empty() || (only_map && maps.front() != *only_map)) return;
  const std::vector<ev::Form> forms = ev::forms(spec);
  place(maps.front(), count ? *count : ev::roll_count(spec, &rng), std::nullopt, [&](StandingSpawn& s) {
    s.file = event_file;
    s.fight = event_fight;
    // The form is drawn for each spawn, not once for the set, so one set can mix looks and fights.
    // Without forms the figures of the spawn block stay.
    if (!forms.empty()) {
      const ev::Form& f = rng.choice(forms);
      s.file = f.file;
      s.fight = f.fight;
    }
  });
}

// The raid's one spawn, at its spot (else placed on the event's map), dressed for the
// round the set stands at.
void EventSpawns::roll_raid(const Json& spec, Set& set) {
  const std::optional<Json> raid = ev::raid(spec);
  if (!raid) return;
  // The caller must have set the round before this: 1 at an opening, one more after each fall. The
  // fight is read from it.
  const Json round = ev::raid_round(spec, Json(set.raid.round));
  StandingSpawn s;
  s.map = int_or(core::member(spec, "map"), 0);
  s.name = raid_name(spec, *raid);
  s.file = int_or(core::member(*raid, "file"), 0);
  s.fight = int_or(core::member(round, "fight"), 0);
  const Json& spot = core::member(*raid, "spot");
  const auto x = ev::read_int(core::member(spot, "x")), y = ev::read_int(core::member(spot, "y"));
  // Both numbers must read; a spot with only one of them is treated as none and the raid is placed
  // by a roll.
  if (x && y) {
    s.id = next_id_;
    s.x = *x;
    s.y = *y;
  } else {
    const Json placed = ev::roll_spawns(spec, next_id_, s.map, 1, std::nullopt, Json(), nullptr);
    if (placed.empty()) {
      logger()->warn("event \"{}\": its raid has no spot and map {} no cell; it stands nowhere",
                     ev::text_of(core::member(spec, "key")), s.map);
      return;
    }
    s.id = int_or(core::member(placed[0], "id"), next_id_);
    s.x = int_or(core::member(placed[0], "x"), 0);
    s.y = int_or(core::member(placed[0], "y"), 0);
  }
  next_id_ = std::max(next_id_, s.id + 1);
  set.spawns.push_back(std::move(s));
}

// Brings one event's set to `now`. At most one step is taken per call: the event closes, a new
// opening begins, a fallen raid returns, or a refill comes due. An opening is known by its start
// time, so a start other than the one kept in `opened` means a new set.
void EventSpawns::refresh_one(const std::string& key, const Json& spec, double now) {
  std::optional<ev::Opening> open;
  try {
    open = server::talkgate::event_window(spec, now);
  } catch (const core::Error& e) {
    // `open` stays empty here, so a calendar that does not read has the same effect as a closed
    // event: the set is emptied, with its wins, finders and raid round.
    logger()->error("event \"{}\": its calendar does not read ({}); its spawns stand down", key, e.what());
  }
  // Makes the entry when there is none. Its `opened` of 0 stands for closed, which `claim_for`
  // tests right after calling this.
  Set& set = sets_[key];
  if (!open) {
    // Acts only when there is something to clear; otherwise every look at a closed event would
    // write the file and push the spawns to everyone again.
    if (set.opened != 0 || !set.spawns.empty()) {
      logger()->info("event \"{}\" closed: its spawns are gone", key);
      set = Set();
      save();
      changed();
    }
    return;
  }
  const bool raid = ev::raid(spec).has_value();
  // A raid's set without a round (kept before the event became one) begins as an opening.
  if (set.opened != open->first || (raid && set.raid.round == 0)) {
    if (raid && set.raid.round != 0 && ev::is_standing(spec)) {
      // A standing raid goes on through its respawn periods: its round and HP stay.
      set.opened = open->first;
      save();
      return;
    }
    // The new set is built aside, with no wins, finders or pending refill. It replaces the old one
    // only when the roll is through, so after a roll that throws `opened` still has the old time
    // and the next look tries again.
    Set fresh;
    fresh.opened = open->first;
    fresh.claimed = std::move(set.claimed);  // fights under way go on; their spawns are not found again
    if (raid) {
      // Round and HP come before `roll_raid`, which reads the round to choose the fight.
      fresh.raid.round = 1;
      fresh.raid.hp = int_or(core::member(ev::raid_round(spec, Json(1)), "hp"), 0);
      roll_raid(spec, fresh);
    } else {
      roll(spec, fresh);
    }
    logger()->info("event \"{}\" opened: {} spawns stand", key, fresh.spawns.size());
    set = std::move(fresh);
    save();
    changed();
    return;
  }
  // A raid that fell in round 2 at second 1000 with a respawn of 600 stands again at the first
  // look from second 1600 on, as round 3 with that round's HP.
  if (raid && set.raid.down_until && now >= *set.raid.down_until) {
    set.raid.down_until.reset();
    ++set.raid.round;
    set.raid.hp = int_or(core::member(ev::raid_round(spec, Json(set.raid.round)), "hp"), 0);
    roll_raid(spec, set);
    logger()->info("event \"{}\": its raid stands again, round {} with {} HP", key, set.raid.round,
                   set.raid.hp);
    // Kept on the board until a teller takes it, because the board itself does not know who is in
    // play.
    lines_.push_back(rules::announcements::line("raid_back", {{"name", raid_name(spec, *ev::raid(spec))}}));
    save();
    changed();
    return;
  }
  // The wait starts only once the last spawn of the set was beaten, so this roll fills an empty
  // set and needs no map or count.
  if (set.refill_at && now >= *set.refill_at) {
    set.refill_at.reset();
    roll(spec, set);
    logger()->info("event \"{}\": a fresh set of {} spawns stands", key, set.spawns.size());
    save();
    changed();
  }
}

void EventSpawns::refresh(std::optional<double> now) {
  const double at = clock_now(now);
  const auto table = ev::events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    if (!it.value().is_object() || !has_spawns(it.value())) continue;
    // Each event is guarded on its own, so one whose data does not read does not keep those after
    // it from being placed.
    try {
      refresh_one(it.key(), it.value(), at);
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": its spawns could not be placed: {}", it.key(), e.what());
    }
  }
}

// What a player may see and click on one map: the spawns of the set there, less those claimed for
// a fight, and none at all while the place is hidden. A claimed spawn reappears by itself once its
// claim is released.
std::vector<StandingSpawn> EventSpawns::standing(std::string_view key, std::int64_t map_no,
                                                 std::optional<double> now) const {
  std::vector<StandingSpawn> out;
  const auto it = sets_.find(std::string(key));
  if (it == sets_.end()) return out;
  try {
    const std::optional<ev::Entry> spec = ev::event(key);
    if (spec && place_hidden(*spec, map_no, clock_now(now))) return out;
  } catch (const core::Error& e) {
    // When the test for hiding fails, the spawns are shown; the claim makes the same test again
    // and refuses if it still does not read.
    logger()->error("event \"{}\": whether its place on map {} is hidden does not read: {}", key, map_no,
                    e.what());
  }
  for (const StandingSpawn& s : it->second.spawns) {
    if (s.map == map_no && !it->second.claimed.contains(s.id)) out.push_back(s);
  }
  return out;
}

// Unlike `standing`, this gives the set as it is, with claimed and hidden spawns on every map.
std::vector<StandingSpawn> EventSpawns::all_spawns(std::string_view key) const {
  const auto it = sets_.find(std::string(key));
  return it == sets_.end() ? std::vector<StandingSpawn>{} : it->second.spawns;
}

RaidState EventSpawns::raid_state(std::string_view key) const {
  const auto it = sets_.find(std::string(key));
  return it == sets_.end() ? RaidState{} : it->second.raid;
}

// Counted per opening: a new opening starts a fresh set and with it every count at 0, except for a
// standing raid, whose set goes on.
std::int64_t EventSpawns::wins(std::string_view key, std::int64_t char_id) const {
  const auto it = sets_.find(std::string(key));
  if (it == sets_.end()) return 0;
  const auto w = it->second.wins.find(char_id);
  return w == it->second.wins.end() ? 0 : w->second;
}

std::vector<std::int64_t> EventSpawns::finders(std::string_view key) const {
  const auto it = sets_.find(std::string(key));
  return it == sets_.end() ? std::vector<std::int64_t>{} : it->second.found;
}

// Hands the lines over and leaves none behind, so each is announced once. A caller that drops the
// answer loses them.
std::vector<std::string> EventSpawns::take_lines() {
  return std::exchange(lines_, {});
}

// Refreshes the board first, so the call can itself open, close or refill events and raise the
// version.
std::vector<Push> EventSpawns::pushes(std::int64_t map_no, std::optional<double> now) {
  refresh(now);
  std::vector<Push> out;
  const auto table = ev::events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    const Json& spec = it.value();
    if (!spec.is_object() || !has_spawns(spec)) continue;
    try {
      std::vector<std::int64_t> maps = spawn_maps(spec);
      if (const auto set = sets_.find(it.key()); set != sets_.end()) {
        // Maps where spawns of the set stand are added to those the event names now, so spawns are
        // still told if the event's table has since dropped their map.
        for (const StandingSpawn& s : set->second.spawns) add_map(maps, s.map);
      }
      if (std::ranges::find(maps, map_no) == maps.end()) continue;
      Json spawns = Json::array();
      for (const StandingSpawn& s : standing(it.key(), map_no, now)) spawns.push_back(spawn_json(s));
      // An event that belongs to this map is pushed even with an empty list; this is how a player
      // is told that spawns it saw before are gone.
      out.push_back({ns::OP_WORLD, ns::SUB_EVENT_SPAWNS,
                     ev::spawns_body(int_or(core::member(spec, "id"), 0), map_no, 0, spawns)});
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": its spawns push could not be made: {}", it.key(), e.what());
    }
  }
  return out;
}

namespace {

// `block` with a standing event's level added: its own experience and loot beside the block's.
Json with_level(const ev::Level& lv, Json block) {
  // Adds to the block instead of replacing it: 100 experience in the block and 50 for the level
  // make 150, and the level's loot rolls follow the block's own. It works on a copy, and a block
  // that is no object counts as empty.
  if (!block.is_object()) block = Json::object();
  block["exp"] = int_or(core::member(block, "exp"), 0) + lv.exp;
  block["pet_exp"] = int_or(core::member(block, "pet_exp"), 0) + lv.pet_exp;
  Json loot = core::member(block, "loot").is_array() ? block["loot"] : Json::array();
  for (const Json& roll : lv.loot) loot.push_back(roll);
  if (!loot.empty()) block["loot"] = std::move(loot);
  return block;
}

}  // namespace

// The record built here holds the id and level alone. A rule that reads more of the character, as
// the Hurricane order is handed the whole record to do, gets nothing beyond these two.
ClaimAnswer EventSpawns::claim(std::int64_t event_id, std::int64_t spawn_id, std::int64_t char_id,
                               std::int64_t level, std::int64_t map_no, std::int64_t x, std::int64_t y,
                               std::optional<double> now) {
  return claim_for(event_id, spawn_id, Json{{"id", char_id}, {"level", level}}, map_no, x, y, now);
}

// Answers either a refusal or a claim with copies of all that the fight and payout need, so later
// changes to the set or event table do not alter it. The first failed test names the refusal. An
// ordinary spawn is then held until `taken` or `released`, a prize leaves the set at once, and a
// raid is not held at all.
ClaimAnswer EventSpawns::claim_for(std::int64_t event_id, std::int64_t spawn_id, const Json& character,
                                   std::int64_t map_no, std::int64_t x, std::int64_t y,
                                   std::optional<double> now, std::int64_t band_level) {
  const std::int64_t char_id = int_or(core::member(character, "id"), 0);
  const std::int64_t level = std::max<std::int64_t>(1, int_or(core::member(character, "level"), 1));
  // The two levels serve different tests. With a clicker of level 20 and a fighter of level 45 at
  // its side, the event's minimum level is tested against 20, while the band is chosen for 45.
  const std::int64_t side_level = std::max(level, band_level);
  try {
    const std::optional<ev::Entry> spec = ev::event_by_id(Json(event_id));
    if (spec && ev::is_on_demand(*spec)) return claim_chest(*spec, event_id, spawn_id, char_id, map_no, x, y);
    if (!spec || !has_spawns(*spec)) return std::string(SPAWN_NO_EVENT);
    const std::string key = ev::text_of(core::member(*spec, "key"));
    const double at = clock_now(now);
    // The board may have been looked at some time ago, so the event is brought to this moment
    // before the click is judged; a spawn of an opening that has just ended is not handed out.
    refresh_one(key, *spec, at);
    Set& set = sets_[key];
    if (set.opened == 0) return std::string(SPAWN_CLOSED);
    const bool raid = ev::raid(*spec).has_value();
    const auto it =
        std::ranges::find_if(set.spawns, [&](const StandingSpawn& s) { return s.id == spawn_id; });
    if (it == set.spawns.end() || (!raid && set.claimed.contains(spawn_id))) return std::string(SPAWN_GONE);
    if (it->map != map_no) return std::string(SPAWN_ELSEWHERE);
    // The reach is measured each way separately and its edge is included: a distance of exactly
    // `REACH_X` is still in reach.
    if (std::abs(it->x - x) > rules::npcgate::REACH_X || std::abs(it->y - y) > rules::npcgate::REACH_Y) {
      return std::string(SPAWN_OUT_OF_REACH);
    }
    if (place_hidden(*spec, map_no, at)) return std::string(SPAWN_HIDDEN);
    if (level < ev::min_level(*spec)) return std::string(SPAWN_LOW_LEVEL);
    SpawnClaim c;
    c.key = key;
    c.spec = *spec;
    c.event_id = event_id;
    c.char_id = char_id;
    c.spawn = *it;
    c.rewards = ev::rewards_for(*spec, Json(map_no));
    if (const auto town = ev::town_of(*spec, Json(map_no)); town && town->fight_bg) {
      c.fight_bg = int_or(*town->fight_bg, 0);
    }
    // Level bands choose the fight, and the block the claim holds, by the highest level among
    // the side's fighters: a low leader opens no easy fight for a high party.
    if (!ev::bands(*spec).empty()) {
      const std::optional<ev::Band> band = ev::band_for(*spec, Json(side_level));
      if (!band) return std::string(SPAWN_NO_BAND);
      c.spawn.fight = ev::band_fight(*band);
      // The band's block replaces the one for the map, so this has to come before the level's
      // figures are added below, or they would be lost.
      c.rewards = band->rewards;
    }
    // A standing event's level: in the Hurricane order only; its pack's level, and its own
    // experience and loot beside the event's block.
    if (it->level != 0) {
      const std::optional<ev::Level> lv = ev::level_of(*spec, Json(it->level));
      if (!lv) return std::string(SPAWN_GONE);
      if (!ev::hurricane_eligible(character, Json(lv->n))) return std::string(SPAWN_OUT_OF_ORDER);
      c.fight_level = lv->level;
      c.rewards = with_level(*lv, std::move(c.rewards));
    }
    if (raid) {
      // Many fight the raid at once: its spawn is never claimed.
      if (set.raid.down_until) return std::string(SPAWN_GONE);
      const Json round = ev::raid_round(*spec, Json(set.raid.round));
      // The claim remembers its round, by which `raid_hit` tells a win that came too late. The
      // fight is taken from the round as well, not from the spawn.
      c.round = set.raid.round;
      c.spawn.fight = int_or(core::member(round, "fight"), 0);
      c.fight_level = int_or(core::member(round, "level"), 0);
      return c;
    }
    if (!it->kind.empty()) {
      // A prize is paid once: the first claim takes it for good.
      set.spawns.erase(it);
      set.found.push_back(char_id);
      save();
      changed();
      return c;
    }
    // The spawn stays in the set and is only marked, so a lost fight needs no new roll. The mark
    // is not saved, but the version is raised because the spawn disappears for the other players.
    set.claimed[spawn_id] = char_id;
    changed();
    return c;
  } catch (const core::Error& e) {
    logger()->error("event {}: a spawn's claim could not be read: {}", event_id, e.what());
    return std::string(SPAWN_NO_EVENT);
  }
}

void EventSpawns::raid_hit(const std::string& key, const Json& spec, Set& set, const SpawnClaim& c,
                           double now) {
  // Several sides can fight the same round at once. When one win fells the raid, the others arrive
  // either while it is down or after the next round has begun, and neither may take HP off it.
  if (c.round != set.raid.round || set.raid.down_until) {
    logger()->info("event \"{}\": a win on round {} came after its fall; the round at {} takes nothing", key,
                   c.round, set.raid.round);
    return;
  }
  const std::optional<Json> raid = ev::raid(spec);
  if (!raid) return;
  const std::int64_t damage = int_or(core::member(*raid, "damage"), RAID_DAMAGE_DEFAULT);
  const std::int64_t before = set.raid.hp;
  // Every win takes the same amount, however the fight went. A negative damage counts as 0 and the
  // HP stops at 0: 200 left and a damage of 300 give 0.
  set.raid.hp = std::max<std::int64_t>(0, before - std::max<std::int64_t>(0, damage));
  logger()->info("event \"{}\": char {} took {} HP off round {}; {} left", key, c.char_id,
                 before - set.raid.hp, set.raid.round, set.raid.hp);
  const std::string name = raid_name(spec, *raid);
  if (set.raid.hp == 0) {
    // The set is emptied and the return time noted; `refresh_one` raises the round when that time
    // comes. Saving and raising the version are left to `taken`.
    set.raid.down_until = now + ev::raid_respawn_seconds(spec);
    set.spawns.clear();
    lines_.push_back(rules::announcements::line("raid_fallen", {{"name", name}}));
    return;
  }
  for (const std::int64_t mark : ints_of(core::member(*raid, "warn_at"))) {
    // A mark is told by the hit that crosses it, once a round: from 1000 to 700 crosses 750, and
    // the next hit starts below it. A hit that crosses several marks gives one line, for the first
    // of them in the list.
    if (before > mark && set.raid.hp <= mark) {
      lines_.push_back(
          rules::announcements::line("raid_hp", {{"name", name}, {"hp", std::to_string(set.raid.hp)}}));
      break;
    }
  }
}

// The whole of a win by one fighter: its win is counted and its block capped, then the spawn is
// dealt with. The caller still has to pay the block returned.
Json EventSpawns::beaten(const SpawnClaim& c, std::optional<double> now) {
  Json block = won_by(c, c.char_id, c.rewards);
  taken(c, now);
  return block;
}

// To be called once for each winner, since every call counts a win. With a cap of 3 the third win
// still keeps its contribution; the fourth loses that member while the rest of the block is paid.
// A cap of 0 sets no limit.
Json EventSpawns::won_by(const SpawnClaim& c, std::int64_t char_id, Json block) {
  if (!block.is_object()) block = Json::object();
  const auto found = sets_.find(c.key);
  if (found == sets_.end()) return block;
  // The contribution is paid on the opening's first wins only.
  const std::int64_t wins = ++found->second.wins[char_id];
  if (const std::int64_t cap = ev::contribution_wins(block);
      cap > 0 && wins > cap && block.contains("contribution")) {
    logger()->info("event \"{}\": char {} has won {} times this opening; no more contribution past {}", c.key,
                   char_id, wins, cap);
    block.erase("contribution");
  }
  return block;
}

// To be called once for a won fight, however many fighters shared it. A raid loses HP; any other
// spawn leaves the set, and the kind of event decides whether and when fresh ones come.
void EventSpawns::taken(const SpawnClaim& c, std::optional<double> now) {
  const auto found = sets_.find(c.key);
  if (found == sets_.end()) return;
  Set& set = found->second;
  if (ev::raid(c.spec)) {
    try {
      raid_hit(c.key, c.spec, set, c, clock_now(now));
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": the raid's round could not take the win: {}", c.key, e.what());
    }
    save();
    changed();
    return;
  }
  set.claimed.erase(c.spawn.id);
  const auto erased = std::erase_if(set.spawns, [&](const StandingSpawn& s) { return s.id == c.spawn.id; });
  // The spawn is no longer in the set when the event closed or opened anew during the fight. Then
  // only the claim is dropped: a refill here would add spawns to an opening this win does not
  // belong to.
  if (erased == 0) {
    save();
    changed();
    return;
  }
  logger()->info("event \"{}\": spawn {} on map {} beaten by char {}", c.key, c.spawn.id, c.spawn.map,
                 c.char_id);
  try {
    // Spawns claimed by other fights are still in the set and are counted, so a place refills only
    // when the last fight there is won too.
    const auto left_on = [&](const std::vector<std::int64_t>& maps) {
      return std::ranges::count_if(
          set.spawns, [&](const StandingSpawn& s) { return std::ranges::find(maps, s.map) != maps.end(); });
    };
    if (!ev::towns(c.spec).empty()) {
      // A spread event's group refills as one; a place on its own.
      std::vector<std::int64_t> maps =
          ev::spread(c.spec) ? group_of(c.spec, c.spawn.map) : std::vector<std::int64_t>{};
      // Outside a spread event, or for a map in no group, the place stands alone. In a group of
      // maps 3 and 7, beating the last spawn on 3 refills nothing while one is left on 7.
      if (maps.empty()) maps = {c.spawn.map};
      if (left_on(maps) == 0 && ev::town_refill(c.spec)) roll(c.spec, set, c.spawn.map);
    } else if (!ev::levels(c.spec).empty()) {
      // A level's spawn stands again at the next respawn period.
    } else if (ev::spawn_replace(c.spec)) {
      // One for one on the same map, so the number of spawns standing stays level.
      roll(c.spec, set, c.spawn.map, 1);
    } else if (set.spawns.empty()) {
      const double wait = ev::refill_seconds(c.spec);
      if (wait <= 0) {
        roll(c.spec, set);
      } else {
        // Only the time is noted; `changed` below makes it known as due and `refresh_one` rolls
        // the set. A win at second 1000 with a wait of 600 refills from 1600 on.
        set.refill_at = clock_now(now) + wait;
      }
    }
  } catch (const core::Error& e) {
    // The win itself stands: the spawn is gone and that is saved below, though no fresh ones were
    // placed.
    logger()->error("event \"{}\": no fresh spawns after a win: {}", c.key, e.what());
  }
  save();
  changed();
}

void EventSpawns::released(const SpawnClaim& c) {
  const auto found = sets_.find(c.key);
  if (found == sets_.end()) return;
  // The version moves only when a claim was really held, so releasing a raid's claim, or the same
  // claim twice, sends nothing to anyone.
  if (found->second.claimed.erase(c.spawn.id) != 0) changed();
}

// ---- A trip's chests

std::variant<Trip, std::string> EventSpawns::begin_trip(const Json& spec, std::int64_t owner,
                                                        rules::rng::Source& random, std::int64_t scale) {
  // A character has at most one trip. These refusals come before anything is rolled, so a refused
  // trip changes nothing on the board.
  if (!ev::is_on_demand(spec)) return std::string(TRIP_NOT_ON_DEMAND);
  if (trips_.contains(owner)) return std::string(TRIP_RUNNING);
  Trip trip;
  trip.key = ev::text_of(core::member(spec, "key"));
  trip.event_id = int_or(core::member(spec, "id"), 0);
  trip.owner = owner;
  trip.map = int_or(core::member(spec, "map"), 0);
  if (trip.map <= 0 || !map_file_held(trip.map)) return std::string(TRIP_NO_CHESTS);
  const Json placed = ev::roll_spawns(spec, next_id_, trip.map, std::nullopt, std::nullopt, Json(), &random);
  if (placed.empty()) return std::string(TRIP_NO_CHESTS);
  const std::string name = spawn_name(spec);
  const std::int64_t file = int_or(spawn_member(spec, "file"), 0);
  for (const Json& p : placed) {
    StandingSpawn chest = spawn_of(p);
    chest.name = name;
    chest.file = file;
    chest.kind = MINE_CHEST;
    // Chests take their ids from the counter of the event spawns, so a chest does not share a
    // number with a spawn standing on the board.
    next_id_ = std::max(next_id_, chest.id + 1);
    trip.chests.push_back(std::move(chest));
  }
  // One amount for each chest, matched by position: `golds[i]` belongs to `chests[i]`, and the two
  // lists must shrink together. Amounts of 100 and 50 at a scale of 2 become 200 and 100, and a
  // total of 300; a scale below 1 counts as 1.
  for (const std::int64_t gold : ev::mine_golds(spec, static_cast<std::int64_t>(trip.chests.size()), &random))
    trip.golds.push_back(gold * std::max<std::int64_t>(1, scale));
  for (const std::int64_t gold : trip.golds) trip.total += gold;
  logger()->info("event \"{}\": a trip for char {} on map {}: {} chests holding {} gold", trip.key, owner,
                 trip.map, trip.chests.size(), trip.total);
  // The board keeps a copy of its own; the one returned shows the trip at its start and does not
  // follow the chests opened later.
  trips_[owner] = trip;
  changed();
  return trip;
}

// The pointer leads into the board's own map and is good only until that trip ends, which opening
// its last chest does.
const Trip* EventSpawns::trip(std::int64_t owner) const {
  const auto it = trips_.find(owner);
  return it == trips_.end() ? nullptr : &it->second;
}

bool EventSpawns::end_trip(std::int64_t owner, std::string_view why) {
  const auto it = trips_.find(owner);
  if (it == trips_.end()) return false;
  logger()->info("event \"{}\": the trip of char {} ends ({}); {} chests left closed", it->second.key, owner,
                 why, it->second.chests.size());
  trips_.erase(it);
  changed();
  return true;
}

void EventSpawns::end_trips_left(const Players& players) {
  // The trips to end are gathered first, since `end_trip` erases from the map being walked.
  std::vector<std::pair<std::int64_t, std::string_view>> gone;
  for (const auto& [owner, trip] : trips_) {
    const Player* p = players.find(owner);
    if (!p) {
      gone.emplace_back(owner, "its owner left the game");
    } else if (p->spot.map != trip.map) {
      gone.emplace_back(owner, "its owner left the map");
    }
  }
  for (const auto& [owner, why] : gone) end_trip(owner, why);
}

std::vector<Push> EventSpawns::pushes_for(std::int64_t map_no, std::int64_t viewer,
                                          std::optional<double> now) {
  // The event spawns of the map come first, the same for everyone; the chests added below depend
  // on the viewer.
  std::vector<Push> out = pushes(map_no, now);
  const Trip* mine = trip(viewer);
  const auto table = ev::events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    const Json& spec = it.value();
    if (!spec.is_object() || !ev::is_on_demand(spec)) continue;
    try {
      const bool own = mine && mine->key == it.key() && mine->map == map_no;
      // A viewer without a trip here still gets a push for an event of this map, with an empty
      // list. That keeps chests private to their owner and clears them from its view once the trip
      // has ended.
      if (!own && int_or(core::member(spec, "map"), 0) != map_no) continue;
      Json chests = Json::array();
      if (own)
        for (const StandingSpawn& c : mine->chests) chests.push_back(spawn_json(c));
      out.push_back({ns::OP_WORLD, ns::SUB_EVENT_SPAWNS,
                     ev::spawns_body(int_or(core::member(spec, "id"), 0), map_no, 0, chests)});
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": its chests push could not be made: {}", it.key(), e.what());
    }
  }
  return out;
}

ClaimAnswer EventSpawns::claim_chest(const Json& spec, std::int64_t event_id, std::int64_t spawn_id,
                                     std::int64_t char_id, std::int64_t map_no, std::int64_t x,
                                     std::int64_t y) {
  const std::string key = ev::text_of(core::member(spec, "key"));
  // Another's chest is as good as none to anyone else.
  const auto found = trips_.find(char_id);
  // The trip is looked up by the clicking character, so an id that belongs to someone else's chest
  // is not found. The key is compared too, as the click names an event and the trip may be of
  // another.
  if (found == trips_.end() || found->second.key != key) return std::string(SPAWN_GONE);
  Trip& trip = found->second;
  const auto it = std::ranges::find_if(trip.chests, [&](const StandingSpawn& c) { return c.id == spawn_id; });
  if (it == trip.chests.end()) return std::string(SPAWN_GONE);
  if (it->map != map_no) return std::string(SPAWN_ELSEWHERE);
  if (std::abs(it->x - x) > rules::npcgate::REACH_X || std::abs(it->y - y) > rules::npcgate::REACH_Y)
    return std::string(SPAWN_OUT_OF_REACH);
  // The position is worked out before the erase and picks the chest's gold. Both entries then go
  // together, which keeps the remaining chests matched to their amounts.
  const auto at = static_cast<std::size_t>(it - trip.chests.begin());
  SpawnClaim c;
  c.key = key;
  c.spec = spec;
  c.event_id = event_id;
  c.char_id = char_id;
  c.spawn = *it;
  c.rewards = Json{{"gold", at < trip.golds.size() ? trip.golds[at] : 0}};
  trip.chests.erase(it);
  if (at < trip.golds.size()) trip.golds.erase(trip.golds.begin() + static_cast<std::ptrdiff_t>(at));
  if (trip.chests.empty()) {
    // This destroys the trip that `trip` refers to, so nothing of it may be read from here on. The
    // claim holds copies.
    end_trip(char_id, "every chest is open");
  } else {
    changed();
  }
  return c;
}

// ---- A click on a spawn

namespace {

// The block a win pays, scaled for the winner, through the store's event payout; a level's
// clear raises the winner's Hurricane mark and hands its title over (the line for everyone
// in play answered).
// What a won event fight paid one fighter: the lines for everyone in play, and its payout
// receipt (nothing when the character is gone).
struct Paid {
  // Gathered rather than sent, so that the caller can tell them after all the winners have been
  // paid.
  std::vector<std::string> announced;
  std::optional<Json> receipt;
};

// The block is scaled to the winner's record before it is granted. The caller has already applied
// the win cap and chosen the fighter's band, so this neither counts the win nor looks at the spawn
// set.
Paid pay(accounts::CharacterStore& chars, const Fighter& who, const SpawnClaim& c, const Json& block) {
  Paid paid;
  std::vector<std::string>& announced = paid.announced;
  const std::optional<Json> character = chars.find_character(who.identity, who.character);
  if (!character) return paid;
  const Json scaled = ev::scaled_rewards(c.spec, *character, block);
  const std::optional<Json> receipt =
      accounts::grant_event_rewards(chars, who.identity, who.character, scaled);
  paid.receipt = receipt;
  if (receipt) {
    logger()->info("char {}: event \"{}\" paid {} gold, {} exp, {} Redeem Points, {} contribution",
                   who.character, c.key, receipt->value("gold", std::int64_t{0}),
                   receipt->value("exp", std::int64_t{0}), receipt->value("redeem_points", std::int64_t{0}),
                   receipt->value("contribution", std::int64_t{0}));
    // The loot's finds marked for announcing, told to everyone in play.
    for (std::string& line : chat::rare_prize_lines(ev::text_of(core::member(*character, "name")),
                                                    core::member(*receipt, "rare")))
      announced.push_back(std::move(line));
  }
  // Not tied to the receipt: the mark is tried even when the payout answered nothing. The title
  // follows only if the mark was taken, and its line only if the title was.
  if (c.spawn.level != 0 && accounts::clear_hurricane(chars, who.identity, who.character, c.spawn.level)) {
    const std::int64_t title = ev::title_for(c.spec, Json(c.spawn.level));
    if (title != 0 && accounts::grant_title(chars, who.identity, who.character, title)) {
      announced.push_back(rules::announcements::line("hurricane_title",
                                                     {{"name", ev::text_of(core::member(*character, "name"))},
                                                      {"spawn", c.spawn.name},
                                                      {"title", rules::mentor::title_name(title)}}));
    }
  }
  return paid;
}

std::string item_name(std::int64_t item) {
  const std::string name = rules::items_seam::name(item);
  // An item without a name is still told in a readable way, for instance as "item 1234".
  return name.empty() ? "item " + std::to_string(item) : name;
}

// A prize spawn's prize handed to its finder: Zuvevad Uvura's gear, a Gold Box's armor or a
// Gold Chest's experience, gold or stack; the finder's System line. A rare piece of a box is
// announced to everyone in play. The finder's believed rumour of the elite armor narrows a
// box to its Holy tiers, that of the EXP god a chest to its experience rows: the rumour is
// spent when the narrowed roll pays something, else the plain roll is made and it stands.
std::string pay_prize(accounts::CharacterStore& chars, rules::rng::Source& random, const Fighter& who,
                      const SpawnClaim& c, std::vector<std::string>& announced) {
  const std::optional<Json> character = chars.find_character(who.identity, who.character);
  if (!character) return {};
  // Hands over one stack and words the answer: a quantity of 3 reads "You found 3 x" and the name,
  // a quantity of 1 leaves the number out.
  const auto hand = [&](std::int64_t item, std::int64_t qty) {
    if (item == 0 || !accounts::handed(accounts::add_item(chars, who.identity, who.character, item, qty))) {
      logger()->warn("char {}: the {} prize of event \"{}\" held nothing it could hand over", who.character,
                     c.spawn.kind, c.key);
      return std::string("There was nothing inside.");
    }
    logger()->info("char {}: the {} prize of event \"{}\" paid {} x {}", who.character, c.spawn.kind, c.key,
                   qty, item);
    return "You found " + (qty > 1 ? std::to_string(qty) + " x " : std::string()) + item_name(item) + ".";
  };
  if (c.spawn.kind == "zadud") return hand(ev::roll_zadud(c.spec, *character).first, 1);
  if (c.spawn.kind == MINE_CHEST) {
    // A trip's chest holds its share of the trip's gold, paid into the purse (within its cap).
    const std::optional<Json> receipt =
        accounts::grant_event_rewards(chars, who.identity, who.character, c.rewards);
    // The amount told is read from the receipt, not from the claim, so it matches what went into
    // the purse when the cap cut it.
    const std::int64_t gold = receipt ? receipt->value("gold", std::int64_t{0}) : 0;
    logger()->info("char {}: a chest of event \"{}\" paid {} gold", who.character, c.key, gold);
    return "You found " + std::to_string(gold) + " gold.";
  }
  const auto narrowed = [&](std::int64_t rumor, auto roll, auto paid) {
    if (!accounts::rumor_believed(&*character, rumor)) return roll(false);
    auto got = roll(true);
    if (!paid(got)) return roll(false);
    accounts::take_rumor(chars, who.identity, who.character, rumor);
    logger()->info("char {}: rumour {} narrowed the {} prize of event \"{}\"", who.character, rumor,
                   c.spawn.kind, c.key);
    return got;
  };
  if (c.spawn.kind == "box") {
    const auto [piece, rare] = narrowed(
        rules::rumors::ELITE_ARMOR_RUMOR, [&](bool holy) { return ev::roll_box(c.spec, &random, holy); },
        [](const auto& p) { return p.first != 0; });
    std::string line = hand(piece, 1);
    if (rare && piece != 0)
      announced.push_back(
          rules::chat::congrats_line(ev::text_of(core::member(*character, "name")), item_name(piece), 1));
    return line;
  }
  const Json chest = narrowed(
      rules::rumors::EXP_GOD_RUMOR,
      [&](bool exp) {
        return exp ? ev::roll_chest(c.spec, &random, "exp") : ev::roll_chest(c.spec, &random);
      },
      [](const Json& j) { return !j.empty(); });
  if (chest.contains("item"))
    return hand(int_or(chest["item"], 0), std::max<std::int64_t>(1, int_or(chest["qty"], 1)));
  // Whatever the roll holds of the two is granted in one call; if it holds both, the line names
  // the gold.
  if (chest.contains("gold") || chest.contains("exp")) {
    accounts::grant_event_rewards(chars, who.identity, who.character, chest);
    logger()->info("char {}: the {} prize of event \"{}\" paid {} gold, {} exp", who.character, c.spawn.kind,
                   c.key, int_or(core::member(chest, "gold"), 0), int_or(core::member(chest, "exp"), 0));
    return chest.contains("gold") ? "You found " + std::to_string(int_or(chest["gold"], 0)) + " gold."
                                  : "You gained " + std::to_string(int_or(chest["exp"], 0)) + " experience.";
  }
  logger()->warn("char {}: the {} prize of event \"{}\" rolled nothing", who.character, c.spawn.kind, c.key);
  return "There was nothing inside.";
}

// The player `id` in play, when its map or the board's version moved since it was told, is
// pushed the spawns of its map.
void tell_one(EventSpawns& board, Players& players, std::int64_t id, std::uint64_t v) {
  Player* p = players.find(id);
  if (!p || p->spot.map <= 0) return;
  // Both marks must match. The map alone would miss a beaten spawn, and the version alone would
  // miss a player who walked to another map while the board stood still.
  if (p->spawns_map == p->spot.map && p->spawns_told == v) return;
  p->spawns_map = p->spot.map;
  // This is the version read before the pushes were made. They refresh the board and may raise it;
  // the player then counts as behind and is told again at the next pass, instead of missing the
  // change.
  p->spawns_told = v;
  for (Push& push : board.pushes_for(p->spot.map, id)) players.push(id, std::move(push));
}

// The board's lines to everyone in play.
void tell_lines(EventSpawns& board, Players& players) {
  for (const std::string& line : board.take_lines()) {
    players.push_all(spawn_line(line));
    logger()->info("announced to every character in play: {}", line);
  }
}

// Every player in play whose map or board version moved since it was told is pushed the
// spawns of its map, and everyone the board's lines. Loop thread.
void tell_all(EventSpawns& board, Players& players) {
  const std::uint64_t v = board.version();
  for (const std::int64_t id : players.all()) tell_one(board, players, id, v);
  // Notes the version everyone has been told, by which the `tell_spawns` for one character decides
  // whether it may tell that one alone.
  board.told_all = v;
  tell_lines(board, players);
}

}  // namespace

Push spawn_line(std::string_view text) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, rules::chat::line_body(rules::chat::SYSTEM, 0, "System", text)};
}

std::optional<Push> zadud_hint(EventSpawns& board, std::int64_t character, rules::rng::Source& random) {
  constexpr std::string_view KEY = "duzarar_zadud";
  const std::optional<ev::Entry> spec = ev::event(KEY);
  if (!spec || !has_spawns(*spec)) return std::nullopt;
  board.refresh();
  std::uint32_t state = ev::HINT_NONE;
  std::string line;
  const std::vector<std::int64_t> found = board.finders(KEY);
  const std::vector<StandingSpawn> spawns = board.all_spawns(KEY);
  // Having found him goes before his still standing somewhere. With neither, the line for no trace
  // is used.
  if (std::ranges::find(found, character) != found.end()) {
    state = ev::HINT_FOUND;
    line = ev::zadud_hint_line(state);
  } else if (!spawns.empty()) {
    const StandingSpawn& him = spawns.front();
    state = ev::HINT_SEEN;
    // The decoy is drawn before the coin in the next statement; with a seeded source the same hint
    // comes out only while that order is kept.
    const std::int64_t decoy = ev::zadud_decoy(*spec, him.map, &random);
    line = ev::zadud_hint_line(state, him.map, decoy, ev::zadud_part(him.map, him.x, him.y),
                               random.random() < 0.5);
  } else {
    line = ev::zadud_hint_line(state);
  }
  return Push{ns::OP_WORLD, ev::SUB_ZADUD_HINT, ev::zadud_hint_body(state, line)};
}

SpawnClick click_spawn(EventSpawns& board, accounts::CharacterStore& chars, rules::rng::Source& random,
                       const Fighter& who, const Spot& here, std::int64_t event_id, std::int64_t spawn_id,
                       bool busy, const std::vector<Fighter>& side) {
  SpawnClick t;
  // Tested before the claim, so a player already occupied does not take a spawn away from the
  // others.
  if (busy) {
    t.why = SPAWN_BUSY;
    return t;
  }
  // The rules read the server's own record of the character, never what the client says.
  Json character = chars.find_character(who.identity, who.character).value_or(Json::object());
  // The id is set from the fighter itself: `claim_for` reads it from the record, which is an empty
  // object when the character is not stored.
  character["id"] = who.character;
  // The highest level among the side's fighters, the clicker's own among them.
  std::int64_t level = std::max<std::int64_t>(1, int_or(core::member(character, "level"), 1));
  // With a clicker of level 20 and others of 31 and 45 this ends at 45. It picks the band and,
  // where the claim names no level, the level of the fight.
  for (const Fighter& f : side) {
    if (const std::optional<Json> rec = chars.find_character(f.identity, f.character))
      level = std::max(level, int_or(core::member(*rec, "level"), 1));
  }
  ClaimAnswer answer =
      board.claim_for(event_id, spawn_id, character, here.map, here.x, here.y, std::nullopt, level);
  if (auto* why = std::get_if<std::string>(&answer)) {
    t.why = std::move(*why);
    return t;
  }
  t.claim = std::move(std::get<SpawnClaim>(answer));
  // A spawn with a kind is a prize or a trip's chest. It is paid here and now, without a fight,
  // and the claim has already taken it off the board.
  if (!t.claim->spawn.kind.empty()) {
    t.prize = true;
    std::string line;
    try {
      line = pay_prize(chars, random, who, *t.claim, t.announced);
    } catch (const core::Error& e) {
      logger()->error("char {}: the prize of spawn {} of event \"{}\" does not read: {}", who.character,
                      spawn_id, t.claim->key, e.what());
      line = "There was nothing inside.";
    }
    if (!line.empty()) t.lines.push_back(std::move(line));
    return t;
  }
  // A raid's round or a Hurricane level brings its own fight level; 0 means none was set, and the
  // side's highest level is used.
  const std::int64_t fight_level = t.claim->fight_level > 0 ? t.claim->fight_level : level;
  try {
    t.party = combat::roll_scripted_fight(t.claim->spawn.fight, fight_level, &random);
  } catch (const core::Error& e) {
    logger()->error("event fight {}: {}", t.claim->spawn.fight, e.what());
  }
  if (t.party.empty()) {
    // Without fighters to face, no fight will start and none will end, so the claim has to be
    // given back here or the spawn would stay hidden.
    board.released(*t.claim);
    t.claim.reset();
    t.why = SPAWN_NO_FIGHT;
  } else if (t.claim->spawn.level != 0) {
    // A Hurricane engaged is told to the world.
    t.announced.push_back(rules::announcements::line("hurricane_engaged",
                                                     {{"name", ev::text_of(core::member(character, "name"))},
                                                      {"spawn", t.claim->spawn.name},
                                                      {"map", ev::map_label(here.map)}}));
  }
  return t;
}

TripStart start_trip(EventSpawns& board, accounts::CharacterStore& chars, rules::rng::Source& random,
                     const Fighter& who, const Json& spec) {
  TripStart t;
  const std::optional<Json> character = chars.find_character(who.identity, who.character);
  if (!character) {
    t.why = SPAWN_GONE;
    return t;
  }
  try {
    const std::int64_t level = std::max<std::int64_t>(1, int_or(core::member(*character, "level"), 1));
    if (level < ev::min_level(spec)) {
      t.why = SPAWN_LOW_LEVEL;
      return t;
    }
    // The owner's believed gold mine rumour (in the Ashes Pit, its own first) comes true on
    // this trip: twice the gold.
    std::optional<std::int64_t> rumored;
    // The first believed rumour in the order given is the one used; any others stay for later
    // trips.
    for (const std::int64_t item : rules::rumors::mine_rumors(int_or(core::member(spec, "map"), 0))) {
      if (accounts::rumor_believed(&*character, item)) {
        rumored = item;
        break;
      }
    }
    // The rumour doubles the gold here but is spent only further down, once the trip has begun, so
    // a refused trip leaves it with the character.
    std::variant<Trip, std::string> begun = board.begin_trip(spec, who.character, random, rumored ? 2 : 1);
    if (auto* why = std::get_if<std::string>(&begun)) {
      t.why = std::move(*why);
      return t;
    }
    t.trip = std::move(std::get<Trip>(begun));
    const auto [x, y] = ev::arrival(spec);
    t.at = {t.trip->map, x, y};
    if (rumored && accounts::take_rumor(chars, who.identity, who.character, *rumored))
      t.announced.push_back(
          rules::rumors::came_line(*rumored, ev::text_of(core::member(*character, "name"))));
  } catch (const core::Error& e) {
    logger()->error("char {}: a trip of event \"{}\" does not read: {}", who.character,
                    ev::text_of(core::member(spec, "key")), e.what());
    // The failure may come after the trip was put on the board. Left there, it would make the
    // owner's next attempt fail as already running.
    if (t.trip) board.end_trip(who.character, "its event does not read");
    t.trip.reset();
    t.why = SPAWN_NO_EVENT;
  }
  return t;
}

namespace {

// What the win pays one of its fighters: the band of its own level where the event has
// bands (none under every band), with a Hurricane's own figures; nothing for one out of the
// Hurricane order.
std::optional<Json> member_block(const accounts::Found& found, const SpawnClaim& c) {
  const Json& record = found.record;
  const std::int64_t level = std::max<std::int64_t>(1, int_or(core::member(record, "level"), 1));
  try {
    // A Hurricane pays only those in its order.
    if (c.spawn.level != 0 && !ev::hurricane_eligible(record, Json(c.spawn.level))) {
      logger()->info("event \"{}\": char {} fought Hurricane {} out of its order; it is paid nothing", c.key,
                     int_or(core::member(record, "id"), 0), c.spawn.level);
      return std::nullopt;
    }
    // Level bands pay each fighter the band of its own level.
    if (!ev::bands(c.spec).empty()) {
      // The claim chose its band by the side's highest level; here each fighter's own level
      // counts. In a side of 20 and 45 the fight is that of 45, yet the fighter of level 20 is
      // paid the band that holds 20.
      const std::optional<ev::Band> band = ev::band_for(c.spec, Json(level));
      if (!band) {
        logger()->info("event \"{}\": no band holds level {}; the fighter is paid nothing", c.key, level);
        return std::nullopt;
      }
      Json block = band->rewards;
      if (c.spawn.level != 0)
        if (const std::optional<ev::Level> lv = ev::level_of(c.spec, Json(c.spawn.level)))
          block = with_level(*lv, std::move(block));
      return block;
    }
  } catch (const core::Error& e) {
    logger()->error("event \"{}\": a fighter's pay does not read: {}", c.key, e.what());
    return std::nullopt;
  }
  // Without bands everyone is paid the claim's block, which already holds a level's experience and
  // loot.
  return c.rewards;
}

}  // namespace

void spawn_fight_ended(EventSpawns& board, accounts::CharacterStore& chars, Players* players,
                       const std::vector<Fighter>& fighters, const SpawnClaim& c, std::uint32_t end) {
  // A lost or broken-off fight, or a win with nobody left to pay, puts the spawn back for others
  // and tells them so.
  if (end != combat::END_VICTORY || fighters.empty()) {
    board.released(c);
    if (players) tell_all(board, *players);
    return;
  }
  // Once for the fight, outside the loop: inside it, a raid would lose HP for every fighter in the
  // party.
  board.taken(c);
  std::vector<std::string> announced;
  for (const Fighter& who : fighters) {
    const auto found = chars.find_character_by_id(Json(who.character));
    const std::optional<Json> own = found ? member_block(*found, c) : std::nullopt;
    // A fighter that is not stored or has nothing due is passed over before its win is counted, so
    // it uses up none of its capped wins.
    if (!own) continue;
    const Json block = board.won_by(c, who.character, *own);
    const Paid paid = pay(chars, who, c, block);
    for (const std::string& line : paid.announced) announced.push_back(line);
    // Without players there is nobody to tell, but the payment above has been made all the same.
    if (!players) continue;
    // Each winner is told what the win paid it (its gold and experience lines, the loot's jingle).
    if (paid.receipt) {
      try {
        players->push(who.character,
                      {ns::OP_QUEST, ns::SUB_QUEST_REWARD, rules::quests::reward_body(0, *paid.receipt)});
      } catch (const std::exception& e) {
        logger()->error("char {}: event \"{}\": its payout is not told: {}", who.character, c.key, e.what());
      }
    }
    // The win that reaches the opening's cap is told to its winner alone.
    try {
      const std::int64_t cap = ev::contribution_wins(*own);
      // Equal, not at least: with a cap of 3 the line comes at the third win and not again at the
      // fourth. It reads the uncut block, as the capped one may no longer hold a contribution.
      if (cap > 0 && own->contains("contribution") && board.wins(c.key, who.character) == cap) {
        players->push(who.character, spawn_line(rules::announcements::line(
                                         "event_contribution_cap",
                                         {{"event", event_name(c.spec)}, {"wins", std::to_string(cap)}})));
      }
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": its win cap does not read: {}", c.key, e.what());
    }
  }
  if (!players) return;
  for (const std::string& line : announced) {
    players->push_all(spawn_line(line));
    logger()->info("announced to every character in play: {}", line);
  }
  tell_all(board, *players);
}

namespace {

// Brings the board to now when its look is due, or a refill or raid return came due.
void look_at(EventSpawns& board) {
  const double now = rules::servertime::now().epoch();
  // A refill or a fallen raid spawn due is looked at within a second, not at the next look.
  const double due = board.due();
  // A due time in the past brings the look forward, though never within a second of the last one:
  // due at 100.2 and looked at 99.9, the board is refreshed from 100.9 on. Without that spacing,
  // an event that cannot be brought up to date would be tried again at every call.
  const bool due_now = due > 0 && now >= due && now >= board.looked + 1.0;
  if (board.looked == 0 || now >= board.looked + SPAWNS_LOOK_EVERY || due_now) {
    board.looked = now;
    board.refresh();
  }
}

}  // namespace

void tell_spawns(EventSpawns& board, Players& players) {
  // The order matters: the look may open or refill events and the trips left behind are ended, and
  // only then is the version read and told, so a single pass carries it all.
  look_at(board);
  board.end_trips_left(players);
  tell_all(board, players);
}

void tell_spawns(EventSpawns& board, Players& players, std::int64_t character) {
  look_at(board);
  board.end_trips_left(players);
  const std::uint64_t v = board.version();
  // If the board moved since everyone was last told, one character's call tells all of them, so a
  // beaten spawn does not wait for each player's own turn. Otherwise only this character can be
  // behind here, for instance after changing maps.
  if (v != board.told_all) return tell_all(board, players);
  tell_one(board, players, character, v);
  tell_lines(board, players);
}

}  // namespace ks2::server::world
