// The History log and the mail history with one friend.
#include <algorithm>

#include "client/gfx/surface.h"
#include "client/i18n/language.h"
#include "client/net/session.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/manager.h"
#include "client/ui/panels/friend_windows.h"
#include "client/ui/text.h"
#include "core/text.h"
#include "rules/common/servertime.h"

namespace ks2::client::ui::panels {

namespace cw = chatwindow;

// ---- the History log ----

void HistoryLogWindow::setup() {
  tab = 0;
  hot_tab.reset();
  follow = true;
  // Dropping the key makes the next _rebuild() run even if nothing in the session changed, which
  // is what lets the restored follow move the scroll to the newest rows.
  _key.reset();
  _flat.clear();
}

void HistoryLogWindow::on_open() {
  follow = true;
  _key.reset();
}

void HistoryLogWindow::show_tab(int index) {
  tab = index;
  follow = true;
  _key.reset();
}

// The pointers lead into the session's own chat_lines, so they hold only until that list changes.
// _rebuild() uses them at once and keeps none.
std::vector<const net::session::ChatLine*> HistoryLogWindow::_lines() const {
  std::vector<const net::session::ChatLine*> out;
  const net::Session* s = session_of(*this);
  if (!s) return out;
  const auto& chans = TABS[static_cast<std::size_t>(tab)].channels;
  const std::size_t start = std::min(s->chat_from, s->chat_lines.size());
  for (std::size_t i = start; i < s->chat_lines.size(); ++i) {
    const auto& l = s->chat_lines[i];
    const int ch = static_cast<int>(l.channel);
    // Channel 0 matches no tab, so a 0 in a tab's pair of channels selects nothing and a tab can
    // list a single channel.
    if (ch != 0 && (ch == chans[0] || ch == chans[1])) out.push_back(&l);
  }
  return out;
}

// Both scroll_extent() and draw_content() call this, so it has to be cheap when nothing changed:
// the key covers the tab and what the session says about its chat list, and an equal key returns
// at once.
void HistoryLogWindow::_rebuild() {
  const net::Session* s = session_of(*this);
  const auto key = s ? std::tuple{tab, s->chat_version, s->chat_from, s->chat_lines.size()}
                     : std::tuple{tab, std::uint64_t{0}, std::size_t{0}, std::size_t{0}};
  if (_key == key) return;
  _key = key;
  const std::uint32_t my_id = s ? s->my_char_id : 0;
  // The chat window's own line formatting (cw::line_runs, cw::wrap_runs) on the tab's lines
  // stands for the design's adapter (design name: _ChatLines).
  // A line's rows depend on the line and on who reads it (one's own whispers read "You
  // whisper to"), never on the lines around it: the rows of lines seen before are kept.
  if (my_id != layouts_for_) layouts_.clear();
  layouts_for_ = my_id;
  // Only lines listed in this pass are carried over, which keeps the cache from growing with lines
  // that have left the list. It also drops the rows of other tabs, and these are wrapped again
  // when their tab is shown.
  std::map<std::uint64_t, Rows> kept;
  _flat.clear();
  for (const net::session::ChatLine* line : _lines()) {
    const Rows* rows = nullptr;
    // A line with seq 0 has no number of its own to be cached under, so its rows are made anew in
    // each rebuild.
    if (line->seq != 0) {
      auto it = layouts_.find(line->seq);
      if (it == layouts_.end())
        it = layouts_.emplace(line->seq, cw::wrap_runs(cw::line_runs(*line, my_id, &app), AREA.w)).first;
      // The rows are moved, which leaves the entry in layouts_ hollow; from here on they must be
      // read through kept, which replaces layouts_ after the loop.
      rows = &kept.emplace(line->seq, std::move(it->second)).first->second;
      _flat.insert(_flat.end(), rows->begin(), rows->end());
    } else {
      const Rows made = cw::wrap_runs(cw::line_runs(*line, my_id, &app), AREA.w);
      _flat.insert(_flat.end(), made.begin(), made.end());
    }
  }
  layouts_ = std::move(kept);
  // While following, the last page is shown: with 50 rows of which the last 12 fit, scroll becomes
  // 38 and rows 38 to 49 are drawn. Otherwise the reader's place is left alone.
  if (follow) scroll = std::max(0, static_cast<int>(_flat.size()) - _fits_from_end());
}

// Rows differ in height, so the page size is counted upwards from the newest row. In an area 50
// high, rows of 16, 16 and 24 add up from the end to 24, 40 and 56, so two fit. The result is at
// least 1, even for an empty list.
int HistoryLogWindow::_fits_from_end() const {
  int h = 0, n = 0;
  for (auto it = _flat.rbegin(); it != _flat.rend(); ++it) {
    h += cw::row_height(*it);
    if (h > AREA.h) break;
    ++n;
  }
  return std::max(1, n);
}

std::pair<int, int> HistoryLogWindow::scroll_extent() const {
  // The count must be current before anyone scrolls by it, so this const method refreshes the rows
  // through a cast. That is sound only while the window object itself is not declared const.
  const_cast<HistoryLogWindow*>(this)->_rebuild();
  return {static_cast<int>(_flat.size()), _fits_from_end()};
}

bool HistoryLogWindow::scroll_by(int rows) {
  const bool moved = Window::scroll_by(rows);
  const auto [total, fit] = scroll_extent();
  // Scrolling up from the last page stops the following, and coming back down to it starts it
  // again, so new lines don't pull a reader away from older ones.
  follow = scroll >= std::max(0, total - fit);
  return moved;
}

bool HistoryLogWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_tab.reset();
    for (int i = 0; i < static_cast<int>(TABS.size()) && !hot_tab; ++i)
      if (_tab_rect(i).contains(pos)) hot_tab = i;
    return false;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  for (int i = 0; i < static_cast<int>(TABS.size()); ++i) {
    if (!_tab_rect(i).contains(pos)) continue;
    // A press on the tab already shown makes no sound, but show_tab() still runs and brings the
    // list back to its newest rows.
    if (i != tab) play_click(app);
    show_tab(i);
    return true;
  }
  return false;
}

