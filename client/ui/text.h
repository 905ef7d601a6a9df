// The text helpers every in-world window draws through: measure, draw, fit into a
// field, cut with an ellipsis and wrap, in the client's language, plus the palette of
// named colours and sizes.
//
// Every line measured or drawn here passes first through the drawn-line translation
// (the translator hook, the identity until the language layer installs its own), so a
// window's English words draw in the client's language. `raw` skips that step; RAW
// offers the same operations for a player's own words. Fonts come from the font cache
// in the current face ("normal", "front" or "tight", changed only by the scoped
// overrides); rendered lines are cached (CACHE_MAX lines and CACHE_BYTES at most, the
// least recently used going first).
// Everything here runs on the main thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/font.h"
#include "client/ui/fonts.h"

namespace ks2::client::ui::text {

// The face list of every font made here (Microsoft Sans Serif).
inline constexpr std::string_view FONT_NAME = "microsoftsansserif";
inline constexpr int SIZE_BODY = 12;
inline constexpr int SIZE_SMALL = 11;

inline constexpr Colour GOLD{240, 208, 120};
inline constexpr Colour WHITE{224, 228, 224};  // a light grey, the default colour
inline constexpr Colour GREEN{0, 247, 0};
inline constexpr Colour YELLOW{247, 243, 0};
inline constexpr Colour RED{247, 0, 0};
inline constexpr Colour DIM{140, 148, 168};
inline constexpr Colour SHADOW{0, 0, 0};
inline constexpr Colour SKILL_DAMAGE{247, 160, 40};
inline constexpr Colour SKILL_BUFF = GREEN;

// The bounds of the render cache: lines and bytes of rendered pixels. When it is full the
// line used least recently goes, so a frame of more distinct lines than it ever held
// before only costs the lines that are new. A screen shows a few hundred lines; the rest
// of what passes through are lines seen once (each state of a line being typed, chat
// that scrolls by), so the bytes are kept to a few screens' worth: a line holds some
// 4.5 KiB on average, a screen's few hundred lines well under 2 MiB. A larger bound only
// held more of the lines seen once, and a long run's memory climbed with them until it
// was full (6 MiB took some twenty minutes of play to fill).
inline constexpr std::size_t CACHE_MAX = 1024;
inline constexpr std::size_t CACHE_BYTES = 3u << 20;

// The colour of a skill kind ("damage", "heal" ...), or nothing for a kind outside the table.
// (design name: SKILL_KIND_COLOURS, the table this function answers.)
std::optional<Colour> skill_kind_colour(std::string_view kind);

// The font of `size` in the current face, made once per (size, face).
std::shared_ptr<MixedFont> font(int size = SIZE_BODY);

int text_width(std::string_view s, int size = SIZE_BODY, bool raw = false);
// Draws one run with its top-left corner at (x, y); returns its width (0 for an empty
// line). With `shadow` a SHADOW copy lies one pixel right and down, under the run.
int blit(SDL_Surface* surface, int x, int y, std::string_view s, Colour colour = WHITE, int size = SIZE_BODY,
         bool shadow = false, bool raw = false);
// Draws a value inside a field box: placed by `align` ("left", "center", "right"; any
// other as "left"), centred vertically, narrowed (tight face) or cut with "…" so that
// it does not spill over the box.
void blit_in(SDL_Surface* surface, const SDL_Rect& rect, std::string_view s, Colour colour = WHITE,
             int size = SIZE_BODY, std::string_view align = "left", int pad = 5, bool raw = false);
// blit_in's rule for a run placed by its top-left corner within `width` pixels.
void blit_fit(SDL_Surface* surface, int x, int y, std::string_view s, int width, Colour colour = WHITE,
              int size = SIZE_BODY, bool raw = false);
// The line, in the language, cut with "…" so that it fits `width`.
std::string ellipsize(std::string_view s, int width, int size = SIZE_BODY, bool raw = false);
// Greedy word wrap honouring line feeds; the lines come back in the language.
std::vector<std::string> wrap(std::string_view s, int width, int size = SIZE_BODY, bool raw = false);

// The colour of a skill by its kind; `def` when the skill is unknown or its kind is
// outside the table.
Colour skill_colour(std::int64_t skill_id, Colour def = WHITE);

// A scoped face: the face is current while the scope lives, also when it is left by
// an exception; scopes nest (design name: _in_face, the scope the two below make).
class [[nodiscard]] FaceScope {
 public:
  explicit FaceScope(std::string face);
  ~FaceScope();
  FaceScope(const FaceScope&) = delete;
  FaceScope& operator=(const FaceScope&) = delete;
};
FaceScope front_face();
FaceScope tight_face();
// The current face: "normal", "front" or "tight".
const std::string& current_face();

// The language step: the translator hook's answer (an empty line stays empty).
std::string tr(std::string_view s);
// The cached rendering of a line in the current face. The surface stays valid while
// the caller holds it, whatever happens to the cache.
std::shared_ptr<SDL_Surface> render(std::string_view s, Colour colour, int size);

// The operations without the language step, for a player's own words.
struct Raw {
  int text_width(std::string_view s, int size = SIZE_BODY) const;
  int blit(SDL_Surface* surface, int x, int y, std::string_view s, Colour colour = WHITE,
           int size = SIZE_BODY, bool shadow = false) const;
  void blit_in(SDL_Surface* surface, const SDL_Rect& rect, std::string_view s, Colour colour = WHITE,
               int size = SIZE_BODY, std::string_view align = "left", int pad = 5) const;
  std::string ellipsize(std::string_view s, int width, int size = SIZE_BODY) const;
  std::vector<std::string> wrap(std::string_view s, int width, int size = SIZE_BODY) const;
};
inline constexpr Raw RAW{};

// ---- seams and life cycle ----

// The drawn-line translation; the identity until the language layer installs its own.
// Passing nothing restores the identity.
using Translator = std::function<std::string(std::string_view)>;
void set_translator(Translator translator);

// The skill catalog's kind of a skill id, or nothing when the catalog lacks it; no
// skill is known until the skill rules install their lookup.
using SkillKindLookup = std::function<std::optional<std::string>(std::int64_t)>;
void set_skill_kind_lookup(SkillKindLookup lookup);

// Empties the font and render caches and the face stack (tests, shutdown before the
// window library closes).
void reset();

// The lines the render cache holds now and their bytes (for the log's figures).
std::pair<std::size_t, std::size_t> render_cache_held();
// The fonts made so far, one per (size, face).
std::size_t fonts_held();

namespace testing {
std::size_t render_cache_size();
std::size_t render_cache_bytes();
}  // namespace testing

}  // namespace ks2::client::ui::text
