#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <stdexcept>
#include <string>

#include "rules/items/catalog.h"
#include "tools/devkit/cursor_writer.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/jpeg_maker.h"
#include "tools/devkit/media_maker.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world {

namespace {

using namespace sketch;
using namespace palette;
using detail::Members;

constexpr Rgba DARK{20, 24, 40};

std::string num(int i) {
  return std::to_string(i);
}

// A sheet of drawn frames, each with its label and hot point.
class Sheet {
 public:
  explicit Sheet(Decode decode) : decode_(decode) {}
  void add(const std::string& label, SDL_Surface* s, int ax = 0, int ay = 0) {
    writer_.add(label, block_of(s, decode_, ax, ay));
  }
  void add_raw(const std::string& label, std::string bytes) { writer_.add(label, std::move(bytes)); }
  void group(const std::string& name, const std::string& label) { writer_.group(name, label); }
  std::string bytes() const { return writer_.bytes(); }

 private:
  Decode decode_;
  SheetWriter writer_;
};

// A labelled box frame with its number in a corner, so a wrong frame shows.
Surface numbered_box(int w, int h, Rgba fill, std::string_view label, int index, Rgba ink = INK) {
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, fill, RIM, label, ink);
  if (w >= 24 && h >= 14) text(s.get(), 3, 1, num(index), GOLD, 11);
  return s;
}

// A caption: gold lettering on a dark translucent band.
Surface caption(int w, int h, std::string_view label) {
  Surface s = canvas(w, h);
  rect(s.get(), 0, 0, w, h, {10, 14, 30, 160});
  outline(s.get(), 0, 0, w, h, 1, {240, 208, 120, 200});
  text_in(s.get(), {0, 0, w, h}, label, GOLD, 16);
  return s;
}

// ---- The front screens -----------------------------------------------------------

std::string menu_sheet() {
  Sheet sheet(Decode::ui);
  const std::array<std::pair<std::pair<int, int>, std::string_view>, 6> captions{{
      {{150, 30}, "Start"},
      {{75, 30}, "Quit"},
      {{80, 28}, "Help"},
      {{170, 30}, "Producers"},
      {{180, 32}, "Language"},
      {{160, 30}, "New Account"},
  }};
  int i = 0;
  for (const auto& [size, label] : captions) {
    Surface s = caption(size.first, size.second, label);
    sheet.add("caption" + num(i++), s.get());
  }
  Surface logo = canvas(240, 120);
  ellipse(logo.get(), 120, 60, 118, 58, {30, 50, 110, 220});
  for (int k = 0; k < 3; ++k) outline(logo.get(), 40 + k, 20 + k, 160 - 2 * k, 80 - 2 * k, 1, GOLD);
  text_in(logo.get(), {0, 28, 240, 30}, "KESTRUN II", GOLD, 20);
  text_in(logo.get(), {0, 62, 240, 30}, "development world", INK, 12);
  sheet.add("logo", logo.get());
  return sheet.bytes();
}

std::string info_sheet() {
  Sheet sheet(Decode::ui);
  Surface panel = canvas(342, 390);
  button(panel.get(), {0, 0, 342, 390}, {16, 22, 48, 230}, RIM, "");
  text(panel.get(), 12, 8, "Information (development world)", GOLD, 12);
  rect(panel.get(), 10, 28, 322, 1, RIM);
  sheet.add("panel", panel.get());
  const std::array<std::pair<std::pair<int, int>, std::string_view>, 7> tabs{{
      {{96, 26}, "News"},
      {{130, 28}, "Terms of Use"},
      {{140, 30}, "Getting Started"},
      {{128, 28}, "Announcement"},
      {{136, 28}, "Strategy Guide"},
      {{116, 26}, "Game Forum"},
      {{64, 26}, "FAQ"},
  }};
  int i = 1;
  for (const auto& [size, label] : tabs) {
    Surface s = numbered_box(size.first, size.second, STEEL, label, i);
    sheet.add("tab" + num(i++), s.get());
  }
  Surface next = numbered_box(72, 30, {40, 110, 60}, "Next", 8);
  sheet.add("next", next.get());
  for (int k = 0; k < 6; ++k) {
    Surface s = canvas(26, 26);
    const Rgba fill = k % 3 == 0 ? Rgba{60, 70, 110} : k % 3 == 1 ? Rgba{90, 110, 170} : Rgba{40, 40, 50};
    button(s.get(), {0, 0, 26, 26}, fill, RIM, "");
    arrow(s.get(), 6, 6, 14, 14, k < 3 ? 'u' : 'd', GOLD);
    sheet.add(std::string(k < 3 ? "up" : "down") + num(k % 3), s.get());
  }
  return sheet.bytes();
}

