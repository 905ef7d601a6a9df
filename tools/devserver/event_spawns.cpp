#include "tools/devserver/event_spawns.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "client/net/session_consts.h"
#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "rules/common/rng.h"
#include "rules/common/servertime.h"
#include "rules/events/bands.h"
#include "rules/events/placement.h"
#include "rules/events/places.h"
#include "rules/events/rewards.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/maps/zones.h"
#include "rules/npcgate.h"
#include "server/accounts/events.h"
#include "server/combat/constants.h"
#include "server/combat/encounters.h"
#include "server/npcgate.h"
#include "tools/devserver/roster.h"

namespace ks2::devserver {

namespace {

namespace ev = rules::events;
namespace ns = client::net::session;
using core::Json;

auto logger() {
  return core::log::get("ks2.devserver");
}

double clock_now(std::optional<double> now) {
  return now ? *now : rules::servertime::now().epoch();
}

std::int64_t int_or(const Json& v, std::int64_t fallback) {
  return ev::read_int(v).value_or(fallback);
}

// A member of the event's spawn block (null when there is none).
const Json& spawn_member(const Json& spec, const char* key) {
  return core::member(core::member(spec, "spawn"), key);
}

// The maps the event's spawns stand on: its places', else its own map.
std::vector<std::int64_t> spawn_maps(const Json& spec) {
  std::vector<std::int64_t> maps;
  for (const ev::Town& t : ev::towns(spec)) {
    if (std::ranges::find(maps, t.map) == maps.end()) maps.push_back(t.map);
  }
  if (maps.empty()) {
    if (const auto m = ev::read_int(core::member(spec, "map"))) maps.push_back(*m);
  }
  return maps;
}

Json spawn_json(const StandingSpawn& s) {
  return Json{{"id", s.id},     {"map", s.map},     {"x", s.x},      {"y", s.y},
              {"file", s.file}, {"fight", s.fight}, {"name", s.name}};
}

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
  return s;
}

}  // namespace

bool has_spawns(const Json& spec) {
  return ev::is_set(spec, "towns") || ev::is_set(spec, "spawn");
}

// ---- The board

EventSpawns::EventSpawns(fs::path file) : file_(std::move(file)) {
  std::string bytes;
  try {
    bytes = core::read_file(file_);
  } catch (const core::NotFoundError&) {
    return;
  }
  try {
    const Json doc = core::parse_json(bytes);
    if (!doc.is_object()) throw core::DecodeError("the top level is not an object");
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
      sets_[it.key()] = std::move(set);
    }
  } catch (const std::exception& e) {
    const fs::path kept = aside(file_);
    std::error_code ec;
    fs::rename(file_, kept, ec);
    logger()->error("{} does not read ({}); kept as {}, the event spawns start afresh", file_.string(),
                    e.what(), kept.string());
    sets_.clear();
    next_id_ = FIRST_SPAWN_ID;
  }
}

void EventSpawns::changed() {
  version_.fetch_add(1);
}

void EventSpawns::save() const {
  Json sets = Json::object();
  for (const auto& [key, set] : sets_) {
    Json spawns = Json::array();
    for (const StandingSpawn& s : set.spawns) spawns.push_back(spawn_json(s));
    sets[key] = Json{{"opened", set.opened}, {"spawns", std::move(spawns)}};
    if (set.refill_at) sets[key]["refill_at"] = *set.refill_at;
  }
  try {
    core::write_atomic(file_, core::dump_json(Json{{"next_id", next_id_}, {"sets", std::move(sets)}}) + "\n");
  } catch (const std::exception& e) {
    logger()->error("the event spawns could not be kept in {}: {}", file_.string(), e.what());
  }
}

