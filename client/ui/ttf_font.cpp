/*
 * Opens TrueType faces through SDL_ttf and draws text with them, and draws hollow boxes as
 * fallback lettering. Fonts share the library's initialisation and the bytes of their file through
 * weakly held caches, so both are released with the last font that uses them. TtfFont cleans text
 * with renderable() before SDL_ttf sees it, and text that cannot be measured or drawn ends in a
 * warning and a blank, not in an error for the caller.
 */
#include "client/ui/ttf_font.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "core/files.h"
#include "core/text.h"

namespace ks2::client::ui {

// SDL_ttf counts its initialisations; every font holds one so that the library
// outlives the last font, whatever order the caches are emptied in.
class TtfFont::Library {
 public:
  // The weak pointer does not keep the library up: after the last font has gone, the next call
  // runs TTF_Init again. The lock keeps two threads from both finding it expired.
  static std::shared_ptr<Library> get(std::string* error) {
    static std::mutex mu;
    static std::weak_ptr<Library> current;
    std::lock_guard lock(mu);
    if (auto lib = current.lock()) return lib;
    if (TTF_Init() != 0) {
      if (error) *error = std::string("TTF_Init: ") + TTF_GetError();
      return nullptr;
    }
    auto lib = std::shared_ptr<Library>(new Library());
    current = lib;
    return lib;
  }
  // An instance is made only after TTF_Init succeeded, so each TTF_Quit pairs with one
  // initialisation.
  ~Library() { TTF_Quit(); }

 private:
  Library() = default;
};

namespace {

// Font files past this size are read from the disk glyph by glyph instead.
constexpr std::uintmax_t MAX_FONT_BYTES = 64u << 20;

// The bytes of a font file, read once and shared by every size opened from it: the
// renderer then loads glyphs from memory, not by seeking in the file.
std::shared_ptr<const std::string> font_bytes(const std::filesystem::path& path) {
  static std::mutex mu;
  static std::map<std::filesystem::path, std::weak_ptr<const std::string>> cache;
  std::lock_guard lock(mu);
  if (auto bytes = cache[path].lock()) return bytes;
  std::error_code ec;
  auto size = std::filesystem::file_size(path, ec);
  // Null is no failure for the caller: open() then opens the file by name. The limit of 67,108,864
  // bytes also fits the int length that SDL_RWFromConstMem takes.
  if (ec || size > MAX_FONT_BYTES) return nullptr;
  auto data = core::try_read_file(path);
  if (!data) return nullptr;
  auto bytes = std::make_shared<const std::string>(std::move(*data));
  cache[path] = bytes;
  return bytes;
}

}  // namespace

std::string renderable(std::string_view text) {
  std::string s = core::text::to_valid_utf8(text);
  // The length 1 is given because a view made from the bare literal would be empty. A NUL left in
  // would end the c_str() text early and lose the rest of the line.
  if (s.find('\0') != std::string::npos) s = core::text::replace_all(s, std::string_view("\0", 1), "\uFFFD");
  return s;
}

std::shared_ptr<TtfFont> TtfFont::open(const FaceFile& face, int size, bool bold, bool italic,
                                       std::string* error) {
  auto lib = Library::get(error);
  if (!lib) return nullptr;
  auto bytes = font_bytes(face.path);
  TTF_Font* f = nullptr;
  if (bytes) {
    // SDL reads this memory in place without copying it, so the bytes must outlive the font;
    // bytes_ holds them for that.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    // The 1 hands rw over to SDL_ttf, which closes it with the font or when opening fails, so it
    // is not freed here.
    f = rw ? TTF_OpenFontIndexRW(rw, 1, std::max(1, size), face.index) : nullptr;
  } else {
    // SDL opens files by their UTF-8 names on every system.
    std::u8string name = face.path.u8string();
    std::string utf8_name(name.begin(), name.end());
    f = TTF_OpenFontIndex(utf8_name.c_str(), std::max(1, size), face.index);
  }
  if (!f) {
    if (error) *error = TTF_GetError();
    return nullptr;
  }
  int style = TTF_STYLE_NORMAL;
  if (bold) style |= TTF_STYLE_BOLD;
  if (italic) style |= TTF_STYLE_ITALIC;
  TTF_SetFontStyle(f, style);
  return std::shared_ptr<TtfFont>(new TtfFont(std::move(lib), std::move(bytes), f, face));
}

TtfFont::TtfFont(std::shared_ptr<Library> lib, std::shared_ptr<const std::string> bytes, TTF_Font* font,
                 FaceFile face)
    : lib_(std::move(lib)), bytes_(std::move(bytes)), font_(font), face_(std::move(face)) {
  name_ = face_.path.filename().string() + "#" + std::to_string(face_.index);
}

TtfFont::~TtfFont() {
  // The destructor body runs before the members are released, so the font closes while its bytes
  // and the library are still held.
  TTF_CloseFont(font_);
}

int TtfFont::get_height() const {
  return TTF_FontHeight(font_);
}
int TtfFont::get_linesize() const {
  return TTF_FontLineSkip(font_);
}
int TtfFont::get_ascent() const {
  return TTF_FontAscent(font_);
}
int TtfFont::get_descent() const {
  return TTF_FontDescent(font_);
}

// The height is the font's own and not the measured one, so lines are equally tall whatever glyphs
// they hold.
TextSize TtfFont::size(std::string_view text) {
  if (text.empty()) return {0, get_height()};
  std::string s = renderable(text);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font_, s.c_str(), &w, &h) != 0) {
    warn_once("measure:" + name_, "font " + name_ + " cannot measure text: " + TTF_GetError());
    return {0, get_height()};
  }
  return {w, get_height()};
}

