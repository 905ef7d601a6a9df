// The star-orb hunt: seven balls stand at once, each on a random cell of a random wild
// map, kept in data/starorbs.json (KS2_STARORBS_PATH) so that a restart keeps the
// hunt; a found ball is rolled again at once. A tracker's item id is its count of balls
// (TRACKERS[n] holds n), and a full tracker buys the dragon's wish.
//
// The store is written whole through a temporary file and a rename. A file that does not
// read, or whose `balls` is not a list of ball records, is logged and moved aside (never
// rolled over); one that cannot be opened for a moment refuses the call with core::IoError;
// a write that fails throws core::IoError and its change is put back. Safe on any thread.
//
// What a client says is never trusted here: `at_ball` is asked with the server's own
// position of the character, `wish_prize` takes only picks 1 and 2, and its caller checks
// that the character holds a full tracker at that moment.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"
#include "rules/common/rng.h"
#include "rules/starorbs/constants.h"

namespace ks2::rules::starorbs {

inline constexpr std::int64_t DRAGON_NPC = 294;
inline constexpr std::int64_t RADIUS = 2;
inline constexpr std::int64_t WISH_ARMOR = 1;
inline constexpr std::int64_t WISH_EGG = 2;
inline constexpr std::int64_t AOD_PLUS = 5;
inline constexpr double SAINT_CHANCE = 0.1;
inline constexpr std::int64_t CLOSE_CELLS = 6;
inline constexpr std::int64_t NEAR_CELLS = 25;
inline constexpr std::array<const char*, 8> COMPASS{"east", "south-east", "south", "south-west",
                                                    "west", "north-west", "north", "north-east"};
inline constexpr const char* LOGGER = "ks2.starorbs";

// A standing ball: {"n", "map", "col", "row"} (members beyond these kept as read).
using Ball = core::Json;

// The place of the id in TRACKERS (its count of balls), or -1.
int mounted(std::int64_t item_type);
bool is_tracker(std::int64_t item_type);
// The same tracker with one ball more; nothing for the full one and for other ids.
std::optional<std::int64_t> next_tracker(std::int64_t item_type);

// The maps whose authored encounter table is switched on and names levels and monsters,
// ascending.
std::vector<std::int64_t> wild_maps();
// Ball `n` on a cell of the ground of the first wild map (in shuffled order) that has
// some; nothing (logged) when none has. Draws: the shuffle, then the cell.
std::optional<Ball> roll_ball(std::int64_t n, rng::Source* rng = nullptr);

// The store file: KS2_STARORBS_PATH when set and not empty, else the file placed by
// place_store, else starorbs.json in the data folder; fixed at the first use.
std::filesystem::path store_path();
// Keeps the store at `file` (a server's state folder) from the next use on; nothing: back
// to the data folder. What the store held unsaved is written first.
void place_store(std::optional<std::filesystem::path> file);
// What is wrong with the store file as the store reads it, or the empty text when it reads
// or is not there. Throws core::IoError when it cannot be read just now.
std::string store_fault();
// The seven standing balls by number, rolling and saving those missing (or without a map).
std::vector<Ball> balls();
// Ball `n` rolled again: the old record goes, the new one (when rolled) comes, and the
// store is saved either way.
std::optional<Ball> reroll(std::int64_t n);

// The balls on that map, by number.
std::vector<Ball> on_map(std::int64_t map_no);
// The nearest ball on the map in cells (the larger of the column and row distances) from
// the pixel position, ties to the lower number; (nothing, infinity) without one.
std::pair<std::optional<Ball>, double> nearest(std::int64_t map_no, double x, double y);
// The ball within RADIUS cells of the position, or nothing.
std::optional<Ball> at_ball(std::int64_t map_no, double x, double y);
// The tracker's line for that position.
std::string hint(std::int64_t map_no, double x, double y);

// The item ids of a redeem pool that the character can take ({"aod": [plus]} or {"tier":
// word}); the character store answers it on the server.
using PoolItems =
    std::function<std::vector<std::int64_t>(const core::Json& character, const core::Json& pool)>;
// (item id, "armor" | "saint" | "deity") for pick 1 or 2; nothing for another pick or an
// empty pool. Draws: the armor's choice; the egg's tier real, then its choice.
std::optional<std::pair<std::int64_t, std::string>> wish_prize(const core::Json& character, std::int64_t pick,
                                                               const PoolItems& pool_items,
                                                               rng::Source* rng = nullptr);

// What is wrong with a store document ("" when sound): `balls` not a list, or a ball whose
// figures are not whole numbers. Such a file is kept aside.
std::string check_document(const core::Json& doc);
// The records of a sound `balls` list that are objects, by number (0 when `n` is absent);
// a later record of a number replaces an earlier one.
std::map<std::int64_t, Ball> index_balls(const core::Json& list);

namespace testing {
// Forgets the store (the path fixed at the first use and the document held).
void reset();
}  // namespace testing

}  // namespace ks2::rules::starorbs