void HistoryLogWindow::draw_content(SDL_Surface* surface) {
  _rebuild();
  for (int i = 0; i < static_cast<int>(TABS.size()); ++i) {
    const Rect t = _tab_rect(i);
    const Rect r = rect_at(t.x, t.y, t.w, t.h);
    if (i == tab) highlight(surface, r);
    if (i == tab || hot_tab == i) _brighten(surface, r);
  }
  const Rect area = rect_at(AREA.x, AREA.y, AREA.w, AREA.h);
  if (_flat.empty()) {
    const std::string line =
        "No " + text::tr(TABS[static_cast<std::size_t>(tab)].label) + " messages since you logged in.";
    text::RAW.blit_in(surface, area.sdl(), line, text::DIM, text::SIZE_BODY, "center");
    return;
  }
  int y = area.y;
  for (std::size_t r = static_cast<std::size_t>(std::max(0, scroll)); r < _flat.size(); ++r) {
    const auto& row = _flat[r];
    const int rh = cw::row_height(row);
    // A row that would cross the lower edge is not drawn at all, so no row is cut in half.
    if (y + rh > area.bottom()) break;
    // Text is centred in rows taller than a line: with a row of 24 and a LINE_H of 16 it starts 4
    // pixels down.
    const int ty = y + (rh - cw::LINE_H) / 2;
    for (const cw::Piece& p : row) {
      const int x = area.x + p.x;
      if (p.kind == cw::Kind::Emote) {
        // Without an icon the place stays blank; the pieces after it keep their positions, as each
        // carries its own x.
        if (const auto face = emoticons::icon(p.face)) {
          SDL_Rect at{x, y + rh / 2 - face->h / 2, face->w, face->h};
          SDL_BlitSurface(face.get(), nullptr, surface, &at);
        }
      } else if (p.kind != cw::Kind::Blink || cw::blink_on()) {
        // Measured untranslated, drawn untranslated: the runs are the players' words.
        text::RAW.blit(surface, x, ty, p.text, p.colour);
      }
    }
    y += rh;
  }
}

// ---- the mail history with one friend ----

