// Mining inside a mine map: where the crystals stand (data/mines.json, re-read when the file
// changes), which crystal a swing reaches, what a swing yields, the gem a mine's Miner hands
// out, which finds are told to every player, and when a mine's crystals grow back (fixed
// marks every refill period from the server's midnight).
//
// Every roll draws through a rules::rng::Source in a fixed order (the default: the calling
// thread's generator), and a rate fires only when its draw is strictly below it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"
#include "core/seam.h"
#include "rules/common/rng.h"
#include "rules/mines/table.h"

namespace ks2::rules::mines {

inline constexpr double REACH = 160;
inline constexpr int NODE_USES = 3;
inline constexpr double SWING_SECONDS = 2.0;
inline constexpr std::array<std::int64_t, 2> HAUL{2, 4};
// Each kind's refill period, in minutes; a kind without one refills as the regular kind.
inline constexpr std::array<std::pair<std::string_view, std::int64_t>, 3> REFILL_MINUTES{{
    {REGULAR, 90},
    {CONTESTED, 75},
    {SUPER, 60},
}};
// The regular kind's refill period, in seconds.
inline constexpr std::int64_t REFILL_SECONDS = 5400;
static_assert(REFILL_MINUTES[0].first == REGULAR && REFILL_MINUTES[0].second * 60 == REFILL_SECONDS);

inline constexpr std::int64_t BIG_DIAMOND = 38300;
inline constexpr std::int64_t SUPER_DRAGON_STONE = 31014;
inline constexpr std::array<std::int64_t, 5> LOW_GRADES{1, 2, 3, 4, 5};
inline constexpr std::array<std::int64_t, 6> HIGH_GRADES{5, 6, 7, 8, 9, 10};
inline constexpr std::array<std::int64_t, 5> MINER_LOW_GRADES{3, 4, 5, 6, 7};
inline constexpr std::array<std::int64_t, 4> MINER_HIGH_GRADES{7, 8, 9, 10};
inline constexpr std::array<std::int64_t, 4> TOP_GRADES{10, 11, 12, 13};
// The mine kinds listed as announced (the regular one is not): nothing here or in the
// server tells a mine by its kind.
KS2_BY_DESIGN inline constexpr std::array<std::string_view, 2> ANNOUNCED_KINDS{"contested", "super"};

// The Carnelian pools, in the order they are drawn.
const std::vector<std::int64_t>& coarse();
const std::vector<std::int64_t>& delicate();
const std::vector<std::int64_t>& perfect();

inline constexpr std::string_view FULL = "Inventory is full, please make space";
inline constexpr std::string_view NO_CRYSTAL = "There is no crystal here to mine";
inline constexpr std::string_view SPENT = "This crystal is mined out, try another one";
inline constexpr std::string_view NOT_HERE = "The Pickaxe only works inside a mine";
inline constexpr std::string_view WAIT = "Catch your breath before the next swing";
inline constexpr std::string_view GIVEN = "You were handed a Pickaxe for the mine.";
inline constexpr std::string_view REFILLED_HERE = "The crystals in this mine have grown back.";
// A swing's haul as it landed in the bag, its finds named ("2 x Coarse Carnelian, Big Diamond").
inline constexpr std::string_view MINED = "You mined {finds}.";

// The find rates of a kind of mine. Every kind starts with the one set these defaults give
// (design name: _SAME).
struct Rates {
  double big = 0.015, dragon = 0.025, top = 0.005, high = 0.05, perfect = 0.05;
};
// The rates of a kind ("regular" for a kind that has none); design name: RATES, the table
// by kind.
const Rates& rates_of(std::string_view kind);

struct Crystal {
  double x = 0, y = 0;
  friend bool operator==(const Crystal&, const Crystal&) = default;
};

// The crystals of each map from a crystal file's document: nothing when it is not an object,
// its "nodes" is not an object (null counts as none), a key is not a decimal map number, an
// entry is not a list of objects or a crystal has no finite numeric x and y.
std::optional<std::vector<std::pair<std::int64_t, std::vector<Crystal>>>> read_nodes(const core::Json& doc);
// The crystals of a map in file order (a crystal's id is its index); empty when the map has
// none, the file is missing or does not read (logged once per change of the file).
std::vector<Crystal> nodes(std::int64_t map_no);
// The crystal file's path (data/mines.json); the crystals are read again at the next call (tests).
std::filesystem::path nodes_path();
KS2_TEST_SEAM void reset_nodes();
// The id of the crystal within REACH of the point, nearest (the later of equals), or nothing.
std::optional<std::size_t> nearest_node(std::int64_t map_no, double x, double y);

// One swing's items: two to four item types.
std::vector<std::int64_t> roll_haul(std::string_view kind, rng::Source* rng = nullptr);
// One Miner's prize: a gem or diamond.
std::int64_t roll_miner_gem(std::string_view kind, rng::Source* rng = nullptr);
// Whether the find is told to every player: the Big Diamond, the Super Dragon Stone, and
// every gem or diamond of grade 10 and up.
bool is_big_find(std::int64_t item_type);
// Puts is_big_find in place of the stand-in of rules/mines/big_find.h (start-up).
void install();

// The kind's refill period in seconds (the regular 5400 for a kind that has none).
double refill_seconds(std::string_view kind);
// The kind's next refill mark after `now`: marks every period from the server's midnight.
double next_refill(double now, std::string_view kind = "regular");

}  // namespace ks2::rules::mines
