/*
 * Looks a season up by key in the fixed table and tests its bit in the flag word; the date windows
 * play no part.
 */
#include "rules/seasonal.h"

#include <string>

#include "core/error.h"

namespace ks2::rules::seasonal {

const Season* find(std::string_view key) {
  for (const Season& s : SEASONS) {
    if (s.key == key) return &s;
  }
  return nullptr;
}

bool on(std::int64_t flag_word, std::string_view key) {
  const Season* s = find(key);
  if (s == nullptr) throw core::NotFoundError("no season " + std::string(key));
  return (static_cast<std::uint64_t>(flag_word) & s->flag) != 0;
}

}  // namespace ks2::rules::seasonal
