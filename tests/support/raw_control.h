// Whether a log line holds, as it is, a character that would end it or change how the rest
// of it reads: a C0 or C1 control, DEL, a Unicode line or paragraph separator or a
// bidirectional control (what core::log::escaped writes escaped).
#pragma once

#include <string_view>

#include "core/text.h"

namespace ks2::test {

inline bool raw_control(std::string_view line) {
  for (const char32_t c : core::text::to_u32(line))
    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x2028 || c == 0x2029 || (c >= 0x202a && c <= 0x202e) ||
        (c >= 0x2066 && c <= 0x2069))
      return true;
  return false;
}

}  // namespace ks2::test
