// The friends and mail windows' art for the development world: the friends panel (frame
// 0 of the window sheet), the History log (3), the message reader (10), the Send box (11),
// the player search (13), the Status check (14), the Please Enter box (36), the inbox
// (48), the composer (49, whose Sent label also gives the Sort button its S and t) and the
// letter (50); the panel's Buddy, Guest and Block tabs (12 to 20 of the button sheet) and
// the gold and experience icons (163, 164). Flat, labelled art at the windows' own
// boxes: every field and label reads what it is.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "rules/install/friends.h"
#include "rules/install/mail.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/palette.h"
#include "tools/devkit/sketch.h"
#include "tools/devkit/vexa_writer.h"

namespace ks2::devkit::world::detail {

namespace {

using namespace sketch;
using palette::GOLD;
using palette::INK;
using palette::RIM;
namespace fr = rules::install::friends;
namespace ml = rules::install::mail;
using rules::install::Box;

// The four tones are shared by every window below: FILL for the body, BAND for the title strip,
// WELL for the inside of a field and LABEL for button plates, so a change here recolours them all
// together.
constexpr Rgba FILL{24, 32, 64};
constexpr Rgba BAND{50, 70, 120};
constexpr Rgba WELL{12, 16, 36};
constexpr Rgba LABEL{70, 90, 130};

// The install tables give places as Box while button() takes an SDL_Rect; the four numbers pass
// over unchanged.
SDL_Rect sdl(Box b) {
  return {b.x, b.y, b.w, b.h};
}

// A frame with its title band and the close cross in `close` (none: no cross).
Surface frame(int w, int h, std::string_view title, std::optional<Box> close, int band = 40) {
  // The band is painted over the body from y = 2 for band - 4 rows, inside the rim: the default 40
  // fills rows 2 to 37, and 22 fills rows 2 to 19. The title's place is fixed, so a narrower band
  // doesn't move it.
  Surface s = canvas(w, h);
  button(s.get(), {0, 0, w, h}, FILL, RIM, "");
  rect(s.get(), 2, 2, w - 4, band - 4, BAND);
  text(s.get(), 10, 8, title, GOLD, 12);
  if (close) {
    // Both strokes go down together, one row per k, starting six pixels in from the box's edges.
    // In a 20 x 20 box k runs 6 to 13, the first stroke moving right from x + 6 and the second
    // left from x + 13. A box 12 pixels or less on either side gets no cross.
    for (int k = 6; k < close->w - 6 && k < close->h - 6; ++k) {
      rect(s.get(), close->x + k, close->y + k, 2, 1, {240, 90, 80});
      rect(s.get(), close->x + close->w - 1 - k, close->y + k, 2, 1, {240, 90, 80});
    }
  }
  return s;
}

// A field well with its caption drawn left of it.
void field(SDL_Surface* s, Box b, std::string_view caption = {}) {
  rect(s, b.x, b.y, b.w, b.h, WELL);
  outline(s, b.x, b.y, b.w, b.h, 1, RIM);
  // The caption ends four pixels short of the well, but never starts left of x = 4. With the well
  // at x = 60, a 50-pixel caption starts at 6; a 70-pixel one would start at -14, so it is held at
  // 4 and runs over the well's edge, where it still shows because it is drawn last.
  if (!caption.empty()) text(s, std::max(4, b.x - text_width(caption, 11) - 4), b.y + 5, caption, GOLD, 11);
}

void labelled(SDL_Surface* s, Box b, std::string_view words) {
  button(s, sdl(b), LABEL, RIM, words);
}

// Each glyph is inset four pixels on every side of its plate, so a 16 x 16 box holds an 8 x 8
// arrow.
void arrows(SDL_Surface* s, Box up, Box down) {
  button(s, sdl(up), LABEL, RIM, "");
  arrow(s, up.x + 4, up.y + 4, up.w - 8, up.h - 8, 'u', GOLD);
  button(s, sdl(down), LABEL, RIM, "");
  arrow(s, down.x + 4, down.y + 4, down.w - 8, down.h - 8, 'd', GOLD);
}

// A template because each window brings its own button table; an entry needs only a `box` and a
// `name`. Words pair with entries by position, so reordering a table means reordering the words at
// its call.
template <class Labels>
void labels(SDL_Surface* s, const Labels& table, std::initializer_list<std::string_view> words) {
  auto w = words.begin();
  // When the words run out, the remaining buttons take their table names: three entries with two
  // words leave the third lettered with l.name. An empty word still counts as a word and gives a
  // blank plate. Spare words are ignored.
  for (const auto& l : table) labelled(s, l.box, w != words.end() ? *w++ : l.name);
}

Surface friends_panel() {
  using L = fr::ChatSystemArt;
  Surface s = frame(175, 420, "Friends", L::CLOSE, 44);
  field(s.get(), L::LIST);
  const std::array<std::string_view, 5> words{"*", "?", "+", "", ""};
  // Just the first three entries of BUTTONS get a plate here.
  for (std::size_t i = 0; i < 3; ++i) labelled(s.get(), L::BUTTONS[i], words[i]);
  arrows(s.get(), L::UP, L::DOWN);
  // The tab places are holes the tab sprites fill.
  for (const auto& t : L::TABS) rect(s.get(), t.box.x, t.box.y, t.box.w, t.box.h, {0, 0, 0, 0});
  return s;
}

Surface history_log() {
  using L = fr::HistoryLogArt;
  Surface s = frame(445, 332, "History", L::CLOSE);
  // The tabs share one size and differ only by TAB_PITCH, so tab 2 stands at TAB_X + 2 *
  // TAB_PITCH; the table supplies only their lettering.
  for (int i = 0; i < static_cast<int>(L::TABS.size()); ++i)
    labelled(s.get(), {L::TAB_X + L::TAB_PITCH * i, L::TAB_Y, L::TAB_W, L::TAB_H},
             L::TABS[static_cast<std::size_t>(i)].label);
  field(s.get(), L::LIST);
  arrows(s.get(), L::UP, L::DOWN);
  return s;
}

Surface message_reader() {
  using L = fr::FriendMailArt;
  Surface s = frame(334, 318, "Letter", L::CLOSE, 42);
  field(s.get(), L::F_NAME, "Nickname");
  field(s.get(), L::F_ID, "ID");
  field(s.get(), L::F_DATE, "Date");
  field(s.get(), L::BODY);
  labels(s.get(), L::BUTTONS, {"Next mail", "Acquaintance", "Add friend", "Reply"});
  return s;
}

Surface send_box() {
  using L = fr::FriendSendArt;
  // No title and no close box: the window is left through its own Cancel button, and the band is
  // cut to 22 to suit the low frame.
  Surface s = frame(435, 120, "", std::nullopt, 22);
  field(s.get(), L::TO, "Send to:");
  field(s.get(), L::MESSAGE);
  labels(s.get(), L::BUTTONS, {"+", "Confirm", "Cancel"});
  return s;
}

Surface search() {
  using L = fr::FriendSearchArt;
  Surface s = frame(335, 279, "Search", L::CLOSE);
  field(s.get(), L::F_NAME, "Nickname");
  field(s.get(), L::F_ID, "ID");
  field(s.get(), L::RESULT);
  labels(s.get(), L::BUTTONS, {"Confirm", "Acquaintance", "Add friend", "P.M."});
  return s;
}

Surface status_check() {
  using L = fr::FriendInfoArt;
  Surface s = frame(353, 295, "Status", L::CLOSE, 42);
  const std::array<std::string_view, 8> captions{"ID",    "Level", "Nickname", "Title",
                                                 "Guild", "Race",  "Friend",   "Relation"};
  // Captions are matched to L::F by index, so their order must follow the table's, and the table
  // may not outgrow the eight captions.
  for (std::size_t i = 0; i < L::F.size(); ++i) field(s.get(), L::F[i].box, captions[i]);
  // The ring's radius is two pixels more than the portrait's: a portrait 60 across gets a radius
  // of 32.
  ring(s.get(), L::PORTRAIT_C.x, L::PORTRAIT_C.y, L::PORTRAIT_D / 2 + 2, 2, RIM);
  labels(s.get(), L::BUTTONS,
         {"Delete", "Block", "P.M.", "Update", "Acquaintance", "Add friend", "Mail history"});
  return s;
}

Surface please_enter() {
  using L = ml::PleaseEnterArt;
  Surface s = frame(435, 120, "Please Enter:", std::nullopt, 22);
  field(s.get(), L::FIELD);
  labels(s.get(), L::BUTTONS, {"Confirm", "Cancel"});
  return s;
}

Surface inbox() {
  using L = ml::InboxArt;
  Surface s = frame(289, 415, "Inbox", L::CLOSE);
  // Every row is the first slot moved down by whole pitches, so row 0 lies exactly on SLOT.
  for (int i = 0; i < L::ROWS; ++i)
    field(s.get(), {L::SLOT.x, L::SLOT.y + L::PITCH * i, L::SLOT.w, L::SLOT.h});
  arrows(s.get(), L::UP, L::DOWN);
  labels(s.get(), L::BUTTONS, {"Inbox", "Write"});  // Write opens the composer
  return s;
}

Surface composer() {
  using L = ml::ComposeArt;
  Surface s = frame(289, 415, "Write a Letter", L::CLOSE);
  const std::array<std::string_view, 4> captions{"To", "ID", "Subject", "Gold"};
  // The four captions follow the order of L::F, which may hold no more than four entries.
  for (std::size_t i = 0; i < L::F.size(); ++i) field(s.get(), L::F[i].box, captions[i]);
  field(s.get(), L::BODY);
  field(s.get(), L::SLOT);
  field(s.get(), L::REMAINING);
  text(s.get(), L::REMAINING.x, L::REMAINING.y - 14, "Gold Remaining", GOLD, 11);
  arrows(s.get(), L::UP, L::DOWN);
  // The third word is given as empty, not left out: left out, the button would be lettered with
  // its table name, beneath the letters laid on next.
  labels(s.get(), L::BUTTONS, {"Send", "Inbox", ""});
  // The Sent label is the letters the equipment window's Sort button is cut from.
  Surface letters = equipment_letters_frame();
  // With both rectangles null the whole surface lands with its top left corner on the composer's,
  // so the letters must already stand at the composer's own coordinates. It follows the buttons
  // because a plate drawn later would paint over any letters under it.
  SDL_BlitSurface(letters.get(), nullptr, s.get(), nullptr);
  return s;
}

Surface letter() {
  using L = ml::MailArt;
  Surface s = frame(289, 415, "Mail", L::CLOSE);
  field(s.get(), L::F_FROM, "From");
  field(s.get(), L::F_ID, "ID");
  field(s.get(), L::F_SUBJECT, "Subject");
  field(s.get(), L::BODY);
  for (const Box& b : L::SLOTS) field(s.get(), b);
  // This caption's place is written out here, not taken from MailArt, so it doesn't follow if the
  // slots move.
  text(s.get(), 30, 327, "Save Attachment", GOLD, 11);
  arrows(s.get(), L::UP, L::DOWN);
  labels(s.get(), L::BUTTONS, {"Refuse", "Reply"});
  return s;
}

}  // namespace

// Draws the window for one frame number of the window sheet and encodes it. The numbers come from
// the same tables that place the fields, and must all differ, since they are case labels of one
// switch. Nothing is returned for a frame that isn't one of these windows, which lets the caller
// tell it from a drawn one.
std::optional<std::string> friend_menu_block(int index) {
  Surface s;
  switch (index) {
    case fr::ChatSystemArt::FRAME:
      s = friends_panel();
      break;
    case fr::HistoryLogArt::FRAME:
      s = history_log();
      break;
    case fr::FriendMailArt::FRAME:
      s = message_reader();
      break;
    case fr::FriendSendArt::FRAME:
      s = send_box();
      break;
    case fr::FriendSearchArt::FRAME:
      s = search();
      break;
    case fr::FriendInfoArt::FRAME:
      s = status_check();
      break;
    case ml::PleaseEnterArt::FRAME:
      s = please_enter();
      break;
    case ml::InboxArt::FRAME:
      s = inbox();
      break;
    case ml::ComposeArt::FRAME:
      s = composer();
      break;
    case ml::MailArt::FRAME:
      s = letter();
      break;
    default:
      return std::nullopt;
  }
  return block_of(s.get(), Decode::ui);
}

// The button sheet's counterpart of friend_menu_block, with the same empty answer for an index it
// doesn't draw.
std::optional<std::string> friend_button_block(int index) {
  Surface s;
  if (index >= 12 && index <= 20) {
    // Buddy, Guest, Block: normal, hover, selected.
    const std::array<std::string_view, 3> words{"Buddy", "Guest", "Block"};
    const std::array<Rgba, 3> fills{{{60, 70, 110}, {90, 110, 160}, {200, 170, 90}}};
    // Three states run together for each tab: index 16 is 4 past the first, giving tab 1 and state
    // 1, Guest under hover.
    const int tab = (index - 12) / 3, state = (index - 12) % 3;
    s = canvas(44, 23);
    // The selected state's fill is pale gold, so its word turns dark to stay readable; the other
    // two keep the light ink.
    button(s.get(), {0, 0, 44, 23}, fills[static_cast<std::size_t>(state)], RIM,
           words[static_cast<std::size_t>(tab)], state == 2 ? Rgba{40, 30, 10} : INK);
  } else if (index == 163 || index == 164) {
    s = canvas(32, 32);
    disc(s.get(), 16, 16, 13, index == 163 ? Rgba{230, 190, 60} : Rgba{90, 200, 110});
    text_in(s.get(), {0, 9, 32, 14}, index == 163 ? "G" : "XP", {40, 30, 10}, 11);
  } else {
    return std::nullopt;
  }
  return block_of(s.get(), Decode::ui);
}

}  // namespace ks2::devkit::world::detail
