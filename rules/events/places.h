// Where an event's spawns stand, how many and in what forms: the places (`towns`) of an
// event that stands on several maps, the shared count of spread groups, a plain-map event's
// count and forms, refills and replacement, and the rewards block a win on a map pays.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "rules/events/table.h"

namespace ks2::rules::events {

// The most spawns one count may ask for: a table's count is held to it, so that a figure
// such as 1e9 can never stall a roll or a placement loop.
inline constexpr std::int64_t MAX_SPAWN_COUNT = 10'000;

struct Region {
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // as written; the corners need not be ordered
  friend bool operator==(const Region&, const Region&) = default;
};
using CountPair = std::pair<std::int64_t, std::int64_t>;

struct Town {
  std::int64_t map = 0;
  std::int64_t file = 0;
  CountPair count{10, 10};       // ordered, low first
  std::optional<Region> region;  // nothing: the whole map
  std::optional<core::Json> fight_bg;
  std::int64_t fight = 0;             // 0: the event's spawn.fight
  std::optional<core::Json> rewards;  // nothing: the event's own
  std::string group;
  std::string hidden_during;
  friend bool operator==(const Town&, const Town&) = default;
};

struct Form {
  std::int64_t file = 0;
  std::int64_t fight = 0;
  friend bool operator==(const Form&, const Form&) = default;
};

// The readable places in file order (unreadable ones skipped with a warning). Throws
// TableError for an element that is not an object or a count that is an empty list.
std::vector<Town> towns(const Entry& spec);
// The first place on the map; nothing when none. Throws TableError when `map_no` does not
// read and the event has places.
std::optional<Town> town_of(const Entry& spec, const core::Json& map_no);
bool town_refill(const Entry& spec);
// The shared roll of a spread event: (max(0, min), max(0, low, high)); nothing unspread.
std::optional<CountPair> spread(const Entry& spec);
// The places' maps by group, groups in the order first met.
std::vector<std::vector<std::int64_t>> spread_groups(const Entry& spec);
// A copy of the rewards block a win on that map pays (the place's, else the event's).
core::Json rewards_for(const Entry& spec, const std::optional<core::Json>& map_no = std::nullopt);
// A plain-map event's count: a [low, high] list is drawn (one randint through `rng`), a
// single figure is at least 1; unset: 10. Held to MAX_SPAWN_COUNT.
std::int64_t roll_count(const Entry& spec, rng::Source* rng = nullptr);
// The readable forms in file order (others skipped with a warning).
std::vector<Form> forms(const Entry& spec);
// spawn.refill_seconds, 0 or more; 0 when it does not read.
double refill_seconds(const Entry& spec);
// The block's contribution_wins, 0 or more; 0 when it does not read. Throws TableError for
// a block that is set but not an object.
std::int64_t contribution_wins(const core::Json& block);
bool spawn_replace(const Entry& spec);

// A count read from the table: a list through its first and last elements, any other value
// one figure for both (unordered); nothing when it does not read; throws TableError for an
// empty list.
std::optional<CountPair> read_count(const Entry& spec, const core::Json& v);

}  // namespace ks2::rules::events
