// The development world's HUD art: the chrome sheet (orb cluster with its grooves,
// information cluster, toolbar, party ring, groove fills), the overlay sheet (the
// windows' tick mark, the chat tabs, every button's hover and pressed sprite) and the
// sun dial, the Settings window and the Exit Game menu. The button anchors and groove bands are the HUD's own
// tables, so the drawn buttons sit exactly under the hit areas.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "rules/install/hud.h"
#include "rules/install/settings.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world {

namespace {

using namespace sketch;
namespace hud = rules::install::hud;

constexpr Rgba INK{255, 255, 255};
constexpr Rgba GOLD{220, 180, 90};
constexpr Rgba PLATE{40, 50, 90};
constexpr Rgba GROOVE{0, 0, 70};  // the grooves' own opaque navy

std::string frame(SDL_Surface* s) {
  return block_of(s, Decode::ui);
}

Surface orb_cluster() {
  Surface s = canvas(197, 115);
  for (const auto& b : hud::BAR_SPEC) {
    rect(s.get(), b.x0 - 2, b.y0 - 1, b.x1 - b.x0 + 5, b.y1 - b.y0 + 3, GOLD);
    rect(s.get(), b.x0, b.y0, b.x1 - b.x0 + 1, b.y1 - b.y0 + 1, GROOVE);
  }
  disc(s.get(), 43, 39, 36, GOLD);
  disc(s.get(), 43, 39, 30, {0, 0, 0, 0});
  disc(s.get(), 78, 79, 25, {150, 90, 190});
  disc(s.get(), 78, 79, 18, {90, 50, 130});
  text(s.get(), 68, 73, "PET", INK, 11);
  return s;
}

// A button's placeholder label: a diamond's digit, a cluster button's word after "hex_"
// (so each of the six reads apart), else the name's first two letters.
std::string label_of(std::string_view name) {
  if (name.starts_with("quick")) return std::string(name.substr(5));
  if (name.starts_with("hex_")) name.remove_prefix(4);
  return std::string(name.substr(0, std::min<std::size_t>(2, name.size())));
}

Surface info_cluster() {
  Surface s = canvas(163, 79);
  button(s.get(), {0, 0, 163, 79}, PLATE, GOLD, "");
  rect(s.get(), 8, 1, 95, 17, {15, 20, 40});
  rect(s.get(), 8, 20, 60, 16, {15, 20, 40});
  ring(s.get(), 120, 20, 18, 2, GOLD);
  for (const auto& b : hud::INFO_BUTTONS)
    button(s.get(), {b.hover_anchor.x + 1, b.hover_anchor.y + 1, 20, 20}, Rgba{70, 90, 130}, GOLD,
           label_of(b.name));
  return s;
}

Surface toolbar() {
  Surface s = canvas(800, 65);
  button(s.get(), {0, 0, 800, 65}, PLATE, GOLD, "");
  for (const auto& b : hud::TOOLBAR_BUTTONS) {
    button(s.get(), {b.hover_anchor.x + 2, b.hover_anchor.y + 2, 24, 24}, {70, 90, 130}, GOLD,
           label_of(b.name));
  }
  return s;
}

Surface party_ring() {
  Surface s = canvas(76, 78);
  ring(s.get(), 36, 37, 36, 5, GOLD);
  return s;
}

Surface fill(int f) {
  Surface s = canvas(112, 13);
  const Rgba colours[] = {{210, 40, 40},  {40, 90, 220},  {210, 60, 60},
                          {220, 200, 60}, {60, 110, 230}, {230, 210, 80}};
  const Rgba c = colours[f - 5];
  for (int y = 0; y < 13; ++y) {
    const int lift = y < 4 ? 50 - y * 12 : 0;
    rect(s.get(), 0, y, 112, 1,
         {static_cast<std::uint8_t>(std::min(255, c.r + lift)),
          static_cast<std::uint8_t>(std::min(255, c.g + lift)),
          static_cast<std::uint8_t>(std::min(255, c.b + lift))});
  }
  return s;
}

std::string chrome_sheet() {
  SheetWriter sheet;
  sheet.add("orb", frame(orb_cluster().get()));
  sheet.add("info", frame(info_cluster().get()));
  sheet.add("toolbar", frame(toolbar().get()));
  Surface pad = canvas(4, 4);
  rect(pad.get(), 0, 0, 4, 4, PLATE);
  sheet.add("pad", frame(pad.get()));
  sheet.add("ring", frame(party_ring().get()));
  for (int f = 5; f <= 10; ++f) sheet.add("fill" + std::to_string(f), frame(fill(f).get()));
  return sheet.bytes();
}

// A glow sprite: a bright core on a translucent plate (the plate is left out of the
// fight's friends icon).
Surface sprite(int w, int h, Rgba core, std::string_view label) {
  Surface s = canvas(w, h);
  rect(s.get(), 0, 0, w, h, {120, 230, 120, 150});
  button(s.get(), {2, 2, w - 4, h - 4}, core, {250, 250, 200}, label);
  return s;
}

// The icons over a figure's head: frames 0 to 9 the level-up burst, 10 to 14 a party leader's
// pennant waving (its pole's foot is the anchor), 15 to 17 a pulsing combat mark.
std::string icon_sheet() {
  SheetWriter sheet;
  // The level-up burst (frames 0 to 9): a golden ring widening round a star and
  // "LEVEL UP", anchored on its bottom middle, drawn additively over the character.
  for (int f = 0; f < 10; ++f) {
    Surface s = canvas(96, 112);
    const std::uint8_t fade = static_cast<std::uint8_t>(255 - 16 * f);
    ring(s.get(), 48, 56, 10 + 4 * f, 3, {fade, static_cast<std::uint8_t>(fade * 4 / 5), 60, 255});
    for (int k = 0; k < 8; ++k) {
      const double th = k * std::numbers::pi / 4.0;
      const double r = 6.0 + 5.0 * f;
      disc(s.get(), 48 + static_cast<int>(r * std::cos(th)), 56 + static_cast<int>(r * std::sin(th)), 2,
           {255, 240, 150, 255});
    }
    text_in(s.get(), {0, 2, 96, 14}, "LEVEL UP", {255, 230, 120}, 11);
    if (detail::marks())
      text_in(s.get(), {0, 96, 96, 14}, "burst " + std::to_string(f + 1), {255, 255, 255}, 10);
    sheet.add("level" + std::to_string(f), block_of(s.get(), Decode::ui, 48, 110));
  }
  for (int f = 0; f < 5; ++f) {
    Surface s = canvas(22, 26);
    rect(s.get(), 2, 0, 2, 26, GOLD);
    const int wave = (f % 2 == 0) ? 0 : 1;
    rect(s.get(), 4, 1 + wave, 16 - f, 10, {220, 50, 50});
    if (detail::marks()) text(s.get(), 6, 1 + wave, std::to_string(f), INK, 9);
    sheet.add("flag" + std::to_string(f), block_of(s.get(), Decode::ui, 3, 26));
  }
  for (int f = 0; f < 3; ++f) {
    Surface s = canvas(18, 18);
    ring(s.get(), 9, 9, 6 + f, 2, {240, 90, 40});
    text_in(s.get(), {0, 0, 18, 18}, "!", {250, 230, 120}, 10);
    sheet.add("mark" + std::to_string(f), block_of(s.get(), Decode::ui, 9, 18));
  }
  return sheet.bytes();
}

std::string overlay_sheet() {
  Surface check = canvas(16, 16);
  button(check.get(), {0, 0, 16, 16}, {30, 40, 60}, {200, 190, 150}, "");
  for (int k = 0; k < 5; ++k) rect(check.get(), 3 + k, 7 + k, 2, 2, {80, 230, 80});
  for (int k = 0; k < 6; ++k) rect(check.get(), 7 + k, 11 - 2 * k / 2 - k, 2, 2, {80, 230, 80});
  SheetWriter ordered;
  ordered.add("check", frame(check.get()));
  for (int f = 1; f <= 12; ++f) {
    for (std::size_t row = 0; row < 6; ++row) {
      const auto& tab = hud::TAB_CHANNELS[row];
      if (tab.normal != f && tab.pressed != f) continue;
      const bool pressed = tab.pressed == f;
      Surface s = canvas(hud::TAB_PLATE.x, hud::TAB_PLATE.y);
      button(s.get(), {0, 0, s->w, s->h}, pressed ? Rgba{90, 70, 30} : Rgba{30, 50, 100}, GOLD, tab.label,
             GOLD);
      ordered.add("tab" + std::to_string(f), frame(s.get()));
    }
  }
  for (int f = 13; f <= 63; ++f) {
    std::string_view name = "";
    bool pressed = false, info = false;
    for (const auto& b : hud::TOOLBAR_BUTTONS)
      if (b.hover_frame == f || b.pressed_frame == f) name = b.name, pressed = b.pressed_frame == f;
    for (const auto& b : hud::INFO_BUTTONS)
      if (b.hover_frame == f || b.pressed_frame == f)
        name = b.name, pressed = b.pressed_frame == f, info = true;
    const int side = info ? 22 : 30;
    Surface s = sprite(side, side, pressed ? Rgba{200, 150, 40} : Rgba{60, 170, 80}, label_of(name));
    ordered.add("b" + std::to_string(f), frame(s.get()));
  }
  return ordered.bytes();
}

std::string weather_sheet() {
  SheetWriter sheet;
  Surface s = canvas(32, 32);
  disc(s.get(), 16, 16, 15, {240, 200, 60});
  disc(s.get(), 16, 16, 9, {250, 230, 120});
  sheet.add("sun", frame(s.get()));
  return sheet.bytes();
}

// The Exit Game menu: frame 3 the panel with its title and the four labels painted in,
// frames 4 to 11 each button's hover and pressed overlay.
std::string exit_sheet() {
  struct Label {
    std::string_view text;
    SDL_Rect box;
  };
  const Label labels[] = {{"Reselect Character", {14, 64, 298, 34}},
                          {"Logoff", {40, 106, 246, 34}},
                          {"Quit", {40, 145, 246, 34}},
                          {"Resume", {40, 210, 246, 34}}};
  SheetWriter sheet;
  for (int f = 0; f < 3; ++f) {
    Surface pad = canvas(4, 4);
    rect(pad.get(), 0, 0, 4, 4, PLATE);
    sheet.add("pad" + std::to_string(f), frame(pad.get()));
  }
  Surface panel = canvas(326, 254);
  button(panel.get(), {0, 0, 326, 254}, PLATE, GOLD, "");
  text_in(panel.get(), {0, 10, 326, 40}, "Exit Game", GOLD, 16);
  for (const Label& l : labels) text_in(panel.get(), l.box, l.text, INK, 12);
  sheet.add("panel", frame(panel.get()));
  for (const Label& l : labels) {
    for (int pressed = 0; pressed < 2; ++pressed) {
      Surface s = canvas(l.box.w, l.box.h);
      button(s.get(), {0, 0, l.box.w, l.box.h}, pressed ? Rgba{200, 150, 40} : Rgba{60, 170, 80}, GOLD,
             l.text);
      sheet.add(std::string(l.text) + (pressed ? " down" : " lit"), frame(s.get()));
    }
  }
  return sheet.bytes();
}

// The Settings window: frame 0 the board with every checkbox label painted in, frame 1
// the volume wedge's fill, frames 8 to 19 the four text buttons (normal, hover, pressed).
std::string settings_sheet() {
  const std::pair<std::string_view, std::string_view> names[] = {{"window_mode", "Window"},
                                                                 {"full_mode", "Full screen"},
                                                                 {"music", "Music"},
                                                                 {"effects", "Sound effects"},
                                                                 {"recording", "Recording"},
                                                                 {"challenge", "Allow challenges"},
                                                                 {"mail", "Mail"},
                                                                 {"bubble", "Chat bubbles"},
                                                                 {"trade", "Trade"},
                                                                 {"refuse_msg", "Refuse messages"},
                                                                 {"add_friend", "Allow friends"},
                                                                 {"right_click", "Right click"},
                                                                 {"party", "Party"},
                                                                 {"effects_display", "Show effects"}};
  SheetWriter sheet;
  Surface board = canvas(376, 458);
  button(board.get(), {0, 0, 376, 458}, PLATE, GOLD, "");
  text_in(board.get(), {0, 16, 376, 40}, "Settings", GOLD, 16);
  outline(board.get(), 332, 29, 32, 32, 2, GOLD);
  text_in(board.get(), {332, 29, 32, 32}, "X", GOLD, 12);
  for (const auto& c : rules::install::settings::CHECKS) {
    outline(board.get(), c.x, c.y, 20, 20, 2, GOLD);
    for (const auto& [key, label] : names)
      if (key == c.key) text(board.get(), c.x + 26, c.y + 3, label, INK, 11);
  }
  text(board.get(), 18, 143, "Volume", INK, 11);
  button(board.get(), {143, 142, 20, 18}, {70, 90, 130}, GOLD, "-");
  button(board.get(), {289, 142, 21, 18}, {70, 90, 130}, GOLD, "+");
  outline(board.get(), 169, 131, 112, 24, 1, GOLD);
  sheet.add("board", frame(board.get()));
  Surface wedge = canvas(108, 20);
  for (int x = 0; x < 108; ++x)
    rect(wedge.get(), x, 20 - (4 + x * 16 / 108), 1, 4 + x * 16 / 108, {80, 200, 90});
  sheet.add("wedge", frame(wedge.get()));
  for (int f = 2; f < 8; ++f) {
    Surface pad = canvas(4, 4);
    rect(pad.get(), 0, 0, 4, 4, PLATE);
    sheet.add("pad" + std::to_string(f), frame(pad.get()));
  }
  const std::string_view labels[] = {"Save", "Help", "Discuss", "Quit"};
  for (const std::string_view label : labels) {
    for (int kind = 0; kind < 3; ++kind) {
      Surface s = canvas(110, 28);
      const Rgba fill = kind == 0 ? Rgba{50, 60, 110} : kind == 1 ? Rgba{60, 170, 80} : Rgba{200, 150, 40};
      button(s.get(), {0, 0, 110, 28}, fill, GOLD, label);
      sheet.add(std::string(label) + std::to_string(kind), frame(s.get()));
    }
  }
  return sheet.bytes();
}

}  // namespace

void detail::hud_members(Members& out) {
  out["system/c1meu018a.mda"] = chrome_sheet();
  out["system/c1meu018b.mda"] = overlay_sheet();
  out["system/weather.MDA"] = weather_sheet();
  out["system/Icon.MDA"] = icon_sheet();
  out["system/c1meu074.MDA"] = exit_sheet();
  out["system/c1meu026.mda"] = settings_sheet();
}

}  // namespace ks2::devkit::world