std::string server_sheet() {
  Sheet sheet(Decode::ui);
  Surface panel = canvas(501, 344);
  button(panel.get(), {0, 0, 501, 344}, {18, 26, 52, 230}, RIM, "");
  text(panel.get(), 14, 320, "Servers (development world)", GOLD, 12);
  sheet.add("panel", panel.get());
  const std::array<std::pair<int, std::string_view>, 4> tabs{
      {{96, "SERVER I-V"}, {80, "Wonder"}, {84, "Dynasty"}, {76, "Battle"}}};
  int i = 1;
  for (const auto& [w, label] : tabs) {
    // The lit tab is drawn from the stored colours as they are, without the interface
    // mapping: this ink reads pale yellow through the mapping and white without it
    // (white itself has no stored neighbour and would turn black).
    Surface s = numbered_box(w, 24, STEEL, label, i, {255, 255, 204});
    sheet.add("tab" + num(i++), s.get());
  }
  Surface back = numbered_box(80, 32, {120, 50, 40}, "Back", 5);
  sheet.add("back", back.get());
  Surface next = numbered_box(80, 32, {40, 110, 60}, "Next", 6);
  sheet.add("next", next.get());
  Surface slot = canvas(100, 36);
  button(slot.get(), {0, 0, 100, 36}, {30, 60, 90, 200}, GOLD, "");
  sheet.add("slot", slot.get());
  const std::array<Rgba, 5> loads{
      {{40, 200, 60}, {150, 210, 40}, {230, 200, 40}, {230, 120, 30}, {220, 40, 30}}};
  for (std::size_t k = 0; k < loads.size(); ++k) {
    Surface s = canvas(40, 10);
    rect(s.get(), 0, 0, 40, 10, loads[k]);
    outline(s.get(), 0, 0, 40, 10, 1, DARK);
    sheet.add("load" + num(static_cast<int>(k)), s.get());
  }
  return sheet.bytes();
}

// An 800 x 600 backdrop: a vertical gradient, a horizon of hills and a title.
std::string backdrop(Rgba top, Rgba bottom, std::string_view title) {
  Surface s = opaque(800, 600, top);
  for (int y = 0; y < 600; ++y) {
    const auto mix = [&](std::uint8_t a, std::uint8_t b) {
      return static_cast<std::uint8_t>(a + (b - a) * y / 599);
    };
    rect(s.get(), 0, y, 800, 1, {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)});
  }
  for (int k = 0; k < 5; ++k) ellipse(s.get(), 80 + 170 * k, 600, 160, 110 + 23 * (k % 3), {20, 50, 40});
  text(s.get(), 24, 540, title, GOLD, 16);
  text(s.get(), 24, 566, "Generated art: no game files are installed.", INK, 12);
  return encode_jpeg(s.get(), 85);
}

