// The development world's guild windows: the guild window (frame 9 of the window sheet),
// the management window (37) and the rank ladder (42), each a plain lettered panel laid
// out on the windows' own boxes, and the Manage label's hover and pressed frames (186,
// 187 of the button sheet); the gods' challenge quest and the Vedor Ive, the guild quest
// run against the clock; the developer account's gms.json.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "rules/charnames.h"
#include "rules/guilds/gods.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using namespace palette;

// Draws the two scroll buttons of a list. The letter paired with each box, 'u' or 'd', is handed
// to arrow() as its direction, so swapping the arguments swaps the places but not the meaning.
void arrow_pair(SDL_Surface* s, SDL_Rect up, SDL_Rect down) {
  for (const auto& [r, dir] : {std::pair{up, 'u'}, std::pair{down, 'd'}}) {
    button(s, r, STEEL, RIM, "");
    // The arrow is inset 3 pixels on each side, so a box must be larger than 6 x 6 to show one: 19
    // x 21 leaves 13 x 15, and the smallest used here, 17 x 17, leaves 11 x 11.
    arrow(s, r.x + 3, r.y + 3, r.w - 6, r.h - 6, dir, GOLD);
  }
}

// Draws a close mark in the largest square that fits the box, centred across it but flush with its
// top. A 40 x 26 box at x 402 gives a 26-pixel square starting at x 409.
void cross(SDL_Surface* s, SDL_Rect box) {
  const int size = std::min(box.w, box.h);
  const int x = box.x + (box.w - size) / 2, y = box.y;
  // Both strokes advance one row per step and skip 5 rows at either end of the square, so a box
  // whose shorter side is 10 or less gets no mark at all.
  for (int k = 5; k < size - 5; ++k) {
    rect(s, x + k, y + k, 2, 1, CROSS);
    rect(s, x + size - 1 - k, y + k, 2, 1, CROSS);
  }
}

// The base each of the three windows starts from. It must come first, since its fill covers the
// whole canvas; the caller owns the returned surface and draws the rest over it.
Surface panel(int w, int h, std::string_view title, int band) {
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, PANEL, RIM, "");
  // The band goes over the plate but starts 2 pixels in from the left, top and right, which leaves
  // the plate's edge showing there. The title is painted last, at a fixed spot whatever the band's
  // height.
  rect(s.get(), 2, 2, w - 4, band, {50, 70, 120});
  text(s.get(), 10, 7, title, GOLD, 12);
  return s;
}

// A label painted left of a field box.
void caption(SDL_Surface* s, SDL_Rect field, std::string_view words, int width) {
  // The words' box ends 4 pixels short of the field, so width may not exceed field.x - 4 or the
  // caption starts off the canvas.
  text_in(s, {field.x - width - 4, field.y, width, field.h}, words, GOLD, 11);
}

// 9, the guild window: 376 x 440; nine fields, the board with its arrows, Manage.
Surface guild_frame() {
  Surface s = panel(376, 440, "Guild", 20);
  cross(s.get(), {332, 29, 32, 32});
  const std::array<std::pair<SDL_Rect, std::string_view>, 9> fields{{
      {{99, 69, 165, 21}, "Name"},
      {{99, 100, 165, 21}, "Founder"},
      {{99, 132, 165, 21}, "Leader"},
      {{99, 162, 100, 21}, "Gold"},
      {{283, 162, 71, 21}, "Level"},
      {{99, 193, 100, 21}, "Exp"},
      {{283, 193, 71, 21}, "Repute"},
      {{99, 225, 100, 21}, "Members"},
      {{283, 225, 71, 21}, "War Exp"},
  }};
  for (const auto& [box, words] : fields) {
    well(s.get(), box);
    // x 200 parts the two columns. At 283 a caption 70 wide starts at 209, clear of the left field
    // that ends at 199; one of 80 would touch it. The left column at 99 has room for 80, starting
    // at 15.
    caption(s.get(), box, words, box.x > 200 ? 70 : 80);
  }
  text(s.get(), 16, 258, "Message", GOLD, 12);
  well(s.get(), {16, 276, 304, 119});
  arrow_pair(s.get(), {322, 344, 19, 21}, {322, 372, 19, 21});
  // Its 80 x 22 matches the canvas in guild_button_block, whose hover and pressed frames carry the
  // same label; change both sizes together.
  button(s.get(), {25, 407, 80, 22}, STEEL, RIM, "Manage");
  return s;
}

