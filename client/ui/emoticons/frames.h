// A face at a moment and a size. Every face plays on one clock (the window layer's
// milliseconds, ui::clock), ten frames a second from the layer's start, and every frame
// of a face is laid on the face's one box, so a face never changes size or shifts while
// it plays (apart from the bob of face 62). A face is resized by a longer side in pixels
// or by a factor; sizes round half to even and never go below 1 pixel. Laid frames and
// bodies are made on first use and kept; callers only blit the surfaces handed out. The
// frames not asked for in IDLE_ROUNDS rounds (the shell starts one a minute) are let go,
// so the picker's hundreds of playing frames do not stay for the run once it is shut.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "core/seam.h"

namespace ks2::client::ui::emoticons {

using FaceSurface = std::shared_ptr<SDL_Surface>;

inline constexpr std::uint64_t IDLE_ROUNDS = 1;

// The frame position the face clock shows for a face of `frames` frames at `ticks`.
int frame_position(std::uint64_t ticks, int frames);

// The width and height of face n's box; (0, 0) for no such face.
std::pair<int, int> size_of(int n);
// Face n's frame at `ticks` (the clock when none), on its box; with a size (not 0) the box
// scaled so that its longer side is `size`. Null for a face out of range or without frames.
FaceSurface frame_at(int n, std::optional<int> size = std::nullopt,
                     std::optional<std::uint64_t> ticks = std::nullopt);
// frame_at at the clock now.
FaceSurface icon(int n, std::optional<int> size = std::nullopt);
// The still of face n: its first frame on its box.
KS2_BY_DESIGN FaceSurface cell(int n);
// Face n's frame at the moment, its whole box scaled by `scale` (the key keeps the factor
// to three decimals: factors that round alike share one entry).
FaceSurface frame_scaled(int n, double scale, std::optional<std::uint64_t> ticks = std::nullopt);
// The median width and height of the solid pixels (alpha >= 128) of face n's frames.
std::pair<double, double> body(int n);
// Frame position j of face n laid on the box, pixels copied as they are; scaled to a
// longer side of `size` when given (not 0).
FaceSurface _composed(int n, int j, std::optional<int> size);

// The bounding rectangle of the pixels of `s` whose alpha is at least 128; nothing when
// there is none.
std::optional<SDL_Rect> solid_rect(SDL_Surface* s);

// Lets go of the laid, scaled and decoded frames not asked for in the last IDLE_ROUNDS
// rounds, then starts the next round.
void next_round();

namespace detail {
// The round under way.
std::uint64_t round();
// Lets go of the decoded frames last asked for before round `now` - `idle` + 1 (sheet.cpp).
void let_go_natives(std::uint64_t now, std::uint64_t idle);
KS2_TEST_SEAM void reset_frames();
}  // namespace detail

}  // namespace ks2::client::ui::emoticons
