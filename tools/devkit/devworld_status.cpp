// The development world's status windows: the status page, the confirm box, the title
// window and the resistance page of "system/MapMenu.MDA", and the hover and pressed art of
// their text buttons in "system/MapButton.MDA". Flat, labelled art: every caption, field
// box and button is painted where the windows write and hit-test.
#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using namespace palette;

// Shared by window_body and confirm_box_frame, so changing it recolours the title bands of all
// four windows at once.
constexpr Rgba BAND{50, 70, 120};

// A gold caption baked into the panel: the text buttons' resting look.
void baked(SDL_Surface* s, SDL_Rect r, std::string_view label) {
  outline(s, r.x, r.y, r.w, r.h, 1, GOLD);
  text_in(s, r, label, GOLD, 12);
}

}  // namespace

// The window's body, its title band with the caption, and the close cross in `cross`.
Surface window_body(int w, int h, int band, std::string_view title, SDL_Rect cross) {
  // The panel goes down first, then the band two pixels inside its edges, so the rim still shows
  // around the band. The cross comes last because on the title and resistance windows it lies on
  // the band.
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, PANEL, RIM, "");
  rect(s.get(), 2, 2, w - 4, band, BAND);
  text(s.get(), 10, 8, title, GOLD, 12);
  // A quarter of the cross rectangle's width stays empty at each end. For a width of 32, inset is
  // 8 and k runs from 8 to 23, one row per step, with the two strokes mirrored about the middle.
  // cross.h is never read, so the height drawn follows the width too.
  const int inset = cross.w / 4;
  for (int k = inset; k < cross.w - inset; ++k) {
    rect(s.get(), cross.x + k, cross.y + k, 2, 1, {240, 90, 80});
    rect(s.get(), cross.x + cross.w - 1 - k, cross.y + k, 2, 1, {240, 90, 80});
  }
  return s;
}

// The fill comes before the outline, which would otherwise be painted over.
void well(SDL_Surface* s, SDL_Rect r, Rgba fill) {
  rect(s, r.x, r.y, r.w, r.h, fill);
  outline(s, r.x, r.y, r.w, r.h, 1, RIM);
}

Surface status_page_frame() {
  Surface s = window_body(372, 450, 30, "Status", {332, 36, 32, 32});
  struct Box {
    std::string_view caption;
    SDL_Rect r;
  };
  const std::array<Box, 16> boxes{{
      {"Title", {70, 85, 163, 19}},
      {"Name", {70, 111, 163, 19}},
      {"Level", {70, 137, 66, 19}},
      {"Guild", {234, 137, 118, 19}},
      {"Race", {70, 163, 66, 19}},
      {"War exp", {234, 163, 118, 19}},
      {"Fame", {70, 189, 66, 19}},
      {"Deaths", {234, 189, 118, 19}},
      {"PK", {70, 215, 66, 19}},
      {"Exp", {234, 215, 118, 19}},
      {"Next", {234, 241, 118, 19}},
      {"Points", {234, 267, 44, 19}},
      {"HP", {75, 307, 109, 15}},
      {"MP", {75, 333, 109, 15}},
      {"ATK", {75, 359, 109, 15}},
      {"SPD", {75, 385, 109, 15}},
  }};
  for (const auto& [caption, r] : boxes) {
    well(s.get(), r);
    // Two caption columns, chosen by where the field starts: fields at x 70 or 75 get their
    // caption at 10, those at 234 at 142. A field added at x 200 or beyond falls in the right
    // column.
    const int left = r.x < 200 ? 10 : 142;
    // Centres a 13-pixel line in the field: 3 pixels down in a 19-high box, 1 in a 15-high one.
    text(s.get(), left, r.y + (r.h - 13) / 2, caption, GOLD, 11);
  }
  const std::array<std::string_view, 4> attrs{"STA", "INT", "STR", "AGI"};
  for (int i = 0; i < 4; ++i) {
    // The same rows as the HP, MP, ATK and SPD boxes (307, 333, 359, 385), so moving one set means
    // moving the other.
    const int y = 307 + 26 * i;
    text(s.get(), 206, y + 1, attrs[static_cast<std::size_t>(i)], GOLD, 11);
    well(s.get(), {245, y, 49, 15});
    button(s.get(), {301, y, 19, 19}, STEEL, RIM, "+");
    button(s.get(), {322, y, 19, 19}, STEEL, RIM, "-");
  }
  // The sizes of these three match the frames of the same label in status_button_frames; change
  // both together.
  baked(s.get(), {233, 81, 100, 20}, "Change title");
  baked(s.get(), {67, 417, 100, 22}, "Resistance");
  baked(s.get(), {200, 417, 110, 22}, "Change Status");
  return s;
}

