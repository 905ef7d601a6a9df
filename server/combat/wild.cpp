// Wild encounters: chiefs and bosses, the walk between rolls, rosters, pack sizes, the
// wild roll itself and the yardstick of what a wild pack pays.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"
#include "server/combat/values.h"

namespace ks2::server::combat {

using namespace values;
namespace enc = rules::encounters;

namespace detail {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.combat");
}

// An id that cannot be read, an empty cell and an unknown monster all come back as null, which
// roster_for skips.
Entry listed_monster(const Json& id, const MonsterIndex& monsters) {
  const std::optional<std::int64_t> key = enc::monster_key(id);
  if (!key || *key == EMPTY_CELL) return nullptr;
  return monsters.monsters.find(*key);
}

// Builds two parallel lists: weights[i] belongs to defs[i], so both must grow together.
Roster roster_for(const Json& table, std::optional<std::int64_t> ref, const MonsterIndex& monsters) {
  Roster out;
  const Json& ids = core::member(table, "monsters");
  if (!ids.is_null() && !ids.is_array()) throw core::ValueError("monsters is not a list");
  const Json& weights = core::member(table, "monster_weights");
  bool weighted = !weights.is_null();
  if (weighted && !weights.is_array()) throw core::ValueError("monster_weights is not a list");
  const std::size_t count = ids.is_array() ? ids.size() : 0;
  // Weights pair with monsters by position. With 3 weights for 4 monsters the pairing is unknown,
  // so all of them are dropped and each monster gets 1.0.
  if (weighted && weights.size() != count) {
    logger()->warn("encounter {}: {} monster_weights for {} monsters -- ignoring them and rolling uniformly",
                   ref ? std::to_string(*ref) : std::string("None"), weights.size(), count);
    weighted = false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Entry def = listed_monster(ids[i], monsters);
    if (!def) continue;  // its weight goes with it
    out.defs.push_back(std::move(def));
    out.weights.push_back(weighted && !weights.empty() ? std::max(0.0, real_of(weights[i], "monster_weights"))
                                                       : 1.0);
  }
  // Weights of {0, 0} would leave nothing to draw, so they become {1, 1}. An empty roster also
  // gets here, and the fill does nothing.
  if (std::none_of(out.weights.begin(), out.weights.end(), [](double w) { return w > 0.0; })) {
    std::fill(out.weights.begin(), out.weights.end(), 1.0);
  }
  return out;
}

// Takes the party by value because its members are moved out. Chiefs are swapped in first, then a
// boss may be put in front, so a boss is never itself replaced by a chief.
Party wild_extras(Party party, std::int64_t map_no, const Json& table,
                  std::optional<std::int64_t> player_level, rules::rng::Source& rng,
                  const MonsterIndex& monsters) {
  Party out;
  out.reserve(party.size() + 1);
  const double chief_chance = chance("KS2_WILD_CHIEF_CHANCE", CHIEF_CHANCE);
  for (Json& member : party) {
    const auto chief = monsters.chiefs.find(int_or(member, "id", 0));
    const Entry def = chief == monsters.chiefs.end() ? nullptr : monsters.monsters.find(chief->second);
    // The test of def comes first, so a random number is drawn only for a member that has a known
    // chief. Reordering it would shift every later draw of a seeded source.
    if (def && rng.random() < chief_chance) {
      // The chief takes over the level of the member it replaces.
      out.push_back(monster_instance(*def, int_or(member, "level", 1)));
    } else {
      out.push_back(std::move(member));
    }
  }
  const auto boss = monsters.bosses.find(map_no);
  const Entry def = boss == monsters.bosses.end() ? nullptr : monsters.monsters.find(boss->second);
  if (def && rng.random() < chance("KS2_WILD_BOSS_CHANCE", BOSS_CHANCE)) {
    Party led;
    led.reserve(MAX_PARTY);
    led.push_back(monster_instance(*def, roll_level(table, player_level, &rng)));
    // The boss takes the first seat and the others keep their order; when the pack already fills
    // MAX_PARTY, its last member is dropped.
    for (std::size_t i = 0; i < out.size() && led.size() < MAX_PARTY; ++i) led.push_back(std::move(out[i]));
    out = std::move(led);
  }
  return out;
}

}  // namespace detail

// The environment is read at each call, so a changed variable counts from the next roll. Unset,
// empty or unreadable text gives the fallback.
double chance(const char* env, double fallback) {
  const char* text = std::getenv(env);
  if (text == nullptr || *text == '\0') return fallback;
  return rules::table_value::real_text(text).value_or(fallback);
}

