// TrueType faces through SDL_ttf, and the box lettering that stands in when no font
// file can be opened at all.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "client/ui/font.h"

struct _TTF_Font;

namespace ks2::client::ui {

// One face of a font file: the file and the face's index inside it (a .ttc holds several).
struct FaceFile {
  std::filesystem::path path;
  int index = 0;
  // The face's own weight and slant, as the font file declares them.
  bool bold = false;
  bool italic = false;
  std::string family;
};

class TtfFont final : public Font {
 public:
  // Opens `face` at `size` pixels; `bold`/`italic` ask for the synthetic styles. Gives
  // nothing (and the reason in `error`) when the file cannot be opened.
  static std::shared_ptr<TtfFont> open(const FaceFile& face, int size, bool bold, bool italic,
                                       std::string* error = nullptr);
  ~TtfFont() override;
  TtfFont(const TtfFont&) = delete;
  TtfFont& operator=(const TtfFont&) = delete;

  TextSize size(std::string_view text) override;
  SurfacePtr render(std::string_view text, bool antialias, Colour colour,
                    std::optional<Colour> background = std::nullopt) override;
  int get_height() const override;
  int get_linesize() const override;
  int get_ascent() const override;
  int get_descent() const override;

 private:
  class Library;
  TtfFont(std::shared_ptr<Library> lib, std::shared_ptr<const std::string> bytes, _TTF_Font* font,
          FaceFile face);

  std::shared_ptr<Library> lib_;              // keeps SDL_ttf initialised while the font lives
  std::shared_ptr<const std::string> bytes_;  // the font file, when read into memory
  _TTF_Font* font_;
  FaceFile face_;
  std::string name_;  // for the log
};

// The last resort when no font file opens: every character is a hollow box half the
// size wide. Never fails.
class BoxFont final : public Font {
 public:
  explicit BoxFont(int size);
  TextSize size(std::string_view text) override;
  SurfacePtr render(std::string_view text, bool antialias, Colour colour,
                    std::optional<Colour> background = std::nullopt) override;
  int get_height() const override { return h_; }
  int get_linesize() const override { return h_; }
  int get_ascent() const override { return asc_; }
  int get_descent() const override { return asc_ - h_; }

 private:
  int h_;
  int cell_;
  int asc_;
};

// Text safe to hand to a renderer: ill-formed UTF-8 and NUL become U+FFFD.
std::string renderable(std::string_view text);

}  // namespace ks2::client::ui
