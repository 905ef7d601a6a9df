// The friends panel and the functions through which the friend windows open one another.
#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/text.h"
#include "client/ui/toast.h"
#include "core/log.h"
#include "core/peer_log.h"

namespace ks2::client::ui::panels {

// ---- opening one another ----

net::Session* session_of(const Window& win) {
  return reach::real_session(win.app);
}

WindowManager* _friend_windows(const Window& win) {
  return win.manager;
}

// The line is logged before the box is looked up, so a notice still leaves a record when
// notice_box() finds no box to show it in.
void show_notice(const Window& win, std::string_view line) {
  static const core::log::PeerLog notices("ks2.ui", "friend notices");
  notices.info("{}: {}", win.key(), line);
  if (Toast* box = notice_box(win)) box->show(std::string(line));
}

namespace {

// Finds the window under the key, points it at one character and opens it. Nothing happens without
// a manager, for an id of 0 or less, or for a key the manager has no window for.
void open_aimed(Window& win, std::string_view key, std::int64_t char_id, const std::string& name) {
  WindowManager* mgr = _friend_windows(win);
  if (!mgr || char_id <= 0) return;
  Window* w = mgr->get(key);
  if (!w) return;
  // The target is set before the manager opens the window. A window that is not an AimedWindow
  // skips this step and is still opened, just without a target.
  if (auto* aimed = dynamic_cast<AimedWindow*>(w)) aimed->open_for(char_id, name);
  mgr->open(key);
}

}  // namespace

void _open_send(Window& win, std::int64_t char_id, const std::string& name) {
  open_aimed(win, "friendsend", char_id, name);
}

void _open_history(Window& win, std::int64_t char_id, const std::string& name) {
  open_aimed(win, "friendhistory", char_id, name);
}

void _open_info(Window& win, std::int64_t char_id) {
  WindowManager* mgr = _friend_windows(win);
  // open_aimed() makes the same checks, but they are needed here too: without them a request for
  // an id of 0 or less would go out before open_aimed() refused it.
  if (!mgr || char_id <= 0) return;
  if (net::Session* s = session_of(win)) s->friend_info_request(char_id);
  open_aimed(win, "friendinfo", char_id, {});
}

// ---- the panel ----

void ChatSystemWindow::setup() {
  tab = 0;
  selected.reset();
  hot.reset();
  hot_tab.reset();
  add_pressed = false;
  std::array<std::array<int, 3>, 3> triples{};
  for (std::size_t i = 0; i < TABS.size(); ++i) triples[i] = TABS[i].frames;
  tab_art = load_tabs(TAB_SHEET, triples);
}

// Returns a reference to the cached rows of the current tab, rebuilt in place when the tab, the
// session or the session's list has changed. A later call may rewrite what the reference points
// to, so copy a row that has to outlive the next call.
const std::vector<ChatSystemWindow::Row>& ChatSystemWindow::_rows() const {
  const net::Session* s = session_of(*this);
  static const std::vector<Row> NONE;
  if (!s) {
    rows_.clear();
    source_.clear();
    rows_session_ = nullptr;
    return NONE;
  }
  const std::vector<Row>& list = tab == 0   ? s->friend_buddies
                                 : tab == 1 ? s->friend_guests
                                            : s->friend_blocked;
  // The session keeps no count of its list pushes: the copy it was built from says
  // whether the rows still stand (a comparison, no sort and no allocation).
  if (rows_tab_ == tab && rows_session_ == s && source_ == list) return rows_;
  // Both copies are needed: source_ keeps the session's own order for the comparison above, while
  // rows_ may be reordered below. Comparing the session's list with rows_ would fail whenever the
  // partition had moved a row, and rebuild on each call.
  source_ = list;
  rows_ = list;
  // Online rows move to the front and both groups keep the session's order: A off, B on, C off, D
  // on becomes B, D, A, C. The blocked tab stays in the session's order.
  if (tab != 2) std::stable_partition(rows_.begin(), rows_.end(), [](const Row& r) { return r.online; });
  rows_tab_ = tab;
  rows_session_ = s;
  return rows_;
}

std::string ChatSystemWindow::_row_text(std::string_view name) const {
  const net::Session* s = session_of(*this);
  return std::to_string(s ? s->friend_server : 1u) + " - " + std::string(name);
}

std::pair<int, int> ChatSystemWindow::scroll_extent() const {
  return {static_cast<int>(_rows().size()), _rows_visible()};
}

// Returns an index into _rows(), not a place on the screen. With scroll at 4, a point at y 115
// falls in the third drawn row (111 to 128), giving 4 + 2 = 6. When scroll is at or past the end,
// n is 0 or less and no row matches.
std::optional<int> ChatSystemWindow::_row_at(Point pos) const {
  const int n = std::min(_rows_visible(), static_cast<int>(_rows().size()) - scroll);
  for (int i = 0; i < n; ++i) {
    if (Rect{LIST.x, ROW_TOP + ROW_H * i, LIST.w, ROW_H}.contains(pos)) return scroll + i;
  }
  return std::nullopt;
}

void ChatSystemWindow::show_tab(int index) {
  // The selection and the scroll belong to the list being left, so both are dropped with it.
  tab = index;
  selected.reset();
  scroll = 0;
}

bool ChatSystemWindow::handle_event(const Event& event) {
  // The right button is taken here, ahead of the base class. The event's position is not yet
  // window-local at this point, hence local() before the row test. A right press that meets no row
  // goes on to the base class.
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == 3 && event.pos && covers(*event.pos)) {
    if (const auto i = _row_at(local(*event.pos))) {
      selected = _rows()[static_cast<std::size_t>(*i)].id;
      _open_info(*this, *selected);
      return true;
    }
  }
  return Window::handle_event(event);
}

