// Header-only builders of wire bodies for the rules' tests (which link no client support).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "core/bytes.h"
#include "rules/charnames.h"

namespace ks2::test::wire {

inline core::Bytes u32s(std::initializer_list<std::uint32_t> values) {
  core::ByteWriter w;
  for (const std::uint32_t v : values) w.u32(v);
  return w.take();
}

inline core::Bytes u16s(std::initializer_list<std::uint16_t> values) {
  core::ByteWriter w;
  for (const std::uint16_t v : values) w.u16(v);
  return w.take();
}

// Joins the parts in the order given, with no lengths or separators between them; an empty part
// adds nothing.
inline core::Bytes cat(std::initializer_list<core::Bytes> parts) {
  core::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Works on its own copy, so the caller's body stays whole. An n above the size lengthens the
// result with zero bytes instead: 3 bytes cut to 5 end in two zeros.
inline core::Bytes cut(core::Bytes b, std::size_t n) {
  b.resize(n);
  return b;
}

// The bare characters, without a length or a closing zero.
inline core::Bytes text(std::string_view s) {
  return core::Bytes(s.begin(), s.end());
}

inline core::Bytes name_field(std::string_view name) {
  return rules::charnames::encode(name, 16);
}

}  // namespace ks2::test::wire