// The interface effects: 87 frames (glow bars, stars, star glows and circles at the
// frames the screens play), then the hover and click sounds.
std::string button_sheet() {
  Sheet sheet(Decode::ui);
  for (int i = 0; i < 87; ++i) {
    if (i >= 2 && i < 14) {
      Surface s = canvas(220, 14);
      const auto v = static_cast<std::uint8_t>(120 + 10 * (i - 2));
      ellipse(s.get(), 110, 7, 108, 6, {v, v, 60, 200});
      sheet.add("glow" + num(i), s.get(), 110, 7);
    } else if (i >= 28 && i < 48) {
      Surface s = canvas(24, 24);
      const int r = 3 + (i - 28) % 9;
      rect(s.get(), 12 - r, 11, 2 * r, 2, {255, 250, 200});
      rect(s.get(), 11, 12 - r, 2, 2 * r, {255, 250, 200});
      sheet.add("star" + num(i), s.get(), 12, 12);
    } else if (i >= 68 && i < 76) {
      Surface s = canvas(48, 48);
      ring(s.get(), 24, 24, 10 + 2 * (i - 68), 3, {120, 200, 255, 200});
      sheet.add("circle" + num(i), s.get(), 24, 24);
    } else {
      Surface s = numbered_box(16, 16, {60, 60, 60}, "", i);
      sheet.add("fx" + num(i), s.get());
    }
  }
  const auto tone = [](int hz, int ms) {
    std::vector<std::int16_t> v(static_cast<std::size_t>(22050 * ms / 1000));
    for (std::size_t k = 0; k < v.size(); ++k) {
      const double fade = 1.0 - static_cast<double>(k) / static_cast<double>(v.size());
      v[k] = static_cast<std::int16_t>(
          6000.0 * fade * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(k) / 22050.0));
    }
    return wav_bytes(v, 22050);
  };
  sheet.add_raw("hover.wav", tone(880, 40));
  sheet.add_raw("click.wav", tone(440, 80));
  return sheet.bytes();
}

// ---- Windows ---------------------------------------------------------------------