// Passes a copy of the party on, so the caller's own stays intact although the inner function
// moves members out.
Party wild_extras(const Party& party, std::int64_t map_no, const Json& table,
                  std::optional<std::int64_t> player_level, rules::rng::Source* rng) {
  return detail::wild_extras(party, map_no, table, player_level, rules::rng::or_default(rng),
                             *enc::load_monsters());
}

double next_encounter_distance(std::int64_t map_no, rules::rng::Source* rng) {
  const Entry table = enc::encounter_table(map_no);
  if (!table || !core::truthy(*table)) return 0.0;
  double lo = DEFAULT_DISTANCE[0];
  double hi = DEFAULT_DISTANCE[1];
  const Json& distance = core::member(*table, "distance");
  if (core::truthy(distance)) {
    if (!distance.is_array() || distance.size() < 2)
      throw core::ValueError("distance is not a [low, high] pair");
    // A negative walk would roll again at once: it counts as none.
    lo = std::max(0.0, real_of(distance[0], "distance"));
    hi = std::max(0.0, real_of(distance[1], "distance"));
  }
  return rules::rng::or_default(rng).uniform(lo, hi);
}

Roster roster_for(const Json& table, std::optional<std::int64_t> ref) {
  return detail::roster_for(table, ref, *enc::load_monsters());
}

// Entry i is the weight of a pack of i + 1 monsters. The result is never empty and has at least
// one positive weight.
std::vector<double> party_size_weights(const Json& table, bool has_pet) {
  const Json& listed = core::member(table, "party_weights");
  if (!listed.is_null() && !listed.is_array()) throw core::ValueError("party_weights is not a list");
  std::vector<double> out;
  if (listed.is_array()) {
    for (const Json& w : listed) out.push_back(std::max(0.0, real_of(w, "party_weights")));
  }
  if (out.empty()) out.push_back(1.0);
  const double bonus = has_pet ? real_or(table, "party_pet_bonus", 0.0) : 0.0;
  if (bonus != 0.0) {
    for (std::size_t i = 0; i < out.size(); ++i) {
      // A bonus of 0.5 turns {1, 1, 1} into {1, 1.5, 2.25}: a single monster keeps its weight and
      // larger packs gain. A bonus below -1 makes odd powers negative, hence the floor at zero.
      out[i] = std::max(0.0, out[i] * std::pow(1.0 + bonus, static_cast<double>(i)));
    }
  }
  if (std::none_of(out.begin(), out.end(), [](double w) { return w > 0.0; })) return {1.0};
  return out;
}

// Draws the pack size first, then a monster and a level for each place, then the chiefs and the
// boss. That order fixes what a seeded source produces.
Party roll_encounter(std::int64_t map_no, std::optional<std::int64_t> player_level, bool has_pet,
                     std::int64_t party_size, bool full_mob, rules::rng::Source* source) {
  const auto encounters = enc::load_encounters();
  const auto monsters = enc::load_monsters();
  const Entry table = encounters->zones.find(map_no);
  if (!enc::enabled(table)) return {};
  const Roster roster = detail::roster_for(*table, map_no, *monsters);
  if (roster.defs.empty()) {
    detail::logger()->warn("encounter table for map {} names no known monsters", map_no);
    return {};
  }
  rules::rng::Source& rng = rules::rng::or_default(source);
  std::size_t size = MAX_PARTY;
  if (!full_mob) {
    if (party_size >= 2) {
      // Party sizes 2 to 5 select rows 0 to 3, and larger ones share the last: a party of 7 is cut
      // to 5 and reads row 3. Columns 1 and 2 bound the roll.
      const auto& row = PARTY_COUNTS[std::min<std::int64_t>(party_size, 5) - 2];
      size = static_cast<std::size_t>(rng.randint(row[1], row[2]));
    } else {
      // The drawn index counts from zero, so index 0 means one monster.
      size = rng.weighted_index(party_size_weights(*table, has_pet)) + 1;
    }
  }
  // An authored party_weights list may be longer than MAX_PARTY, so the size is capped after the
  // draw.
  size = std::min(size, MAX_PARTY);
  Party pack;
  pack.reserve(size + 1);
  for (std::size_t i = 0; i < size; ++i) {
    // Each place draws from the whole roster, so one monster can appear several times.
    const Entry& def = roster.defs[rng.weighted_index(roster.weights)];
    const std::int64_t level = roll_level(*table, player_level, &rng);
    pack.push_back(monster_instance(*def, level));
  }
  Party party = detail::wild_extras(std::move(pack), map_no, *table, player_level, rng, *monsters);
  // Stamped last, so that swapped-in chiefs and an added boss are in the party too.
  stamp_zone(party, *table);
  return party;
}

