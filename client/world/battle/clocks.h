// Every clock of a fight on the client's side, in seconds unless the name says otherwise:
// the battle sheets' animation tick and the bounds on a swing, the beats of round
// playback, the action gauges and the command countdown, a cast's pan, dim and shake,
// the floating readouts, and the entry and exit wipes. They pace how the client shows
// what the server resolved; only the countdown and the gauges decide when an order goes.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

namespace ks2::client::world::battle {

// ---- Sheet animation clock ----------------------------------------------------------------
inline constexpr double ANIM_FRAME_T = 0.04;  // one tick: 25 a second
inline constexpr double ENEMY_ANIM_SCALE = 1.0;
// A sheet's own multiplier on its swing tick (others 1.0).
inline constexpr std::array<std::pair<std::int64_t, double>, 1> SWING_SCALE{{{223, 0.5}}};
inline constexpr double SWING_MIN = 0.6;
inline constexpr double SWING_MAX = 1.0;
inline constexpr double ITEM_MIN = 0.3;
inline constexpr double ITEM_MAX = 0.6;
inline constexpr bool ENEMY_CAST_EVEN = true;
inline constexpr bool ITEM_EVEN = true;
inline constexpr std::array<std::int64_t, 2> CAST_EVEN_SHEETS{6, 204};
inline constexpr std::array<std::int64_t, 1> STANCE_EVEN_SHEETS{219};
inline constexpr double IDLE_MIN_CYCLE = 1.0;
inline constexpr double PET_IDLE_MIN_CYCLE = 0.6;
inline constexpr std::array<std::int64_t, 1> ENEMY_IDLE_AS_PET{219};
inline constexpr std::array<std::pair<std::int64_t, double>, 1> IDLE_MIN_BY_SHEET{{{211, 0.64}}};
// The one slowing of a player sheet's stance: sheets 21 to 28 by a flat 1.5.
inline constexpr double STANCE_SLOW_FACTOR = 1.5;
constexpr std::optional<double> stance_slow(std::int64_t file) {
  if (file >= 21 && file <= 28) return STANCE_SLOW_FACTOR;
  return std::nullopt;
}
constexpr double swing_scale(std::int64_t file) {
  for (const auto& [sheet, k] : SWING_SCALE) {
    if (sheet == file) return k;
  }
  return 1.0;
}

// ---- Round playback ------------------------------------------------------------------------
inline constexpr double DASH_T = 0.18;
inline constexpr double IMPACT_AT = 0.6;      // share of the attack bank ...
inline constexpr int IMPACT_CAP_FRAMES = 10;  // ... or the start of this frame, the sooner
inline constexpr double RETURN_T = 0.12;
inline constexpr double EVENT_TAIL = 0.8;
inline constexpr double LOST_TURN_T = 0.2;
inline constexpr double LOST_TURN_TAIL = 0.1;
inline constexpr double DODGE_TAIL = LOST_TURN_TAIL;
inline constexpr double GUARD_T = 0.18;
inline constexpr double CAST_T = 0.45;
inline constexpr double ITEM_T = 0.9;
inline constexpr double WEB_T = 1.18;
inline constexpr double COMBO_HIT_T = 0.0;
inline constexpr double PICK_HOLD_T = 2.0;
inline constexpr double END_WAIT_T = 5.0;
inline constexpr double END_HOLD = 1.8;
// A spectator's Esc asks the server to stop watching; a server that says nothing for this
// long is not waited for: the scene leaves on our side.
inline constexpr double LEAVE_WAIT_T = 3.0;

// The moment a swing's hit lands: the sooner of IMPACT_AT of the bank's length and the
// start of its frame IMPACT_CAP_FRAMES (when the bank has one).
constexpr double impact_moment(double bank_length, std::optional<double> frame_cap_start) {
  const double share = IMPACT_AT * bank_length;
  return frame_cap_start ? std::min(share, *frame_cap_start) : share;
}

// ---- Action gauges and the command phase ----------------------------------------------------
inline constexpr std::pair<double, double> CHARGE_SLOW{10.0, 4.5};  // (speed, seconds)
inline constexpr std::pair<double, double> CHARGE_FAST{2800.0, 0.9};
inline constexpr double CHARGE_MIN_T = 0.9;
inline constexpr double CHARGE_MAX_T = 6.0;
inline constexpr double COMMAND_WINDOW_T = 1.5;
inline constexpr double AUTO_GRACE_T = 1.0;
inline constexpr int COUNTDOWN_START = 20;

// Seconds a unit of `speed` takes to fill its gauge: a straight line in the logarithm of
// speed through CHARGE_SLOW and CHARGE_FAST, clamped to CHARGE_MIN_T .. CHARGE_MAX_T.
inline double charge_time(double speed) {
  // A speed below 1 (or not a number at all) counts as 1: the logarithm stays finite.
  const double s = speed >= 1.0 ? speed : 1.0;
  const double t = CHARGE_SLOW.second + (CHARGE_FAST.second - CHARGE_SLOW.second) *
                                            (std::log(s) - std::log(CHARGE_SLOW.first)) /
                                            (std::log(CHARGE_FAST.first) - std::log(CHARGE_SLOW.first));
  return std::clamp(t, CHARGE_MIN_T, CHARGE_MAX_T);
}

// ---- Camera pan, dim and shake of a cast --------------------------------------------------
inline constexpr std::array<int, 2> RANK_ART_RANKS{2, 4};
inline constexpr double RANK_ART_PACE = 1.3;
inline constexpr std::array<int, 2> ANI_OFF_RANKS{2, 4};
struct Pan {
  double cam_track = 0.0;
  double cam_ms = 0.0;
  double cam_back_ms = 0.0;
};
inline constexpr Pan RANK_PAN{0.6, 380.0, 420.0};
inline constexpr double CAST_DIM = 0.68;
inline constexpr double CAST_DIM_IN = 0.25;
inline constexpr double RANK_SHAKE_ENEMY = 22.0;  // "shake_px"
inline constexpr double RANK_SHAKE_ALLY = 9.0;    // "shake_px"
inline constexpr double SHAKE_FULL_LIGHT = 90.0;
inline constexpr double SHAKE_ATTACK = 0.05;
inline constexpr double SHAKE_RELEASE = 0.12;
inline constexpr double SHAKE_PERIOD = 1.0 / 12.0;
inline constexpr double SHAKE_DUTY = 0.6;

// Whether a rank's cast art is one of the paced (and Ani Off) ranks, II and IV.
constexpr bool is_art_rank(std::int64_t rank) {
  return std::find(RANK_ART_RANKS.begin(), RANK_ART_RANKS.end(), rank) != RANK_ART_RANKS.end();
}
// The pace a cast's art plays at for the skill's rank (no rank counts as 0).
constexpr double art_pace(std::optional<std::int64_t> rank) {
  return is_art_rank(rank.value_or(0)) ? RANK_ART_PACE : 1.0;
}

// ---- Readouts, markers and banners ----------------------------------------------------------
inline constexpr double NUMBER_RISE_SPEED = 80.0;  // px/s
inline constexpr double NUMBER_RISE_T = 0.55;
inline constexpr double NUMBER_T = 1.4;
inline constexpr double NUMBER_FADE_T = 0.35;  // the last part of NUMBER_T, fading linearly
inline constexpr double TINT_T = 0.3;
inline constexpr double HIT_T = 0.25;
inline constexpr double DEATH_SHATTER_T = 0.13;
inline constexpr int SHATTER_STAGES = 8;
inline constexpr double SHATTER_SPREAD = 0.35;
inline constexpr int AWAIT_AFTER_ROUND = 50;  // rounds
inline constexpr double AWAIT_SLIDE_T = 0.3;
inline constexpr double AWAIT_HOLD_T = 2.0;
inline constexpr double BANNER_IN_T = 0.12;

// ---- Entry and exit -----------------------------------------------------------------------------
inline constexpr double SPECKLE_T = 0.66;
inline constexpr double DIAMOND_T = 1.35;
inline constexpr double EXIT_MOSAIC_T = 0.9;

}  // namespace ks2::client::world::battle
