// The six mines: where each mine NPC sends a character, what kind of mine it is, and the
// one rule that decides whether a character may enter (`refusal`). Four mines are open to
// everyone; the Super Mine admits the Guild War champion's guild only; the Contested Mine
// the last Mine War's winners, and every guild while a Mine War runs. The developer's own
// character enters every mine.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::rules::mines {

inline constexpr std::string_view REGULAR = "regular";
inline constexpr std::string_view SUPER = "super";
inline constexpr std::string_view CONTESTED = "contested";

struct Point {
  std::int64_t map, x, y;
};

struct Mine {
  std::int64_t npc;
  std::string_view name;
  std::int64_t map;
  std::int64_t x, y;  // the arrival point inside the gate
  std::string_view kind;
  std::int64_t exit;  // the way-out NPC
  Point home;         // where a character who leaves is put
};

inline constexpr std::array<Mine, 6> MINES{{
    {264, "Copperhill Mine", 34, 2400, 440, REGULAR, 457, {5, 3736, 2604}},
    {455, "Dragonspine Mine", 37, 4360, 440, SUPER, 460, {13, 280, 3065}},
    {302, "Redstone Mine", 95, 4232, 516, CONTESTED, 459, {6, 909, 886}},
    {454, "Ironvale Mine", 35, 2400, 440, REGULAR, 461, {10, 6025, 3296}},
    {301, "Saltmarsh Mine", 97, 4232, 516, REGULAR, 458, {7, 1921, 605}},
    {274, "Greywater Mine", 93, 1880, 440, REGULAR, 456, {4, 272, 735}},
}};

// The row of a mine map (the very row of MINES), or null when the map is no mine.
const Mine* by_map(std::int64_t map_no);

inline constexpr std::string_view PROMPT = "Do you wish to teleport to the mine?";
inline constexpr std::string_view YES = "#GYes#E";
inline constexpr std::string_view NO = "#YNo#E";
inline constexpr std::string_view LEAVE_PROMPT = "Do you wish to leave the mine?";
inline constexpr std::array<std::int64_t, 2> MANAGER_NPCS{480, 481};
inline constexpr std::array<std::int64_t, 2> SACK_MAPS{34, 93};

inline constexpr std::string_view REFUSE_SUPER = "Only the guild that won Guild War may enter the Super Mine";
inline constexpr std::string_view REFUSE_CONTESTED = "The Contested Mine is sealed until the Mine War";
inline constexpr std::string_view REFUSE_CONTESTED_HELD =
    "The Contested Mine belongs to {guild}, the Mine War's winners";
inline constexpr std::string_view REFUSE_WAR_NO_GUILD =
    "Only guild members may enter the Contested Mine during the Mine War";

// The Mine War's winner as the mine rule reads it: the guild's id (-1 when the record has
// none) and its name (nothing when it has none).
struct MineChampion {
  std::int64_t guild = -1;
  std::optional<std::string> name;
};

// The text to show, or nothing when the character may enter.
std::optional<std::string> refusal(std::int64_t map_no, bool champion, bool developer = false,
                                   bool war_live = false, std::optional<std::int64_t> guild_id = std::nullopt,
                                   const std::optional<MineChampion>& mine_champion = std::nullopt);

// The kind of the mine on that map, or nothing when the map is no mine.
std::optional<std::string_view> kind_of(std::int64_t map_no);
// Whether Gem Sack mining works on that map.
bool is_sack_mine(std::optional<std::int64_t> map_no);

}  // namespace ks2::rules::mines
