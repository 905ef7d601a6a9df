// Chests, Gold Boxes, Convenience Stores, Sources and fireworks: usable items whose
// effect the character store, the world screen and the spell effects carry out.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <utility>
#include <variant>

#include "rules/items/catalog.h"

namespace ks2::rules::items {

inline constexpr ItemType GODS_CHEST = 44100;
inline constexpr std::array<ItemType, 2> MASTER_KEYS{44101, 44105};
inline constexpr std::int64_t CHEST_USE_KEY = 1;
inline constexpr std::int64_t CHEST_BREAK = 2;
inline constexpr double CHEST_FORCE_CHANCE = 0.25;
inline constexpr std::string_view CHEST_TOLL_POOL = "gods_chest";
inline constexpr ItemType STUFFED_TURKEY_EGG = 54110;
// A keyed opening's rolls at a rare egg, in order: a pet tier's egg, or one egg item.
struct ChestEgg {
  std::variant<std::string_view, ItemType> what;
  double chance;
};
inline constexpr std::array<ChestEgg, 3> CHEST_EGGS{{
    {std::string_view("christmas"), 0.00001},
    {std::string_view("special"), 0.0001},
    {STUFFED_TURKEY_EGG, 0.0005},
}};

inline constexpr std::array<ItemType, 2> GOLD_BOXES{49195, 84048};
inline constexpr double GOLD_BOX_DROP_CHANCE = 0.03;
// The pluses a Gold Box's piece of race gear can carry: 1 to 10 (design name:
// GOLD_BOX_PLUSES, the range from the one bound to the other).
inline constexpr std::int64_t GOLD_BOX_PLUS_MIN = 1;
inline constexpr std::int64_t GOLD_BOX_PLUS_MAX = 10;
inline constexpr std::array<std::int64_t, 10> GOLD_BOX_PLUSES{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
static_assert(GOLD_BOX_PLUSES.front() == GOLD_BOX_PLUS_MIN && GOLD_BOX_PLUSES.back() == GOLD_BOX_PLUS_MAX);

inline constexpr std::array<ItemType, 2> CONVENIENCE_STORES{49180, 180007};
inline constexpr std::int64_t CONVENIENCE_BANK = 1;
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 5> CONVENIENCE_PICKS{{
    {CONVENIENCE_BANK, "Bank"},
    {2, "Rudidoru"},
    {3, "Herbal shop"},
    {4, "Weapon shop"},
    {5, "Armor shop"},
}};
inline constexpr std::array<std::pair<std::int64_t, std::int64_t>, 4> CONVENIENCE_SHOPS{{
    {2, 4},
    {3, 23},
    {4, 17},
    {5, 18},
}};
// How long one pick's visit lasts, in seconds.
inline constexpr std::int64_t CONVENIENCE_GRANT_SECONDS = 120;

struct Source {
  ItemType type;
  std::string_view bar;  // "hp" or "mp"
  std::int64_t amount;
};
inline constexpr std::array<Source, 4> SOURCES{{
    {49176, "hp", 999999},
    {49177, "mp", 999999},
    {84029, "hp", 9999999},
    {84030, "mp", 9999999},
}};

// Firework item -> the effect bank it lights.
inline constexpr std::array<std::pair<ItemType, std::int64_t>, 6> FIREWORKS{{
    {40003, 900},
    {40004, 286},
    {40005, 900},
    {49174, 269},
    {180010, 269},
    {82007, 269},
}};
// The fireworks that hold charges (the others have none).
inline constexpr std::array<ItemType, 3> CHARGED_FIREWORKS{49174, 180010, 82007};
// Effect bank -> its sheet under the art root; bank 900 is the generated show.
inline constexpr std::array<std::pair<std::int64_t, std::string_view>, 4> FIREWORK_SHEETS{{
    {271, "ani/skl271.MDA"},
    {286, "ani/skl286c.MDA"},
    {269, "ani/skl269.MDA"},
    {900, "ani/skl900.MDA"},
}};
// A firework's length in seconds (the client's show lasts this long).
inline constexpr double FIREWORK_SECONDS = 5.0;

}  // namespace ks2::rules::items
