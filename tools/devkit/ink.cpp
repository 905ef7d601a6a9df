#include "tools/devkit/ink.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/error.h"
#include "core/log.h"

namespace ks2::devkit::ink {

namespace {

// The classic face and the body face as fontconfig families: the Windows face first, then
// the Debian face drawn with the same metrics in its place.
const std::vector<std::string> CLASSIC_FAMILIES{"lucidaconsole", "DejaVu Sans Mono"};
const std::vector<std::string> BODY_FAMILIES{"microsoftsansserif", "Liberation Sans"};
// Every size up to this letters the classic face in the 12 x 6 cell.
constexpr int CLASSIC_HEIGHT = 12;

struct Face {
  std::string path;
  int index = 0;
};

std::string normalise(std::string_view family) {
  std::string out;
  for (char c : family) {
    if (c == ' ') continue;
    out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  }
  return out;
}

struct PatternDeleter {
  void operator()(FcPattern* p) const noexcept { FcPatternDestroy(p); }
};
using Pattern = std::unique_ptr<FcPattern, PatternDeleter>;

// fontconfig's best regular, upright, scalable face for `family` (its default sans face
// for an empty family), when its family is the one asked for (any family for an empty one).
std::optional<Face> match(const std::string& family) {
  Pattern pat(FcPatternCreate());
  if (!pat) return std::nullopt;
  FcPatternAddString(pat.get(), FC_FAMILY,
                     reinterpret_cast<const FcChar8*>(family.empty() ? "sans-serif" : family.c_str()));
  FcPatternAddInteger(pat.get(), FC_WEIGHT, FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pat.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddBool(pat.get(), FC_SCALABLE, FcTrue);
  if (!FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pat.get());
  FcResult result = FcResultNoMatch;
  Pattern found(FcFontMatch(nullptr, pat.get(), &result));
  if (!found || result != FcResultMatch) return std::nullopt;
  bool family_ok = family.empty();
  const std::string want = normalise(family);
  FcChar8* value = nullptr;
  for (int i = 0; !family_ok && FcPatternGetString(found.get(), FC_FAMILY, i, &value) == FcResultMatch; ++i)
    family_ok = normalise(reinterpret_cast<const char*>(value)) == want;
  if (!family_ok || FcPatternGetString(found.get(), FC_FILE, 0, &value) != FcResultMatch) return std::nullopt;
  Face face{reinterpret_cast<const char*>(value), 0};
  int n = 0;
  if (FcPatternGetInteger(found.get(), FC_INDEX, 0, &n) == FcResultMatch) face.index = n;
  return face;
}

std::optional<Face> first_installed(const std::vector<std::string>& families) {
  for (const auto& family : families) {
    if (auto face = match(family)) return face;
  }
  return std::nullopt;
}

// The (horizontal, vertical) pixels an em of the classic lettering at `size`: the cell is
// max(12, size) high and half that wide, and the face is drawn 10 / 6 of the cell wide.
std::pair<int, int> classic_em(int size) {
  const int h = std::max(CLASSIC_HEIGHT, size);
  return {h / 2 * 10 / 6, h};
}

// The classic line's height: the hinted ascender rounded up less the hinted descender
// rounded down, at the classic em.
int classic_height(const Face& face, std::pair<int, int> em) {
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) throw core::Error("FreeType does not initialise");
  FT_Face f = nullptr;
  int h = 0;
  if (FT_New_Face(lib, face.path.c_str(), face.index, &f) == 0 && f) {
    if (FT_Set_Pixel_Sizes(f, static_cast<FT_UInt>(em.first), static_cast<FT_UInt>(em.second)) == 0) {
      const int ascent = static_cast<int>((f->size->metrics.ascender + 63) >> 6);
      h = ascent - static_cast<int>(f->size->metrics.descender >> 6);
    }
    FT_Done_Face(f);
  }
  FT_Done_FreeType(lib);
  return h > 0 ? h : em.second;
}

struct FontDeleter {
  void operator()(TTF_Font* f) const noexcept { TTF_CloseFont(f); }
};
using Font = std::unique_ptr<TTF_Font, FontDeleter>;

struct Lettering {
  Font font;
  bool classic = false;
  int height = 0;
};

class Fonts {
 public:
  ~Fonts() {
    fonts_.clear();
    if (ttf_) TTF_Quit();
  }

