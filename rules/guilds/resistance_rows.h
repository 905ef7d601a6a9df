// The guild Resistance page's rows: 23 in a fixed order, each with its key, label, the
// worn-set key names it fills (two on a pair row, the rate half first) and the guild's own
// Major and Minor figures. The Defiler's picks name these rows too.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace ks2::rules::guilds {

inline constexpr int MAJOR = 0;
inline constexpr int MINOR = 1;

struct ResistanceRow {
  std::string_view key;
  std::string_view label;
  std::array<std::string_view, 2> keys;  // the second is empty on a single row
  std::array<std::int64_t, 2> major;     // the second is 0 on a single row
  std::array<std::int64_t, 2> minor;
  bool pair() const { return !keys[1].empty(); }
};

inline constexpr std::size_t ROW_COUNT = 23;
extern const std::array<ResistanceRow, ROW_COUNT> ROWS;

// The index of the row with that key, or nothing.
std::optional<std::size_t> row_index(std::string_view key);

}  // namespace ks2::rules::guilds
