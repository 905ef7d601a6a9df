// The mines' rule for a find told to everyone, behind one small seam until the mines and
// their gem table are part of the library. The mines install their rule with `install` at
// start-up; until then the stand-in knows the two fixed item types only (no gem table: no
// gem or diamond counts).
//
// Safe from any thread: `install` swaps the rule under a lock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "core/seam.h"

namespace ks2::rules::mines::big_find {

// The item types that are always a big find.
inline constexpr std::array<std::int64_t, 2> BIG_FIND_TYPES{31014, 38300};

using BigFind = std::function<bool(std::int64_t item_type)>;

// Puts the mines' rule in place; an empty function keeps the stand-in.
void install(BigFind rule);
// Back to the stand-in (tests).
KS2_TEST_SEAM void reset();

// Whether a find of that item type is announced to everyone.
bool is_big_find(std::int64_t item_type);

}  // namespace ks2::rules::mines::big_find