  // The lettering of `size` under the setting in force now, for the holder of lock().
  const Lettering& at(int size) {
    size = std::max(1, size);
    const char* setting = std::getenv("KS2_UI_FONT");
    const bool classic = setting == nullptr || std::string_view(setting) == "classic";
    const auto key = std::make_pair(classic, size);
    if (auto it = fonts_.find(key); it != fonts_.end()) return it->second;
    if (!ttf_) {
      if (TTF_Init() != 0) throw core::Error(std::string("SDL_ttf does not initialise: ") + TTF_GetError());
      ttf_ = true;
    }
    return fonts_.emplace(key, open(size, classic)).first->second;
  }
  // SDL_ttf's fonts are measured and drawn by one thread at a time.
  std::unique_lock<std::mutex> lock() { return std::unique_lock(mu_); }

 private:
  Lettering open(int size, bool classic) {
    if (classic) {
      if (!classic_) classic_ = first_installed(CLASSIC_FAMILIES);
      if (*classic_) {
        const Face& face = **classic_;
        const auto em = classic_em(size);
        // One point at 72 x em dots an inch is em pixels each way.
        Font f(TTF_OpenFontIndexDPI(face.path.c_str(), 1, face.index, static_cast<unsigned>(72 * em.first),
                                    static_cast<unsigned>(72 * em.second)));
        if (f) {
          TTF_SetFontHinting(f.get(), TTF_HINTING_MONO);
          return {std::move(f), true, classic_height(face, em)};
        }
        core::log::get("ks2.devkit")
            ->warn("the classic face {} does not open ({}); lettering in the body face", face.path,
                   TTF_GetError());
      }
    }
    if (!body_) body_ = first_installed(BODY_FAMILIES);
    if (!*body_) {
      core::log::get("ks2.devkit")
          ->warn("no installed face for the body face; lettering in the default face");
      body_ = match("");
    }
    if (!*body_) throw core::Error("no font face is installed to letter the development art with");
    Font f(TTF_OpenFontIndex((*body_)->path.c_str(), size, (*body_)->index));
    if (!f) throw core::Error("font file " + (*body_)->path + " does not open: " + TTF_GetError());
    TTF_SetFontStyle(f.get(), TTF_STYLE_NORMAL);
    const int h = TTF_FontHeight(f.get());
    return {std::move(f), false, h};
  }

  std::mutex mu_;
  bool ttf_ = false;
  std::optional<std::optional<Face>> classic_;
  std::optional<std::optional<Face>> body_;
  std::map<std::pair<bool, int>, Lettering> fonts_;  // (classic asked, size) -> lettering
};

Fonts& fonts() {
  static Fonts f;
  return f;
}

void check_ascii(std::string_view text) {
  if (std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
    throw core::ValueError("the development art letters ASCII only, not \"" + std::string(text) + "\"");
}

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

// The run drawn in `colour` on a clear ground, ARGB8888, blending by its alpha.
Surface render(const Lettering& l, const std::string& text, SDL_Color colour) {
  Surface glyphs(l.classic ? TTF_RenderUTF8_Solid(l.font.get(), text.c_str(), colour)
                           : TTF_RenderUTF8_Blended(l.font.get(), text.c_str(), colour));
  if (!glyphs) throw core::Error("cannot letter \"" + text + "\": " + TTF_GetError());
  if (glyphs->format->format != SDL_PIXELFORMAT_ARGB8888) {
    glyphs.reset(SDL_ConvertSurfaceFormat(glyphs.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!glyphs) throw core::Error("cannot letter \"" + text + "\": " + SDL_GetError());
  }
  SDL_SetSurfaceBlendMode(glyphs.get(), SDL_BLENDMODE_BLEND);
  return glyphs;
}

}  // namespace

int width(std::string_view text, int size) {
  if (text.empty()) return 0;
  check_ascii(text);
  const std::string s(text);
  auto lock = fonts().lock();
  int w = 0, h = 0;
  if (TTF_SizeUTF8(fonts().at(size).font.get(), s.c_str(), &w, &h) != 0)
    throw core::Error("cannot measure \"" + s + "\": " + TTF_GetError());
  return w;
}

int height(int size) {
  auto lock = fonts().lock();
  return fonts().at(size).height;
}

int draw(SDL_Surface* surface, int x, int y, std::string_view text, SDL_Color colour, int size) {
  if (text.empty()) return 0;
  check_ascii(text);
  auto lock = fonts().lock();
  const Lettering& l = fonts().at(size);
  const std::string s(text);
  Surface shadow = render(l, s, SDL_Color{0, 0, 0, 255});
  SDL_Rect under{x + 1, y + 1, 0, 0};
  SDL_BlitSurface(shadow.get(), nullptr, surface, &under);
  Surface run = render(l, s, SDL_Color{colour.r, colour.g, colour.b, 255});
  SDL_Rect at{x, y, 0, 0};
  SDL_BlitSurface(run.get(), nullptr, surface, &at);
  return run->w;
}

}  // namespace ks2::devkit::ink
