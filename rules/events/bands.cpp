/*
 * Turns an event's authored `bands` and `raid` blocks into the fight, rewards or round to play.
 * Band questions read and sort the list anew at each call, then search it from the top level down.
 * Raid questions go through raid, which hands back a copy of the block, and pick a round by a
 * clamped number. A single unreadable band is skipped with a warning, while a list or block of the
 * wrong shape throws TableError.
 */
#include "rules/events/bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "rules/common/table_value.h"
#include "rules/events/detail.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// Reads one row, or gives nothing when a part cannot be read. The two required keys are tested
// first because the const lookups below need them present. An unset alt_fight or alt_chance
// becomes 0, but one that is set and unreadable rejects the whole row.
std::optional<Band> band_entry(const Json& e) {
  if (!e.is_object() || !e.contains("level") || !e.contains("fight")) return std::nullopt;
  Band b;
  const auto level = read_int(e["level"]);
  const auto fight = read_int(e["fight"]);
  const Json& alt = core::member(e, "alt_fight");
  const auto alt_fight = core::truthy(alt) ? read_int(alt) : std::optional<std::int64_t>(0);
  const Json& chance = core::member(e, "alt_chance");
  const auto alt_chance = core::truthy(chance) ? read_real(chance) : std::optional<double>(0.0);
  const Json& rewards = core::member(e, "rewards");
  if (!level || !fight || !alt_fight || !alt_chance) return std::nullopt;
  if (core::truthy(rewards) && !rewards.is_object()) return std::nullopt;
  return Band{*level, *fight, *alt_fight, *alt_chance, core::truthy(rewards) ? rewards : Json::object()};
}

// The HP figures of KS2_RAID_HP, in order.
std::vector<std::int64_t> raid_hp_override() {
  const char* v = std::getenv("KS2_RAID_HP");
  return v ? detail::digit_list(v) : std::vector<std::int64_t>{};
}

// Turns a 1-based round into an index held inside a list of `size` entries: with three entries,
// round 5 gives 2 and round 0 gives 0. The list must not be empty, as index 0 would then be out of
// range.
std::size_t index_for(std::int64_t n, std::size_t size) {
  const std::int64_t held = std::min<std::int64_t>(n, static_cast<std::int64_t>(size)) - 1;
  return static_cast<std::size_t>(std::max<std::int64_t>(0, held));
}

}  // namespace

std::vector<Band> bands(const Entry& spec) {
  std::vector<Band> out;
  const Json& listed = core::member(spec, "bands");
  if (!core::truthy(listed)) return out;
  if (!listed.is_array()) throw TableError(detail::where(spec) + ": bands is not a list");
  for (const Json& e : listed) {
    if (auto b = band_entry(e)) {
      out.push_back(std::move(*b));
    } else {
      detail::warn_unreadable(spec, "band", e);
    }
  }
  std::stable_sort(out.begin(), out.end(), [](const Band& a, const Band& b) { return a.level < b.level; });
  return out;
}

std::optional<Band> band_for(const Entry& spec, const Json& level) {
  const std::vector<Band> all = bands(spec);
  if (all.empty()) return std::nullopt;
  const auto at = read_int(level);
  if (!at) throw TableError("a level does not read as a number: " + literal(level));
  // Walking down from the highest level makes the first match the right one: with bands at 10, 30
  // and 50, level 42 passes 50 and takes 30. Of two bands at the same level, the one later in the
  // file wins.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->level <= *at) return *it;
  }
  return std::nullopt;
}

std::int64_t band_fight(const Band& band, rng::Source* rng) {
  if (band.alt_fight == 0) return band.fight;
  return rng::or_default(rng).random() < band.alt_chance ? band.alt_fight : band.fight;
}

std::optional<Json> raid(const Entry& spec) {
  const Json& block = core::member(spec, "raid");
  if (!block.is_object() || !core::truthy(core::member(block, "rounds"))) return std::nullopt;
  return block;
}

Json raid_round(const Entry& spec, const Json& n) {
  const auto block = raid(spec);
  if (!block) throw TableError(detail::where(spec) + ": not a raid");
  const Json& rounds = (*block)["rounds"];
  if (!rounds.is_array()) throw TableError(detail::where(spec) + ": raid rounds is not a list");
  const auto number = read_int(n);
  if (!number) throw TableError("a round does not read as a number: " + literal(n));
  const Json& entry = rounds[index_for(*number, rounds.size())];
  if (!entry.is_object())
    throw TableError(detail::where(spec) + ": a raid round is not an object: " + literal(entry));
  Json round = entry;
  // The override is indexed by its own length, not by the number of rounds: "30,20" gives round 1
  // 30 HP and every later round 20.
  if (const auto hp = raid_hp_override(); !hp.empty()) round["hp"] = hp[index_for(*number, hp.size())];
  return round;
}

double raid_respawn_seconds(const Entry& spec) {
  // The switch is answered before the raid block is looked at, and an empty value counts as not
  // set.
  if (const char* v = std::getenv("KS2_RAID_RESPAWN_SECONDS"); v && *v) {
    const auto seconds = table_value::real_text(v);
    if (!seconds) throw TableError(std::string("KS2_RAID_RESPAWN_SECONDS is not a number: ") + v);
    return *seconds;
  }
  const auto block = raid(spec);
  if (!block) throw TableError(detail::where(spec) + ": not a raid");
  if (!block->contains("respawn_seconds")) return 30.0;
  const Json& v = (*block)["respawn_seconds"];
  if (!core::truthy(v)) return 0.0;
  const auto seconds = read_real(v);
  if (!seconds) throw TableError(detail::where(spec) + ": raid respawn_seconds is not a number");
  return *seconds;
}

}  // namespace ks2::rules::events