// Computes an expected payout without rolling: for each suitable zone, mean monster exp times mean
// pack size times any low-level boost, then the plain average over those zones.
std::int64_t wild_pack_exp(std::int64_t level) {
  level = std::max<std::int64_t>(1, level);
  const auto encounters = enc::load_encounters();
  const auto monsters = enc::load_monsters();
  struct Candidate {
    std::int64_t map_no;
    // Borrowed from `encounters`, which has to stay in scope until the payouts are computed.
    const Json* table;
    std::int64_t lo;
    std::int64_t hi;
  };
  std::vector<Candidate> candidates;
  for (const auto& [map_no, table] : encounters->zones.entries()) {
    if (!enc::enabled(table)) continue;
    const Json& band = core::member(*table, "level_range");
    if (!core::truthy(band) || !core::truthy(core::member(*table, "monsters"))) continue;
    if (!band.is_array() || band.size() < 2) throw core::ValueError("level_range is not a [low, high] pair");
    candidates.push_back(
        {map_no, table.get(), int_of(band[0], "level_range"), int_of(band[1], "level_range")});
  }
  if (candidates.empty()) return 0;
  // Points into `candidates`, which must not grow from here on.
  std::vector<const Candidate*> chosen;
  for (const Candidate& c : candidates) {
    if (c.lo <= level && level <= c.hi) chosen.push_back(&c);
  }
  // No band holds the level. With bands 1-10 and 20-30, level 40 takes 20-30, while level 15, in
  // the gap, is not above the top of 30 and so takes 1-10. Bands that tie are all chosen.
  if (chosen.empty()) {
    std::int64_t top = INT64_MIN;
    std::int64_t bottom = INT64_MAX;
    for (const Candidate& c : candidates) {
      top = std::max(top, c.hi);
      bottom = std::min(bottom, c.lo);
    }
    for (const Candidate& c : candidates) {
      if (level > top ? c.hi == top : c.lo == bottom) chosen.push_back(&c);
    }
  }
  std::vector<double> payouts;
  for (const Candidate* c : chosen) {
    const Roster roster = detail::roster_for(*c->table, c->map_no, *monsters);
    // A zone without known monsters is left out of the average instead of pulling it down as a
    // zero.
    if (roster.defs.empty()) continue;
    double exp_sum = 0.0;
    double weight_sum = 0.0;
    for (std::size_t i = 0; i < roster.defs.size(); ++i) {
      // Monsters are built at the level asked for, even when it lies outside the zone's band.
      const Json monster = monster_instance(*roster.defs[i], level);
      exp_sum += real_or(monster, "exp", 0.0) * roster.weights[i];
      weight_sum += roster.weights[i];
    }
    const double mean_exp = exp_sum / (weight_sum != 0.0 ? weight_sum : 1.0);
    const std::vector<double> sizes = party_size_weights(*c->table);
    double size_sum = 0.0;
    double sizes_total = 0.0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Weights {1, 3} give (1*1 + 2*3) / 4, a mean pack of 1.75.
      size_sum += static_cast<double>(i + 1) * sizes[i];
      sizes_total += sizes[i];
    }
    const double mean_size = size_sum / (sizes_total != 0.0 ? sizes_total : 1.0);
    double boost = 1.0;
    const Json& starter = core::member(*c->table, "low_level_exp");
    // Level is at least 1 here, so a missing max_level, read as 0, turns the boost off.
    if (core::truthy(starter) && level <= int_or(starter, "max_level", 0)) {
      const double m = real_or(starter, "multiplier", 1.0);
      // A multiplier of 0 counts as no boost, not as no payout.
      boost = m != 0.0 ? m : 1.0;
    }
    payouts.push_back(mean_exp * mean_size * boost);
  }
  if (payouts.empty()) return 0;
  double total = 0.0;
  for (double p : payouts) total += p;
  // Halves go to the even neighbour: payouts of 10 and 15 average 12.5 and return 12.
  return nearest(total / static_cast<double>(payouts.size()));
}

}  // namespace ks2::server::combat
