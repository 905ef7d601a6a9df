// The development world's pet windows: the Pet status panel (frame 2 of
// "system/MapMenu.MDA"), the pet skill plate (46) and the growth plate (47), and the lock
// icon's sheet ("system/lock.MDA": 0 closed, 1 open) and a shiny pet's sparkle
// ("system/glow.MDA"). Flat, labelled art: every caption,
// value box, button label and well is painted where the windows write and hit-test.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using namespace palette;

constexpr Rgba BAND{60, 80, 110};

// A text button baked into the panel, its caption in its authored rect and its frame
// round it, `grow` pixels wider on each side (a negative one keeps the frame off a
// neighbour that stands close).
void baked(SDL_Surface* s, SDL_Rect r, std::string_view label, int grow = 2) {
  outline(s, r.x - grow, r.y - 2, r.w + 2 * grow, r.h + 4, 1, GOLD);
  text_in(s, {r.x - 2, r.y - 3, r.w + 4, r.h + 6}, label, GOLD, 10);
}

}  // namespace

Surface pet_status_frame() {
  Surface s = window_body(372, 450, 30, "Pet Status", {332, 36, 32, 32});
  text(s.get(), 28, 64, "Pets", GOLD, 11);
  well(s.get(), {26, 82, 137, 125});
  button(s.get(), {172, 150, 19, 19}, STEEL, RIM, "");
  arrow(s.get(), 176, 154, 11, 11, 'u', GOLD);
  button(s.get(), {172, 177, 19, 19}, STEEL, RIM, "");
  arrow(s.get(), 176, 181, 11, 11, 'd', GOLD);
  well(s.get(), {199, 76, 165, 153}, {20, 40, 30});
  const std::array<std::pair<std::string_view, SDL_Rect>, 9> fields{{
      {"Name", {72, 209, 109, 19}},
      {"Life", {72, 234, 109, 19}},
      {"Level", {72, 259, 109, 19}},
      {"Loyalty", {72, 284, 109, 19}},
      {"Health", {72, 309, 109, 15}},
      {"Mana", {72, 330, 109, 15}},
      {"Attack", {72, 351, 109, 15}},
      {"Speed", {72, 372, 109, 15}},
      {"Exp", {72, 393, 173, 15}},
  }};
  for (const auto& [caption, r] : fields) {
    well(s.get(), r);
    text(s.get(), 24, r.y + (r.h - 13) / 2, caption, GOLD, 10);
  }
  const std::array<std::string_view, 4> attrs{"STA", "INT", "STR", "AGI"};
  for (int i = 0; i < 4; ++i) {
    const int y = 309 + 21 * i;
    text(s.get(), 214, y, attrs[static_cast<std::size_t>(i)], GOLD, 10);
    well(s.get(), {247, y - 2, 53, 18});
    button(s.get(), {306, y - 2, 20, 18}, STEEL, RIM, "+");
    button(s.get(), {330, y - 2, 20, 18}, STEEL, RIM, "-");
  }
  text(s.get(), 262, 284, "Points", GOLD, 10);
  well(s.get(), {308, 282, 45, 18});
  const std::array<std::pair<std::string_view, SDL_Rect>, 8> buttons{{
      {"Battle", {210, 234, 40, 10}},
      {"Follow", {291, 235, 42, 9}},
      {"Dismiss", {208, 261, 47, 9}},
      {"Item", {300, 260, 25, 10}},
      {"Change Status", {246, 398, 94, 12}},
      {"Resistance", {31, 422, 72, 10}},
      {"Skill", {163, 422, 34, 10}},
      {"Growth", {275, 421, 43, 10}},
  }};
  // Change Status starts a pixel right of the Exp box: its frame stays inside its rect,
  // two pixels in, so the two never meet.
  for (const auto& [label, r] : buttons) baked(s.get(), r, label, label == "Change Status" ? -2 : 2);
  return s;
}

Surface pet_skill_frame() {
  Surface s = window_body(265, 303, 40, "Pet Skills", {222, 3, 32, 32});
  rect(s.get(), 16, 52, 226, 18, BAND);
  text(s.get(), 22, 54, "Skill List", GOLD, 11);
  text(s.get(), 165, 54, "Hot Keys", GOLD, 11);
  well(s.get(), {18, 73, 141, 114});
  well(s.get(), {159, 73, 83, 114});
  well(s.get(), {16, 197, 226, 84});
  return s;
}

Surface pet_growth_frame() {
  Surface s = window_body(291, 191, 32, "Pet Status", {250, 3, 34, 32});
  const std::array<std::string_view, 5> captions{"Exp", "STA", "INT", "STR", "AGI"};
  for (int i = 0; i < 5; ++i) {
    const int y = 47 + 25 * i;
    text(s.get(), 30, y + 3, captions[static_cast<std::size_t>(i)], GOLD, 11);
    well(s.get(), {88, y, 174, 19});
  }
  return s;
}

std::string lock_sheet() {
  SheetWriter sheet;
  for (const bool closed : {true, false}) {
    Surface s = canvas(20, 24);
    // The shackle: shut over the body, or swung open to the right.
    const int sx = closed ? 4 : 10;
    outline(s.get(), sx, 1, 12, 12, 2, {200, 200, 210});
    rect(s.get(), 2, 10, 16, 13, closed ? Rgba{200, 160, 40} : Rgba{90, 170, 90});
    outline(s.get(), 2, 10, 16, 13, 1, {60, 40, 10});
    rect(s.get(), 9, 14, 2, 5, {40, 30, 10});
    sheet.add(closed ? "lock" : "open", block_of(s.get(), Decode::ui));
  }
  return sheet.bytes();
}

std::string glow_sheet() {
  // Four frames of a shiny pet's sparkle: small stars turning about the body, each frame
  // anchored at its bottom centre, half the art's native height below the body's middle.
  constexpr int W = 60, H = 66;
  SheetWriter sheet;
  for (int f = 0; f < 4; ++f) {
    Surface s = canvas(W, H);
    for (int star = 0; star < 5; ++star) {
      const int x = 6 + (star * 23 + f * 11) % (W - 12);
      const int y = 6 + (star * 17 + f * 19) % (H - 12);
      const Rgba c = star % 2 ? Rgba{255, 240, 150} : Rgba{180, 220, 255};
      rect(s.get(), x - 3, y, 7, 1, c);
      rect(s.get(), x, y - 3, 1, 7, c);
      disc(s.get(), x, y, 1, {255, 255, 255});
    }
    sheet.add("glow" + std::to_string(f), block_of(s.get(), Decode::ui, W / 2, H));
  }
  return sheet.bytes();
}

}  // namespace ks2::devkit::world::detail
