// How a battle sheet's banks are timed. Every frame is held for a whole number of ticks
// of the battle clock (ANIM_FRAME_T), read from the tick stamps that end the frame labels;
// swings, casts and item uses are stretched into fixed bounds, a monster's stance is kept
// from flickering, and the per-sheet speed figure divides whatever those rules gave.
// Plain arithmetic over hold tables and sheet numbers: no pictures, no SDL.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ks2::client::world::battle {

// Label ticks per frame of a bank, one entry per frame, each at least 1.
using Holds = std::vector<int>;

// Whether the pose is one of the timed actions: "attack", "cast" or "item".
bool is_action_pose(std::string_view pose);
// Whether the sheet plays the pose on the even table (one tick a frame): a monster or pet
// sheet's cast and item use, and the casts of CAST_EVEN_SHEETS.
bool plays_even(std::int64_t file, std::string_view pose);
// One tick for each of n frames.
Holds even_holds(std::size_t n);
// Every entry replaced by the table's median, the entry at n / 2 of the sorted table
// (the upper middle one of an even count); an empty table stays empty.
Holds median_holds(const Holds& holds);
int hold_sum(const Holds& holds);

// Seconds of one swing tick before any stretch.
double frame_time(std::int64_t file, int side);
// The factor that brings an action bank of `length` seconds (its played holds times the
// swing tick) into its bounds.
double swing_stretch(double length, std::int64_t file, int side, std::string_view pose);
// A monster or pet sheet's stance stretch before the speed figure: the cycle floored
// (IDLE_MIN_CYCLE on the enemy's pace, PET_IDLE_MIN_CYCLE otherwise, or the sheet's own),
// then, on the enemy's pace, sped up by `world_speedup` as the world's stand is.
double stance_stretch(const Holds& stance, std::int64_t file, int side, double world_speedup);

// Seconds the bank runs: max(1, sum of the holds) ticks.
double bank_duration(const Holds& holds, double tick);
// Seconds into the bank at which frame `index` (from 0) first shows; an index at or past
// the end gives the whole bank.
double frame_start(const Holds& holds, int index, double tick);
// The frame that shows `t` seconds into a pose: looping unless `once`, when a time past
// the end shows the last frame.
int held_index(double t, bool once, const Holds& holds, double tick);
// A cue `at` seconds into the authored table, moved to the same place of its frame on the
// played table (the same tick for both).
double retime_cue(double at, const Holds& authored, const Holds& played, double tick);

// A frame's body relative to its anchor: the edges of its solid pixels.
struct BodyEdges {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;
};
struct BodyBox {
  int x = 0;
  int y = 0;
  int w = 1;
  int h = 1;
  friend bool operator==(const BodyBox&, const BodyBox&) = default;
};
// The steady body of a stance: each edge the middle value over the frames (the mean of the
// two middle ones for an even count), rounded half to even; (0, 0, 1, 1) without frames.
BodyBox stance_body(const std::vector<BodyEdges>& frames);

}  // namespace ks2::client::world::battle
