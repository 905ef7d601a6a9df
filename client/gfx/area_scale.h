// The smooth scale made an area at a time, for a large picture that changes in a few
// places between frames: the output is kept and only the parts over the changes are
// scaled anew, with the very pixels a whole scale gives; and the tiles in which two
// pictures differ, to find those places.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "client/gfx/surface.h"

namespace ks2::client::gfx {

// The smooth scale of one source size onto one output size, its source rows and columns
// and their weights worked out once, so that any area of the output can be made alone:
// each pixel comes out as scale_smooth_into makes it (SDL's bilinear stretch as its SSE2
// path works it: the two source rows weighed, in 128ths, then the two columns, cut once
// by 128 x 128). Both sides must be at least 2 x 2 (a ValueError otherwise).
class SmoothScale {
 public:
  SmoothScale(Size from, Size to);
  Size to() const { return to_; }
  // Writes the output pixels of `area` (clipped to the output) of `src`'s scale into
  // `dst`; `src` and `dst` are ARGB8888 of the two sizes.
  void into(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area) const;
  // The output area whose pixels read any source pixel of `area` (empty: w or h 0).
  SDL_Rect reach(const SDL_Rect& area) const;

 private:
  // Output pixel i reads source index `at` and `next`, `next` weighing `frac` / 128;
  // `weights` holds both weights as two 16-bit halves, `at`'s low.
  struct Tap {
    int at;
    int next;
    int frac;
    int weights;
  };
  static std::vector<Tap> taps(int src_n, int dst_n);
  // One output row's two weighings with AVX2, for processors that have it (the same sums,
  // eight or sixteen lanes a step): each returns the index it reached, the rest is left to
  // the plain path.
  static int rows_avx2(const Uint32* a, const Uint32* b, int fa, int fb, std::uint16_t* sums, int n);
  int cols_avx2(const std::uint16_t* sums, int c0, int x0, int x1, Uint32* d) const;
  Size from_;
  Size to_;
  std::vector<Tap> cols_;
  std::vector<Tap> rows_;
  // Each output column's `weights` four times over, so that two neighbours' load at once.
  std::vector<std::int32_t> col_weights_;
};

// The tiles of `tile_w` x `tile_h` pixels of a picture of `size` that any of `areas`
// touches (clipped to the picture; neighbouring tiles of one row of tiles joined): what a picture drawn only
// inside `areas` (see DrawnAreas) can differ from its ground in, found without reading it.
std::vector<SDL_Rect> covering_tiles(const std::vector<SDL_Rect>& areas, Size size, int tile_w, int tile_h);

}  // namespace ks2::client::gfx