// 37, the management window: 450 x 455; the portrait slot, the name and six value
// boxes, the member and approval wells with their arrows, and the five labels.
Surface management_frame() {
  Surface s = panel(450, 455, "Management", 24);
  // With this box the strokes fall on rows 5 to 20, inside the title band's rows 2 to 25.
  cross(s.get(), {402, 0, 40, 26});
  ring(s.get(), 115, 76, 30, 2, RIM);
  well(s.get(), {33, 129, 174, 23});
  const std::array<std::string_view, 6> names{"Level", "ID", "Race", "Donated", "Service", "Offline"};
  for (int i = 0; i < 6; ++i) {
    // Rows step 25 for boxes 23 high, a gap of 2: Level starts at 162 and Offline at 287, ending
    // at 310, above the first labels at 327. The captions, 66 wide, start at 33, in line with the
    // name well.
    const SDL_Rect box{103, 162 + 25 * i, 104, 23};
    well(s.get(), box);
    caption(s.get(), box, names[static_cast<std::size_t>(i)], 66);
  }
  // The two headings are 121 and 59 wide, together the 180 of the well below, so a change to one
  // column has to be taken from the other.
  text_in(s.get(), {225, 46, 121, 18}, "Nickname", GOLD, 12);
  text_in(s.get(), {346, 46, 59, 18}, "Rank", GOLD, 12);
  well(s.get(), {225, 66, 180, 189});
  arrow_pair(s.get(), {411, 201, 17, 17}, {411, 223, 17, 17});
  text(s.get(), 225, 274, "Member Approval", GOLD, 12);
  well(s.get(), {225, 294, 180, 133});
  arrow_pair(s.get(), {411, 374, 17, 17}, {411, 398, 17, 17});
  const std::array<std::pair<SDL_Rect, std::string_view>, 5> labels{{{{36, 328, 54, 20}, "Accept"},
                                                                     {{142, 327, 54, 20}, "Demote"},
                                                                     {{36, 359, 54, 20}, "Reject"},
                                                                     {{142, 360, 54, 20}, "Remove"},
                                                                     {{75, 401, 76, 20}, "Quit Guild"}}};
  for (const auto& [box, words] : labels) button(s.get(), box, STEEL, RIM, words);
  return s;
}

// 42, the rank ladder: 450 x 455; the member table under its headings, the rank list with
// its (idle) arrows, and the three labels.
Surface ladder_frame() {
  Surface s = panel(450, 455, "Guild Ranks", 24);
  cross(s.get(), {402, 0, 40, 26});
  const std::array<std::pair<SDL_Rect, std::string_view>, 5> heads{{{{15, 46, 111, 18}, "Nickname"},
                                                                    {{126, 46, 55, 18}, "Level"},
                                                                    {{181, 46, 65, 18}, "Race"},
                                                                    {{246, 46, 100, 18}, "Service Rate"},
                                                                    {{346, 46, 59, 18}, "Rank"}}};
  // The headings abut without gaps from 15 to 405, exactly the span of the member table's well
  // beneath them.
  for (const auto& [box, words] : heads) text_in(s.get(), box, words, GOLD, 12);
  well(s.get(), {15, 66, 390, 189});
  arrow_pair(s.get(), {411, 201, 18, 18}, {411, 224, 18, 18});
  text(s.get(), 15, 274, "Ranks", GOLD, 12);
  well(s.get(), {15, 294, 180, 133});
  arrow_pair(s.get(), {201, 377, 18, 18}, {201, 400, 18, 18});
  button(s.get(), {250, 327, 70, 22}, STEEL, RIM, "Promote");
  button(s.get(), {358, 327, 58, 22}, STEEL, RIM, "Demote");
  button(s.get(), {260, 372, 142, 22}, STEEL, RIM, "Transfer ownership");
  return s;
}

}  // namespace