std::string window_sheet() {
  Sheet sheet(Decode::ui);
  sheet.add_raw("friends", *detail::friend_menu_block(0));  // the friends panel
  sheet.add("status", detail::status_page_frame().get());   // 1
  sheet.add("pet", detail::pet_status_frame().get());       // 2
  // Small plain frames that hold the places of frames the development world does not draw.
  const auto pads = [&sheet](int from, int to) {
    for (int i = from; i < to; ++i) {
      if (auto friends = detail::friend_menu_block(i)) {
        sheet.add_raw("friends" + num(i), std::move(*friends));
        continue;
      }
      if (i == 4) {
        Surface panel = detail::equipment_panel_frame();
        detail::equipment_panel_letters(panel.get());
        sheet.add("equipment", panel.get());
        continue;
      }
      if (auto panel = detail::panel_menu_block(i)) {
        sheet.add_raw("panel" + num(i), std::move(*panel));
        continue;
      }
      if (auto store = detail::storage_menu_block(i)) {
        sheet.add_raw("storage" + num(i), std::move(*store));
        continue;
      }
      if (auto guild = detail::guild_menu_block(i)) {
        sheet.add_raw("guild" + num(i), std::move(*guild));
        continue;
      }
      Surface s = canvas(8, 8);
      button(s.get(), {0, 0, 8, 8}, {40, 40, 60}, RIM, "");
      sheet.add("pad" + num(i), s.get());
    }
  };
  pads(3, 19);
  sheet.add("confirm", detail::confirm_box_frame().get());  // 19
  pads(20, 22);
  sheet.add("title", detail::title_window_frame().get());  // 22
  {
    // The talk box: 600 x 195, a plain middle between two rules and the name plate at
    // (24, 157) in the bottom band. Opaque, so that nothing of the field shows through
    // the text.
    const int w = 600, h = 195;
    Surface s = canvas(w, h);
    button(s.get(), {0, 0, w, h}, {20, 26, 50}, RIM, "");
    for (int y = 4; y < h - 4; ++y)
      rect(s.get(), 4, y, w - 8, 1, {static_cast<std::uint8_t>(20 + y / 8), 28, 60});
    rect(s.get(), 12, 2, 2, h - 4, RIM);
    rect(s.get(), w - 14, 2, 2, h - 4, RIM);
    for (int x = 40; x < w - 40; x += 40) rect(s.get(), x, 6, 16, 8, GOLD);
    rect(s.get(), 24, h - 38, 126, 24, {110, 80, 40});
    outline(s.get(), 24, h - 38, 126, 24, 1, GOLD);
    sheet.add("talk", s.get());
  }
  {
    // 24, the compact bag: 280 x 260, a title band with the title field, the close box
    // at (244, 12, 32, 32) and a 6 x 4 grid of 35-pixel wells from (25, 55) on a 40-pixel
    // pitch. The band is bare where the page tabs go (from (108, 15) on a 32 pitch): a
    // paged window letters its own tabs there, and an unpaged one (the buy and stall
    // windows) centres its title word over that place.
    const int w = 280, h = 260;
    Surface s = canvas(w, h);
    button(s.get(), {0, 0, w, h}, {24, 32, 64}, RIM, "");
    rect(s.get(), 2, 2, w - 4, 46, {40, 52, 96});
    rect(s.get(), 20, 18, 80, 22, {20, 24, 44});
    for (int k = 6; k < 26; ++k) {
      rect(s.get(), 244 + k, 12 + k, 2, 1, {240, 90, 80});
      rect(s.get(), 244 + 31 - k, 12 + k, 2, 1, {240, 90, 80});
    }
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 6; ++c) outline(s.get(), 25 + 40 * c, 55 + 40 * r, 35, 35, 1, RIM);
    sheet.add("bag", s.get());
  }
  {
    // 25, the give panel laid under the bag (devworld_crafting.cpp).
    sheet.add("give", detail::give_panel_frame().get());
  }
  pads(26, 35);
  {
    // 35, the one-line prompt: 279 x 105, the field at (57, 39, 159, 23), the Confirm
    // and Cancel labels at (63, 64, 64, 20) and (156, 64, 54, 20).
    const int w = 279, h = 105;
    Surface s = canvas(w, h);
    button(s.get(), {0, 0, w, h}, {24, 32, 64}, RIM, "");
    rect(s.get(), 57, 39, 159, 23, {12, 14, 28});
    outline(s.get(), 57, 39, 159, 23, 1, RIM);
    button(s.get(), {63, 64, 64, 20}, STEEL, RIM, "Confirm");
    button(s.get(), {156, 64, 54, 20}, STEEL, RIM, "Cancel");
    sheet.add("prompt", s.get());
  }
  pads(36, 38);
  {
    // 38, the Join Guild window: 427 x 408, the column header over the list well at
    // (29, 69, 349, 138), the arrows at (386, 158) and (386, 182), the message well at
    // (29, 231, 349, 122) and the Join Guild label at (160, 357, 84, 22).
    const int w = 427, h = 408;
    Surface s = canvas(w, h);
    button(s.get(), {0, 0, w, h}, {24, 32, 64}, RIM, "");
    rect(s.get(), 2, 2, w - 4, 26, {50, 70, 120});
    text(s.get(), 10, 7, "Join Guild", GOLD, 12);
    for (int k = 6; k < 20; ++k) {  // the close cross in (382, 0, 40, 26)
      rect(s.get(), 392 + k, k, 2, 1, {240, 90, 80});
      rect(s.get(), 392 + 25 - k, k, 2, 1, {240, 90, 80});
    }
    const std::array<std::pair<int, std::string_view>, 4> heads{
        {{29, "Name"}, {151, "Leader"}, {270, "Level"}, {319, "Members"}}};
    const std::array<int, 5> edges{29, 151, 270, 319, 378};
    for (std::size_t i = 0; i < heads.size(); ++i) {
      text_in(s.get(), {heads[i].first, 48, edges[i + 1] - edges[i], 18}, heads[i].second, GOLD, 12);
    }
    rect(s.get(), 29, 69, 349, 138, {12, 14, 28});
    outline(s.get(), 29, 69, 349, 138, 1, RIM);
    button(s.get(), {386, 158, 17, 17}, STEEL, RIM, "");
    arrow(s.get(), 389, 161, 11, 11, 'u', GOLD);
    button(s.get(), {386, 182, 17, 17}, STEEL, RIM, "");
    arrow(s.get(), 389, 185, 11, 11, 'd', GOLD);
    text(s.get(), 29, 214, "Message", GOLD, 12);
    rect(s.get(), 29, 231, 349, 122, {12, 14, 28});
    outline(s.get(), 29, 231, 349, 122, 1, RIM);
    button(s.get(), {160, 357, 84, 22}, STEEL, RIM, "Join Guild");
    sheet.add("joinguild", s.get());
  }
  pads(39, 44);
  sheet.add("resistance", detail::resistance_page_frame().get());  // 44
  pads(45, 46);
  sheet.add("petskill", detail::pet_skill_frame().get());    // 46
  sheet.add("petgrowth", detail::pet_growth_frame().get());  // 47
  pads(48, 55);  // the inbox, the composer (with the Sort button's letters), the letter and pads
  sheet.add("gearmaking", detail::gear_making_frame().get());  // 55
  return sheet.bytes();
}

