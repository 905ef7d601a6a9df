// The chat window's own input: the wheel scrolls, a right click on a speaker's name sets
// the whisper target, a left click on a link opens its card (elsewhere it closes an open
// one), a left click on the server-time strip turns the history view on or off and, in the
// history view, a left click on a tab shows that channel. Keys are the game window's: the
// chat window takes none.
#include <SDL.h>

#include "client/ui/chatwindow/chatwindow.h"

namespace ks2::client::ui::chatwindow {

namespace {

bool inside(const SDL_Rect& r, const Point& p) {
  return r.x <= p.x && p.x < r.x + r.w && r.y <= p.y && p.y < r.y + r.h;
}

}  // namespace

bool ChatWindow::handle(const Event& event) {
  _key.reset();
  switch (event.type) {
    case EventType::MOUSEWHEEL: {
      // A wheel whose direction the system flips reports its y turned round.
      const int y = event.wheel_flipped ? -event.wheel.y : event.wheel.y;
      scroll_by(3 * y);
      return true;
    }
    case EventType::MOUSEBUTTONDOWN: {
      if (!event.pos) return true;
      const Point p = *event.pos;
      if (event.button == SDL_BUTTON_RIGHT) {
        for (const NameRect& n : _name_rects) {
          if (inside(n.rect, p)) {
            set_pm_target(n.name, n.char_id);
            break;
          }
        }
        return true;
      }
      if (event.button == SDL_BUTTON_LEFT) {
        if (inside(_strip_rect, p)) {
          toggle_history();
          return true;
        }
        if (history) {
          for (const TabRect& t : _tab_rects) {
            if (inside(t.rect, p)) {
              history_tab = t.tab;
              scroll = 0;
              return true;
            }
          }
        }
        for (const LinkRect& l : _link_rects) {
          if (inside(l.rect, p)) {
            card = std::make_pair(l.link_id, SDL_Point{p.x, p.y});
            return true;
          }
        }
        card.reset();
      }
      return true;
    }
    case EventType::MOUSEBUTTONUP:
      return true;
    default:
      return false;
  }
}

}  // namespace ks2::client::ui::chatwindow
