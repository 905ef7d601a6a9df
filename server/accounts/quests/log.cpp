/*
 * Keeps the quest log on a character's record, chiefly by deciding whether a quest can be taken
 * and rolling what it needs. An accept runs in a fixed order: the checks on quest, character and
 * daily counts, then the rolls, then the hand-over of items, and last the write of the entry into
 * the log. The new entry stays a local value until that write, so a step before it can refuse and
 * leave the log as it was. The steps share one Accept bundle and the growing entry.
 */
#include "server/accounts/quests/log.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "rules/deific/rounds.h"
#include "rules/guilds/gods.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/fetch.h"
#include "rules/quests/hunt.h"
#include "rules/quests/kinds.h"
#include "rules/quests/picks.h"
#include "rules/treasure.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/daily.h"

namespace ks2::server::accounts {

namespace quests = rules::quests;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Null, {} and [] all count as "nothing was rolled"; a bare number or false would pass as a
// result.
bool non_empty(const std::optional<Json>& v) {
  return v && !v->is_null() && !(v->is_object() && v->empty()) && !(v->is_array() && v->empty());
}

// The first free slot key below `limit` in a scratch bag, or nothing.
std::optional<std::string> free_slot(const Json& inv, std::int64_t limit) {
  const auto s = _first_empty_slot(inv, limit);
  if (!s) return std::nullopt;
  return std::to_string(*s);
}

}  // namespace

// Callers read the 0 as "no such condition": no least level, no level ceiling, no daily cap,
// nothing lent.
std::int64_t def_int(const Json& def, std::string_view key) {
  if (!def.is_object()) return 0;
  const Json& v = core::member(def, key);
  if (!core::truthy(v)) return 0;
  return integer_of(v).value_or(0);
}

// The pointer leads into the caller's own record, so a write through it changes the stored log. An
// entry that is not an object is treated like one that is missing.
Json* quest_entry(Json& character, std::int64_t quest_id) {
  Json* log = field(character, "quests");
  if (!log || !log->is_object()) return nullptr;
  Json* e = field(*log, std::to_string(quest_id));
  return e && e->is_object() ? e : nullptr;
}

// Indexing creates a missing "handed" as null, which the next step turns into an object. With 2
// units noted, a qty of -3 gives max(0, -1) and leaves 0, not a debt that would swallow the next
// hand-over.
void note_handed(Json& entry, std::int64_t item_type, std::int64_t qty) {
  Json& h = entry["handed"];
  if (!h.is_object()) h = Json::object();
  const std::string key = std::to_string(item_type);
  h[key] = std::max<std::int64_t>(0, saturating_add(int_field(h, key), qty));
}

bool room_to_hand(const CharacterStore& store, const Json& character,
                  const std::vector<std::int64_t>& types) {
  const Json* bag = field(character, "inventory");
  // The walk writes into this copy, so that each type is measured against what the types before it
  // have taken up. Two units of one type can thus need more than two separate tests would show.
  Json inv = bag && bag->is_object() ? *bag : Json::object();
  const std::int64_t limit = open_slots(store, &character);
  const Json* owed = field(character, "owed_items");
  std::int64_t queue = owed && owed->is_array() ? static_cast<std::int64_t>(owed->size()) : 0;
  for (const std::int64_t t : types) {
    // A limit of 0 opens no free slot, so this asks only whether a stack already in the bag can
    // take one more.
    if (bag_room(inv, t, 1, 0)) {
      // Onto a stack: take its room so a second unit of the type is measured after it.
      for (auto& [k, e] : inv.items()) {
        // The test above says that some stack has room, not which one. Asking again with a bag
        // holding just this slot finds the stack to raise; raising a full one would leave the free
        // unit to be counted twice.
        Json one = Json::object();
        one[k] = e;
        if (number_at(e, "type") == t && bag_room(one, t, 1, 0)) {
          e["qty"] = stack_qty(e) + 1;
          break;
        }
      }
      continue;
    }
    // The new stack is written into the copy so that the next type finds the slot taken, or can
    // join the stack if it is of the same type.
    if (auto k = free_slot(inv, limit); k && bag_room(inv, t, 1, limit)) {
      inv[*k] = Json{{"type", t}, {"qty", 1}};
      continue;
    }
    // Into the owed queue, a fresh record each (a merge onto a waiting record is not counted).
    if (queue >= OWED_MAX) return false;
    ++queue;
  }
  return true;
}

