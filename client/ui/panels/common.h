// What every in-world panel shares: the click-and-hold repeater, the two marks drawn on
// item slots (stack count, gem level), the number and level texts, the colour of a gold
// figure, the paths of the shared art sheets, and the short names under which panels
// reach the rules library. Main thread only; nothing here keeps state of its own.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "client/ui/text.h"
#include "client/ui/window.h"
#include "core/seam.h"
#include "rules/items/catalog.h"
#include "rules/pets/pets.h"
#include "rules/skills/skills.h"
#include "rules/stats/stats.h"

namespace ks2::client::ui::panels {

// The rules modules under the names panels use.
namespace item_catalog = rules::items;
namespace petmod = rules::pets;
namespace statmod = rules::stats;
namespace skillmod = rules::skills;

inline constexpr std::string_view ITEM_ICONS = "system/Item.MDA";
inline constexpr std::string_view CHECK_SHEET = "system/c1meu018b.mda";
inline constexpr int CHECK_FRAME = 0;
inline constexpr Colour COUNT_PLATE{0, 0, 0, 190};
inline constexpr int COUNT_PAD = 1;
// (floor, colour), highest first: the colour of a gold figure of at least that amount.
inline constexpr std::array<std::pair<std::int64_t, Colour>, 4> GOLD_RUNGS{{
    {100000000, {184, 0, 255}},
    {10000000, {247, 243, 0}},
    {1000000, {112, 212, 247}},
    {100000, {0, 247, 0}},
}};

// Repeats a held button's click: armed by start() when the press did something, it
// fires the action once DELAY + every seconds after the press and then every `every`
// seconds while the left button stays down, until the action answers false, stop() is
// called or the button is found up. A long frame fires the repeats that fell due in it,
// but at most MAX_PER_TICK of them: the rest of a stall is dropped, so a hitch never
// sends a burst of requests.
class HoldRepeat {
 public:
  static constexpr double DELAY = 0.4;
  static constexpr int MAX_PER_TICK = 4;

  // `every` seconds between repeats; zero, negative or not finite throws core::ValueError.
  explicit HoldRepeat(double every = 0.08);

  void start(std::string key, std::function<bool()> fn);
  void stop();
  // Called once a frame by the window's update.
  void tick(double dt);

  const std::optional<std::string>& key() const { return key_; }
  KS2_TEST_SEAM bool armed() const { return key_.has_value(); }
  KS2_TEST_SEAM double timer() const { return _t; }

  // Whether the left button is down now; nothing when that cannot be read. SDL's mouse
  // state by default.
  std::function<std::optional<bool>()> left_down;

 private:
  double every_;
  std::optional<std::string> key_;
  std::function<bool()> _fn;
  double _t = 0.0;
};

// The quantity on its plate at the bottom right of the slot `r`.
void draw_stack_count(SDL_Surface* surface, Rect r, std::int64_t qty, int inset = 4, int rise = 14);
// "L-" and the stone's grade on its plate at the top left of the slot `r`, for a gem or
// a diamond (as the gem rules answer, rules/items/bonus.h); nothing for any other item.
void draw_gem_level(SDL_Surface* surface, Rect r, std::int64_t item_type, int inset = 3, int top = 2);

// A number with a comma between groups of three digits: 1234567 -> "1,234,567".
std::string _fmt(std::int64_t n);
// The colour a gold amount prints in; nothing counts as 0.
Colour gold_colour(std::optional<std::int64_t> gold);
// "50", or after a rebirth "1-50".
std::string level_text(std::int64_t level, std::int64_t reborn);

// What a key does to a one-line field: Backspace takes its last character off (Edited),
// Return or keypad Enter confirms, Escape closes; None for any other key.
enum class LineKey { None, Edited, Confirm, Close };
LineKey line_key(const Event& event, std::string& line);

}  // namespace ks2::client::ui::panels
