// Owned SDL surfaces and the pixel operations the shell composes frames with.
//
// Every surface made here is 32-bit ARGB8888. "Opaque" surfaces keep alpha 255 in every
// pixel; layers with per-pixel alpha start fully transparent. The blends whose arithmetic
// SDL's blend modes do not offer (adding a picture without weighting it by its alpha,
// premultiplying) are plain per-pixel loops here, written once.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace ks2::client::gfx {

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

struct Size {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Rgba {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// A new ARGB8888 surface; `alpha` true starts it fully transparent and blends by its
// alpha when copied, false starts it opaque black and copies it as it stands. Throws
// core::Error when SDL cannot make it.
Surface make_surface(Size size, bool alpha);
// A shared reference that keeps `s` alive (SDL's own reference count) however its owner
// lets it go: the key of a cache of pictures derived from `s` cannot pass to another
// surface while the entry holds this.
std::shared_ptr<SDL_Surface> keep_alive(SDL_Surface* s);
// An owned surface as a shared one.
std::shared_ptr<SDL_Surface> to_shared(Surface s);
// An ARGB8888 copy of any surface (also of another format).
Surface copy_surface(SDL_Surface* src);
Size size_of(const SDL_Surface* s);

// Whether two surfaces of one size and format hold exactly the same pixels.
bool same_pixels(const SDL_Surface* a, const SDL_Surface* b);
// The smallest rectangle holding both (an empty rectangle counts as none).
SDL_Rect rect_union(const SDL_Rect& a, const SDL_Rect& b);

// Keeps account of what is drawn onto one surface while it stands: every call of this
// library that writes onto `target` (the fills, blits, blends and scales here, the shapes,
// a smooth scale's areas) adds the rectangle it wrote, clipped to the target, so that a
// picture kept between frames learns where it changed without comparing it whole. Code
// that writes the target's pixels some other way tells it through note_drawn. Several
// may be open at once on one thread (each hears only of its own target); they close in
// the order opposite to their opening.
class DrawnAreas {
 public:
  explicit DrawnAreas(const SDL_Surface* target);
  ~DrawnAreas();
  DrawnAreas(const DrawnAreas&) = delete;
  DrawnAreas& operator=(const DrawnAreas&) = delete;
  // The rectangles drawn so far, in the order drawn (a rectangle that only grows the last
  // one down by whole rows, or lies inside it, joins it).
  const std::vector<SDL_Rect>& areas() const { return areas_; }

