// The development world's art and table for the toolbar's list windows: the party,
// quest and skill panels of the window sheet, their text buttons and tabs in the button
// sheet, the item mall's frame with its tab art, and data/mall.json. Every frame is a
// plain, lettered placeholder laid out on the windows' own rectangles.
#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "core/json.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using namespace palette;

// Draws two strokes, each step a 2 x 1 dash, kept 5 pixels inside a square of `size`. For a size
// of 28, k runs from 5 to 22, so both strokes span columns 5 to 23. A size of 10 or less draws
// nothing.
void cross(SDL_Surface* s, int x, int y, int size) {
  for (int k = 5; k < size - 5; ++k) {
    rect(s, x + k, y + k, 2, 1, CROSS);
    rect(s, x + size - 1 - k, y + k, 2, 1, CROSS);
  }
}

// Each arrow sits 4 pixels inside its button on every side, so a button must be more than 8 pixels
// wide and high to leave it room.
void arrows(SDL_Surface* s, SDL_Rect up, SDL_Rect down) {
  button(s, up, STEEL, RIM, "");
  arrow(s, up.x + 4, up.y + 4, up.w - 8, up.h - 8, 'u', GOLD);
  button(s, down, STEEL, RIM, "");
  arrow(s, down.x + 4, down.y + 4, down.w - 8, down.h - 8, 'd', GOLD);
}

// The band starts 2 pixels in, to leave the rim showing. The title's place is fixed at (10, 8)
// whatever the band's height, so a window whose band lies lower passes an empty title and a band
// of 0, then paints both itself.
Surface frame(int w, int h, std::string_view title, int band) {
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, PANEL, RIM, "");
  rect(s.get(), 2, 2, w - 4, band, {50, 70, 120});
  if (!title.empty()) text(s.get(), 10, 8, title, GOLD, 12);
  return s;
}

// 5: the party list panel; its title band is left empty for the title sprites.
Surface party_panel() {
  Surface s = frame(330, 232, "", 30);
  cross(s.get(), 292, 5, 28);
  for (const auto& [x, w, head] :
       {std::tuple{22, 130, "Name"}, std::tuple{158, 71, "Race"}, std::tuple{231, 44, "Level"}})
    text_in(s.get(), {x, 46, w, 18}, head, GOLD, 12);
  well(s.get(), {18, 68, 258, 108});
  arrows(s.get(), {285, 125, 22, 20}, {285, 153, 22, 20});
  return s;
}

// 8: the quest log.
Surface quest_panel() {
  Surface s = frame(450, 400, "Quest Log", 36);
  cross(s.get(), 406, 5, 32);
  well(s.get(), {18, 92, 173, 253});
  arrows(s.get(), {195, 298, 20, 20}, {195, 322, 20, 20});
  for (const auto& [y, h, head] :
       {std::tuple{85, 140, "Intro"}, std::tuple{248, 45, "Requirement"}, std::tuple{315, 36, "Reward"}}) {
    // A heading sits 16 pixels above its well, and the heights leave room for it: the Intro well
    // ends at 225 and the next heading starts at 232.
    text(s.get(), 227, y - 16, head, GOLD, 11);
    well(s.get(), {227, y, 205, h});
  }
  return s;
}

// 21: the skill list.
Surface skill_panel() {
  Surface s = frame(370, 440, "", 0);
  // This window's band lies at 30 to 70 instead of at the top edge, hence the empty title and zero
  // band given to `frame`.
  rect(s.get(), 2, 30, 366, 40, {50, 70, 120});
  text(s.get(), 12, 42, "Skills", GOLD, 12);
  cross(s.get(), 332, 36, 32);
  for (const auto& [x, head] :
       {std::pair{17, "My Skill"}, std::pair{160, "Level"}, std::pair{245, "Hot Keys"}})
    text(s.get(), x, 84, head, GOLD, 11);
  well(s.get(), {16, 102, 304, 168});
  arrows(s.get(), {330, 225, 20, 21}, {330, 250, 20, 21});
  well(s.get(), {16, 281, 334, 86});
  text(s.get(), 14, 386, "Talent Point", GOLD, 11);
  well(s.get(), {111, 384, 109, 18});
  text(s.get(), 14, 420, "Upgrade Talent", GOLD, 11);
  well(s.get(), {111, 418, 109, 18});
  button(s.get(), {232, 399, 121, 21}, STEEL, RIM, "Upgrade Skill");
  return s;
}

