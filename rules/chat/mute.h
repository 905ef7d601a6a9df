// Mute terms and the mute state: the wait and fee of each offense, the state read off a
// character record, the MUTE STATE body (family 0x04, sub-operation 0x43) and the
// wording of a wait.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::rules::chat {

struct MuteTerm {
  std::int64_t wait;  // seconds
  std::int64_t fee;   // gold
  friend bool operator==(const MuteTerm&, const MuteTerm&) = default;
};

// The terms of the Nth offense; past the tenth only a Game Moderator lifts a mute.
inline constexpr std::array<MuteTerm, 10> MUTE_TERMS = {{
    {600, 100000},
    {3600, 500000},
    {28800, 1000000},
    {86400, 25000000},
    {86400, 25000000},
    {86400, 25000000},
    {86400, 25000000},
    {86400, 25000000},
    {86400, 25000000},
    {604800, 100000000},
}};

// The factor on every wait, from KS2_MUTE_WAIT_SCALE (default 1, an empty value counts
// as 1), read once (the client reads it at start-up). It must be a finite number from 0
// (no waits) to MUTE_WAIT_SCALE_MAX; anything else is logged once and the factor is 1 (the
// server's start refuses it: mute_wait_scale_problem).
inline constexpr double MUTE_WAIT_SCALE_MAX = 1000.0;
double mute_wait_scale();
// The line that refuses a set KS2_MUTE_WAIT_SCALE that cannot be used; nothing when it can.
std::optional<std::string> mute_wait_scale_problem();
KS2_TEST_SEAM void reload_mute_wait_scale();

struct MuteState {
  bool muted = false;
  std::int64_t offenses = 0;
  std::int64_t wait_left = 0;
  std::int64_t fee = 0;
  bool gm_only = false;
  friend bool operator==(const MuteState&, const MuteState&) = default;
};

// The terms of an offense (below 1 counts as 1; a fraction is cut toward zero), or
// nothing past the table.
std::optional<MuteTerm> mute_terms(double offense);
// The mute state of a character record (a JSON object, or null); `now` in epoch
// seconds, the current time when nothing.
MuteState mute_state(const core::Json& character, std::optional<double> now = std::nullopt);
// The 20-byte body; a field outside 0 to 4294967295 throws core::ValueError.
core::Bytes mute_state_body(const MuteState& state);
// The state a body carries, or nothing when it is shorter than 20 bytes.
std::optional<MuteState> parse_mute_state(core::ByteView body);
// "7 days", "3 hours", "1 minute", "40 seconds".
std::string wait_label(double seconds);

}  // namespace ks2::rules::chat
