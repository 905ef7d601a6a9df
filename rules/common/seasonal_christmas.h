// The Christmas content of the christmas season: the five tokens and the ten letter pieces
// that a won fight may drop, the set gift for one of each token, the letters that spell
// MERRY CHRISTMAS and put the Treasure Map together, the map's gift, and the hour of luck
// that Xmas Greetings starts. Nothing here tests the season: the server decides when to
// roll the drops and when to take tokens and letters. Loot lists are the reward roller's
// shape: rolls of {"chance", "pools", "announce"}, pools naming `items`, `shape` or `tier`
// with a `weight` and a `qty`.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/json.h"

namespace ks2::rules::seasonal {

inline constexpr std::array<std::int64_t, 5> XMAS_TOKENS{49116, 49117, 49118, 49119, 49121};
inline constexpr std::int64_t XMAS_GREETINGS = 49120;
inline constexpr std::array<std::pair<char, std::int64_t>, 10> LETTER_PIECES{{
    {'M', 43001},
    {'E', 43002},
    {'R', 43003},
    {'Y', 43004},
    {'C', 43005},
    {'H', 43006},
    {'I', 43007},
    {'S', 43008},
    {'T', 43009},
    {'A', 43010},
}};
inline constexpr std::int64_t TREASURE_MAP = 43011;
inline constexpr std::int64_t XMAS_FRUIT = 44103;
inline constexpr std::int64_t SMALL_XMAS_FRUIT = 1000;
inline constexpr std::array<std::int64_t, 4> XMAS_POTIONS{60272, 60273, 60274, 60275};
inline constexpr std::int64_t DODEZ_NPC = 462;
inline constexpr std::string_view SPELLING = "MERRY CHRISTMAS";
inline constexpr double WILD_TOKEN_CHANCE = 0.01;
inline constexpr double WILD_LETTER_CHANCE = 0.01;
inline constexpr double SNOWMAN_TOKEN_CHANCE = 0.35;
inline constexpr double SNOWMAN_LETTER_CHANCE = 0.1;
inline constexpr std::string_view LUCK_FIELD = "xmas_luck_until";
inline constexpr std::int64_t LUCK_SECONDS = 3600;

// The set gift and the map's gift: a roll that always pays one of its weighted pools, then
// the announced Christmas egg at 0.0005.
const core::Json& DODEZ_GIFT();
const core::Json& MAP_GIFT();

// Letter piece -> pieces the phrase needs, in the order the letters first appear.
std::vector<std::pair<std::int64_t, std::int64_t>> letters_needed();
// The letters `held` (piece -> count) is short of, in the phrase's order, once for every
// piece missing; empty when the holding spells the whole phrase.
std::string missing_letters(const std::map<std::int64_t, std::int64_t>& held);
// One pool per token, equally likely.
core::Json token_pools();
// One pool per letter piece, weighted by how often the phrase uses it.
core::Json letter_pools();
// The won wild fight's token and letter rolls, their chances doubled while the character's
// luck runs.
const core::Json& wild_loot(const core::Json& character);
// The snowman event's rolls (the event rewards fold the luck in).
core::Json snowman_loot();

}  // namespace ks2::rules::seasonal