// The button sheet runs to the resistance label's pressed frame.
constexpr int STATUS_BUTTON_FRAMES = 184;
// The HUD's envelope (a letter in the mailbox).
constexpr int MAIL_ENVELOPE_FRAME = 165;

std::string map_button_sheet() {
  constexpr std::array<std::pair<int, int>, 8> sizes{
      {{40, 20}, {40, 25}, {40, 17}, {30, 16}, {30, 16}, {50, 20}, {50, 20}, {50, 25}}};
  Sheet sheet(Decode::ui);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const auto [w, h] = sizes[i];
    const auto c = static_cast<std::uint8_t>(50 + 20 * i);
    Surface s = numbered_box(w, h, {c, 70, 110}, "", static_cast<int>(i));
    text_in(s.get(), {0, 0, w, h}, "B" + num(static_cast<int>(i)), INK, 11);
    sheet.add("b" + num(static_cast<int>(i)), s.get());
  }
  // The status and list windows' text buttons and tabs and the HUD's envelope, among
  // small frames holding the other places (where the status windows and the list windows
  // name one frame, the status windows' art stands).
  auto drawn = detail::status_button_frames();
  for (int i = static_cast<int>(sizes.size()); i < STATUS_BUTTON_FRAMES; ++i) {
    const auto art = std::find_if(drawn.begin(), drawn.end(), [i](const auto& d) { return d.first == i; });
    if (auto friends = detail::friend_button_block(i)) {
      sheet.add_raw("b" + num(i), std::move(*friends));
    } else if (i >= 86 && i <= 89) {
      sheet.add("b" + num(i), detail::equipment_button_frame(i).get());
    } else if (i == MAIL_ENVELOPE_FRAME) {
      Surface envelope = canvas(32, 32);
      rect(envelope.get(), 3, 7, 26, 18, {235, 225, 190, 255});
      outline(envelope.get(), 3, 7, 26, 18, 1, {120, 90, 60, 255});
      arrow(envelope.get(), 4, 8, 24, 9, 'd', {200, 170, 120, 255});  // the flap
      text_in(envelope.get(), {0, 24, 32, 8}, "MAIL", INK, 8);
      sheet.add("envelope", envelope.get());
    } else if (art != drawn.end()) {
      sheet.add("b" + num(i), art->second.get());
    } else if (auto store = detail::storage_button_block(i)) {
      sheet.add_raw("b" + num(i), std::move(*store));
    } else if (auto block = detail::panel_button_block(i)) {
      sheet.add_raw("b" + num(i), std::move(*block));
    } else {
      sheet.add("b" + num(i), numbered_box(16, 16, {60, 60, 60}, "", i).get());
    }
  }
  // The guild window's Manage label, after small frames holding the places between.
  for (int i = STATUS_BUTTON_FRAMES; i <= detail::GUILD_MANAGE_PRESSED; ++i) {
    if (auto guild = detail::guild_button_block(i)) {
      sheet.add_raw("b" + num(i), std::move(*guild));
    } else {
      sheet.add("b" + num(i), numbered_box(16, 16, {60, 60, 60}, "", i).get());
    }
  }
  return sheet.bytes();
}

// Item icons: 32 x 32, a shape per kind and the icon's number.
constexpr int ITEM_ICON_FRAMES = 125;
constexpr std::int64_t MAX_ITEM_ICON = 4095;  // a frame past it is left to the game's own art

// The icon frames the rules' own items name past the numbered ones, each with the name of
// the first item that names it.
std::map<int, std::string> built_in_icons() {
  std::map<int, std::string> out;
  for (const auto& [type, entry] : rules::items::CATALOG()) {
    if (!entry || !entry->icon || *entry->icon < ITEM_ICON_FRAMES || *entry->icon > MAX_ITEM_ICON) continue;
    out.try_emplace(static_cast<int>(*entry->icon), entry->name);
  }
  return out;
}

