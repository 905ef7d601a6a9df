/*
 * Generates the sprite sheets for the friends and mail windows and drives the rig their tests run
 * on. A window's picture is a Frame whose boxes come from that panel's layout constants, so the
 * art moves with the layout. sheet_of turns a sparse map of frames into sheet bytes for the KitArt
 * folder. The rig writes the art, makes the application, then lets use() tie a session to a new
 * window manager, which click and draw go through.
 */
#include "tests/support/friend_art.h"

#include <map>
#include <utility>

#include "client/gfx/surface.h"
#include "client/ui/panels/friends.h"
#include "client/ui/panels/mail.h"
#include "tests/support/vexa_writer.h"
#include "tests/support/window_art.h"

namespace ks2::test {

namespace {

using namespace art;
using client::ui::Rect;
namespace p = client::ui::panels;

// A frame: its size and fill, then boxes painted over it (fields dark, labels light).
struct Frame {
  int w = 8, h = 8, fill = 5;
  // Painted in order, so a later box covers an earlier one where they overlap.
  std::vector<std::pair<Rect, int>> boxes;
};

// A frame's number is its position in the sheet, so a gap in the map still gets a pad; without it
// the later frames would move down. Keys at or above `count` are dropped: a map reaching frame 50
// needs a count of 51.
std::string sheet_of(int count, const std::map<int, Frame>& frames) {
  SheetWriter sheet;
  for (int f = 0; f < count; ++f) {
    const auto it = frames.find(f);
    if (it == frames.end()) {
      sheet.add("pad" + std::to_string(f), block(8, 8, box(8, 8, 5, 6)));
      continue;
    }
    const Frame& fr = it->second;
    Grid g = box(fr.w, fr.h, fr.fill, 200);
    for (const auto& [r, index] : fr.boxes) paint(g, fr.w, r.x, r.y, r.w, r.h, index);
    sheet.add("f" + std::to_string(f), block(fr.w, fr.h, g));
  }
  return sheet.bytes();
}

constexpr int FIELD = 10, LABEL = 150, LIST = 12;

template <class Labels>
void labels(Frame& f, const Labels& table) {
  for (const auto& l : table) f.boxes.push_back({l.box, LABEL});
}

}  // namespace

void write_friend_art(KitArt& art) {
  std::map<int, Frame> menu;
  {
    Frame f{175, 420, 40, {}};
    f.boxes.push_back({p::ChatSystemLayout::LIST, LIST});
    for (const Rect& b : p::ChatSystemLayout::BUTTONS) f.boxes.push_back({b, LABEL});
    menu[0] = f;
  }
  {
    Frame f{445, 332, 44, {{p::HistoryLogLayout::LIST, LIST}}};
    f.boxes.push_back({*p::HistoryLogLayout::TRAITS.up, LABEL});
    f.boxes.push_back({*p::HistoryLogLayout::TRAITS.down, LABEL});
    menu[3] = f;
  }
  {
    Frame f{334, 318, 48, {}};
    for (const Rect& r : {p::FriendMailLayout::F_NAME, p::FriendMailLayout::F_ID, p::FriendMailLayout::F_DATE,
                          p::FriendMailLayout::BODY})
      f.boxes.push_back({r, FIELD});
    labels(f, p::FriendMailLayout::BUTTONS);
    menu[10] = f;
  }
  {
    Frame f{435, 120, 52, {{p::FriendSendLayout::TO, FIELD}, {p::FriendSendLayout::MESSAGE, FIELD}}};
    labels(f, p::FriendSendLayout::BUTTONS);
    menu[11] = f;
  }
  {
    Frame f{335, 279, 56, {}};
    for (const Rect& r :
         {p::FriendSearchLayout::F_NAME, p::FriendSearchLayout::F_ID, p::FriendSearchLayout::RESULT})
      f.boxes.push_back({r, FIELD});
    labels(f, p::FriendSearchLayout::BUTTONS);
    menu[13] = f;
  }
  {
    Frame f{353, 295, 60, {}};
    labels(f, p::FriendInfoLayout::F);
    // Turns the boxes added so far from LABEL to FIELD. It has to run before the buttons are
    // added, or they would be recoloured too.
    for (auto& b : f.boxes) b.second = FIELD;
    labels(f, p::FriendInfoLayout::BUTTONS);
    menu[14] = f;
  }
  {
    Frame f{435, 120, 64, {{p::PleaseEnterLayout::FIELD, FIELD}}};
    labels(f, p::PleaseEnterLayout::BUTTONS);
    menu[36] = f;
  }
  {
    Frame f{289, 415, 68, {}};
    for (int i = 0; i < p::InboxLayout::ROWS; ++i) {
      const Rect s = p::InboxLayout::SLOT;
      f.boxes.push_back({{s.x, s.y + p::InboxLayout::PITCH * i, s.w, s.h}, FIELD});
    }
    labels(f, p::InboxLayout::BUTTONS);
    menu[48] = f;
  }
  {
    Frame f{289, 415, 72, {{p::ComposeLayout::BODY, FIELD}, {p::ComposeLayout::SLOT, FIELD}}};
    labels(f, p::ComposeLayout::F);
    for (auto& b : f.boxes) b.second = FIELD;
    labels(f, p::ComposeLayout::BUTTONS);
    menu[49] = f;
  }
  {
    Frame f{289, 415, 76, {{p::MailLayout::BODY, FIELD}}};
    for (const Rect& r : p::MailLayout::SLOTS) f.boxes.push_back({r, FIELD});
    labels(f, p::MailLayout::BUTTONS);
    menu[50] = f;
  }
  art.write_raw("system/MapMenu.MDA", sheet_of(51, menu));

  std::map<int, Frame> buttons;
  // Three groups of three, each frame with its own fill: i = 5 gives frame 17 the fill 90 + 12 + 8
  // = 110.
  for (int i = 0; i < 9; ++i) buttons[12 + i] = {44, 23, 90 + 12 * (i / 3) + 4 * (i % 3), {}};
  buttons[163] = {32, 32, 230, {}};
  buttons[164] = {32, 32, 180, {}};
  buttons[165] = {24, 18, 210, {}};
  art.write_raw("system/MapButton.MDA", sheet_of(166, buttons));

  std::map<int, Frame> heads;
  for (int i = 0; i < 16; ++i) heads[i] = {56, 56, 20 + 12 * i, {{{18, 14, 20, 20}, 240}}};
  art.write_raw("system/Head.MDA", sheet_of(16, heads));

  std::map<int, Frame> items;
  // The outer fill is unique to each icon. The inner box repeats every 40 icons (0 and 40 both get
  // 250) but never drops below 211, clear of the highest fill, 160.
  for (int i = 0; i < 131; ++i) items[i] = {32, 32, 30 + i, {{{8, 8, 16, 16}, 250 - i % 40}}};
  art.write_raw("system/Item.MDA", sheet_of(131, items));
}

FriendRig::FriendRig() {
  write_window_art(art);
  // Comes after the general window art, so that these sheets win where both write the same path.
  write_friend_art(art);
  app = make_kit_app(rig, art);
  use(offline.s);
}

// The session is only borrowed and must outlive its use here. The manager is replaced, so a window
// reference fetched before the call belongs to the old one.
void FriendRig::use(client::net::Session& s) {
  session = &s;
  rig.probe->session->real_session = &s;
  wm = std::make_unique<client::ui::WindowManager>(*app, client::ui::Character{}, &world);
}

void FriendRig::click(client::Point p, int button) {
  wm->handle_event(press(p, button));
  wm->handle_event(release(p, button));
}

void FriendRig::draw() {
  auto s = client::gfx::make_surface({800, 600}, false);
  wm->draw(s.get());
}

}  // namespace ks2::test
