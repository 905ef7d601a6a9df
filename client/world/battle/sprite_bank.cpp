/*
 * Answers which run of frames plays a window at a facing, working out the facings that the anchors
 * leave open. The constructor filters the anchors once into mc_, and the other methods index
 * groups_ by those anchors without a further range test. bank_group holds the ladder: its rules
 * run from the most direct evidence to the weakest, and the first that fits returns. bank turns
 * its index into a frame run, and two_pose compares four such runs. slot_order keeps its result in
 * a mutable member, so groups and anchors must stay as constructed.
 */
#include "client/world/battle/sprite_bank.h"

#include <algorithm>

#include "client/world/battle/sheets.h"

namespace ks2::client::world::battle {

std::optional<int> holding_group(std::span<const Bank> groups, int frame) {
  std::optional<int> held;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    // No break here, so the last match wins: with starts 0, 8, 16 and frame 10 the answer is 1.
    // The count is not consulted, so a frame beyond a group's last one still belongs to it.
    if (groups[g].start <= frame) held = static_cast<int>(g);
  }
  return held;
}

std::optional<Bank> sized(std::span<const Bank> groups, int gi, int count) {
  // Callers pass computed indexes such as base + o or g0 - 1, so being out of range is an ordinary
  // "no" here and not an error.
  if (gi < 0 || static_cast<std::size_t>(gi) >= groups.size()) return std::nullopt;
  const Bank& g = groups[static_cast<std::size_t>(gi)];
  if (g.count != count) return std::nullopt;
  return g;
}

std::optional<SlotOrder> window_offsets(const std::array<int, 4>& by_facing) {
  const int base = *std::min_element(by_facing.begin(), by_facing.end());
  SlotOrder offsets{};
  for (std::size_t f = 0; f < 4; ++f) offsets[f] = by_facing[f] - base;
  SlotOrder sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  // Groups {14, 12, 13, 15} have base 12 and offsets {2, 0, 1, 3}, which sort to 0..3 and pass.
  // Groups {12, 12, 13, 14} give {0, 0, 1, 2} and are refused.
  if (sorted != SlotOrder{0, 1, 2, 3}) return std::nullopt;
  return offsets;
}

bool all_sized(std::span<const Bank> groups, int base, const SlotOrder& offsets, int count) {
  return std::all_of(offsets.begin(), offsets.end(),
                     [&](int o) { return sized(groups, base + o, count).has_value(); });
}