Surface title(std::string_view words, int w) {
  Surface s = canvas(w, 18);
  text_in(s.get(), {0, 0, w, 18}, words, GOLD, 14);
  return s;
}

// A text button in one of its three states.
Surface text_button(std::string_view words, int w, int h, int state) {
  // `state` indexes the fills unchecked: 0 normal, 1 hover, 2 pressed. The caller must keep it in
  // that range.
  const std::array<Rgba, 3> fills{{STEEL, {100, 124, 170}, {140, 110, 60}}};
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, fills[static_cast<std::size_t>(state)], RIM, words, INK);
  return s;
}

// One button's run of consecutive frames in the button sheet. `states` may be at most 3, the
// number of fills `text_button` has.
struct ButtonArt {
  int first;
  std::string_view words;
  int w, h;
  int states;  // frames from `first`: normal, hover[, pressed]
};
// The runs must not overlap, since the lookup takes the first that holds the index. Some touch: 49
// to 51, 52 to 54 and 55 to 57 follow one another directly.
constexpr std::array<ButtonArt, 11> BUTTONS{{{27, "Confirm", 80, 20, 2},
                                             {49, "Display list", 90, 20, 3},
                                             {52, "Kick", 60, 20, 3},
                                             {55, "Leave", 60, 20, 3},
                                             {83, "Clear", 60, 20, 3},
                                             {116, "Promote", 56, 20, 2},
                                             {151, "Refuse", 80, 20, 2},
                                             {153, "Quit", 80, 20, 2},
                                             {155, "Help", 80, 20, 2},
                                             {157, "Branch", 48, 23, 3},
                                             {160, "Main", 48, 23, 3}}};

// The item mall: 513 x 390, every label and well painted in.
Surface mall_frame() {
  Surface s = frame(513, 390, "Item Mall", 34);
  cross(s.get(), 472, 0, 32);
  // Six columns 40 apart and six rows 39 apart: the last slot, i = 35, lies at (225, 277) and ends
  // at 313, above the page buttons at 334.
  for (int i = 0; i < 36; ++i) well(s.get(), {25 + 40 * (i % 6), 82 + 39 * (i / 6), 37, 36});
  button(s.get(), {91, 334, 20, 21}, STEEL, RIM, "");
  arrow(s.get(), 95, 338, 12, 13, 'l', GOLD);
  // The well overlaps the button on each side by one pixel, so the drawing order decides whose rim
  // shows at each seam.
  well(s.get(), {110, 334, 68, 21});
  button(s.get(), {177, 334, 20, 21}, STEEL, RIM, "");
  arrow(s.get(), 181, 338, 12, 13, 'r', GOLD);
  well(s.get(), {285, 52, 195, 135});
  for (const auto& [y, words] :
       {std::pair{224, "Gold Ingots"}, std::pair{281, "Price"}, std::pair{310, "Stack"}}) {
    text(s.get(), 285, y + 3, words, GOLD, 11);
    well(s.get(), {363, y, 116, 20});
  }
  // The Silver Ingots row, which the window paints over with the ink at (300, 247).
  text(s.get(), 285, 254, "Silver Ingots", GOLD, 11);
  well(s.get(), {363, 252, 116, 20});
  button(s.get(), {366, 339, 42, 20}, STEEL, RIM, "Buy");
  return s;
}