std::string server_stamp(std::int64_t epoch) {
  const auto r = rules::servertime::now(static_cast<double>(epoch));
  char out[16];
  // The form is month-day hour:minute, such as "03-07 09:05": 11 characters and the terminator,
  // which fit the 16 bytes.
  std::snprintf(out, sizeof out, "%02u-%02u %02u:%02u", r.month, r.day, r.hour, r.minute);
  return out;
}

void FriendHistoryWindow::setup() {
  buttons.reset();
  char_id = 0;
  name.clear();
  follow = true;
  hot_tab.reset();
  _key.reset();
  _flat.clear();
}

// Call this before the window is drawn for another friend: _history() and _rebuild() both go by
// char_id. The history is requested on each call, even for the same friend, and follow makes the
// rebuild end at the newest row.
void FriendHistoryWindow::open_for(std::int64_t id, const std::string& who) {
  const auto v = static_cast<std::uint32_t>(id);
  if (v != char_id) scroll = 0;
  char_id = v;
  name = who;
  follow = true;
  _key.reset();
  if (net::Session* s = session_of(*this)) s->friend_history_request(char_id);
}

const net::session::FriendHistory* FriendHistoryWindow::_history() const {
  const net::Session* s = session_of(*this);
  // The session holds one history at a time. One that belongs to another friend counts as none, so
  // it can't appear under this friend's name while the answer is awaited.
  if (!s || !s->friend_history || s->friend_history->id != char_id) return nullptr;
  return &*s->friend_history;
}

void FriendHistoryWindow::_rebuild() {
  const net::Session* s = session_of(*this);
  const net::session::FriendHistory* h = _history();
  const auto key = std::tuple{char_id, s ? s->friend_history_version : 0, h != nullptr};
  if (_key == key) return;
  _key = key;
  if (!h) {
    _flat.clear();
    return;
  }
  // The name in the history replaces the one given to open_for(); an empty one leaves that in
  // place.
  if (!h->name.empty()) name = h->name;
  const std::string me = s && !s->selected_name.empty() ? s->selected_name : text::tr("You");
  const int width = LIST.w - 8;
  std::vector<Line> out;
  for (const auto& row : h->rows) {
    // A row not sent by the friend is taken as the player's own.
    const bool mine = row.from != char_id;
    const std::string stamp = server_stamp(row.time) + " ";
    const std::string who = (mine ? me : name) + ": ";
    const int sw = text::RAW.text_width(stamp);
    const int x0 = sw + text::RAW.text_width(who);
    // The first row has to share its width with the stamp and the name. The floor of 40 pixels
    // keeps a usable column when a long name takes up nearly all of it.
    std::vector<std::string> lines = text::RAW.wrap(row.text, std::max(40, width - x0));
    // An empty message still gets its stamp and name, and lines.front() below needs at least one
    // entry.
    if (lines.empty()) lines.emplace_back();
    out.push_back({{0, stamp, text::DIM}, {sw, who, mine ? MINE : THEIRS}, {x0, lines.front(), text::WHITE}});
    // Only the first line sits beside the name. If the text wraps to A, B and C, then A stays
    // there, while B and C are joined with a space and wrapped again to the full width less the
    // indent.
    std::string rest;
    for (std::size_t i = 1; i < lines.size(); ++i) rest += (i > 1 ? " " : "") + lines[i];
    if (!rest.empty())
      for (std::string& l : text::RAW.wrap(rest, width - INDENT))
        out.push_back({{INDENT, std::move(l), text::WHITE}});
  }
  _flat = std::move(out);
  if (follow) scroll = std::max(0, static_cast<int>(_flat.size()) - _fits());
}

std::pair<int, int> FriendHistoryWindow::scroll_extent() const {
  const_cast<FriendHistoryWindow*>(this)->_rebuild();
  return {static_cast<int>(_flat.size()), _fits()};
}

bool FriendHistoryWindow::scroll_by(int rows) {
  const bool moved = Window::scroll_by(rows);
  const auto [total, fit] = scroll_extent();
  follow = scroll >= std::max(0, total - fit);
  return moved;
}