 private:
  friend void note_drawn(const SDL_Surface* dst, const SDL_Rect& area);
  void add(const SDL_Rect& area);
  const SDL_Surface* target_;
  DrawnAreas* outer_;
  std::vector<SDL_Rect> areas_;
};
// Tells each open DrawnAreas of `dst` that `area` of it was drawn.
void note_drawn(const SDL_Surface* dst, const SDL_Rect& area);

// Fills the surface (alpha included) with `c`: all of it, or its clip rectangle when one is set.
void fill(SDL_Surface* s, Rgba c);
// The pixel at (x, y) of an ARGB8888 surface.
Rgba pixel(const SDL_Surface* s, int x, int y);
void set_pixel(SDL_Surface* s, int x, int y, Rgba c);

// Copies `src` onto `dst` at (x, y) blending by the source's alpha (its per-pixel alpha
// when it has one), as an ordinary alpha blit.
void blit_blend(SDL_Surface* src, SDL_Surface* dst, int x = 0, int y = 0);
// Rectangles that together cover every pixel of the ARGB8888 `s` whose alpha is not 0
// (and some clear ones between them): a layer blended through only these gives the same
// result as blending all of it, since a clear pixel leaves the ground as it is. Rows are
// cut into spans of drawn pixels (gaps narrower than a few dozen pixels bridged) and
// rows with the same spans merged; a layer too ragged for that is covered whole.
std::vector<SDL_Rect> drawn_areas(const SDL_Surface* s);
// Where two ARGB8888 surfaces of one size differ, as rectangles: bands of 16 rows, each
// between the first and the last column that changed in it, touching bands merged; empty
// when they hold the same pixels.
std::vector<SDL_Rect> differing_areas(const SDL_Surface* a, const SDL_Surface* b);
// The same inside `within` only (clipped to the surfaces): the bands start at its top.
std::vector<SDL_Rect> differing_areas(const SDL_Surface* a, const SDL_Surface* b, const SDL_Rect& within);
// Areas that overlap become their union, until none overlaps: fewer, larger areas, none
// drawn twice. Empty areas are dropped.
std::vector<SDL_Rect> merged_areas(std::vector<SDL_Rect> areas);
// Adds `more` to `areas`, none of which overlap: joined with every area it overlaps (and
// with those the union then overlaps), so that still none overlaps. An empty `more` adds
// nothing.
void add_merged(std::vector<SDL_Rect>& areas, SDL_Rect more);
// blit_blend of `src` onto `dst` at (0, 0) through `areas` only (see drawn_areas).
void blit_blend_areas(SDL_Surface* src, SDL_Surface* dst, const std::vector<SDL_Rect>& areas);
// Copies `src` onto `dst` of the same size, replacing what is there: rows of bytes as they
// are when `dst` is ARGB8888, or XRGB8888 (whose unused byte may take `src`'s alpha),
// else through SDL's conversion.
void copy_shown(SDL_Surface* src, SDL_Surface* dst);
// The same for the pixels of `area` only (clipped to both surfaces).
void copy_shown(SDL_Surface* src, SDL_Surface* dst, const SDL_Rect& area);
// A surface over `s`'s own pixels, read as ARGB8888 (a view: it owns nothing and must not
// outlive `s`): what draws onto ARGB8888 draws straight onto `s` through it. Null unless
// `s` holds ARGB8888 or XRGB8888 pixels (whose unused byte then takes what is drawn as
// alpha) and needs no lock.
Surface argb_view(SDL_Surface* s);
// Moves the pixels of the ARGB8888 `s` by `by` inside it (a field under a camera that moved
// the other way): every pixel whose old place lies inside takes the pixel from there; the
// rows and columns that came into view hold anything, to be drawn anew.
void scroll(SDL_Surface* s, SDL_Point by);
// Copies `src` onto `dst` at (x, y) replacing what is there.
void blit_copy(SDL_Surface* src, SDL_Surface* dst, int x = 0, int y = 0);
// SDL_BlitSurface of `from` of `src` onto `dst` at (x, y), clipped alike (to `src`, then
// to `dst`'s clip rectangle). Between two ARGB8888 surfaces where `src` does not blend, the
// rows are copied with memcpy: cheaper than SDL's copy for the small areas of a partial
// redraw, whose rows it writes past the cache.
void blit_rect(SDL_Surface* src, const SDL_Rect& from, SDL_Surface* dst, int x, int y);
// Draws the opaque `src` over `dst` at (0, 0) with the whole-surface opacity `a`
// (0..255): each channel becomes dst + (src - dst) * a / 255.
void blit_opacity(SDL_Surface* src, SDL_Surface* dst, int a);

// A smoothly (bilinearly) scaled copy of `src` at `size`, ARGB8888 with the source's
// blending. `size` equal to the source's gives a plain copy.
Surface scale_smooth(SDL_Surface* src, Size size);
// Scales `src` smoothly into the existing `dst` (both ARGB8888), reusing its pixels.
void scale_smooth_into(SDL_Surface* src, SDL_Surface* dst);

// Multiplies red, green and blue of every pixel by the pixel's own alpha / 255 and then
// by v / 255 (0..255); alpha is left as it was.
void premultiply_and_dim(SDL_Surface* s, int v);
// Adds red, green and blue of `src` onto `dst` with `src`'s top-left at (x, y), each sum
// capped at 255; `dst`'s alpha is left alone and `src`'s alpha is not used. Parts
// outside `dst` (and its clip rectangle) are clipped.
void add_onto(SDL_Surface* src, SDL_Surface* dst, int x, int y);
// add_onto of `src` tinted by `tint` (red, green and blue each times the tint's / 255,
// rounded to the nearest, as multiply gives them), without a tinted copy: the same pixels
// as multiplying a copy and adding that. The tint's alpha is not used.
void add_onto_tinted(SDL_Surface* src, SDL_Surface* dst, int x, int y, Rgba tint);
// Multiplies every channel of every pixel by the matching channel of `factor` / 255,
// rounded to the nearest (alpha too: a factor alpha of 255 leaves alpha as it was). A
// factor (255, 255, 255, v) scales only the alpha; (r, g, b, 255) tints the colour.
void multiply(SDL_Surface* s, Rgba factor);
// Multiplies red, green and blue by the colour's / 255, alpha kept as it was.
inline void multiply_rgb(SDL_Surface* s, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  multiply(s, {r, g, b, 255});
}
// Adds the colour to red, green and blue of every pixel, each sum capped at 255; alpha
// kept as it was.
void add_rgb(SDL_Surface* s, std::uint8_t r, std::uint8_t g, std::uint8_t b);
// Lays `src` over `dst` with `src`'s top-left at (x, y), both with straight (not
// premultiplied) alpha: the Porter-Duff "over", so a picture built up on a clear surface
// holds exactly what laying its parts on any ground would show. Clipped to `dst`'s clip
// rectangle.
void blit_over(SDL_Surface* src, SDL_Surface* dst, int x = 0, int y = 0);
// A grey copy (ARGB8888, alpha kept): red, green and blue all become
// L = ((R * 0.3) + (G * 0.59)) + (B * 0.11) in doubles, in this order, truncated.
Surface grey(SDL_Surface* src);

}  // namespace ks2::client::gfx