std::map<std::int64_t, Json> quest_state(CharacterStore& store, std::string_view identity_hex,
                                         std::int64_t char_id) {
  std::map<std::int64_t, Json> out;
  Json* c = store.record(identity_hex, char_id);
  if (!c) return out;
  const Json* log = field(*c, "quests");
  if (!log || !log->is_object()) return out;
  for (const auto& [k, e] : log->items()) {
    // Log keys are decimal text; a key with no integer reading is left out of the result.
    const auto id = integer_of(Json(k));
    if (!id) continue;
    Json copy = e;
    if (copy.is_object() && text_field(copy, "state") == QUEST_DONE) {
      // The round goes onto the copy only, so the stored entry never gains a "round" from being
      // read. A round of 0 adds no key.
      if (const std::int64_t r = quests::streak_round(*c, *id); r != 0) copy["round"] = r;
    }
    out[*id] = std::move(copy);
  }
  return out;
}

bool start_first_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  // An entry in any state counts, so a finished first quest is not started again. The accept that
  // follows still applies its own gates and may refuse.
  if (!c || quest_entry(*c, FIRST_QUEST)) return false;
  return accept_quest(store, identity_hex, char_id, FIRST_QUEST);
}

namespace {

// What one accept reads: whose record, the quest, the rolls' source and the moment.
struct Accept {
  CharacterStore& store;
  std::string_view identity_hex;
  std::int64_t char_id;
  std::int64_t quest_id;
  const AcceptArgs& args;
  rules::rng::Source* rng;
  std::shared_ptr<spdlog::logger> log;
  std::string qs;
  // A reference to the definition held in accept_quest, as `args` and the store are references
  // too: the bundle must not outlive that call.
  const Json& quest;
  std::int64_t level;
};

// The quest's own conditions: not already taken (a repeatable one done may be taken
// again), the level band, the quests it needs done; false: refused (logged).
bool meets_conditions(const Accept& a, Json& c) {
  const auto& [store, identity_hex, char_id, quest_id, args, rng, log, qs, quest, level] = a;
  if (const Json* old = quest_entry(c, quest_id)) {
    const std::string state = text_field(*old, "state");
    // Being repeatable helps only once the quest is done; one still active is refused either way.
    // When a repeat is let through, accept_quest later replaces the old entry.
    if (!(core::truthy(core::member(quest, "repeatable")) && state == QUEST_DONE)) {
      log->info("accept_quest: id={} quest {} already {} -- refused", char_id, qs, state);
      return false;
    }
  }
  if (const std::int64_t need = def_int(quest, "min_level"); level < need) {
    log->info("accept_quest: id={} quest {} needs level {} (at {}) -- refused", char_id, qs, need, level);
    return false;
  }
  // The ceiling is inclusive: with max_level 30, level 30 passes and level 31 is refused. A
  // ceiling of 0 means none.
  if (const std::int64_t ceiling = def_int(quest, "max_level"); ceiling != 0 && level > ceiling) {
    log->info("accept_quest: id={} quest {} is for level {} and under (at {}) -- refused", char_id, qs,
              ceiling, level);
    return false;
  }
  for (const Json& before :
       core::member(quest, "requires_done").is_array() ? quest["requires_done"] : Json::array()) {
    const auto bid = integer_of(before);
    // A listed quest without an integer reading has no entry to find, so it refuses the accept
    // instead of being skipped.
    const Json* e = bid ? quest_entry(c, *bid) : nullptr;
    if (!e || text_field(*e, "state") != QUEST_DONE) {
      log->info("accept_quest: id={} quest {} needs quest {} done -- refused", char_id, qs,
                bid ? std::to_string(*bid) : before.dump());
      return false;
    }
  }
  return true;
}

// The marks that never refuse: the dragon's form or the pick of a target, the fetch job,
// the hunt's map.
void roll_marks(const Accept& a, const Json& c, bool sealed, std::int64_t seals, Json& entry) {
  const auto& [store, identity_hex, char_id, quest_id, args, rng, log, qs, quest, level] = a;
  // Captures from `a.quest` by name because a lambda cannot capture a structured binding before
  // C++20.
  auto has = [&quest = a.quest](std::string_view key) { return quest.contains(std::string(key)); };
  // The three cases exclude one another: a sealed quest does not reach its own "pick" rule, and
  // the god quest takes a handed pick as it is. Without a handed pick, the god quest falls through
  // to the ordinary rule.
  if (sealed) {
    std::optional<Json> mark = args.pick ? args.pick : quests::roll_seal(quest, seals);
    if (non_empty(mark)) {
      entry["pick"] = *mark;
      log->info("accept_quest: id={} quest {} meets the dragon's form {}", char_id, qs,
                core::member(*mark, "target").dump());
    }
  } else if (quest_id == rules::guilds::GOD_QUEST && args.pick) {
    entry["pick"] = *args.pick;
  } else if (has("pick")) {
    std::optional<Json> mark = args.pick ? args.pick : quests::roll_pick(quest, level, rng);
    if (non_empty(mark)) {
      entry["pick"] = *mark;
      log->info("accept_quest: id={} quest {} picked target npc {} of {}", char_id, qs,
                core::member(*mark, "target").dump(), core::member(*mark, "suspects").dump());
    }
  }
  if (has("fetch")) {
    std::optional<Json> job = args.fetch ? args.fetch : quests::roll_fetch(quest, level, rng);
    if (non_empty(job)) {
      entry["fetch"] = *job;
      log->info("accept_quest: id={} quest {} rolled fetch job {} (item {} on map {})", char_id, qs,
                core::member(*job, "job").dump(), core::member(*job, "item").dump(),
                core::member(*job, "map").dump());
    }
  }
  if (has("hunt")) {
    // The floor comes from this character's own record in both branches. A handed hunt lends only
    // its map, since another character's next_pet_uid says nothing about this one's pets.
    const std::int64_t floor = int_field(c, "next_pet_uid", 1);
    std::optional<Json> hunt;
    if (args.hunt && args.hunt->is_object() && core::truthy(core::member(*args.hunt, "map"))) {
      hunt = Json{{"map", integer_of((*args.hunt)["map"]).value_or(0)}, {"floor", floor}};
    } else {
      hunt = quests::roll_hunt(quest, level, floor, rng);
    }
    if (non_empty(hunt)) {
      entry["hunt"] = *hunt;
      log->info("accept_quest: id={} quest {} sends the hunter to map {} (pet floor {})", char_id, qs,
                core::member(*hunt, "map").dump(), core::member(*hunt, "floor").dump());
    }
  }
}

// The rolls a quest cannot go without: the deific round, the errand route, the start of a
// timed quest, the treasure spot, the floors to sweep; false: refused (logged).
bool roll_rounds_and_spots(const Accept& a, const Json& c, double now, Json& entry) {
  const auto& [store, identity_hex, char_id, quest_id, args, rng, log, qs, quest, level] = a;
  auto has = [&quest = a.quest](std::string_view key) { return quest.contains(std::string(key)); };
  if (has("deific")) {
    const rules::deific::ItemCounter count = [](const Json& ch, std::int64_t item) {
      return count_items(ch, Json(item));
    };
    // A handed round is not stored as it came: adopt_round fits it to this character, using the
    // record and its item counts. Either path may yield nothing, and then the quest is refused.
    std::optional<Json> rnd = args.deific ? rules::deific::adopt_round(&quest, &*args.deific, c, count)
                                          : rules::deific::roll_round(&quest, c, count, nullptr, rng);
    if (!non_empty(rnd)) {
      log->warn("accept_quest: id={} quest {} has no round to roll -- refused", char_id, qs);
      return false;
    }
    entry["deific"] = *rnd;
    log->info("accept_quest: id={} quest {} deific round {}", char_id, qs, rnd->dump());
  }
  const bool errand_handed = args.errand && args.errand->is_object();
  if (has("errand")) {
    Json route = Json::array();
    // A handed errand with a missing or empty route does not refuse by itself; a route is rolled
    // here in its place.
    if (errand_handed && core::member(*args.errand, "route").is_array() && !(*args.errand)["route"].empty()) {
      route = (*args.errand)["route"];
    } else if (auto r = quests::roll_route(quest, rng)) {
      for (const std::int64_t n : *r) route.push_back(n);
    }
    if (route.empty()) {
      log->warn("accept_quest: id={} quest {} names no NPC to run errands to -- refused", char_id, qs);
      return false;
    }
    entry["route"] = route;
    log->info("accept_quest: id={} quest {} errand route {}", char_id, qs, route.dump());
  }
  if (has("timed")) entry["started"] = now;
  if (has("treasure")) {
    std::optional<Json> spot =
        args.treasure ? args.treasure : rules::treasure::roll_spot(quest["treasure"], level, rng);
    if (!non_empty(spot)) {
      log->warn("accept_quest: id={} quest {} has no map to roll a spot on -- refused", char_id, qs);
      return false;
    }
    entry["treasure"] = *spot;
    log->info("accept_quest: id={} quest {} treasure on map {} at cell ({}, {})", char_id, qs,
              core::member(*spot, "map").dump(), core::member(*spot, "col").dump(),
              core::member(*spot, "row").dump());
  }
  if (has("sweep")) {
    const std::vector<Json> spots = quests::roll_sweep(quest, rng);
    if (spots.empty()) {
      log->warn("accept_quest: id={} quest {} has no floor to sweep -- refused", char_id, qs);
      return false;
    }
    entry["sweep"] = Json(spots);
    // The first floor becomes the current treasure spot while "sweep" keeps the full list. This
    // runs after the treasure step, so for a definition with both keys the sweep's spot is the one
    // kept.
    entry["treasure"] = spots.front();
  }
  return true;
}

// The errand's parcels, handed or rolled, with the fight rounds rolled into a rolled route.
Json roll_errand_parcels(const Accept& a, Json& entry) {
  const auto& [store, identity_hex, char_id, quest_id, args, rng, log, qs, quest, level] = a;
  const bool errand_handed = args.errand && args.errand->is_object();
  Json parcels = Json::array();
  if (errand_handed && args.errand->contains("parcels")) {
    if ((*args.errand)["parcels"].is_array()) parcels = (*args.errand)["parcels"];
  } else {
    for (const std::int64_t p : quests::roll_parcels(quest, args.quiz, rng)) parcels.push_back(p);
  }
  if (!parcels.empty() && entry.contains("route") && !errand_handed) {
    std::vector<std::int64_t> route = int_list(entry, "route");
    std::vector<std::int64_t> plist;
    for (const Json& p : parcels) plist.push_back(integer_of(p).value_or(0));
    // The route and the parcel list are changed in place by this call, which is why both are
    // copied out first and written back only when some round was rolled. A handed errand is left
    // alone, so that it stays as its source made it.
    const std::vector<std::int64_t> rounds = quests::roll_errand_fights(quest, route, plist, rng);
    if (!rounds.empty()) {
      entry["route"] = Json(route);
      parcels = Json(plist);
      log->info("accept_quest: id={} quest {} fight rounds {}", char_id, qs, Json(rounds).dump());
    }
  }
  return parcels;
}

// What the accept hands over (the first parcel, the lent item), tested for room together
// before either is handed; false: refused (logged), nothing handed.
bool hand_over(const Accept& a, const Json& c, const Json& parcels, Json& entry) {
  const auto& [store, identity_hex, char_id, quest_id, args, rng, log, qs, quest, level] = a;
  std::optional<std::int64_t> first_parcel;
  // Only the first parcel can change hands at accept; hands_parcel decides whether it is given at
  // all.
  if (!parcels.empty() && quests::hands_parcel(quest, parcels[0])) first_parcel = integer_of(parcels[0]);
  const std::int64_t lend = def_int(quest, "lend");
  // The tool is lent only to a character holding none, so one who kept a tool from before gets no
  // second.
  const bool lends = lend != 0 && count_items(c, Json(lend)) <= 0;
  std::vector<std::int64_t> hand;
  if (first_parcel) hand.push_back(*first_parcel);
  if (lends) hand.push_back(lend);
  if (!room_to_hand(store, c, hand)) {
    // The second test changes nothing about the refusal. It only picks the log line: the parcel
    // alone does not fit, or it does and the lent item is what fails.
    if (first_parcel && !room_to_hand(store, c, {*first_parcel})) {
      log->info("accept_quest: id={} quest {} -- no room for the parcel, refused", char_id, qs);
    } else {
      log->info("accept_quest: id={} quest {} lends item {} -- the bag is full, refused", char_id, qs, lend);
    }
    return false;
  }
  for (const std::int64_t t : hand) {
    if (handed(add_item(store, identity_hex, char_id, t, 1))) note_handed(entry, t);
  }
  return true;
}

}  // namespace

