#include "tests/support/login_art.h"

#include <SDL.h>

#include <array>
#include <filesystem>
#include <vector>

#include "client/gfx/surface.h"
#include "client/screens/front.h"
#include "client/ui/fonts.h"
#include "tests/support/vexa_writer.h"

namespace ks2::test {

namespace {

namespace front = client::screens::front;
using client::gfx::Rgba;

struct FrameArt {
  int w, h;
  const char* word;
  int fill;  // palette entries: fill, then fill + 1 for the rim and fill + 2 for the word
};
// Quit, Next, Find Password at rest and its two glows, Register at rest and its two glows.
constexpr std::array<FrameArt, 8> FRAMES{{
    {80, 30, "Quit", 40},
    {80, 30, "Next", 40},
    {124, 26, "Find Password", 60},
    {124, 26, "Find Password", 80},
    {124, 26, "Find Password", 100},
    {100, 26, "Register", 60},
    {100, 26, "Register", 80},
    {100, 26, "Register", 100},
}};

// Where the word's ink lies in a w x h box, the word centred.
std::vector<bool> word_mask(const char* word, int w, int h) {
  std::vector<bool> mask(static_cast<std::size_t>(w * h), false);
  auto font = client::ui::fonts::front("arial", 13, true);
  auto text = font->render(word, false, {255, 255, 255});
  const int ox = (w - text->w) / 2, oy = (h - text->h) / 2;
  for (int y = 0; y < text->h; ++y) {
    for (int x = 0; x < text->w; ++x) {
      const int tx = ox + x, ty = oy + y;
      if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
      if (client::gfx::pixel(text.get(), x, y).a > 127) mask[static_cast<std::size_t>(ty * w + tx)] = true;
    }
  }
  return mask;
}

std::string overlay_sheet() {
  SheetWriter writer;
  for (std::size_t i = 0; i < FRAMES.size(); ++i) {
    const FrameArt& f = FRAMES[i];
    const std::vector<bool> ink = word_mask(f.word, f.w, f.h);
    std::vector<Pixel> grid;
    for (int y = 0; y < f.h; ++y) {
      for (int x = 0; x < f.w; ++x) {
        const bool rim = x < 2 || y < 2 || x >= f.w - 2 || y >= f.h - 2;
        const int entry = rim ? f.fill + 1 : ink[static_cast<std::size_t>(y * f.w + x)] ? f.fill + 2 : f.fill;
        grid.emplace_back(std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(entry), 255));
      }
    }
    BlockSpec b;
    b.width = static_cast<std::uint16_t>(f.w);
    b.height = static_cast<std::uint16_t>(f.h);
    std::string palette = test_palette();
    for (int base : {40, 60, 80, 100}) {
      const auto lift = static_cast<std::uint8_t>((base - 40) * 2);
      set_entry(palette, base, 30, static_cast<std::uint8_t>(40 + lift), 90);  // fill
      set_entry(palette, base + 1, 200, 180, 90);                              // rim
      set_entry(palette, base + 2, 250, 250, 240);                             // word
    }
    b.palette = palette;
    b.stream = encode_stream(f.w, f.h, grid);
    writer.add("b" + std::to_string(i), image_block(b));
  }
  return writer.bytes();
}

// The 800 x 600 picture: a dark diagonal gradient, the two captions and the two
// recessed boxes the screen types into.
void write_background(const std::filesystem::path& path) {
  std::filesystem::create_directories(path.parent_path());
  client::gfx::Surface s = client::gfx::make_surface({800, 600}, false);
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      client::gfx::set_pixel(s.get(), x, y,
                             {static_cast<std::uint8_t>(20 + x / 20), static_cast<std::uint8_t>(30 + y / 12),
                              static_cast<std::uint8_t>(70 + (x + y) / 16), 255});
    }
  }
  auto font = client::ui::fonts::front("arial", 15, true);
  const std::pair<const char*, front::Rect> captions[] = {{"Account Name", {329, 210, 133, 22}},
                                                          {"Password", {329, 270, 133, 22}}};
  for (const auto& [word, box] : captions) {
    auto text = font->render(word, true, {236, 206, 130});
    front::blit_centred(text.get(), s.get(), {box.x + box.w / 2, box.y - 14});
    front::fill_rect(s.get(), box, {10, 12, 30, 255});
    front::outline(s.get(), box, {120, 110, 80, 255});
  }
  SDL_SaveBMP(s.get(), path.c_str());
}

}  // namespace

void write_login_art(KitArt& art) {
  art.write_button_sheet();
  art.write_raw("system/c1meu008.MDA", overlay_sheet());
  write_background(art.root() / "system/c1meu008.jpg");
}

std::pair<int, int> login_frame_size(int index) {
  const FrameArt& f = FRAMES.at(static_cast<std::size_t>(index));
  return {f.w, f.h};
}

}  // namespace ks2::test