// The reply picture is cut once from the letter reader's frame and owned by _reply. If the frame
// is absent or too small, _reply stays empty, the result is null, and the next call tries again.
SDL_Surface* FriendHistoryWindow::_reply_art() {
  if (!_reply) {
    if (SDL_Surface* reader =
            sheet_frame(TRAITS.sheet.value_or("system/MapMenu.MDA"), FriendMailLayout::TRAITS.frame)) {
      const Rect r = REPLY_ART;
      if (r.right() <= reader->w && r.bottom() <= reader->h) {
        _reply = gfx::make_surface({r.w, r.h}, true);
        gfx::blit_rect(reader, r.sdl(), _reply.get(), 0, 0);
      }
    }
  }
  return _reply.get();
}

bool FriendHistoryWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_tab.reset();
    // PM_TAB is the tab this window itself stands for, so it neither lights up as hot nor answers
    // a press. The tabs have the History log's rectangles, which keeps them in place when one
    // window gives way to the other.
    for (int i = 0; i < static_cast<int>(TABS.size()) && !hot_tab; ++i)
      if (i != PM_TAB && HistoryLogWindow::_tab_rect(i).contains(pos)) hot_tab = i;
  }
  const auto clicked = buttons.event(*this, event, pos);
  if (clicked == "reply") {
    if (char_id != 0) _open_send(*this, char_id, name);
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return clicked.has_value();
  for (int i = 0; i < static_cast<int>(TABS.size()); ++i) {
    if (i == PM_TAB || !HistoryLogWindow::_tab_rect(i).contains(pos)) continue;
    WindowManager* mgr = _friend_windows(*this);
    if (auto* log = mgr ? dynamic_cast<HistoryLogWindow*>(mgr->get("historylog")) : nullptr) {
      play_click(app);
      // The tab is chosen before the log opens; its on_open() resets follow and the key but leaves
      // the tab as set here.
      log->show_tab(i);
      mgr->open("historylog");
    }
    return true;
  }
  return buttons.hit(pos).has_value();
}

void FriendHistoryWindow::draw_content(SDL_Surface* surface) {
  _rebuild();
  const Rect pm = HistoryLogWindow::_tab_rect(PM_TAB);
  highlight(surface, rect_at(pm.x, pm.y, pm.w, pm.h));
  _brighten(surface, rect_at(pm.x, pm.y, pm.w, pm.h));
  if (hot_tab) {
    const Rect t = HistoryLogWindow::_tab_rect(*hot_tab);
    _brighten(surface, rect_at(t.x, t.y, t.w, t.h));
  }
  const Rect area = rect_at(AREA.x, AREA.y, AREA.w, AREA.h);
  // Three cases are told apart: no history yet for this friend shows dots, an empty history says
  // so, and otherwise the rows are drawn.
  if (!_history()) {
    text::RAW.blit_in(surface, area.sdl(), "...", text::DIM, text::SIZE_BODY, "center");
  } else if (_flat.empty()) {
    const std::string line =
        core::text::replace_all(text::tr("No messages with {name} yet."), "{name}", name);
    text::RAW.blit_in(surface, area.sdl(), line, text::DIM, text::SIZE_BODY, "center");
  } else {
    for (int k = 0; k < _fits() && scroll + k < static_cast<int>(_flat.size()); ++k) {
      for (const Run& r : _flat[static_cast<std::size_t>(scroll + k)])
        text::RAW.blit(surface, area.x + r.x, area.y + ROW_H * k, r.text, r.colour);
    }
  }
  label(surface, WITH_AT.x, WITH_AT.y, "With:", text::GOLD);
  const int w = text::text_width("With: ");
  const Rect reply = BUTTONS[0].box;
  // The name is fitted into the space between "With:" and the reply button, less a gap of 12
  // pixels, so a long one can't run under the button.
  text::blit_fit(surface, rect.x + WITH_AT.x + w, rect.y + WITH_AT.y, name, reply.x - WITH_AT.x - w - 12,
                 THEIRS, text::SIZE_BODY, true);
  if (SDL_Surface* art = _reply_art()) {
    SDL_Rect at{rect.x + reply.x, rect.y + reply.y, art->w, art->h};
    SDL_BlitSurface(art, nullptr, surface, &at);
  }
  buttons.draw(*this, surface);
}

}  // namespace ks2::client::ui::panels
