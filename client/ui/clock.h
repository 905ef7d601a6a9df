// The window layer's millisecond clock, counted from its start, and the one blink clock
// that every blinking run of text asks. Every face and every blinking run reads this
// clock, so all copies on screen are in step. Tests put in a clock of their own.
#pragma once

#include <cstdint>
#include <functional>

#include "core/seam.h"

namespace ks2::client::ui::clock {

// A blinking run shows for BLINK_ON_MS of every BLINK_MS.
inline constexpr std::uint64_t BLINK_MS = 900;
inline constexpr std::uint64_t BLINK_ON_MS = 560;

// Milliseconds since the window layer started (SDL's tick count unless replaced).
std::uint64_t ticks();
// Replaces the clock; nothing restores SDL's.
KS2_TEST_SEAM void set_source(std::function<std::uint64_t()> source);

// Whether blinking text shows at `ms` / now.
constexpr bool blink_on(std::uint64_t ms) {
  return ms % BLINK_MS < BLINK_ON_MS;
}
bool blink_on();

}  // namespace ks2::client::ui::clock