// A placeholder for an item of the rules' own: the Pickaxe drawn, any other the first
// letters of its name on a pad.
Surface built_in_icon(const std::string& name) {
  Surface s = canvas(32, 32);
  rect(s.get(), 0, 0, 32, 32, {30, 30, 40, 220});
  outline(s.get(), 0, 0, 32, 32, 1, {110, 110, 130, 255});
  if (name == "Pickaxe") {
    for (int k = 0; k < 20; ++k) rect(s.get(), 8 + k, 26 - k, 3, 3, {150, 110, 70, 255});  // the haft
    for (int k = 0; k < 9; ++k) {  // the head, across the haft's top
      rect(s.get(), 17 + k, 3 + k / 2, 3, 2, {200, 200, 215, 255});
      rect(s.get(), 17 + k, 4 + k, 2, 2, {200, 200, 215, 255});
    }
    return s;
  }
  text_in(s.get(), {0, 0, 32, 32}, name.substr(0, 3), INK, 10);
  return s;
}

std::string item_sheet() {
  Sheet sheet(Decode::ui);
  const std::array<Rgba, 4> colours{{{200, 60, 60}, {60, 120, 220}, {200, 200, 200}, {220, 180, 40}}};
  // Past the first sixteen: the mail's amount icons (33 contribution, 112 talent, 124 the
  // ingots) and numbered pads for the frames between.
  // Frames 16 on: the crafting items' icons.
  const std::vector<Surface> crafting = detail::crafting_icons();
  for (int i = 0; i < ITEM_ICON_FRAMES; ++i) {
    if (i >= detail::DEV_ICON_HOLY && i < detail::DEV_ICON_HOLY + static_cast<int>(crafting.size())) {
      sheet.add("item" + num(i), crafting[static_cast<std::size_t>(i - detail::DEV_ICON_HOLY)].get());
      continue;
    }
    if (i >= detail::DEV_ICON_ORES && i < detail::DEV_ICON_ORES + 10) {
      sheet.add("item" + num(i), detail::ore_icon(i - detail::DEV_ICON_ORES + 1).get());
      continue;
    }
    Surface s = canvas(32, 32);
    rect(s.get(), 0, 0, 32, 32, {30, 30, 40, 220});
    if (i >= 16) {
      const auto amount = [&](Rgba c, std::string_view word) {
        disc(s.get(), 16, 14, 11, c);
        text_in(s.get(), {0, 20, 32, 12}, word, INK, 9);
      };
      if (i == 33)
        amount({200, 80, 200}, "CP");
      else if (i == 112)
        amount({80, 180, 240}, "TAL");
      else if (i == 124)
        amount({240, 200, 60}, "ING");
      else
        text(s.get(), 2, 10, num(i), {120, 120, 140}, 9);
      sheet.add("item" + num(i), s.get());
      continue;
    }
    const Rgba c = colours[static_cast<std::size_t>(i % 4)];
    switch (i % 4) {
      case 0:
        disc(s.get(), 16, 18, 9, c);
        rect(s.get(), 13, 4, 6, 6, c);
        break;  // potion
      case 1:
        rect(s.get(), 8, 8, 16, 18, c);
        break;  // book
      case 2:
        rect(s.get(), 15, 3, 3, 22, c);
        rect(s.get(), 9, 22, 15, 3, c);
        break;  // sword
      default:
        ring(s.get(), 16, 16, 10, 3, c);
        break;  // ring
    }
    text(s.get(), 2, 20, num(i), INK, 11);
    sheet.add("item" + num(i), s.get());
  }
  // Then as far as the rules' own items reach, a placeholder where one names the frame
  // (a small blank between them).
  const std::map<int, std::string> built_in = built_in_icons();
  const int last = built_in.empty() ? ITEM_ICON_FRAMES - 1 : built_in.rbegin()->first;
  for (int i = ITEM_ICON_FRAMES; i <= last; ++i) {
    const auto it = built_in.find(i);
    Surface s = it == built_in.end() ? canvas(2, 2) : built_in_icon(it->second);
    sheet.add("item" + num(i), s.get());
  }
  return sheet.bytes();
}