bool ChatSystemWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot.reset();
    hot_tab.reset();
    // The search ends at the first box that holds the point, so the lower index wins.
    for (std::size_t i = 0; i < BUTTONS.size() && !hot; ++i)
      if (BUTTONS[i].contains(pos)) hot = static_cast<int>(i);
    for (std::size_t i = 0; i < TABS.size() && !hot_tab; ++i)
      if (TABS[i].box.contains(pos)) hot_tab = static_cast<int>(i);
    return false;
  }
  const bool on_add = BUTTONS[ADD_FRIEND].contains(pos);
  if (event.type == EventType::MOUSEBUTTONUP && event.button == 1) {
    // The press is cleared wherever the button comes up, so a press on the cell that is released
    // elsewhere does nothing and cannot be completed by a later release.
    const bool pressed = std::exchange(add_pressed, false);
    if (pressed && on_add) {
      if (WorldAsks* world = manager && manager->world ? world_asks(*this) : nullptr) {
        play_click(app);
        world->enter_friend_mode();
      }
    }
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  for (std::size_t i = 0; i < TABS.size(); ++i) {
    if (TABS[i].box.contains(pos)) {
      show_tab(static_cast<int>(i));
      return true;
    }
  }
  // This only arms the cell; friend mode is entered on release, and only if the pointer is still
  // over it. The tabs and the search cell act on the press itself.
  if (on_add) {
    add_pressed = true;
    return true;
  }
  if (BUTTONS[SEARCH].contains(pos)) {
    if (WindowManager* mgr = _friend_windows(*this)) {
      play_click(app);
      mgr->open("friendsearch");
    }
    return true;
  }
  const auto i = _row_at(pos);
  if (!i) return false;
  // The row is copied because _rows() returns a reference into a cache, and the id and name are
  // still needed while another window is being opened.
  const Row row = _rows()[static_cast<std::size_t>(*i)];
  selected = row.id;
  // A blocked name opens the status check; a name on either other tab opens the message box.
  if (tab == 2) {
    _open_info(*this, row.id);
  } else {
    _open_send(*this, row.id, row.name);
  }
  return true;
}

void ChatSystemWindow::draw_content(SDL_Surface* surface) {
  std::array<Point, 3> anchors{};
  for (std::size_t i = 0; i < TABS.size(); ++i) anchors[i] = {TABS[i].box.x, TABS[i].box.y};
  draw_tab_strip(surface, tab_art, anchors, tab, hot_tab);
  const std::vector<Row>& rows = _rows();
  const int n = std::min(_rows_visible(), static_cast<int>(rows.size()) - scroll);
  for (int i = 0; i < n; ++i) {
    const int y = ROW_TOP + ROW_H * i;
    const Row& row = rows[static_cast<std::size_t>(scroll + i)];
    if (selected == row.id) highlight(surface, rect_at(LIST.x, y, LIST.w, ROW_H));
    // A player's name is drawn as it is written.
    text::blit_fit(surface, rect.x + LIST.x + 6, rect.y + y + 2, _row_text(row.name), LIST.w - 8,
                   row.online ? ONLINE : OFFLINE, text::SIZE_BODY, true);
  }
  // Only cells 0 to 2 light up here; the last two are the list's arrows.
  if (hot && *hot <= ADD_FRIEND) {
    const Rect& b = BUTTONS[static_cast<std::size_t>(*hot)];
    _brighten(surface, rect_at(b.x, b.y, b.w, b.h));
  }
}

}  // namespace ks2::client::ui::panels