void EventSpawns::roll(const Json& spec, Set& set, std::optional<std::int64_t> only_map,
                       std::optional<std::int64_t> count) {
  rules::rng::Source& rng = rules::rng::or_default(nullptr);
  const std::string key = ev::text_of(core::member(spec, "key"));
  const Json& name_v = spawn_member(spec, "name");
  const std::string name = name_v.is_string() ? name_v.get<std::string>() : std::string();
  const std::int64_t event_fight = int_or(spawn_member(spec, "fight"), 0);
  const std::int64_t event_file = int_or(spawn_member(spec, "file"), 0);
  const auto place = [&](std::int64_t map, std::int64_t n, const std::optional<ev::Region>& region,
                         const auto& dress) {
    if (n <= 0) return;
    std::error_code missing;
    if (!fs::is_directory(rules::zones::map_dir(), missing) ||
        !fs::exists(rules::zones::map_path(rules::zones::stem_for_number(map)), missing)) {
      // A server whose map folder the rules are not pointed at (KS2_MAP_DIR) places none.
      logger()->info(
          "event \"{}\": map {} has no map file where the event rules read it; no spawns stand there", key,
          map);
      return;
    }
    Json avoid = Json::array();
    for (const StandingSpawn& s : set.spawns) avoid.push_back(spawn_json(s));
    const Json placed = ev::roll_spawns(spec, next_id_, map, n, region, avoid, &rng);
    if (static_cast<std::int64_t>(placed.size()) < n) {
      logger()->warn("event \"{}\": {} of {} spawns placed on map {}", key, placed.size(), n, map);
    }
    for (const Json& p : placed) {
      StandingSpawn s = spawn_of(p);
      s.name = name;
      dress(s);
      next_id_ = std::max(next_id_, s.id + 1);
      set.spawns.push_back(std::move(s));
    }
  };
  const std::vector<ev::Town> towns = ev::towns(spec);
  if (!towns.empty()) {
    for (const ev::Town& t : towns) {
      if (only_map && t.map != *only_map) continue;
      const std::int64_t n = count ? *count : rng.randint(t.count.first, t.count.second);
      place(t.map, std::min(n, ev::MAX_SPAWN_COUNT), t.region, [&](StandingSpawn& s) {
        s.file = t.file != 0 ? t.file : event_file;
        s.fight = t.fight != 0 ? t.fight : event_fight;
      });
    }
    return;
  }
  const std::vector<std::int64_t> maps = spawn_maps(spec);
  if (maps.empty() || (only_map && maps.front() != *only_map)) return;
  const std::vector<ev::Form> forms = ev::forms(spec);
  place(maps.front(), count ? *count : ev::roll_count(spec, &rng), std::nullopt, [&](StandingSpawn& s) {
    s.file = event_file;
    s.fight = event_fight;
    if (!forms.empty()) {
      const ev::Form& f = rng.choice(forms);
      s.file = f.file;
      s.fight = f.fight;
    }
  });
}

void EventSpawns::refresh_one(const std::string& key, const Json& spec, double now) {
  std::optional<ev::Opening> open;
  try {
    open = server::npcgate::event_window(spec, now);
  } catch (const core::Error& e) {
    logger()->error("event \"{}\": its calendar does not read ({}); its spawns stand down", key, e.what());
  }
  Set& set = sets_[key];
  if (!open) {
    if (set.opened != 0 || !set.spawns.empty()) {
      logger()->info("event \"{}\" closed: its spawns are gone", key);
      set = Set();
      save();
      changed();
    }
    return;
  }
  if (set.opened != open->first) {
    Set fresh;
    fresh.opened = open->first;
    fresh.claimed = std::move(set.claimed);  // fights under way go on; their spawns are not found again
    roll(spec, fresh);
    logger()->info("event \"{}\" opened: {} spawns stand", key, fresh.spawns.size());
    set = std::move(fresh);
    save();
    changed();
    return;
  }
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
    try {
      refresh_one(it.key(), it.value(), at);
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": its spawns could not be placed: {}", it.key(), e.what());
    }
  }
}

std::vector<StandingSpawn> EventSpawns::standing(std::string_view key, std::int64_t map_no) const {
  std::vector<StandingSpawn> out;
  const auto it = sets_.find(std::string(key));
  if (it == sets_.end()) return out;
  for (const StandingSpawn& s : it->second.spawns) {
    if (s.map == map_no && !it->second.claimed.contains(s.id)) out.push_back(s);
  }
  return out;
}

