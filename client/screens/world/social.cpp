// The boxes the world screen's desks open (desks/): every one waits for a quiet moment,
// with no box open, no fight and no click mode.
#include <cmath>

#include "client/net/session.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/desks/trade.h"
#include "client/screens/world/talk.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/dialog/box.h"
#include "client/world/namelabel.h"
#include "client/world/talk/talk.h"

namespace ks2::client::screens::world {

net::Session* WorldScreen::_session() const {
  return app->session ? app->session->real() : nullptr;
}

bool WorldScreen::_box_may_open() const {
  return !dialog && !battle && !modes.any() && talk && talk->conversation;
}

void WorldScreen::_keep_box_clear() {
  if (!dialog || !talk || !talk->conversation || !talk->conversation->pages().box()) return;
  if (battle || wipe || modes.any()) return;  // no box is drawn then
  cw::dialog::DialogWindow& box = *talk->conversation->pages().box();
  // A trade ask is about the one who asked, beside the character.
  const bool ask = !talk->conversation->pages().npc() && desks && desks->trade.box_asker();
  // What the box keeps in sight, in the interface's pixels: the character's own name (for
  // a trade ask), and the system messages on show (a fight's gains are told there just
  // before a waiting ask is posed, and stay).
  std::vector<ui::Rect> keep;
  if (ask && label) {
    const auto& c = label->composed();
    if (c.surface) {
      const SDL_Rect on_ui =
          _field_to_ui(SDL_Rect{static_cast<int>(std::trunc(px)) - cam_x + c.x,
                                static_cast<int>(std::trunc(py)) - cam_y + c.y, c.surface->w, c.surface->h});
      keep.push_back({on_ui.x, on_ui.y, on_ui.w, on_ui.h});
    }
  }
  const bool own_name = !keep.empty();
  if (!hooks.draw_sysmsgs && !sysmsg.lines.empty()) {
    const Rect feed = sysmsg.rect();
    keep.push_back({feed[0], feed[1], feed[2], feed[3]});
  }
  if (keep.empty()) return;
  const int h = box.rect.h;
  const auto meets = [&](int top, std::size_t upto) {
    for (std::size_t i = 0; i < upto; ++i) {
      const ui::Rect& r = keep[i];
      if (box.rect.x < r.right() && r.x < box.rect.right() && top < r.bottom() && r.y < top + h) return true;
    }
    return false;
  };
  const auto fits = [&](int top) { return top >= 0 && top + h <= ui::SCREEN_H; };
  // The box's own place first: one that meets nothing stays, pass after pass.
  std::vector<int> tops{box.rect.y};
  for (const ui::Rect& r : keep) {
    tops.push_back(r.bottom() + BOX_CLEAR_GAP);
    tops.push_back(r.y - BOX_CLEAR_GAP - h);
  }
  for (const std::size_t kept : {keep.size(), std::size_t{own_name ? 1u : 0u}}) {
    for (const int top : tops) {
      if (kept == 0 || !fits(top) || meets(top, kept)) continue;
      if (top != box.rect.y) box.move_top(top);
      return;
    }
  }
  // Nowhere on the screen keeps the name clear: under it when the box fits there, else
  // over it.
  if (!own_name || !meets(box.rect.y, 1)) return;
  if (keep[0].bottom() + BOX_CLEAR_GAP + h <= ui::SCREEN_H) {
    box.move_top(keep[0].bottom() + BOX_CLEAR_GAP);
  } else {
    box.move_top(keep[0].y - BOX_CLEAR_GAP - h);
  }
}

void WorldScreen::_open_box(const cw::npc::NPCRef& npc, std::optional<std::string> title,
                            const std::string& text, std::vector<core::Json> choices) {
  talk->conversation->open_box(npc, std::move(title), text, std::move(choices));
  talk->sync();
}

}  // namespace ks2::client::screens::world