// Indexed by the first number `tab_of` gives, so the order here decides which word each tab frame
// carries.
constexpr std::array<std::string_view, 5> TAB_WORDS{"New", "Potion", "Others", "Material", "Rent"};

}  // namespace

std::optional<std::string> panel_menu_block(int index) {
  Surface s;
  switch (index) {
    case 5:
      s = party_panel();
      break;
    case 8:
      s = quest_panel();
      break;
    case 17:
      s = title("Party", 80);
      break;
    case 18:
      s = title("Display list", 110);
      break;
    case 21:
      s = skill_panel();
      break;
    default:
      return std::nullopt;
  }
  return block_of(s.get(), Decode::ui);
}

// The offset into the matching run is the button's state: index 53 falls in the run from 52, so it
// is Kick in state 1, hover.
std::optional<std::string> panel_button_block(int index) {
  for (const ButtonArt& b : BUTTONS) {
    if (index < b.first || index >= b.first + b.states) continue;
    Surface s = text_button(b.words, b.w, b.h, index - b.first);
    return block_of(s.get(), Decode::ui);
  }
  return std::nullopt;
}

void panel_members(Members& out) {
  SheetWriter sheet;
  {
    Surface s = mall_frame();
    sheet.add("mall", block_of(s.get(), Decode::ui));
  }
  // The tabs: 1 to 12 the Potion to Rent triples, 23 to 25 the New tab's.
  const auto tab_of = [](int f) -> std::optional<std::pair<int, int>> {
    // Frame 5 gives word 1 + 4 / 3 = 2, Others, in state 4 % 3 = 1, hover; frame 12 gives Rent,
    // pressed.
    if (f >= 1 && f <= 12) return std::pair{1 + (f - 1) / 3, (f - 1) % 3};
    if (f >= 23 && f <= 25) return std::pair{0, f - 23};
    return std::nullopt;
  };
  // Frames 13 to 22 belong to no tab but still get a small plain block, so that the names tab1 to
  // tab25 run without a gap.
  for (int f = 1; f <= 25; ++f) {
    Surface s = canvas(46, 25);
    if (const auto t = tab_of(f)) {
      const std::array<Rgba, 3> fills{{STEEL, {100, 124, 170}, {170, 130, 50}}};
      button(s.get(), {0, 0, 46, 25}, fills[static_cast<std::size_t>(t->second)], RIM,
             TAB_WORDS[static_cast<std::size_t>(t->first)], INK);
    } else {
      button(s.get(), {0, 0, 8, 8}, {40, 40, 60}, RIM, "");
    }
    sheet.add("tab" + std::to_string(f), block_of(s.get(), Decode::ui));
  }
  // The bytes are taken only after the mall frame and all the tabs have been added.
  out["system/c1meu031.mda"] = sheet.bytes();
}

void mall_table(Tables& out) {
  using core::Json;
  // `soon` is written only when true; other rows lack the key altogether.
  const auto row = [](std::int64_t type, std::int64_t gold, bool soon = false) {
    Json r{{"type", type}, {"gold", gold}};
    if (soon) r["soon"] = true;
    return r;
  };
  // Each row carries its own price, so the first item, listed under both new and potion at 5 gold,
  // has to be changed in both to stay equal. The material row is marked soon and has a price of 0,
  // and rent keeps its key with an empty list.
  const Json tabs{{"new", Json::array({row(DEV_ITEM_FIRST, 5), row(DEV_ITEM_FIRST + 3, 40),
                                       row(DEV_ITEM_FIRST + 2, 25)})},
                  {"potion", Json::array({row(DEV_ITEM_FIRST, 5)})},
                  {"others", Json::array({row(DEV_ITEM_FIRST + 1, 12)})},
                  {"material", Json::array({row(DEV_ITEM_FIRST + 3, 0, true)})},
                  {"rent", Json::array()}};
  out["mall.json"] = core::dump_json(Json{{"tabs", tabs}}, {.indent = 2, .ascii = false}) + "\n";
}

}  // namespace ks2::devkit::world::detail