std::vector<Reply> EventSpawns::pushes(std::int64_t map_no, std::optional<double> now) {
  refresh(now);
  std::vector<Reply> out;
  const auto table = ev::events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    const Json& spec = it.value();
    if (!spec.is_object() || !has_spawns(spec)) continue;
    try {
      const std::vector<std::int64_t> maps = spawn_maps(spec);
      if (std::ranges::find(maps, map_no) == maps.end()) continue;
      Json spawns = Json::array();
      for (const StandingSpawn& s : standing(it.key(), map_no)) spawns.push_back(spawn_json(s));
      out.push_back({ns::OP_WORLD, ns::SUB_EVENT_SPAWNS,
                     ev::spawns_body(int_or(core::member(spec, "id"), 0), map_no, 0, spawns)});
    } catch (const core::Error& e) {
      logger()->error("event \"{}\": its spawns push could not be made: {}", it.key(), e.what());
    }
  }
  return out;
}

ClaimAnswer EventSpawns::claim(std::int64_t event_id, std::int64_t spawn_id, std::int64_t char_id,
                               std::int64_t level, std::int64_t map_no, std::int64_t x, std::int64_t y,
                               std::optional<double> now) {
  try {
    const std::optional<ev::Entry> spec = ev::event_by_id(Json(event_id));
    if (!spec || !has_spawns(*spec)) return std::string(SPAWN_NO_EVENT);
    const std::string key = ev::text_of(core::member(*spec, "key"));
    refresh_one(key, *spec, clock_now(now));
    Set& set = sets_[key];
    if (set.opened == 0) return std::string(SPAWN_CLOSED);
    const auto it =
        std::ranges::find_if(set.spawns, [&](const StandingSpawn& s) { return s.id == spawn_id; });
    if (it == set.spawns.end() || set.claimed.contains(spawn_id)) return std::string(SPAWN_GONE);
    if (it->map != map_no) return std::string(SPAWN_ELSEWHERE);
    if (std::abs(it->x - x) > rules::npcgate::REACH_X || std::abs(it->y - y) > rules::npcgate::REACH_Y) {
      return std::string(SPAWN_OUT_OF_REACH);
    }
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
    // Level bands choose the fight and the pay by the character's level.
    if (!ev::bands(*spec).empty()) {
      const std::optional<ev::Band> band = ev::band_for(*spec, Json(level));
      if (!band) return std::string(SPAWN_LOW_LEVEL);
      c.spawn.fight = ev::band_fight(*band);
      c.rewards = band->rewards;
    }
    set.claimed[spawn_id] = char_id;
    changed();
    return c;
  } catch (const core::Error& e) {
    logger()->error("event {}: a spawn's claim could not be read: {}", event_id, e.what());
    return std::string(SPAWN_NO_EVENT);
  }
}

void EventSpawns::beaten(const SpawnClaim& c, std::optional<double> now) {
  const auto found = sets_.find(c.key);
  if (found == sets_.end()) return;
  Set& set = found->second;
  set.claimed.erase(c.spawn.id);
  const auto erased = std::erase_if(set.spawns, [&](const StandingSpawn& s) { return s.id == c.spawn.id; });
  if (erased == 0) {
    changed();
    return;
  }
  logger()->info("event \"{}\": spawn {} on map {} beaten by char {}", c.key, c.spawn.id, c.spawn.map,
                 c.char_id);
  try {
    const auto left_on_map =
        std::ranges::count_if(set.spawns, [&](const StandingSpawn& s) { return s.map == c.spawn.map; });
    if (!ev::towns(c.spec).empty()) {
      if (left_on_map == 0 && ev::town_refill(c.spec)) roll(c.spec, set, c.spawn.map);
    } else if (ev::spawn_replace(c.spec)) {
      roll(c.spec, set, c.spawn.map, 1);
    } else if (set.spawns.empty()) {
      const double wait = ev::refill_seconds(c.spec);
      if (wait <= 0) {
        roll(c.spec, set);
      } else {
        set.refill_at = clock_now(now) + wait;
      }
    }
  } catch (const core::Error& e) {
    logger()->error("event \"{}\": no fresh spawns after a win: {}", c.key, e.what());
  }
  save();
  changed();
}

void EventSpawns::released(const SpawnClaim& c) {
  const auto found = sets_.find(c.key);
  if (found == sets_.end()) return;
  if (found->second.claimed.erase(c.spawn.id) != 0) changed();
}

