// Events that choose their fight by something other than the place: level bands (the fight
// and the rewards block by character level, with a chance of another form) and raids (one
// spawn that many parties fight round after round).
//
// Test harness switches, read at every call: KS2_RAID_HP ("30,20": the rounds' HP, the
// last repeating; pieces that are not all digits are skipped) and KS2_RAID_RESPAWN_SECONDS
// (the fallen raid spawn's time down).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "rules/common/rng.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

struct Band {
  std::int64_t level = 0;
  std::int64_t fight = 0;
  std::int64_t alt_fight = 0;
  double alt_chance = 0.0;
  core::Json rewards = core::Json::object();
  friend bool operator==(const Band&, const Band&) = default;
};

// The readable bands ascending by level (stable); unreadable ones skipped with a warning.
std::vector<Band> bands(const Entry& spec);
// The band of the highest level at or under `level` (cut toward zero); nothing under the
// lowest. Throws TableError for a level that is no number when the event has bands.
std::optional<Band> band_for(const Entry& spec, const core::Json& level);
// The band's fight, or its other form when one random() is below alt_chance (no draw
// without an other form).
std::int64_t band_fight(const Band& band, rng::Source* rng = nullptr);
// The raid block when it is an object with non-empty `rounds`.
std::optional<core::Json> raid(const Entry& spec);
// Round n's {hp, level, fight} (a new object): the last round repeats, n <= 0 is the first.
// Throws TableError for an event that is no raid.
core::Json raid_round(const Entry& spec, const core::Json& n);
// KS2_RAID_RESPAWN_SECONDS when set, else the block's respawn_seconds (30 absent, 0 unset).
// Throws TableError for a switch that is no number or an event that is no raid.
double raid_respawn_seconds(const Entry& spec);

}  // namespace ks2::rules::events
