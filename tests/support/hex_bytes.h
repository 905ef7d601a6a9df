// Wire bodies as hexadecimal text, for byte-for-byte expectations.
#pragma once

#include <string>

#include "core/bytes.h"
#include "core/text.h"

namespace ks2::test {

inline std::string hex_of(const core::Bytes& b) {
  return core::text::hex(std::string(b.begin(), b.end()));
}
// The bytes of whole hexadecimal text (no blanks); empty for anything else.
inline core::Bytes bytes_of(const std::string& hex) {
  const std::string raw = core::text::unhex(hex).value_or(std::string());
  return core::Bytes(raw.begin(), raw.end());
}

}  // namespace ks2::test
