// A standing event's levels (one spawn a level, each on its own map: the hurricanes), the
// milestone titles it awards, the Hurricane order, and the fixed spots of each map read
// from data/hurricane_spots.json (read again whenever its stamp moves).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "rules/events/table.h"

namespace ks2::rules::events {

struct Level {
  std::int64_t n = 0;
  std::int64_t map = 0;
  std::int64_t level = 1;
  std::int64_t fight = 0;
  std::int64_t exp = 0;
  std::int64_t pet_exp = 0;  // the entry's exp unless given
  core::Json loot = core::Json::array();
  friend bool operator==(const Level&, const Level&) = default;
};

// The readable level entries, ascending by `n` (equal numbers keep file order); an entry
// lacking `n` or `map`, or with a member that does not read (null included), is skipped
// with a warning. Throws TableError for an element that is not an object.
std::vector<Level> levels(const Entry& spec);
// The first level numbered `n`; nothing when none. Throws TableError when `n` does not read
// and the event has levels.
std::optional<Level> level_of(const Entry& spec, const core::Json& n);
// The map's spots, spot 1 first; empty when it has none or the file is missing.
std::vector<std::pair<std::int64_t, std::int64_t>> hurricane_spots(const core::Json& map_no);
// The highest hurricane a character record has cleared (`hurricane`, unset 0). Throws
// TableError when it does not read.
std::int64_t hurricane_cleared(const core::Json& character);
// Whether the character may fight Hurricane `n` and be paid: cleared >= n - 1.
bool hurricane_eligible(const core::Json& character, const core::Json& n);
// The title id a clear of Hurricane `n` earns (`titles` keyed by n in decimal); 0 for none
// or a figure that does not read. Throws TableError for a `titles` that is not an object.
std::int64_t title_for(const Entry& spec, const core::Json& n);

namespace testing {
// Points the spots table at another file (nothing: data/hurricane_spots.json) and forgets it.
void set_spots_path(std::optional<fs::path> path);
}  // namespace testing

}  // namespace ks2::rules::events
