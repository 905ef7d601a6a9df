/*
 * Draws text that mixes two faces as one strip: text without an alternate character goes straight
 * to the main face, other text is split into runs that are measured and rendered face by face.
 * Measuring and rendering share the same split, and the canvas takes its dimensions from the
 * measured total.
 */
#include "client/ui/dialog/font.h"

#include <algorithm>

#include "client/gfx/surface.h"
#include "core/text.h"

namespace ks2::client::world::dialog {

namespace {

bool has_alt(std::string_view text) {
  // Every alternate character is two bytes long and starts with 0xC3, 0xC4, 0xC5 or 0xC7.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // A matching lead byte is only a hint, which spares most text the decoding: U+00C9 (C3 89)
    // shares its first byte with U+00E9 (C3 A9), so the code points decide.
    if (c == 0xC3 || c == 0xC4 || c == 0xC5 || c == 0xC7) {
      for (char32_t cp : core::text::to_u32(text))
        if (is_alt_char(cp)) return true;
      return false;
    }
  }
  return false;
}

}  // namespace

bool is_alt_char(char32_t c) {
  return std::find(ALT_CHARS.begin(), ALT_CHARS.end(), c) != ALT_CHARS.end();
}

MixedFaceFont::MixedFaceFont(std::shared_ptr<ui::Font> main, std::shared_ptr<ui::Font> alt)
    : main_(std::move(main)), alt_(std::move(alt)) {}

std::vector<MixedFaceFont::Run> MixedFaceFont::runs(std::string_view text) {
  std::vector<Run> out;
  for (char32_t c : core::text::to_u32(text)) {
    const bool alt = is_alt_char(c);
    if (out.empty() || out.back().alt != alt) out.push_back({"", alt});
    out.back().piece += core::text::from_code_point(c);
  }
  return out;
}

ui::TextSize MixedFaceFont::size(std::string_view text) {
  if (!has_alt(text)) return main_->size(text);
  int width = 0;
  for (const auto& r : runs(text)) width += (r.alt ? alt_ : main_)->size(r.piece).width;
  return {width, main_->get_height()};
}

ui::SurfacePtr MixedFaceFont::render(std::string_view text, bool antialias, ui::Colour colour,
                                     std::optional<ui::Colour> background) {
  if (!has_alt(text)) return main_->render(text, antialias, colour, background);
  const auto total = size(text);
  auto out = ui::make_surface(total.width, total.height);
  int x = 0;
  for (const auto& r : runs(text)) {
    auto& face = r.alt ? alt_ : main_;
    auto piece = face->render(r.piece, antialias, colour);
    // Lines up the baselines: with a main ascent of 11 and an alternate ascent of 9, the piece
    // starts 2 rows down.
    gfx::blit_blend(piece.get(), out.get(), x, main_->get_ascent() - face->get_ascent());
    x += piece->w;
  }
  return out;
}

}  // namespace ks2::client::world::dialog
