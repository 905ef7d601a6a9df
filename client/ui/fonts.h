// The font cache with the Chinese fallback, the classic lettering's settings and the
// line-break pieces.
//
// Every font a window draws with comes from `sysfont` (or `front`): a MixedFont that
// draws CJK characters in a fallback face on the main face's baseline. The lettering
// setting KS2_UI_FONT ("classic" by default) makes every `sysfont` font the classic
// lettering (the fixed-pitch classic face in a 12 x 6 cell, never antialiased); any
// other value gives each window the face it names. `front` always gives the named face.
//
// The caches live for the run; `reset` empties them (tests, shutdown) and reads the
// lettering setting again. Everything here runs on the main thread.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/font.h"
#include "client/ui/ttf_font.h"
#include "core/seam.h"

namespace ks2::client::ui {

// A font whose lines draw their CJK characters in `cjk` and everything else in `main`,
// on one baseline. A line without CJK characters is exactly `main`'s. Its metrics are
// `main`'s, even when its CJK lines are taller.
//
// Every font the client draws with is one of these (sysfont, front), and every line it
// measures or draws leaves out the control characters (C0, DEL and C1: a server's text
// may hold any), which a face would draw as boxes: text that is to break at a line feed
// is cut into lines before it is drawn (text::wrap), and the markup's colour codes are
// read before that, so neither needs them here.
class MixedFont final : public Font {
 public:
  struct Run {
    std::string text;
    bool cjk = false;
    friend bool operator==(const Run&, const Run&) = default;
  };

  MixedFont(std::shared_ptr<Font> main, std::shared_ptr<Font> cjk, bool classic = false);

  TextSize size(std::string_view text) override;
  // In the classic lettering `antialias` is always off.
  SurfacePtr render(std::string_view text, bool antialias, Colour colour,
                    std::optional<Colour> background = std::nullopt) override;
  int get_height() const override { return main_->get_height(); }
  int get_linesize() const override { return main_->get_linesize(); }
  int get_ascent() const override { return main_->get_ascent(); }
  int get_descent() const override { return main_->get_descent(); }

  KS2_TEST_SEAM const std::shared_ptr<Font>& main() const { return main_; }
  KS2_TEST_SEAM const std::shared_ptr<Font>& cjk() const { return cjk_; }
  KS2_TEST_SEAM bool classic() const { return classic_; }

  // The text cut into runs of CJK and non-CJK characters, in order (design name: _runs).
  static std::vector<Run> runs(std::string_view text);
  // The height of a line holding CJK characters, taken off a rendered glyph once.
  int mixed_height();

 private:
  std::shared_ptr<Font> main_;
  std::shared_ptr<Font> cjk_;
  bool classic_;
  std::optional<int> mixed_h_;
};

namespace fonts {

// The fallback faces of the modern lettering, and of the classic one (SimSun first).
inline constexpr std::string_view CJK_FONT_NAME = "microsoftyaheiui,microsoftyahei,simsun,nsimsun";
inline constexpr std::string_view CLASSIC_CJK = "simsun,nsimsun,microsoftyaheiui,microsoftyahei";
// The classic face, as the font lookup and as GDI know it.
inline constexpr std::string_view CLASSIC_FACE = "lucidaconsole";
inline constexpr std::string_view CLASSIC_GDI_FACE = "Lucida Console";
// Every window size up to this draws the classic lettering at 12 x 6.
inline constexpr int CLASSIC_HEIGHT = 12;
// The ellipsis that ends a cut line (one character).
inline constexpr std::string_view ELLIPSIS = "\u2026";

// The lettering setting: the environment variable KS2_UI_FONT, "classic" when unset.
const std::string& ui_font();

// ---- CJK characters ----

bool is_cjk(char32_t c);
bool has_cjk(std::string_view text);

// ---- the font cache ----

// The fallback face for CJK characters, made once per (size, bold, italic, name).
std::shared_ptr<Font> cjk_font(int size, bool bold = false, bool italic = false,
                               std::string_view name = CJK_FONT_NAME);

// The font of a window: the classic lettering (all names share it) unless `front` or
// the modern lettering, else the named face; the same object for the same request.
std::shared_ptr<MixedFont> sysfont(std::string_view name, int size, bool bold = false, bool italic = false,
                                   bool front = false, bool tight = false);
// The named face whatever the lettering setting says.
std::shared_ptr<MixedFont> front(std::string_view name, int size, bool bold = false, bool italic = false);

struct Fitted {
  std::shared_ptr<MixedFont> font;
  std::string text;
};
// The font and text for a box `width` pixels wide: the normal font, else the tight
// one, else the tight one with the text cut and "…" after it.
Fitted fit(std::string_view name, int size, std::string_view text, int width, bool bold = false,
           bool italic = false);

// `text` cut from its end, one character at a time, until `measure` of it followed by
// "…" is at most `width`; gives the cut text followed by "…" ("…" alone when nothing
// fits). Callers check first whether the whole text fits. Widths are taken to grow
// with the text's length, so the cut is found by halving rather than one measurement
// per dropped character.
std::string cut_with_ellipsis(std::string_view text, int width,
                              const std::function<int(std::string_view)>& measure);

// ---- the classic lettering ----

// Whether the classic lettering is drawn: KS2_UI_FONT is "classic" and the classic
// face is installed (looked up once per run).
bool classic();
// The (height, width) of the classic cell for a window size: (12, 6) up to 12, else
// (size, size / 2).
std::pair<int, int> classic_size(int size);
// The rows of headroom above the GDI lettering: 0 in English, 3 in any other language.
int accent_headroom();
// The classic lettering at a window size: the GDI lettering on Windows, else (or when
// GDI cannot make it) the FreeType lettering. Only after classic() answered true.
std::shared_ptr<Font> classic_font(int size, bool bold = false, bool italic = false, bool tight = false);

// The accent marks painted above capitals in the headroom (the design's `MARKS`, asked one
// letter at a time): three rows of six cells, '#' lit. Nothing for a letter without a mark.
std::optional<std::array<std::string_view, 3>> mark(char32_t c);

// ---- line-break pieces ----

// Closing marks (kept with the character before them) and opening marks (kept with
// the character after them).
bool is_close(char32_t c);
bool is_open(char32_t c);

// A space-free word cut where a line may break.
std::vector<std::string> pieces(std::string_view word);

struct Token {
  std::string piece;
  bool glued = false;  // cut from the same word as the piece before: no space between
  friend bool operator==(const Token&, const Token&) = default;
};
// The tokens of one line (no line feeds): words split at U+0020 only.
std::vector<Token> tokens(std::string_view text);
// Greedy word wrap of one line (no line feeds) at its tokens: each line as many tokens as
// `measure` lets within `width`; a token wider than `width` stands alone on its line.
std::vector<std::string> wrap_by(std::string_view text, int width,
                                 const std::function<int(std::string_view)>& measure);

// ---- seams and life cycle ----

// The language of the run, asked by accent_headroom; "en" until the language layer
// installs its own. Passing nothing restores the default.
void set_language_hook(std::function<std::string()> hook);

// Empties every cache and reads KS2_UI_FONT again.
void reset();

namespace testing {
// Puts `face` in place of the looked-up classic face (nothing: not installed) until reset.
void set_classic_face(std::optional<FaceFile> face);
}  // namespace testing

}  // namespace fonts
}  // namespace ks2::client::ui