// Gives the encoded block for the three window frames drawn here and nullopt for every other
// index. The default case returns early, so the still empty surface never reaches block_of.
std::optional<std::string> guild_menu_block(int index) {
  Surface s;
  switch (index) {
    case 9:
      s = guild_frame();
      break;
    case 37:
      s = management_frame();
      break;
    case 42:
      s = ladder_frame();
      break;
    default:
      return std::nullopt;
  }
  return block_of(s.get(), Decode::ui);
}

std::optional<std::string> guild_button_block(int index) {
  // Past this guard the index is one of two, so "not pressed" below can only mean hover.
  if (index != GUILD_MANAGE_HOVER && index != GUILD_MANAGE_PRESSED) return std::nullopt;
  Surface s = canvas(80, 22);
  const bool pressed = index == GUILD_MANAGE_PRESSED;
  // The plate fills the whole canvas, leaving no margin round the label. Only the fill colour
  // tells the two states apart: amber for pressed, light blue for hover.
  button(s.get(), {0, 0, 80, 22}, pressed ? Rgba{170, 130, 50} : Rgba{100, 124, 170}, RIM, "Manage", INK);
  return block_of(s.get(), Decode::ui);
}

// A quest of one stage with no rewards entry and no clock, unlike titan_quest below.
core::Json god_quest() {
  using core::Json;
  return Json{
      {"id", rules::guilds::GOD_QUEST},
      {"name", "The Gods' Challenge"},
      {"summary", "The guild's head has chosen a god to face."},
      {"category", "guild"},
      {"repeatable", true},
      {"stages", Json::array({Json{{"kind", "god"}, {"objective", "Face the god with your guild."}}})}};
}

core::Json titan_quest() {
  using core::Json;
  // The stages stand in playing order: the fight at its gate, then the talk with the Quester.
  return Json{
      {"id", VEDOR_IVE_QUEST},
      {"name", "The Vedor Ive"},
      {"summary", "A guild's party runs the Vedor Ive against the clock."},
      {"category", "guild"},
      {"repeatable", true},
      {"timed", true},
      {"guild_quest", Json{{"weight", 1}}},
      {"stages",
       Json::array(
           {Json{{"kind", "fight"},
                 {"fight", VEDOR_IVE_FIGHT},
                 {"npc", VEDOR_IVE_NPC},
                 {"objective", "Run the Vedor Ive at its gate."}},
            Json{{"kind", "talk"}, {"npc", QUESTER_NPC}, {"objective", "Report the run to the Quester."}}})},
      {"rewards", Json{{"exp", 200}, {"gold", 100}, {"guild_exp", 300}}}};
}

// Lists one account and one character name, each in an array of its own. Writing to the key
// replaces whatever the tables held under that file name.
void gms_table(Tables& out) {
  const core::Json doc{{"accounts", core::Json::array({DEV_GM_ACCOUNT})},
                       {"names", core::Json::array({rules::charnames::DEVELOPER_NAME})}};
  out["gms.json"] = core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

void slurs_table(Tables& out) {
  const core::Json doc{{"words", core::Json::array({DEV_LISTED_WORD})}};
  out["slurs.json"] = core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

// Writes the ticker entry alone. Within its lines a colour mark such as #Y or #G is closed by #E,
// and a new line should keep them paired.
void announcements_table(Tables& out) {
  // The owner's texts stay the defaults; the ticker carries a few lines round the strip.
  const core::Json doc{
      {"ticker",
       {{"every_seconds", DEV_TICKER_SECONDS},
        {"lines", core::Json::array({"Welcome to the development world. #YElder Maren#E waits in Amberfield.",
                                     "The Guild Shop opens its stock to guilds with War EXP.",
                                     "Duels in #GBrightwater#E count on the Kung Fu board."})}}}};
  out["announcements.json"] = core::dump_json(doc, {.indent = 2, .ascii = false}) + "\n";
}

}  // namespace ks2::devkit::world::detail
