// The game's seasons: named windows of the calendar (a first and a last month and day, both
// included, read on the server's wall clock) and the season flags word the game server
// pushes (0x03/0xC1). Only the side that builds the push evaluates the windows (active,
// flags, body); the client keeps the last word it was sent and asks `on` of it.
//
// The test setting KS2_SEASON_FORCE names the seasons that are on whatever the date:
// empty or absent (the dates decide), "off" in any letter case (every season off), or
// season keys separated by commas. It is read afresh at every evaluation.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"
#include "core/json.h"

namespace ks2::rules::seasonal {

struct MonthDay {
  unsigned month = 1;
  unsigned day = 1;
  friend auto operator<=>(const MonthDay&, const MonthDay&) = default;
};

struct Season {
  std::string_view key;
  MonthDay start;
  MonthDay end;  // before `start` in the year: the window runs across the new year
  std::uint32_t flag;
};

// In the order `flags` visits them.
inline constexpr std::array<Season, 2> SEASONS{{
    {"winter_maps", {11, 24}, {1, 31}, 1},
    {"christmas", {12, 1}, {1, 6}, 2},
}};

struct MapSize {
  std::string_view stem;
  int width;
  int height;
};
// The maps that draw winter art while `winter_maps` is on, with their sizes in map pixels.
inline constexpr std::array<MapSize, 4> WINTER_MAPS{{
    {"Map001", 1600, 1200},
    {"Map002", 2400, 2400},
    {"Map003", 4800, 3000},
    {"Map321", 1600, 1200},
}};
// The music of a listed map while `winter_maps` is on.
inline constexpr std::string_view WINTER_MUSIC = "Mus025";

// True when `stem` is a key of WINTER_MAPS.
bool is_winter_map(std::string_view stem);

// Nothing when nothing is forced; otherwise the forced season names (maybe none).
std::optional<std::set<std::string>> forced();
// Whether `date` (month and day; the year plays no part) lies in the window of `key`;
// false for a key that is no season.
bool in_window(std::string_view key, MonthDay date);
// Whether season `key` is on at the moment `epoch` (the current time when nothing): the
// force setting when set, else the server zone's date of the moment.
bool active(std::string_view key, std::optional<double> epoch = std::nullopt);
// The season flags word at that moment.
std::uint32_t flags(std::optional<double> epoch = std::nullopt);
// The push body: flags(epoch) as a little-endian u32.
core::Bytes body(std::optional<double> epoch = std::nullopt);
// The word of a received body; 0 for a body shorter than 4 bytes (bytes after the fourth
// are ignored).
std::uint32_t parse_body(core::ByteView raw);
// Whether `flag_word` has the bit of season `key`; false for a key that is no season.
bool on(std::uint32_t flag_word, std::string_view key);

// The factor on a lucky character's loot chances.
inline constexpr double LUCK_MULT = 2.0;
// Whether the character record's `xmas_luck_until` (epoch seconds; absent, null, zero or a
// value that is no number count as 0) is later than `now` (the current time when nothing).
// A null record counts as empty.
bool lucky(const core::Json& character, std::optional<double> now = std::nullopt);
// A new list of the roll records of `loot` (null counts as empty), each a copy whose
// `chance` (absent, null or zero: 0) is min(1.0, chance x mult). `loot` is not changed.
core::Json scale_loot(const core::Json& loot, double mult);

}  // namespace ks2::rules::seasonal