// The click marker: four frames of a shrinking ring, centred on the spot (numbered with
// the marks).
std::string marker_sheet() {
  Sheet sheet(Decode::ui);
  for (int i = 0; i < 4; ++i) {
    Surface s = canvas(40, 24);
    ellipse(s.get(), 20, 12, 19 - 4 * i, 11 - 2 * i, {250, 230, 80, 120});
    ellipse(s.get(), 20, 12, 15 - 4 * i > 0 ? 15 - 4 * i : 1, 8 - 2 * i > 0 ? 8 - 2 * i : 1, {0, 0, 0, 0});
    if (detail::marks()) text(s.get(), 17, 5, num(i), INK, 11);
    sheet.add("point" + num(i), s.get(), 20, 12);
  }
  return sheet.bytes();
}

// A map object: a lamp post with a flame that flickers over four frames (numbered with
// the marks).
std::string lamp_sheet() {
  Sheet sheet(Decode::ui);
  for (int i = 0; i < 4; ++i) {
    Surface s = canvas(24, 72);
    rect(s.get(), 10, 16, 4, 56, {60, 60, 70});
    rect(s.get(), 4, 8, 16, 12, {90, 90, 100});
    disc(s.get(), 12, 12, 4 + i % 2, {255, static_cast<std::uint8_t>(160 + 25 * i), 40});
    if (detail::marks()) text(s.get(), 1, 50, num(i), INK, 11);
    sheet.add("lamp" + num(i), s.get(), 12, 70);
  }
  return sheet.bytes();
}

// A doorway's portal: a ring of light over a dark arch, pulsing over four frames, anchored
// on its bottom middle. The world map pins the tag of the exit beside it to it.
std::string portal_sheet() {
  Sheet sheet(Decode::ui);
  for (int i = 0; i < 4; ++i) {
    Surface s = canvas(48, 64);
    ellipse(s.get(), 24, 34, 20, 28, {90, 140, 230, 200});
    ellipse(s.get(), 24, 34, 14 - i, 22 - i, {20, 30, 70, 220});
    ellipse(s.get(), 24, 58, 18, 5, {160, 200, 255, 160});
    if (detail::marks()) text(s.get(), 20, 26, num(i), INK, 11);
    sheet.add("portal" + num(i), s.get(), 24, 62);
  }
  return sheet.bytes();
}

// ---- Pointers --------------------------------------------------------------------

// A 32 x 32 arrow pointer with a badge of the kind's colour on a clear ground (the cursor's
// transparency mask); two frames, the badge's brightness changing between them.
std::string pointer(Rgba badge) {
  std::vector<std::string> frames;
  for (int f = 0; f < 2; ++f) {
    CurSpec spec;
    spec.width = spec.height = 32;
    spec.bpp = 32;
    spec.pixels.assign(32 * 32, {0, 0, 0, 0});
    const auto at = [&](int x, int y) -> std::array<std::uint8_t, 4>& {
      return spec.pixels[static_cast<std::size_t>(y * 32 + x)];
    };
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x <= y * 3 / 5; ++x) {
        const bool edge = x == 0 || x == y * 3 / 5 || y == 19;
        at(x, y) = edge ? std::array<std::uint8_t, 4>{0, 0, 0, 255}
                        : std::array<std::uint8_t, 4>{255, 255, 255, 255};
      }
    const int lift = f == 0 ? 0 : 60;
    for (int y = 18; y < 30; ++y)
      for (int x = 14; x < 26; ++x)
        at(x, y) = {static_cast<std::uint8_t>(std::min(255, badge.r + lift)),
                    static_cast<std::uint8_t>(std::min(255, badge.g + lift)),
                    static_cast<std::uint8_t>(std::min(255, badge.b + lift)), 255};
    // The cursor format reads a pixel as opaque unless its mask bit is set: every pixel the
    // arrow and the badge leave empty is masked out.
    spec.transparent.resize(spec.pixels.size());
    for (std::size_t i = 0; i < spec.pixels.size(); ++i) spec.transparent[i] = spec.pixels[i][3] == 0;
    frames.push_back(cur_bytes(spec));
  }
  return acon_bytes(frames);
}

