// The star-orb hunt's item ids, which the item rules name too.
#pragma once

#include <array>
#include <cstdint>

namespace ks2::rules::starorbs {

// Balls standing at once; they are numbered 1 to 7.
inline constexpr std::int64_t BALLS = 7;
// The tracker's item ids: the place in the list is the number of balls it holds.
inline constexpr std::array<std::int64_t, 8> TRACKERS{49025, 49051, 49052, 49053, 49054, 49055, 49056, 49057};

}  // namespace ks2::rules::starorbs
