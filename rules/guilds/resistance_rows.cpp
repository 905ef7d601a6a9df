/*
 * Finds a row's position in ROWS by exact key, scanning from the front.
 */
#include "rules/guilds/resistance_rows.h"

namespace ks2::rules::guilds {

std::optional<std::size_t> row_index(std::string_view key) {
  for (std::size_t i = 0; i < ROWS.size(); ++i)
    if (ROWS[i].key == key) return i;
  return std::nullopt;
}

}  // namespace ks2::rules::guilds