// ---- A click on a spawn

namespace {

// The event's scaled rewards paid to the winner through the store's event payout.
void pay(ServerCore& core, const FightSeat& seat, const SpawnClaim& c) {
  auto& chars = core.characters();
  const std::optional<Json> character = chars.find_character(seat.identity_hex, seat.char_id);
  if (!character) return;
  const Json block = ev::scaled_rewards(c.spec, *character, c.rewards);
  const std::optional<Json> receipt =
      server::accounts::grant_event_rewards(chars, seat.identity_hex, seat.char_id, block);
  if (receipt) {
    logger()->info("char {}: event \"{}\" paid {} gold, {} exp, {} Redeem Points", seat.char_id, c.key,
                   receipt->value("gold", std::int64_t{0}), receipt->value("exp", std::int64_t{0}),
                   receipt->value("redeem_points", std::int64_t{0}));
  }
}

}  // namespace

std::vector<Reply> fight_spawn(ServerCore& core, FieldFights& field, const FightSeat& seat,
                               const std::array<std::int64_t, 3>& here, bool busy, core::ByteView body,
                               Clock::time_point now) {
  const auto asked = ev::parse_request(body);
  if (!asked) {
    logger()->info("an event fight of {} bytes does not read; dropped", body.size());
    return {};
  }
  const std::int64_t event_id = asked->first, spawn_id = asked->second;
  const std::int64_t map_no = here[0];
  struct Taken {
    std::optional<SpawnClaim> claim;
    std::string why;
    server::combat::Party party;
  };
  Taken taken = core.call([&] {
    Taken t;
    auto& board = core.event_spawns();
    if (busy) {
      t.why = SPAWN_BUSY;
      return t;
    }
    const std::optional<Json> character = core.characters().find_character(seat.identity_hex, seat.char_id);
    const std::int64_t level = character ? character->value("level", std::int64_t{1}) : 1;
    ClaimAnswer answer = board.claim(event_id, spawn_id, seat.char_id, level, map_no, here[1], here[2]);
    if (auto* why = std::get_if<std::string>(&answer)) {
      t.why = std::move(*why);
      return t;
    }
    t.claim = std::move(std::get<SpawnClaim>(answer));
    try {
      t.party = server::combat::roll_scripted_fight(t.claim->spawn.fight, level, &core.random());
    } catch (const core::Error& e) {
      logger()->error("event fight {}: {}", t.claim->spawn.fight, e.what());
    }
    if (t.party.empty()) {
      board.released(*t.claim);
      t.claim.reset();
      t.why = SPAWN_NO_FIGHT;
    }
    return t;
  });
  if (!taken.claim) {
    logger()->info("char {}: the fight at spawn {} of event {} is refused: {}", seat.char_id, spawn_id,
                   event_id, taken.why);
    return core.call([&] { return core.event_spawns().pushes(map_no); });
  }
  logger()->info("char {}: spawn {} of event \"{}\" taken for fight {}", seat.char_id, spawn_id,
                 taken.claim->key, taken.claim->spawn.fight);
  FightTerms terms;
  terms.wild = false;
  terms.fight_bg = taken.claim->fight_bg;
  terms.settled = [&core, seat, c = *taken.claim](std::uint32_t end) {
    auto& board = core.event_spawns();
    if (end != server::combat::END_VICTORY) {
      board.released(c);
      return;
    }
    board.beaten(c);
    pay(core, seat, c);
  };
  return field.begin(seat, std::move(taken.party), std::move(terms), now);
}

// ---- What a connection has told

std::vector<Reply> SpawnSight::tick(ServerCore& core, std::int64_t map_no, Clock::time_point now) {
  if (!look_at_ || now >= *look_at_) {
    look_at_ = now + SPAWNS_LOOK_EVERY;
    core.call([&] { core.event_spawns().refresh(); });
  }
  const std::uint64_t v = core.event_spawns().version();
  if (v == told_ && map_ == map_no) return {};
  told_ = v;
  map_ = map_no;
  return core.call([&] { return core.event_spawns().pushes(map_no); });
}

}  // namespace ks2::devserver
