/*
 * Lowers names for matching: an all-ASCII name takes the plain path, while a single byte of 0x80
 * or above sends the whole name through the Unicode one.
 */
#include "rules/install/packs.h"

#include <algorithm>

#include "core/text.h"

namespace ks2::rules::install::packs {

namespace {

bool is_ascii(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string lower(std::string_view s) {
  return is_ascii(s) ? core::text::ascii_lower(s) : core::text::lower(s);
}

}  // namespace ks2::rules::install::packs