SurfacePtr TtfFont::render(std::string_view text, bool antialias, Colour colour,
                           std::optional<Colour> background) {
  // Empty text still gives a surface, one pixel wide, although size() reports 0.
  if (text.empty()) return make_surface(1, get_height(), background);
  std::string s = renderable(text);
  SDL_Color c{colour.r, colour.g, colour.b, colour.a};
  SurfacePtr glyphs(antialias ? TTF_RenderUTF8_Blended(font_, s.c_str(), c)
                              : TTF_RenderUTF8_Solid(font_, s.c_str(), c));
  if (!glyphs) {
    // A line of zero width (only zero-width characters) is an empty line. A line the
    // face cannot draw leaves a blank of its width rather than ending the frame.
    int width = size(s).width;
    if (width > 0) warn_once("render:" + name_, "font " + name_ + " cannot draw text: " + TTF_GetError());
    return make_surface(width, get_height(), background);
  }
  // Solid text comes as a palette surface and blended text with alpha; the conversion gives
  // callers one pixel format.
  glyphs = to_argb(std::move(glyphs));
  if (!background) return glyphs;
  SurfacePtr out = make_surface(glyphs->w, glyphs->h, background);
  SDL_BlitSurface(glyphs.get(), nullptr, out.get(), nullptr);
  return out;
}

// Size 15 gives height 15, cell width 7, ascent 12 and so a descent of -3.
BoxFont::BoxFont(int size)
    : h_(std::max(1, size)), cell_(std::max(1, size / 2)), asc_(std::max(1, size) * 4 / 5) {}

TextSize BoxFont::size(std::string_view text) {
  auto n = static_cast<long long>(core::text::length(text));
  // Computed in 64 bits and capped at 16,777,216 pixels, so a very long text cannot overflow the
  // int width.
  long long w = std::min<long long>(n * cell_, 1 << 24);
  return {static_cast<int>(w), h_};
}

SurfacePtr BoxFont::render(std::string_view text, bool, Colour colour, std::optional<Colour> background) {
  TextSize sz = size(text);
  SurfacePtr out = make_surface(sz.width, h_, background);
  Uint32 ink = SDL_MapRGBA(out->format, colour.r, colour.g, colour.b, colour.a);
  int boxes = cell_ > 0 ? sz.width / cell_ : 0;
  for (int i = 0; i < boxes; ++i) {
    // With cells of 8 a box covers columns 0 to 6 and leaves column 7 as the gap to the next.
    int x0 = i * cell_, x1 = x0 + cell_ - 2, y0 = 1, y1 = h_ - 2;
    // Cells up to 2 wide or lines up to 3 high have no room for an outline and stay blank.
    if (x1 <= x0 || y1 <= y0) continue;
    SDL_Rect edges[4] = {{x0, y0, x1 - x0 + 1, 1},
                         {x0, y1, x1 - x0 + 1, 1},
                         {x0, y0, 1, y1 - y0 + 1},
                         {x1, y0, 1, y1 - y0 + 1}};
    SDL_FillRects(out.get(), edges, 4, ink);
  }
  return out;
}

}  // namespace ks2::client::ui
