// The 32-byte round event (`Battle::_event`, event.cpp) and what one call of the round
// driver hands back (round.cpp).
#pragma once

#include <array>
#include <cstdint>

#include "core/bytes.h"
#include "server/combat/constants.h"
#include "server/combat/units.h"

namespace ks2::server::combat {

using EventRecord = std::array<std::uint8_t, EVENT_RECORD>;

// (0, END_VICTORY or END_DEFEAT; 0 with a pause) and the unit the round waits on (none when
// the round is complete).
struct RoundStep {
  core::Bytes frame;
  std::uint32_t end = 0;
  Unit* waiting = nullptr;
};

}  // namespace ks2::server::combat