void add_pointers(Members& out) {
  const std::array<std::pair<int, Rgba>, 11> kinds{{
      {0, {255, 255, 255}},   // the plain pointer
      {2, {80, 200, 80}},     // party
      {3, {220, 40, 40}},     // attack
      {4, {240, 200, 60}},    // give
      {5, {60, 200, 200}},    // trade
      {6, {240, 120, 200}},   // friend
      {7, {160, 110, 60}},    // bag
      {8, {80, 140, 240}},    // talk
      {9, {170, 80, 240}},    // skill
      {10, {150, 150, 150}},  // defend
      {11, {240, 140, 40}},   // capture
  }};
  for (const auto& [n, colour] : kinds) out["system/mouse" + num(n) + ".ani"] = pointer(colour);
}

// ---- Sounds ----------------------------------------------------------------------

std::string chime(std::array<int, 3> hz, double seconds) {
  const int rate = 22050;
  std::vector<std::int16_t> v(static_cast<std::size_t>(rate * seconds));
  for (std::size_t k = 0; k < v.size(); ++k) {
    const double t = static_cast<double>(k) / rate;
    const double fade = 1.0 - static_cast<double>(k) / static_cast<double>(v.size());
    double sum = 0;
    for (int h : hz) sum += std::sin(2.0 * std::numbers::pi * h * t);
    v[k] = static_cast<std::int16_t>(3000.0 * fade * sum);
  }
  return wav_bytes(v, rate);
}

}  // namespace

namespace detail {

void interface_members(Members& out) {
  out["system/Button.mda"] = button_sheet();
  out["system/c1meu005b.MDA"] = menu_sheet();
  out["system/c1meu005c.MDA"] = info_sheet();
  out["system/c1meu010.MDA"] = server_sheet();
  out["system/c1meu005b.JPG"] =
      backdrop({20, 30, 70}, {90, 120, 160}, "Kestrun II Thessil - development world");
  out["system/c1meu005c.jpg"] = backdrop({40, 30, 60}, {120, 90, 120}, "Kestrun II Thessil - information");
  out["system/MapMenu.MDA"] = window_sheet();
  out["system/MapButton.MDA"] = map_button_sheet();
  out["system/lock.MDA"] = detail::lock_sheet();
  out["system/glow.MDA"] = detail::glow_sheet();
  {
    Sheet tabs(Decode::ui);
    for (int i = 0; i < 12; ++i) tabs.add("tab" + num(i), detail::equipment_tab_frame(i).get());
    out["system/MapButton02.mda"] = tabs.bytes();
  }
  out["system/Item.MDA"] = item_sheet();
  out["mda/point.MDA"] = marker_sheet();
  out["mda/lamp.MDA"] = lamp_sheet();
  out["mda/obj101.MDA"] = portal_sheet();
  add_pointers(out);
}

void sound_members(Members& out, const std::filesystem::path& scratch) {
  out["efc/Back044.wav"] = chime({523, 659, 784}, 0.6);  // an item obtained
  out["efc/Back002.wav"] = chime({196, 247, 294}, 1.5);  // the pond's ambient hum
  // Music: a soft chord for the front screens and for each zone's track. Without ffmpeg
  // the world has no music (said on stderr); the client logs each missing track.
  try {
    out["music/Menu01.mp3"] = mp3_of(chime({262, 330, 392}, 4.0), scratch);
    out["music/Menu02.mp3"] = mp3_of(chime({247, 311, 370}, 4.0), scratch);
    out["music/Mus016.mp3"] = mp3_of(chime({220, 277, 330}, 4.0), scratch);
    out["music/Mus002.mp3"] = mp3_of(chime({294, 370, 440}, 4.0), scratch);
  } catch (const std::runtime_error& e) {
    std::fprintf(stderr, "devworld: no music (%s); scripts/setup installs ffmpeg\n", e.what());
    for (const char* track : {"music/Menu01.mp3", "music/Menu02.mp3", "music/Mus016.mp3", "music/Mus002.mp3"})
      out.erase(track);
  }
}

}  // namespace detail

}  // namespace ks2::devkit::world
