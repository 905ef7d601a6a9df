/*
 * Converts per-frame hold tables into seconds, stretch factors and frame indexes. frame_time gives
 * the unstretched swing tick, and swing_stretch and stance_stretch return factors and leave the
 * holds alone. The functions that take a tick expect seconds per tick and use it as given. Nothing
 * is stored between calls: results depend on the arguments and the constant per-sheet tables.
 */
#include "client/world/battle/sprite_timing.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "client/world/battle/clocks.h"
#include "client/world/battle/sheets.h"
#include "client/world/battle/sprite_bank.h"

namespace ks2::client::world::battle {

namespace {

template <class Table>
bool listed(const Table& table, std::int64_t file) {
  return std::find(table.begin(), table.end(), file) != table.end();
}

}  // namespace

bool is_action_pose(std::string_view pose) {
  return pose == "attack" || pose == "cast" || pose == "item";
}

bool plays_even(std::int64_t file, std::string_view pose) {
  const bool player = is_player_sheet(file);
  if (ENEMY_CAST_EVEN && pose == "cast" && !player) return true;
  if (ITEM_EVEN && pose == "item" && !player) return true;
  return pose == "cast" && listed(CAST_EVEN_SHEETS, file);
}

Holds even_holds(std::size_t n) {
  return Holds(n, 1);
}

Holds median_holds(const Holds& holds) {
  if (holds.empty()) return {};
  Holds sorted = holds;
  std::sort(sorted.begin(), sorted.end());
  // {9, 1, 4, 2} sorts to {1, 2, 4, 9}, entry 2 is 4, and the result is {4, 4, 4, 4}. Sorting a
  // copy leaves the caller's frame order alone.
  return Holds(holds.size(), sorted[sorted.size() / 2]);
}

int hold_sum(const Holds& holds) {
  return std::accumulate(holds.begin(), holds.end(), 0);
}

double frame_time(std::int64_t file, int side) {
  return ANIM_FRAME_T * (side == 0 ? 1.0 : ENEMY_ANIM_SCALE) * swing_scale(file);
}

double swing_stretch(double length, std::int64_t file, int side, std::string_view pose) {
  if (length == 0.0) return 1.0;
  const bool player = is_player_sheet(file);
  if (pose == "item" && !player) {
    // Bound divided by length is the factor that lands the bank exactly on the bound. Returning
    // from this block keeps the swing bounds off these item uses.
    if (length < ITEM_MIN) return ITEM_MIN / length;
    if (length > ITEM_MAX) return ITEM_MAX / length;
    return 1.0;
  }
  if (!player && length < SWING_MIN) return SWING_MIN / length;
  // A player sheet has no lower bound, and the upper one reaches it only on a side other than 0
  // and for a pose other than the cast.
  const bool exempt = player && (side == 0 || pose == "cast");
  if (!exempt && length > SWING_MAX) return SWING_MAX / length;
  return 1.0;
}

double stance_stretch(const Holds& stance, std::int64_t file, int side, double world_speedup) {
  const double cycle = hold_sum(stance) * ANIM_FRAME_T;
  const bool enemy = side != 0 && !listed(ENEMY_IDLE_AS_PET, file);
  double floor = enemy ? IDLE_MIN_CYCLE : PET_IDLE_MIN_CYCLE;
  for (const auto& [sheet, seconds] : IDLE_MIN_BY_SHEET) {
    // A sheet's own figure replaces either default floor.
    if (sheet == file) floor = seconds;
  }
  double stretch = cycle == 0.0 ? 1.0 : std::max(1.0, floor / cycle);
  // The speedup comes after the floor, so the final cycle may be shorter than it: cycle 0.5 with
  // floor 1.0 gives 2, and a speedup of 2 brings that back to 1.
  if (enemy) stretch /= world_speedup;
  return stretch;
}

double bank_duration(const Holds& holds, double tick) {
  return std::max(1, hold_sum(holds)) * tick;
}

double frame_start(const Holds& holds, int index, double tick) {
  const std::size_t n =
      static_cast<std::size_t>(std::clamp<std::int64_t>(index, 0, static_cast<std::int64_t>(holds.size())));
  // Sums the holds before the frame: for {2, 3, 1}, index 2 starts after 5 ticks. A negative index
  // counts as 0.
  return std::accumulate(holds.begin(), holds.begin() + static_cast<std::ptrdiff_t>(n), 0) * tick;
}

int held_index(double t, bool once, const Holds& holds, double tick) {
  if (holds.empty()) return 0;
  double ticks = tick > 0.0 ? t / tick : 0.0;
  // For holds {2, 3, 1}, tick 7 wraps to 1 and shows frame 0 when looping; with once it stays 7,
  // passes every hold and shows frame 2.
  if (!once) ticks = std::fmod(ticks, static_cast<double>(std::max(1, hold_sum(holds))));
  int run = 0;
  for (std::size_t i = 0; i < holds.size(); ++i) {
    run += holds[i];
    if (ticks < run) return static_cast<int>(i);
  }
  return static_cast<int>(holds.size()) - 1;
}

double retime_cue(double at, const Holds& authored, const Holds& played, double tick) {
  if (authored == played || tick <= 0.0) return at;
  const double t = at / tick;
  double a = 0.0;
  double b = 0.0;
  const std::size_t n = std::min(authored.size(), played.size());
  for (std::size_t i = 0; i < n; ++i) {
    const double ha = authored[i];
    const double hp = played[i];
    // Keeps the fraction of the frame already passed: authored {2, 4}, played {1, 1}, tick 1 and a
    // cue at 4 is halfway through the second frame, so it moves to 1.5.
    if (t < a + ha) return (b + (t - a) / ha * hp) * tick;
    a += ha;
    b += hp;
  }
  // Past the frames both tables have, the distance from their end is kept: in the same example a
  // cue at 8 moves to 4.
  return (b + (t - a)) * tick;
}

BodyBox stance_body(const std::vector<BodyEdges>& frames) {
  if (frames.empty()) return {0, 0, 1, 1};
  std::vector<double> left, top, right, bottom;
  for (const BodyEdges& e : frames) {
    left.push_back(e.left);
    top.push_back(e.top);
    right.push_back(e.right);
    bottom.push_back(e.bottom);
  }
  const double l = median_of_middle(left);
  const double t = median_of_middle(top);
  const double r = median_of_middle(right);
  const double b = median_of_middle(bottom);
  const auto whole = [](double v) { return static_cast<int>(std::nearbyint(v)); };
  // The size is rounded from the difference, not from rounded edges: edges 0.5 and 3.5 give width
  // 3, where rounding first would give 4. The minimum of 1 keeps the box from being empty.
  return {whole(l), whole(t), std::max(1, whole(r - l)), std::max(1, whole(b - t))};
}

}  // namespace ks2::client::world::battle
