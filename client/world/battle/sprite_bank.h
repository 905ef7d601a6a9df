// Which run of a battle sheet's frames plays a command in a facing. A sheet keeps each
// animation of a fighter as label groups (one run of frames per facing), and its
// "MainCommand<n>" directory says which group plays command slot n (window n div 4,
// facing n mod 4); nearly every sheet names only some facings, so the facings it leaves
// out are inferred by a fixed ladder, and every inferred group must have the frame count
// of the groups the directory does name, so that a wrong guess is rejected rather than
// drawn. Plain data over the sheet's groups and anchors: no pictures, no SDL.
#pragma once

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "core/seam.h"

namespace ks2::client::world::battle {

// A run of frames of the frame table: start, start + 1 ... start + count - 1. Banks and
// label groups are plain values and compare as such.
struct Bank {
  int start = 0;
  int count = 0;
  friend constexpr bool operator==(const Bank&, const Bank&) = default;
  friend constexpr auto operator<=>(const Bank&, const Bank&) = default;
};

// A window's four group offsets by facing (the order the sheet stores a bank's facings).
using SlotOrder = std::array<int, 4>;

// ---- The selection rules the ladder is made of ----------------------------------------------

// The group that holds frame `frame`: the highest group index whose start is at or before
// it; nothing when no group starts that early (an empty list).
std::optional<int> holding_group(std::span<const Bank> groups, int frame);
// Group `gi` when it lies within `groups` and has exactly `count` frames.
std::optional<Bank> sized(std::span<const Bank> groups, int gi, int count);
// A window's offsets (each facing's group less the smallest of the four) when they are a
// permutation of 0..3; nothing for a window that files two facings on one group or a
// facing away from the run.
std::optional<SlotOrder> window_offsets(const std::array<int, 4>& by_facing);
// Whether every group base + o, for the offsets o, passes the size test.
bool all_sized(std::span<const Bank> groups, int base, const SlotOrder& offsets, int count);
// A middle value: of an odd count the middle one, of an even count the mean of the two
// middle values. Sorts its argument; an empty list gives 0.
double median_of_middle(std::vector<double>& values);

// ---- A sheet's layout and the ladder ------------------------------------------------------

class BankLadder {
 public:
  // The sheet's label groups in storage order, its anchors (command slot -> group index,
  // each index within `groups`) and its number (the key of the per-sheet tables).
  BankLadder(std::vector<Bank> groups, std::map<int, int> anchors, std::int64_t file);

  const std::vector<Bank>& groups() const { return groups_; }
  const std::map<int, int>& commands() const { return mc_; }

  // Facing -> group index for the facings window `win` anchors (a facing named twice: the
  // lower slot wins), in ascending facing order.
  std::map<int, int> anchors(int win) const;
  // The sheet's slot order: the offsets of the first window (by number) that anchors all
  // four facings as a permutation of 0..3; nothing when no window spells it out. Worked
  // out on the first call and kept.
  std::optional<SlotOrder> slot_order() const;
  // The group index that plays window `win` at `facing`; nothing when the window is not
  // used by this sheet. Once a window anchors a facing, a group is always answered.
  std::optional<int> bank_group(int win, int facing) const;
  std::optional<Bank> bank(int win, int facing) const;
  // The banks that windows other than `win` anchor.
  std::set<Bank> anchored_outside(int win) const;
  // Whether the stance is filed as two poses: all four facings resolve, NE and SE share a
  // bank, SW and NW share another (a sign, not a proof, of a sheet that mirrors one side).
  KS2_BY_DESIGN bool two_pose() const;

 private:
  std::optional<Bank> sized(int gi, int count) const;

  std::vector<Bank> groups_;
  std::map<int, int> mc_;
  std::int64_t file_ = 0;
  // Not worked out yet (the outer empty: design name _UNSET); worked out as none; or the
  // order.
  mutable std::optional<std::optional<SlotOrder>> order_cache_;
};

}  // namespace ks2::client::world::battle
