// The player characters' battle sheets' hurt and down frames: where on each of the 24
// player sheets (base + 10 x tier, bases 1 to 8, tiers 0 to 2) the frames of the "hurt"
// and "down" poses lie, as a frame group and the frame within it. The client's fight
// plays them from there; the development world lays its sheets around them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace ks2::rules::install::battle {

// One frame: a group and the frame within it.
struct PoseFrame {
  int group = 0;
  int frame = 0;
  friend constexpr bool operator==(const PoseFrame&, const PoseFrame&) = default;
};
// A pose's frames: two (west facings, then east facings) or four (one per facing, taken
// through the sheet's own slot order).
struct PoseFrames {
  std::array<PoseFrame, 4> frames{};
  int count = 0;
};
struct PlayerPoses {
  std::int64_t sheet = 0;
  PoseFrames hurt;
  PoseFrames down;
};
namespace poses_detail {
constexpr PoseFrames two(PoseFrame west, PoseFrame east) {
  return {{west, east, {}, {}}, 2};
}
// The one value eight sheets share.
inline constexpr PoseFrames HURT_10_11 = two({10, 0}, {11, 0});
inline constexpr PoseFrames DOWN_12_13 = two({12, 0}, {13, 0});
inline constexpr PoseFrames DOWN_13_12 = two({13, 0}, {12, 0});
}  // namespace poses_detail

inline constexpr std::array<PlayerPoses, 24> PLAYER_POSES = [] {
  using namespace poses_detail;
  return std::array<PlayerPoses, 24>{{
      {1, HURT_10_11, DOWN_13_12},
      {2, HURT_10_11, DOWN_13_12},
      {3, two({11, 0}, {11, 1}), two({1, 0}, {0, 0})},
      {4, two({11, 0}, {11, 1}), two({1, 0}, {0, 0})},
      {5, HURT_10_11, DOWN_12_13},
      {6, two({9, 0}, {9, 1}), two({10, 0}, {10, 1})},
      {7, two({5, 0}, {4, 0}), DOWN_13_12},
      {8, two({3, 0}, {2, 0}), two({1, 0}, {0, 0})},
      {11, HURT_10_11, DOWN_13_12},
      {12, HURT_10_11, DOWN_13_12},
      {13, HURT_10_11, DOWN_12_13},
      {14, HURT_10_11, DOWN_12_13},
      {15, HURT_10_11, DOWN_12_13},
      {16, HURT_10_11, DOWN_12_13},
      {17, two({11, 0}, {10, 0}), DOWN_12_13},
      {18, HURT_10_11, DOWN_12_13},
      {21, HURT_10_11, DOWN_12_13},
      {22, two({11, 0}, {10, 0}), DOWN_13_12},
      {23, two({10, 0}, {9, 0}), two({12, 0}, {11, 0})},
      {24, two({7, 0}, {6, 0}), two({9, 0}, {8, 0})},
      {25, two({28, 0}, {29, 0}), two({32, 0}, {33, 0})},
      {26, {{{{21, 0}, {22, 0}, {24, 0}, {25, 0}}}, 4}, {{{{26, 0}, {27, 0}, {28, 0}, {29, 0}}}, 4}},
      {27, HURT_10_11, DOWN_12_13},
      {28, HURT_10_11, DOWN_12_13},
  }};
}();

// A player sheet's frames for "hurt" or "down"; nothing for another sheet or pose.
constexpr const PoseFrames* player_pose(std::int64_t sheet, std::string_view pose) {
  for (const auto& row : PLAYER_POSES) {
    if (row.sheet != sheet) continue;
    if (pose == "hurt") return &row.hurt;
    if (pose == "down") return &row.down;
    return nullptr;
  }
  return nullptr;
}

}  // namespace ks2::rules::install::battle
