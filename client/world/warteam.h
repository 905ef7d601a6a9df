// The guild war's team looks on the world field: a character's frame tinted toward its
// team's colour inside a solid outline of that colour, a team statue's frame faintly
// tinted, and the team colour lightened for the score line. Every look is computed once
// per source frame, team and kind and kept in one bounded cache whose entries hold their
// source frame, so a key's surface can never be another surface's (frame_copies.h).
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "rules/rank_colors.h"

namespace ks2::client::world::warteam {

using Rgb = rules::rank_colors::Rgb;

inline constexpr int BLUE = 1;
inline constexpr int RED = 2;
inline constexpr double TINT_SHARE = 0.25;
inline constexpr double STATUE_SHARE = 0.18;
inline constexpr int OUTLINE_PX = 2;
// The looks' cache bounds: looks and their pixel bytes (a war field's teams in view).
inline constexpr std::size_t CACHE_MAX = 2048;
inline constexpr std::size_t CACHE_BYTES = std::size_t{16} << 20;

// The team's colour; white for a team number that is neither.
Rgb colour(std::int64_t team);
// The frame tinted at TINT_SHARE inside a 2-px outline, and that pad: blit the surface at
// (x - ax - pad, y - ay - pad). Shared through the cache; callers never change it.
std::pair<std::shared_ptr<SDL_Surface>, int> marked(SDL_Surface* frame, std::int64_t team);
// The frame tinted at STATUE_SHARE, its own size, no outline.
std::shared_ptr<SDL_Surface> statue(SDL_Surface* frame, std::int64_t team);
// The team colour lightened halfway toward white.
Rgb text_colour(std::int64_t team);

// A new copy of the frame, colours scaled to keep 1 - share and `colour` x share added.
std::shared_ptr<SDL_Surface> _tint(SDL_Surface* frame, Rgb colour, double share);
// The frame over its silhouette (alpha above 8) grown by OUTLINE_PX in the colour.
std::pair<std::shared_ptr<SDL_Surface>, int> _outlined(SDL_Surface* frame, Rgb colour);

namespace testing {
void reset();
std::size_t cached();
}  // namespace testing

}  // namespace ks2::client::world::warteam
