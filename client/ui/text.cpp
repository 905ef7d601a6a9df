/*
 * Turns lines of text into cached surfaces and places them, with one shared State behind every
 * call. A line is translated at the entry point unless it is raw, and its final words then go to
 * measuring, cutting and render. The face on top of the stack decides which font a call gets, so a
 * line must be measured and drawn under the same face. blit_in builds on ellipsize and blit, and
 * opens a tight scope around a call to itself when a line needs narrowing.
 */
#include "client/ui/text.h"

#include <array>
#include <iterator>
#include <map>
#include <unordered_map>

#include "client/gfx/surface.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/lru.h"
#include "core/text.h"
#include "rules/skills/skills.h"

namespace ks2::client::ui::text {

namespace {

// Everything that changes a line's pixels. Leave a property out and two different lines would
// share one cached surface.
struct RenderKey {
  std::string text;
  int size;
  Colour colour;
  std::string face;
  bool operator==(const RenderKey&) const = default;
};

struct RenderKeyHash {
  std::size_t operator()(const RenderKey& k) const noexcept {
    std::size_t h = std::hash<std::string>{}(k.text);
    auto mix = [&h](std::size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(static_cast<std::size_t>(k.size));
    // Each channel has its own byte, so {247, 0, 0} and {0, 247, 0} feed different values to mix.
    mix((std::size_t{k.colour.r} << 24) | (std::size_t{k.colour.g} << 16) | (std::size_t{k.colour.b} << 8) |
        k.colour.a);
    mix(std::hash<std::string>{}(k.face));
    return h;
  }
};

struct SurfaceRelease {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};

// `face` is a stack that is never empty: "normal" lies at the bottom and scopes push above it, so
// current_face can call back() unchecked.
struct State {
  std::vector<std::string> face{"normal"};
  std::map<std::pair<int, std::string>, std::shared_ptr<MixedFont>> fonts;  // the design's `_fonts`
  core::LruCache<RenderKey, std::shared_ptr<SDL_Surface>, RenderKeyHash> glyph_cache{CACHE_MAX, CACHE_BYTES};
  Translator translator;
  SkillKindLookup skill_kind;
};

State& state() {
  static State s;
  return s;
}

std::string maybe_tr(std::string_view s, bool raw) {
  return raw ? std::string(s) : tr(s);
}

}  // namespace

// A kind outside the table gives nullopt rather than a colour, which lets skill_colour fall back
// to its caller's default.
std::optional<Colour> skill_kind_colour(std::string_view kind) {
  namespace sk = rules::skills;
  // What takes from its target reads in the damage colour, what helps it in the buff colour.
  static const std::array<std::pair<std::string_view, Colour>, 8> table{{
      {sk::K_DAMAGE, SKILL_DAMAGE},
      {sk::K_DRAIN, SKILL_DAMAGE},
      {sk::K_DEBUFF, SKILL_DAMAGE},
      {sk::K_DISABLE, SKILL_DAMAGE},
      {sk::K_DOOM, SKILL_DAMAGE},
      {sk::K_BUFF, SKILL_BUFF},
      {sk::K_HEAL, SKILL_BUFF},
      {sk::K_CLEANSE, SKILL_BUFF},
  }};
  for (const auto& [k, colour] : table)
    if (k == kind) return colour;
  return std::nullopt;
}

const std::string& current_face() {
  return state().face.back();
}

FaceScope::FaceScope(std::string face) {
  state().face.push_back(std::move(face));
}
// Pops the top entry, not one it remembers, so scopes must end in the reverse order of their
// start, as locals do. The size check keeps "normal" in place, also when reset() ran while a scope
// was open.
FaceScope::~FaceScope() {
  auto& faces = state().face;
  if (faces.size() > 1) faces.pop_back();
}
// The scope can't be copied, so the caller receives the very object that pushed. It must be kept
// in a named variable, or the face ends with the statement.
FaceScope front_face() {
  return FaceScope("front");
}
FaceScope tight_face() {
  return FaceScope("tight");
}

std::shared_ptr<MixedFont> font(int size) {
  auto& st = state();
  const std::string& face = current_face();
  auto key = std::make_pair(size, face);
  if (auto it = st.fonts.find(key); it != st.fonts.end()) return it->second;
  // "normal" and "tight" differ only in the last flag; "front" comes from its own maker.
  auto f = face == "front" ? fonts::front(FONT_NAME, size)
                           : fonts::sysfont(FONT_NAME, size, false, false, false, face == "tight");
  st.fonts.emplace(std::move(key), f);
  return f;
}

std::string tr(std::string_view s) {
  if (s.empty()) return {};
  auto& st = state();
  return st.translator ? st.translator(s) : std::string(s);
}

// A hit hands out the same surface again, so callers must treat its pixels as read-only.
std::shared_ptr<SDL_Surface> render(std::string_view s, Colour colour, int size) {
  auto& st = state();
  RenderKey key{std::string(s), size, colour, current_face()};
  if (auto* hit = st.glyph_cache.find(key)) return *hit;
  SurfacePtr drawn = to_argb(font(size)->render(s, true, colour));
  std::shared_ptr<SDL_Surface> surface(drawn.release(), SurfaceRelease{});
  const std::size_t bytes = static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h);
  return st.glyph_cache.put(std::move(key), surface, bytes);
}

int text_width(std::string_view s, int size, bool raw) {
  return font(size)->size(maybe_tr(s, raw)).width;
}

int blit(SDL_Surface* surface, int x, int y, std::string_view s, Colour colour, int size, bool shadow,
         bool raw) {
  if (s.empty()) return 0;
  std::string line = maybe_tr(s, raw);
  if (shadow) {
    auto under = render(line, SHADOW, size);
    SDL_Rect at{x + 1, y + 1, 0, 0};
    SDL_BlitSurface(under.get(), nullptr, surface, &at);
    // SDL_BlitSurface wrote the clipped rectangle back into `at`, so this reports the area really
    // touched, not the zero size set above.
    gfx::note_drawn(surface, at);
  }
  auto run = render(line, colour, size);
  SDL_Rect at{x, y, 0, 0};
  SDL_BlitSurface(run.get(), nullptr, surface, &at);
  gfx::note_drawn(surface, at);
  // The full width of the run, even where the surface's clip cut it.
  return run->w;
}

// Tries less padding, then the tight face, then the ellipsis. In a box 60 wide with pad 5 a line
// has 50 pixels: one of 54 fits once pad is 1 (58 pixels), one of 59 goes to the tight face and is
// cut there if still too wide. The "front" face goes straight to the cut.
void blit_in(SDL_Surface* surface, const SDL_Rect& rect, std::string_view s, Colour colour, int size,
             std::string_view align, int pad, bool raw) {
  if (s.empty()) return;
  std::string line = maybe_tr(s, raw);
  if (current_face() == "normal" && font(size)->size(line).width > rect.w - 2 * pad) {
    pad = std::min(pad, 1);
    if (font(size)->size(line).width > rect.w - 2 * pad) {
      auto scope = tight_face();
      // `line` is already translated, hence raw. The inner call finds "tight" current instead of
      // "normal", so it can't recurse again.
      blit_in(surface, rect, line, colour, size, align, pad, true);
      return;
    }
  }
  auto f = font(size);
  line = ellipsize(line, rect.w - 2 * pad, size, true);
  // Measured after the cut, since right and centre alignment need the width of what is drawn.
  TextSize sz = f->size(line);
  int x = rect.x + pad;
  if (align == "right") {
    x = rect.x + rect.w - pad - sz.width;
  } else if (align == "center") {
    x = rect.x + core::floor_div(rect.w - sz.width, 2);
  }
  // Floors a negative difference too: a run 19 high in a box of 16 starts 2 pixels above it.
  int y = rect.y + core::floor_div(rect.h - sz.height, 2);
  blit(surface, x, y, line, colour, size, false, true);
}

void blit_fit(SDL_Surface* surface, int x, int y, std::string_view s, int width, Colour colour, int size,
              bool raw) {
  // With pad 0 the line gets all of `width` and its left edge stays at x.
  SDL_Rect box{x, y, width, font(size)->get_height()};
  blit_in(surface, box, s, colour, size, "left", 0, raw);
}

std::string ellipsize(std::string_view s, int width, int size, bool raw) {
  std::string line = maybe_tr(s, raw);
  auto f = font(size);
  if (f->size(line).width <= width) return line;
  return fonts::cut_with_ellipsis(line, width, [&f](std::string_view c) { return f->size(c).width; });
}

std::vector<std::string> wrap(std::string_view s, int width, int size, bool raw) {
  // Translated whole, before the split, so the translator sees the text with its line feeds.
  std::string all = maybe_tr(s, raw);
  auto f = font(size);
  std::vector<std::string> out;
  for (const auto& paragraph : core::text::split(all, "\n")) {
    auto lines = fonts::wrap_by(paragraph, width, [&f](std::string_view c) { return f->size(c).width; });
    std::move(lines.begin(), lines.end(), std::back_inserter(out));
  }
  return out;
}

Colour skill_colour(std::int64_t skill_id, Colour def) {
  auto& lookup = state().skill_kind;
  // The hook is tested first because calling an empty std::function throws.
  std::optional<std::string> kind = lookup ? lookup(skill_id) : std::nullopt;
  if (!kind) return def;
  return skill_kind_colour(*kind).value_or(def);
}

// The text:: qualifier is needed in these methods: an unqualified name would find the member
// itself.
int Raw::text_width(std::string_view s, int size) const {
  return text::text_width(s, size, true);
}
int Raw::blit(SDL_Surface* surface, int x, int y, std::string_view s, Colour colour, int size,
              bool shadow) const {
  return text::blit(surface, x, y, s, colour, size, shadow, true);
}
void Raw::blit_in(SDL_Surface* surface, const SDL_Rect& rect, std::string_view s, Colour colour, int size,
                  std::string_view align, int pad) const {
  text::blit_in(surface, rect, s, colour, size, align, pad, true);
}
std::string Raw::ellipsize(std::string_view s, int width, int size) const {
  return text::ellipsize(s, width, size, true);
}
std::vector<std::string> Raw::wrap(std::string_view s, int width, int size) const {
  return text::wrap(s, width, size, true);
}

// Cached lines can stay: blit hands render the translated words, so a new translation makes a new
// key.
void set_translator(Translator translator) {
  state().translator = std::move(translator);
}
void set_skill_kind_lookup(SkillKindLookup lookup) {
  state().skill_kind = std::move(lookup);
}

// The translator and the skill lookup stay installed. A surface a caller still holds is freed when
// its last holder lets go.
void reset() {
  auto& st = state();
  st.glyph_cache.clear();
  st.fonts.clear();
  st.face.assign(1, "normal");
}

std::pair<std::size_t, std::size_t> render_cache_held() {
  return {state().glyph_cache.size(), state().glyph_cache.bytes()};
}

std::size_t fonts_held() {
  return state().fonts.size();
}

namespace testing {
std::size_t render_cache_size() {
  return state().glyph_cache.size();
}
std::size_t render_cache_bytes() {
  return state().glyph_cache.bytes();
}
}  // namespace testing

}  // namespace ks2::client::ui::text
