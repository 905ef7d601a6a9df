#include "client/ui/fonts.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <tuple>

#include "client/ui/classic_font.h"
#include "client/ui/font_lookup.h"
#include "core/error.h"
#include "core/text.h"
#ifdef _WIN32
#include "client/ui/gdi_font.h"
#endif

namespace ks2::client::ui {

namespace {

struct Range {
  char32_t from;
  char32_t to;
};
constexpr std::array<Range, 6> CJK_RANGES = {{
    {0x2E80, 0x9FFF},
    {0xF900, 0xFAFF},
    {0xFE10, 0xFE1F},
    {0xFE30, 0xFE4F},
    {0xFF00, 0xFFEF},
    {0x20000, 0x2FA1F},
}};

constexpr std::u32string_view CLOSE_MARKS =
    U"!),.:;?\u2014\u2019\u201D\u2026\u3001\u3002\u3009\u300B\u300D\u300F\u3011"
    U"\uFF01\uFF09\uFF0C\uFF0E\uFF1A\uFF1B\uFF1F";
constexpr std::u32string_view OPEN_MARKS = U"(\u2018\u201C\u3008\u300A\u300C\u300E\u3010\uFF08";

using SysKey = std::tuple<std::string, int, bool, bool, bool>;  // name or "", size, bold, italic, tight
using CjkKey = std::tuple<int, bool, bool, std::string>;

struct State {
  std::optional<std::string> ui_font;
  // The classic face's file, once looked up: nothing inside when it is not installed (the
  // design's `_classic_path`).
  std::optional<std::optional<FaceFile>> classic_path;
  std::map<CjkKey, std::shared_ptr<Font>> cjk_fonts;
  // Every font sysfont handed out, by key (design name: _sysfonts), the classic face's
  // apart from the named faces'.
  std::map<SysKey, std::shared_ptr<MixedFont>> classic_fonts;
  std::map<SysKey, std::shared_ptr<MixedFont>> named_fonts;
  std::function<std::string()> language;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

// ---- MixedFont ----

MixedFont::MixedFont(std::shared_ptr<Font> main, std::shared_ptr<Font> cjk, bool classic)
    : main_(std::move(main)), cjk_(std::move(cjk)), classic_(classic) {
  if (!main_ || !cjk_) throw core::ValueError("a mixed font needs both faces");
}

namespace {

// A control character, or one that only steers the text around it: the line and paragraph
// separators and the bidirectional marks, embeddings, overrides and isolates, which no face
// here draws but as a box.
bool control(char32_t c) {
  return c < 0x20 || (c >= 0x7f && c <= 0x9f) || c == 0x200e || c == 0x200f || (c >= 0x2028 && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

// The line as a face is given it: without its control characters; `text` itself when it
// holds none (the usual case costs one look at its bytes). An ill-formed byte stays, for
// the face to draw as the replacement character.
std::string_view drawn(std::string_view text, std::string& held) {
  const bool any = std::any_of(text.begin(), text.end(), [](char ch) {
    const auto b = static_cast<unsigned char>(ch);
    // 0xc2 leads U+0080..U+00BF, the C1 range among them; 0xe2 leads U+2000..U+2FFF, the
    // separators and bidirectional controls among them.
    return b < 0x20 || b == 0x7f || b == 0xc2 || b == 0xe2;
  });
  if (!any) return text;
  held.clear();
  for (const char32_t c : core::text::to_u32(text))
    if (!control(c)) held += core::text::from_code_point(c);
  return held;
}

}  // namespace

std::vector<MixedFont::Run> MixedFont::runs(std::string_view text) {
  std::vector<Run> out;
  for (char32_t c : core::text::to_u32(text)) {
    bool cjk = fonts::is_cjk(c);
    if (out.empty() || out.back().cjk != cjk) out.push_back({"", cjk});
    out.back().text += core::text::from_code_point(c);
  }
  return out;
}

int MixedFont::mixed_height() {
  if (mixed_h_) return *mixed_h_;
  SurfacePtr probe = cjk_->render("\u56FD", false, Colour{255, 255, 255});
  int cjk_h = std::max(cjk_->get_height(), probe ? probe->h : 0);
  int ascent = std::max(main_->get_ascent(), cjk_->get_ascent());
  int drop = std::max(main_->get_height() - main_->get_ascent(), cjk_h - cjk_->get_ascent());
  mixed_h_ = ascent + drop;
  return *mixed_h_;
}

TextSize MixedFont::size(std::string_view given) {
  std::string held;
  const std::string_view text = drawn(given, held);
  if (!fonts::has_cjk(text)) return main_->size(text);
  long long width = 0;
  for (const auto& run : runs(text)) width += (run.cjk ? cjk_ : main_)->size(run.text).width;
  return {static_cast<int>(std::min<long long>(width, 1 << 30)), mixed_height()};
}

SurfacePtr MixedFont::render(std::string_view given, bool antialias, Colour colour,
                             std::optional<Colour> background) {
  std::string held;
  const std::string_view text = drawn(given, held);
  if (classic_) antialias = false;
  if (!fonts::has_cjk(text)) return main_->render(text, antialias, colour, background);
  TextSize sz = size(text);
  int base = std::max(main_->get_ascent(), cjk_->get_ascent());
  SurfacePtr out = make_surface(sz.width, sz.height, background);
  int x = 0;
  for (const auto& run : runs(text)) {
    const auto& face = run.cjk ? cjk_ : main_;
    SurfacePtr part = face->render(run.text, antialias, colour);
    SDL_Rect at{x, base - face->get_ascent(), 0, 0};
    SDL_SetSurfaceBlendMode(part.get(), SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(part.get(), nullptr, out.get(), &at);
    x += part->w;
    if (x >= MAX_SURFACE_SIDE) break;
  }
  return out;
}

namespace fonts {

const std::string& ui_font() {
  auto& st = state();
  if (!st.ui_font) {
    const char* v = std::getenv("KS2_UI_FONT");
    st.ui_font = v ? std::string(v) : std::string("classic");
  }
  return *st.ui_font;
}

bool is_cjk(char32_t c) {
  return std::any_of(CJK_RANGES.begin(), CJK_RANGES.end(),
                     [c](const Range& r) { return c >= r.from && c <= r.to; });
}

bool has_cjk(std::string_view text) {
  // Every byte of a CJK character's UTF-8 is at least 0xE2; plain ASCII never needs decoding.
  if (std::none_of(text.begin(), text.end(), [](char b) { return static_cast<unsigned char>(b) >= 0xE2; }))
    return false;
  for (char32_t c : core::text::to_u32(text)) {
    if (is_cjk(c)) return true;
  }
  return false;
}

std::shared_ptr<Font> cjk_font(int size, bool bold, bool italic, std::string_view name) {
  auto& st = state();
  CjkKey key{size, bold, italic, std::string(name)};
  if (auto it = st.cjk_fonts.find(key); it != st.cjk_fonts.end()) return it->second;
  auto f = font_lookup::open_font(name, size, bold, italic);
  st.cjk_fonts.emplace(std::move(key), f);
  return f;
}

std::shared_ptr<MixedFont> sysfont(std::string_view name, int size, bool bold, bool italic, bool front,
                                   bool tight) {
  auto& st = state();
  if (classic() && !front) {
    SysKey key{"", size, bold, italic, tight};
    if (auto it = st.classic_fonts.find(key); it != st.classic_fonts.end()) return it->second;
    std::shared_ptr<Font> main;
    try {
      main = classic_font(size, bold, italic, tight);
    } catch (const std::exception& e) {
      // A classic face that will not open must not end the client: the window gets
      // the face it names instead.
      warn_once("classic", std::string("the classic lettering cannot be made (") + e.what() +
                               "); using the named faces");
    }
    if (main) {
      auto f = std::make_shared<MixedFont>(
          std::move(main), cjk_font(classic_size(size).first, bold, italic, CLASSIC_CJK), true);
      st.classic_fonts.emplace(std::move(key), f);
      return f;
    }
  }
  SysKey key{std::string(name), size, bold, italic, false};
  if (auto it = st.named_fonts.find(key); it != st.named_fonts.end()) return it->second;
  auto f = std::make_shared<MixedFont>(font_lookup::open_font(name, size, bold, italic),
                                       cjk_font(size, bold, italic), false);
  st.named_fonts.emplace(std::move(key), f);
  return f;
}

std::shared_ptr<MixedFont> front(std::string_view name, int size, bool bold, bool italic) {
  return sysfont(name, size, bold, italic, true);
}

std::string cut_with_ellipsis(std::string_view text, int width,
                              const std::function<int(std::string_view)>& measure) {
  std::u32string cps = core::text::to_u32(text);
  auto candidate = [&](std::size_t n) {
    return core::text::from_u32(std::u32string_view(cps).substr(0, n)) + std::string(ELLIPSIS);
  };
  auto fits = [&](std::size_t n) { return measure(candidate(n)) <= width; };
  if (fits(cps.size())) return candidate(cps.size());
  // The longest prefix that fits lies in [lo, hi): lo fits (or is 0), hi does not.
  std::size_t lo = 0, hi = cps.size();
  while (hi - lo > 1) {
    std::size_t mid = lo + (hi - lo) / 2;
    (fits(mid) ? lo : hi) = mid;
  }
  return candidate(lo);
}

Fitted fit(std::string_view name, int size, std::string_view text, int width, bool bold, bool italic) {
  auto f = sysfont(name, size, bold, italic);
  if (f->size(text).width <= width) return {f, std::string(text)};
  f = sysfont(name, size, bold, italic, false, true);
  if (f->size(text).width <= width) return {f, std::string(text)};
  return {f, cut_with_ellipsis(text, width, [&](std::string_view s) { return f->size(s).width; })};
}

// ---- the classic lettering ----

bool classic() {
  if (ui_font() != "classic") return false;
  auto& st = state();
  if (!st.classic_path) st.classic_path = font_lookup::find_face(CLASSIC_FACE);
  return st.classic_path->has_value();
}

std::pair<int, int> classic_size(int size) {
  int h = std::max(CLASSIC_HEIGHT, size);
  return {h, h / 2};
}

int accent_headroom() {
  try {
    auto& hook = state().language;
    std::string lang = hook ? hook() : std::string("en");
    return lang == "en" ? 0 : 3;
  } catch (...) {
    return 0;
  }
}

std::shared_ptr<Font> classic_font(int size, bool bold, bool italic, bool tight) {
  auto& st = state();
  if (!st.classic_path || !st.classic_path->has_value())
    throw core::NotFoundError("the classic face is not installed");
#ifdef _WIN32
  try {
    return std::make_shared<GdiFont>(size, bold, italic, tight);
  } catch (const core::IoError&) {
    // No memory context or no font from GDI: the FreeType lettering serves.
  }
#else
  (void)tight;  // the FreeType lettering has no tight variant
#endif
  return std::make_shared<ClassicFont>(**st.classic_path, size, bold, italic);
}

std::optional<std::array<std::string_view, 3>> mark(char32_t c) {
  switch (c) {
    case U'\u00C1':
    case U'\u00C9':
    case U'\u00CD':
    case U'\u00D3':
    case U'\u00DA':
      return std::array<std::string_view, 3>{"....#.", "...#..", "......"};
    case U'\u00DC':
      return std::array<std::string_view, 3>{"......", ".#..#.", "......"};
    case U'\u00D1':
      return std::array<std::string_view, 3>{"..#.#.", ".#.#..", "......"};
    default:
      return std::nullopt;
  }
}

// ---- line-break pieces ----

bool is_close(char32_t c) {
  return CLOSE_MARKS.find(c) != std::u32string_view::npos;
}
bool is_open(char32_t c) {
  return OPEN_MARKS.find(c) != std::u32string_view::npos;
}

std::vector<std::string> pieces(std::string_view word) {
  if (!has_cjk(word)) return {std::string(word)};
  std::vector<std::u32string> out;
  for (char32_t ch : core::text::to_u32(word)) {
    if (!out.empty()) {
      char32_t prev = out.back().back();
      if (is_close(ch) || is_open(prev) || (!is_cjk(ch) && !is_cjk(prev))) {
        out.back().push_back(ch);
        continue;
      }
    }
    out.emplace_back(1, ch);
  }
  std::vector<std::string> result;
  result.reserve(out.size());
  for (const auto& p : out) result.push_back(core::text::from_u32(p));
  return result;
}

std::vector<Token> tokens(std::string_view text) {
  std::vector<Token> out;
  for (const auto& word : core::text::split(text, " ")) {
    bool first = true;
    for (auto& piece : pieces(word)) {
      out.push_back({std::move(piece), !first});
      first = false;
    }
  }
  return out;
}

std::vector<std::string> wrap_by(std::string_view text, int width,
                                 const std::function<int(std::string_view)>& measure) {
  std::vector<std::string> out;
  std::string line;
  for (const auto& [piece, glued] : tokens(text)) {
    if (line.empty()) {
      line = piece;
      continue;
    }
    std::string probe = line;
    if (!glued) probe += ' ';
    probe += piece;
    if (measure(probe) > width) {
      out.push_back(std::move(line));
      line = piece;
    } else {
      line = std::move(probe);
    }
  }
  // A break forced just before a trailing blank leaves nothing for a line of its own.
  if (!line.empty() || out.empty()) out.push_back(std::move(line));
  return out;
}

// ---- seams and life cycle ----

void set_language_hook(std::function<std::string()> hook) {
  state().language = std::move(hook);
}

void reset() {
  auto& st = state();
  st.named_fonts.clear();
  st.classic_fonts.clear();
  st.cjk_fonts.clear();
  st.classic_path.reset();
  st.ui_font.reset();
  font_lookup::reset();
}

namespace testing {
void set_classic_face(std::optional<FaceFile> face) {
  state().classic_path = std::move(face);
}
}  // namespace testing

}  // namespace fonts
}  // namespace ks2::client::ui
