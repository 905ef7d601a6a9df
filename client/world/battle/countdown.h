// The first round's countdown: its digits repainted from the number sheet (the halo
// turned into a black outline, the stroke into a green to cyan-blue ramp from top to
// bottom) and where each digit of the seconds left stands.
#pragma once

#include <vector>

#include "client/world/battle/geometry.h"

namespace ks2::client::world::battle {

// One digit of the countdown and the interface point its centre stands on.
struct CountdownDigit {
  int digit = 0;
  Point centre;
  friend bool operator==(const CountdownDigit&, const CountdownDigit&) = default;
};
// The digits of max(0, `seconds` rounded up to a whole second), the first centred
// COUNT_PITCH / 2 left of COUNTDOWN_POS for each digit after the first, each further one
// COUNT_PITCH to the right.
std::vector<CountdownDigit> countdown_layout(double seconds);

}  // namespace ks2::client::world::battle