bool accept_quest(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t quest_id, const AcceptArgs& args) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return false;
  auto log = logger();
  rules::rng::Source* rng = args.rng ? args.rng : store.services().rng;
  const std::string qs = std::to_string(quest_id);

  // These quests need the assigned flag even if the character meets every other condition, so an
  // ordinary accept stops here before the definition is looked up.
  if ((quests::is_guild_quest(quest_id) || quest_id == rules::guilds::GOD_QUEST) && !args.assigned) {
    log->info("accept_quest: id={} quest {} is a guild quest -- only the Quester assigns it", char_id, qs);
    return false;
  }
  const std::optional<Json> found = quests::quest_def(quest_id);
  if (!found) {
    log->warn("accept_quest: id={} unknown quest {}", char_id, qs);
    return false;
  }
  // Refers into `found`, which therefore has to live until the end of the accept.
  const Json& quest = *found;
  const Accept a{store, identity_hex, char_id, quest_id, args,
                 rng,   log,          qs,      quest,    int_field(*c, "level", 1)};
  if (!meets_conditions(a, *c)) return false;
  const double now = store.now();
  const std::int64_t daily = def_int(quest, "daily");
  if (daily != 0) {
    // With a cap of 3, a character with 2 done today passes and one with 3 is refused.
    if (const std::int64_t done = daily_done(*c, quest_id, now); done >= daily) {
      log->info("accept_quest: id={} quest {}: {} done today, the cap -- refused", char_id, qs, done);
      return false;
    }
  }
  const Json seal = quests::seal_spec(quest);
  const bool sealed = seal.is_object() && !seal.empty();
  const std::int64_t seals = seals_today(*c, now);
  if (sealed && seals >= seal_cap(*c, quest, now)) {
    log->info("accept_quest: id={} quest {}: {} seals today, the cap -- refused", char_id, qs, seals);
    return false;
  }

  // Built apart from the record. The rolls below may fill some keys and then refuse, and the
  // half-made entry is simply dropped.
  Json entry = {{"state", QUEST_ACTIVE}, {"stage", 0}};
  roll_marks(a, *c, sealed, seals, entry);
  if (!roll_rounds_and_spots(a, *c, now, entry)) return false;
  const Json parcels = roll_errand_parcels(a, entry);
  // Last of the steps that can refuse, because nothing after add_item takes the items back.
  if (!hand_over(a, *c, parcels, entry)) return false;
  if (!parcels.empty()) entry["parcels"] = parcels;

  c = store.record(identity_hex, char_id);  // the hand-overs wrote the record
  Json& qlog = (*c)["quests"];
  if (!qlog.is_object()) qlog = Json::object();
  // Replaces any earlier entry whole, so a repeated quest starts without the old rolls, stage or
  // handed counts.
  qlog[qs] = std::move(entry);
  store.save(identity_hex);
  log->info("accept_quest: id={} accepted quest {}", char_id, qs);
  if (daily != 0 && text_field(quest, "daily_at") == "accept")
    note_daily(store, identity_hex, char_id, quest_id);
  return true;
}

}  // namespace ks2::server::accounts
