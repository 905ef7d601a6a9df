// The pet that follows its owner through the world, and the owner's trail it follows.
//
// PetTrail is the owner's recently walked path, newest point first; the pet stands on it
// FOLLOW_GAP map pixels back, so it moves at exactly its owner's speed and only where
// the owner has stood. FollowPet is the pet's sprite: its stand and walk banks read off
// the sheet's label groups, its two-line label, its ground point and facing, its step
// toward its station once a movement tick, and its frames, decoded a few a tick under a
// time budget, the frames on screen first.
//
// A frame that does not decode after the pet was built never reaches the owner's tick or
// drawing: that bank and facing count as complete with what they hold, the pet shows
// another frame it has, and the sheet is logged once.
//
// Main thread only; nothing is locked.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/world/namelabel.h"
#include "client/world/npc.h"
#include "core/seam.h"

namespace ks2::client::world::petfollow {

inline constexpr double FOLLOW_GAP = 90.0;
inline constexpr std::size_t TRAIL_POINTS = 64;
// Seconds of frame decoding a pet is granted per movement tick.
inline constexpr double WARM_BUDGET = 0.003;
// The shiny sparkle: its sheet, movement ticks per frame, scale, native height, layers.
inline constexpr const char* GLOW = "system/glow.MDA";
inline constexpr int GLOW_TICKS = 2;
inline constexpr double GLOW_SCALE = 1.0;
inline constexpr int GLOW_NATIVE_H = 66;
inline constexpr int GLOW_LAYERS = 2;

struct Point {
  double x = 0.0;
  double y = 0.0;
  friend bool operator==(const Point&, const Point&) = default;
};

class PetTrail {
 public:
  void clear();
  // Replaces the path by a straight run of TRAIL_POINTS / 2 + 1 points from (x, y) back
  // 1.5 x FOLLOW_GAP along the diagonal behind `facing`.
  void seed(double x, double y, int facing);
  // One movement tick's position of the owner; the newest point again adds nothing.
  void push(double x, double y);
  // The point `distance` back along the path from its newest point; nothing when the path
  // is shorter (a path of one point always is). Memoised until the path changes.
  std::optional<Point> point_back(double distance);
  std::optional<Point> tail() const;

  KS2_TEST_SEAM const std::deque<Point>& points() const { return points_; }

 private:
  std::deque<Point> points_;
  std::optional<std::pair<double, std::optional<Point>>> back_;
};

// What a pet needs of its pet record: its uid, its world sheet number and its name.
struct PetRecord {
  std::int64_t uid = 0;
  std::int64_t file = 0;
  std::string name;
};

using Span = npc::Group;
// A frame of the asset store's; the pet holds a reference on each it keeps (SDL's count),
// so the store letting one go never leaves the pet drawing freed memory.
using Frame = std::pair<SDL_Surface*, std::pair<int, int>>;
enum Bank : int { IDLE = 0, WALK = 1 };

class FollowPet {
 public:
  // A monotonic clock in fractional seconds.
  using Clock = std::function<double()>;
  static constexpr int facing_default = npc::DIR_SW;

  // Reads the sheet npc/Npc###a.mda and decodes one stand frame. Throws the store's error
  // for a sheet it cannot read, core::DecodeError for a sheet without a stand or whose
  // first stand frame does not decode. `font` stands in for the label's font in tests.
  FollowPet(assets::loader::AssetStore& assets, const PetRecord& pet, std::string_view owner_name,
            std::int64_t owner_reborn = 0, std::shared_ptr<ui::Font> font = nullptr, Clock clock = nullptr);

  // Four spans, or nothing: the walk bank read off eight label groups.
  KS2_TEST_SEAM static std::optional<std::vector<Span>> _walk_groups(const std::vector<Span>& groups,
                                                                     const std::vector<Span>& idle);
  // Exactly four spans (the last repeated), or none for an empty bank.
  KS2_TEST_SEAM static std::vector<Span> _four(const std::optional<std::vector<Span>>& bank);

  void set_owner_reborn(std::int64_t reborn);
  void place(double x, double y);
  void walk_out(double x, double y, int facing);
  void step_tick(PetTrail& trail, double step);

  // Decodes frames until `budget` seconds have passed (at least one when any is left).
  void warm(double budget);
  // Draws the shadow, the frame under its cover level, the sparkle and the label with the
  // camera's top-left corner at (cam_x, cam_y) map pixels.
  void draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y, double cover = 0.0);
  // Where draw puts the current frame (field pixels); nothing when it draws none.
  std::optional<SDL_Rect> frame_rect(std::int64_t cam_x, std::int64_t cam_y);

  std::vector<std::pair<Bank, int>> _warm_order() const;
  Span _span(Bank bank, int facing) const;
  bool _decode_next(Bank bank, int facing);
  // The frame to show now; nothing only when no frame of the sheet ever decoded.
  std::optional<Frame> _current();
  const std::vector<Frame>& _glow_frames();
  // Ticks from now until the standing pet shows another frame (`within` when not before
  // then); 1 while it walks, glows or has banks still to decode.
  int ticks_to_step(int within) const;

  KS2_TEST_SEAM const std::vector<double>& holds(Bank bank, int facing) const {
    return slot(bank, facing).holds;
  }
  KS2_TEST_SEAM const std::vector<Frame>& frames(Bank bank, int facing) const {
    return slot(bank, facing).frames;
  }
  // Whether a frame of that bank and facing failed to decode (the bank counts as complete).
  KS2_TEST_SEAM bool failed(Bank bank, int facing) const { return slot(bank, facing).failed; }

  const std::int64_t uid;
  const std::int64_t file;
  const std::string rel;
  std::array<Span, 4> idle{};
  std::optional<std::array<Span, 4>> walk;
  bool whole = false;
  namelabel::NameLabel label;
  // How far the label is lowered so that it clears the names standing close by (the
  // players' spread, PlayerLayer::entries); 0 for a label that overlaps none.
  int label_dy = 0;
  double x = 0.0;
  double y = 0.0;
  int facing = facing_default;
  bool moving = false;
  std::int64_t _tick = 0;
  bool shiny = false;
  std::int64_t _glow_tick = 0;
  std::optional<int> _body;

 private:
  struct Slot {
    bool present = false;
    bool failed = false;
    std::vector<double> holds;  // this bank and facing's entry of the design's `_holds`
    std::vector<Frame> frames;
    std::vector<std::shared_ptr<SDL_Surface>> held;  // one per frame
  };
  // The frame of the bank's loop that tick `tick` shows.
  static std::size_t index_at(const Slot& s, std::int64_t tick);
  const Slot& slot(Bank bank, int facing) const { return slots_[bank][static_cast<std::size_t>(facing & 3)]; }
  Slot& slot(Bank bank, int facing) { return slots_[bank][static_cast<std::size_t>(facing & 3)]; }
  void draw_glow(SDL_Surface* surface, int cx, int cy);
  void log_once(const std::exception& e);

  assets::loader::AssetStore& assets_;
  Clock clock_;
  std::array<std::array<Slot, 4>, 2> slots_{};
  std::optional<Frame> last_;
  std::optional<std::vector<Frame>> glow_;
  std::vector<std::shared_ptr<SDL_Surface>> glow_held_;  // one per glow frame
  std::map<std::size_t, std::pair<std::shared_ptr<SDL_Surface>, std::pair<int, int>>> glow_scaled_;
  bool logged_ = false;
};

}  // namespace ks2::client::world::petfollow