double median_of_middle(std::vector<double>& values) {
  // Must come before the even branch, where n / 2 - 1 would wrap around for n = 0.
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  if (n % 2 == 1) return values[n / 2];
  return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

BankLadder::BankLadder(std::vector<Bank> groups, std::map<int, int> anchors, std::int64_t file)
    : groups_(std::move(groups)), file_(file) {
  // Only anchors on a group of the sheet count: every later step may index by them.
  for (const auto& [slot, group] : anchors) {
    // A negative slot would break the split into window and facing: -1 / 4 is 0 but -1 % 4 is -1,
    // and slot_order uses that remainder as an array index.
    if (slot >= 0 && group >= 0 && static_cast<std::size_t>(group) < groups_.size()) mc_.emplace(slot, group);
  }
}

std::optional<Bank> BankLadder::sized(int gi, int count) const {
  return battle::sized(groups_, gi, count);
}

std::map<int, int> BankLadder::anchors(int win) const {
  std::map<int, int> out;
  for (const auto& [slot, group] : mc_) {
    // Slot 11, for example, is window 2, facing 3.
    if (slot / 4 == win) out.try_emplace(slot % 4, group);
  }
  return out;
}

std::optional<SlotOrder> BankLadder::slot_order() const {
  if (order_cache_) return *order_cache_;
  // Fills the outer optional with an empty inner one, so a sheet without an order is searched only
  // once. Assigning std::nullopt would instead clear the outer one and leave the cache unset.
  order_cache_.emplace(std::nullopt);
  // Each window's facings, a facing named twice taking the higher slot's group.
  std::map<int, std::map<int, int>> windows;
  for (const auto& [slot, group] : mc_) windows[slot / 4][slot % 4] = group;
  for (const auto& [win, facings] : windows) {
    if (facings.size() != 4) continue;
    std::array<int, 4> by_facing{};
    for (const auto& [f, g] : facings) by_facing[static_cast<std::size_t>(f)] = g;
    if (auto offsets = window_offsets(by_facing)) {
      *order_cache_ = offsets;
      break;
    }
  }
  return *order_cache_;
}

std::optional<int> BankLadder::bank_group(int win, int facing) const {
  if (facing < 0 || facing > 3) return std::nullopt;
  const std::map<int, int> entries = anchors(win);
  const std::size_t n_groups = groups_.size();
  const auto within = [&](int gi) { return gi >= 0 && static_cast<std::size_t>(gi) < n_groups; };

  // A window the directory leaves unanchored: only the per-sheet table can name it, and a
  // row that points past the sheet's groups names nothing.
  if (entries.empty()) {
    const auto g = unanchored_group(file_, win, facing);
    if (g && within(*g)) return g;
    return std::nullopt;
  }
  // A direct anchor wins over the fix table and over every inference below. The fix is tested only
  // for range, not for frame count.
  if (auto it = entries.find(facing); it != entries.end()) return it->second;
  if (const auto fix = anchor_fix(file_, win, facing); fix && within(*fix)) return fix;

  // The lowest anchored facing supplies the reference: its frame count is what the size tests
  // below compare with.
  const auto [f0, g0] = *entries.begin();
  const int count = groups_[static_cast<std::size_t>(g0)].count;

  // The sheet's slot order, when every anchored facing agrees on one base.
  if (const auto order = slot_order()) {
    std::optional<int> base;
    bool agree = true;
    for (const auto& [f, g] : entries) {
      // With order {2, 0, 1, 3}, anchors 0 -> 14 and 3 -> 15 both give base 12, so facing 1
      // resolves to group 12. Since entries is not empty, base is set by the end of the loop.
      const int b = g - (*order)[static_cast<std::size_t>(f)];
      if (base && *base != b) agree = false;
      base = b;
    }
    if (agree && all_sized(groups_, *base, *order, count))
      return *base + (*order)[static_cast<std::size_t>(facing)];
  }
  // Four consecutive groups in facing order.
  {
    // A single anchor passes the consecutive test by itself, so the size test carries the
    // decision: 1 -> 5 gives base 4, and facing 3 becomes group 7 if groups 4 to 7 all have count
    // frames.
    const int base = g0 - f0;
    const bool consecutive = std::all_of(entries.begin(), entries.end(),
                                         [&](const auto& e) { return e.second == base + e.first; });
    if (consecutive && all_sized(groups_, base, SlotOrder{0, 1, 2, 3}, count)) return base + facing;
  }
  // Another window that anchors the wanted facing and none of this window's.
  std::set<int> windows;
  for (const auto& [slot, group] : mc_) {
    if (slot / 4 != win) windows.insert(slot / 4);
  }
  // The set is ascending, so the lowest-numbered window that fits is taken.
  for (int other : windows) {
    const std::map<int, int> theirs = anchors(other);
    if (!theirs.contains(facing)) continue;
    const bool disjoint =
        std::none_of(entries.begin(), entries.end(), [&](const auto& e) { return theirs.contains(e.first); });
    if (!disjoint) continue;
    const bool fit = std::all_of(theirs.begin(), theirs.end(),
                                 [&](const auto& e) { return sized(e.second, count).has_value(); });
    if (fit) return theirs.at(facing);
  }
  // An anchored facing on the same side (west: SW and NW).
  for (const auto& [f, g] : entries) {
    if (is_west(f) == is_west(facing)) return g;
  }
  // A neighbour of the same size, else the anchored group itself.
  if (sized(g0 - 1, count)) return g0 - 1;
  // g0 - 1 can be -1 and g0 + 1 can equal the number of groups; sized refuses both.
  if (sized(g0 + 1, count)) return g0 + 1;
  return g0;
}

std::optional<Bank> BankLadder::bank(int win, int facing) const {
  const auto g = bank_group(win, facing);
  if (!g) return std::nullopt;
  // Each return path of bank_group yields an index inside groups_, which is what allows this
  // unchecked access.
  return groups_[static_cast<std::size_t>(*g)];
}

std::set<Bank> BankLadder::anchored_outside(int win) const {
  std::set<Bank> out;
  for (const auto& [slot, group] : mc_) {
    if (slot / 4 != win) out.insert(groups_[static_cast<std::size_t>(group)]);
  }
  return out;
}

bool BankLadder::two_pose() const {
  std::array<Bank, 4> b{};
  for (int f = 0; f < 4; ++f) {
    const auto bank_f = bank(STANCE_WIN, f);
    if (!bank_f) return false;
    b[static_cast<std::size_t>(f)] = *bank_f;
  }
  // Compares runs by value, so two group indexes with the same start and count are the same pose.
  // The last test turns down a sheet that shows one bank in all four facings.
  return b[0] == b[3] && b[1] == b[2] && b[0] != b[1];
}

}  // namespace ks2::client::world::battle
