// What the battle's drawing needs of the parts around it, as small seams, and its pure
// helpers.
//
//   FaceApi        the animated faces: a face's icon, the typed code of a face, the code's
//                  token and the speech box of a line (the world's bubble layer serves it;
//                  the plain base answers nothing, so no face box or away face shows)
//   TargetQueries  the command input's look-ups the target markers and the hover tint
//                  read: the fighter under the pointer, the row a click answers, whether
//                  a standing order names a fighter and which side it wants
//
// Every conversion of a real number to a pixel goes through the clamped helpers below:
// a value out of range (or not a number) cannot wrap into a wild coordinate.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/world/battle/geometry.h"

namespace ks2::client::world::battle {

class BattleScene;
class BattleSprite;
class Unit;

// ---- Clamped conversions -------------------------------------------------------------------
// Cut toward zero; NaN gives 0, values past the int range its ends.
inline int trunc_int(double v) {
  if (std::isnan(v)) return 0;
  return static_cast<int>(
      std::clamp(std::trunc(v), static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
}
// Rounded down.
inline int floor_int(double v) {
  return trunc_int(std::floor(v));
}
// Rounded to the nearest, halves to even.
inline int round_even_int(double v) {
  return trunc_int(std::nearbyint(v));
}
// a / b as a fraction clamped to 0..1; 0 when b is 0 or less.
inline double clamped_fraction(std::int64_t a, std::int64_t b) {
  if (b <= 0) return 0.0;
  return std::clamp(static_cast<double>(a) / static_cast<double>(b), 0.0, 1.0);
}
// int(width * f) of a fill, computed so that a huge width or fraction cannot overflow.
inline int fill_width(int width, double f) {
  if (!(f > 0.0)) return 0;
  return std::clamp(trunc_int(static_cast<double>(width) * f), 0, std::max(0, width));
}
// The width of a name tag's HP fill: 92 * hp / max_hp in 64 bits, at least 1 while any
// HP is left, nothing for a max_hp of 0 or less.
inline int tag_fill_width(std::int64_t hp, std::int64_t max_hp) {
  if (max_hp <= 0 || hp <= 0) return 0;
  const std::int64_t clamped = std::min(hp, max_hp);
  const auto w = static_cast<std::int64_t>((static_cast<__int128>(92) * clamped) / max_hp);
  return static_cast<int>(std::max<std::int64_t>(1, w));
}

// ---- Faces -------------------------------------------------------------------------------------
class FaceApi {
 public:
  virtual ~FaceApi() = default;
  // The current frame of face `face` in a `size`-pixel box; null when there is none.
  virtual gfx::Surface icon(int face, int size) { return nullptr; }
  // The typed code (0..99) of face `face`; nothing when the table lists none.
  virtual std::optional<int> code_of(int face) { return std::nullopt; }
  // "#" and the code in two digits.
  virtual std::string token(int code);
  // The speech box of a line, faces drawn at their current frame; null when none.
  virtual gfx::Surface render(std::string_view text) { return nullptr; }
};

// ---- The command input's look-ups --------------------------------------------------------------
class TargetQueries {
 public:
  virtual ~TargetQueries() = default;
  virtual Unit* enemy_at(const BattleScene& scene, client::Point pos) const { return nullptr; }
  virtual Unit* ally_at(const BattleScene& scene, client::Point pos) const { return nullptr; }
  // "player", "pet" or nothing: the row a bare click on `unit` answers.
  virtual std::optional<std::string> click_row(const BattleScene& scene, const Unit* unit) const {
    return std::nullopt;
  }
  // Whether the character's (the pet's) standing order names a fighter, and whether it
  // wants one of our side.
  virtual bool aimed_armed(const BattleScene& scene) const;
  virtual bool armed_wants_ally(const BattleScene& scene) const;
  virtual bool pet_aimed_armed(const BattleScene& scene) const;
  virtual bool pet_armed_wants_ally(const BattleScene& scene) const;
};
// The plain look-ups the scene uses while none is installed.
const TargetQueries& plain_target_queries();

// ---- Pure helpers -------------------------------------------------------------------------------

// A coloured piece of a line.
struct TextPiece {
  std::string text;
  Rgb colour;
  friend bool operator==(const TextPiece&, const TextPiece&) = default;
};
inline constexpr Rgb LOG_LABEL_INK{120, 200, 240};
inline constexpr Rgb LOG_ACTOR_INK{150, 235, 235};
// The log line's pieces: the label, two blanks, the name (each when not empty).
std::vector<TextPiece> log_line_parts(std::string_view label, std::string_view actor);

// The command countdown's shown number: the ceiling of the seconds left, at least 0.
int countdown_shown(double countdown);
// The banner strip's height `banner_t` seconds into its growth.
int banner_height(double banner_t);
// The x of the awaiting sprite's right edge at `t` seconds for a sprite `w` wide; nothing
// once the display has run its course.
std::optional<int> await_right_edge(double t, int w);
// Where the aiming tip, `size` big, is drawn for the pointer at `mouse`: right of and below
// the pointer, moved left of it where the view's right edge would cut it, and held inside
// the view's bottom and left edges.
client::Point aim_tip_at(client::Point mouse, gfx::Size size);

}  // namespace ks2::client::world::battle