// Painted without window_body, which would add a close cross. Its two words are plain text with no
// outline, unlike the baked captions.
Surface confirm_box_frame() {
  Surface s = canvas(298, 129);
  button(s.get(), {0, 0, 298, 129}, PANEL, RIM, "");
  rect(s.get(), 2, 2, 294, 18, BAND);
  text(s.get(), 10, 4, "Confirm?", GOLD, 11);
  text_in(s.get(), {57, 88, 56, 18}, "Confirm", GOLD, 12);
  text_in(s.get(), {181, 88, 45, 18}, "Cancel", GOLD, 12);
  return s;
}

Surface title_window_frame() {
  Surface s = window_body(263, 268, 44, "Titles", {218, 8, 34, 34});
  text(s.get(), 18, 50, "Current title", GOLD, 11);
  well(s.get(), {18, 68, 162, 19}, {8, 8, 64});
  text(s.get(), 15, 101, "List of titles", GOLD, 11);
  well(s.get(), {15, 119, 165, 124}, {16, 16, 48});
  button(s.get(), {187, 196, 20, 20}, STEEL, RIM, "");
  // Drawn after its button, whose fill would cover it, and centred: 4 pixels clear on each side of
  // the 20 x 20 face.
  arrow(s.get(), 191, 200, 12, 12, 'u', GOLD);
  button(s.get(), {187, 223, 20, 22}, STEEL, RIM, "");
  arrow(s.get(), 191, 228, 12, 12, 'd', GOLD);
  baked(s.get(), {189, 105, 60, 20}, "Confirm");
  baked(s.get(), {189, 133, 60, 20}, "Hide");
  return s;
}

Surface resistance_page_frame() {
  Surface s = window_body(361, 305, 30, "Resistance", {330, 3, 32, 30});
  // Two equal columns, with 12 pixels left at either edge of the 361-pixel window and 11 between
  // them.
  for (const SDL_Rect r : {SDL_Rect{12, 40, 163, 254}, SDL_Rect{186, 40, 163, 254}}) {
    well(s.get(), r, {0, 0, 0});
    // Labels the page paints over with its own rows.
    for (int i = 0; i < 3; ++i) text(s.get(), r.x + 8, r.y + 8 + 16 * i, "baked label", {120, 120, 120}, 11);
  }
  return s;
}

std::vector<std::pair<int, Surface>> status_button_frames() {
  struct Art {
    // Frame number of the hover art; the pressed art takes the next one, so two entries' numbers
    // must differ by at least 2, as 63 and 65 do.
    int hover;
    int w, h;
    std::string_view label;
  };
  const std::array<Art, 5> arts{{{27, 60, 20, "Confirm"},
                                 {81, 60, 20, "Hide"},
                                 {63, 100, 20, "Change title"},
                                 {65, 110, 22, "Change Status"},
                                 {182, 100, 22, "Resistance"}}};
  std::vector<std::pair<int, Surface>> out;
  for (const auto& a : arts) {
    for (int pressed = 0; pressed < 2; ++pressed) {
      Surface s = canvas(a.w, a.h);
      button(s.get(), {0, 0, a.w, a.h}, pressed ? Rgba{150, 110, 40} : Rgba{90, 120, 190}, GOLD, a.label,
             pressed ? Rgba{255, 240, 200} : Rgba{255, 255, 255});
      // For example, "Hide" yields frames 81 (hover) and 82 (pressed). The surface is handed over
      // to the list, so it must be fully painted by now.
      out.emplace_back(a.hover + pressed, std::move(s));
    }
  }
  return out;
}

}  // namespace ks2::devkit::world::detail
