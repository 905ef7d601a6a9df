// The seasons of the game's calendar as the server's season flag word numbers them: one
// bit per season. The server decides which seasons are on and pushes the word; the
// client only reads bits out of it (which NPCs stand, which art shows).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ks2::rules::seasonal {

struct MonthDay {
  int month = 1;
  int day = 1;
};

struct Season {
  std::string_view key;
  std::uint32_t flag;  // its bit in the flag word
  MonthDay first;      // the window, both ends included; it may run over the new year
  MonthDay last;
};

inline constexpr std::array<Season, 2> SEASONS{{
    {"winter_maps", 1, {11, 24}, {1, 31}},
    {"christmas", 2, {12, 1}, {1, 6}},
}};

// The season of that key, or null.
const Season* find(std::string_view key);
// Whether the season's bit is set in the flag word. Throws core::NotFoundError for a key
// that names no season.
bool on(std::int64_t flag_word, std::string_view key);

}  // namespace ks2::rules::seasonal
