/*
 * Shows a markup-free copy of the quest log, one list per tab, with the selected quest's texts
 * beside it. Every draw begins with _refresh, which rebuilds a list only when its raw rows changed
 * and drops a selection past the list's end. Input and drawing share tab, selected and scroll:
 * content_event sets them, draw_content clamps scroll, and the button handlers go through _picked
 * for a checked row. Quitting is only asked for through WorldAsks; no row is removed here.
 */
#include "client/ui/panels/quest.h"

#include <algorithm>

#include "client/shell/reach.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/text.h"
#include "client/ui/toast.h"

namespace ks2::client::ui::panels {

QuestRow plain_row(const QuestRow& row) {
  QuestRow out = row;
  for (std::string* s : {&out.name, &out.intro, &out.requirement, &out.state, &out.reward})
    *s = world::dialog::strip_markup(*s);
  return out;
}

void QuestWindow::setup() {
  tab = 0;
  for (auto& q : quests) q.clear();
  // raw_ has to be emptied together with quests: with old raw rows left in place, an unchanged log
  // would compare equal in _refresh and the cleared lists would stay empty.
  for (auto& r : raw_) r.clear();
  selected.reset();
  hot_tab.reset();
  std::array<std::array<int, 3>, TABS.size()> frames{};
  for (std::size_t i = 0; i < TABS.size(); ++i) frames[i] = TABS[i].frames;
  tab_art = load_tabs(TAB_SHEET, frames);
  setup_actions();
  _refresh();
}

void QuestWindow::_refresh() {
  // Without a quest log the rows last copied stay as they are.
  if (!reach::quest_log(app)) return;
  for (std::size_t i = 0; i < CATEGORIES.size(); ++i) {
    std::vector<QuestRow> raw = reach::quest_log(app)->window_rows(CATEGORIES[i]);
    // The log is read every frame; its markup is taken out again only when it changed.
    if (raw == raw_[i]) continue;
    std::vector<QuestRow> rows;
    for (const QuestRow& r : raw) rows.push_back(plain_row(r));
    quests[i] = std::move(rows);
    raw_[i] = std::move(raw);
  }
  // selected is an index into the current tab's list, so when five rows shrink to three, an index
  // of 3 or 4 is dropped. draw_content relies on this and indexes without a check of its own.
  if (selected && *selected >= static_cast<int>(current().size())) selected.reset();
}

Colour QuestWindow::row_colour(const QuestRow& row) const {
  return tab == 0 && row.state == "done" ? text::DIM : text::WHITE;
}

// The pointer leads into quests and holds only until _refresh replaces that list. On nothing the
// player has already been told, so callers just return.
const QuestRow* QuestWindow::_picked() {
  const auto& rows = current();
  if (selected && *selected >= 0 && *selected < static_cast<int>(rows.size()))
    return &rows[static_cast<std::size_t>(*selected)];
  if (Toast* toast = notice_box(*this)) toast->show(PICK_LINE);
  return nullptr;
}

void QuestWindow::_help() {
  const QuestRow* row = _picked();
  if (!row) return;
  Toast* toast = notice_box(*this);
  if (toast) toast->show(row->requirement.empty() ? row->intro : row->requirement);
}

void QuestWindow::_quit() {
  const QuestRow* picked = _picked();
  if (!picked) return;
  // A copy, so the id and name handed on do not depend on the list staying unchanged during the
  // calls below.
  const QuestRow row = *picked;
  Toast* toast = notice_box(*this);
  if (tab == 0) {
    if (toast) toast->show(MAIN_LINE);
    return;
  }
  // Tested after the tab, so a finished Main quest gets MAIN_LINE. A row that is not active but
  // has a nonzero round passes and can still be quit.
  if (row.state != "active" && row.round == 0) {
    if (toast) toast->show(DONE_LINE);
    return;
  }
  WorldAsks* world = world_asks(*this);
  if (world && world->confirm_quit_quest(row.id, row.name) && reach::audio(app))
    reach::audio(app)->play_effect("Button01");
}

bool QuestWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_tab.reset();
    for (int i = 0; i < static_cast<int>(TABS.size()) && !hot_tab; ++i)
      if (TABS[static_cast<std::size_t>(i)].hit.contains(pos)) hot_tab = i;
    hot_action = action_at(pos);
    return false;
  }
  // Runs ahead of the left-press test below, so action_click also sees releases and other buttons.
  const auto done = action_click(event, pos);
  if (done == "quit" || done == "help") {
    if (done == "quit")
      _quit();
    else
      _help();
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONDOWN || event.button != 1) return false;
  if (action_at(pos)) return true;
  for (int i = 0; i < static_cast<int>(TABS.size()); ++i) {
    if (TABS[static_cast<std::size_t>(i)].hit.contains(pos)) {
      tab = i;
      // Both belong to the list being left; an old index would point at an unrelated quest in the
      // other tab.
      selected.reset();
      scroll = 0;
      return true;
    }
  }
  const int n = static_cast<int>(current().size());
  // 253 / 18 gives 14 visible rows. With 20 quests and scroll at 10 only 10 are tested, and a
  // press on the fourth selects index 13.
  for (int i = 0; i < std::min(_rows_visible(), n - scroll); ++i) {
    if (Rect{LIST.x, ROW_TOP + ROW_H * i, ROW_W, ROW_H}.contains(pos)) {
      selected = scroll + i;
      return true;
    }
  }
  return false;
}

const std::vector<std::string>& QuestWindow::wrapped(int well, const std::string& s) {
  auto& [text_in, lines] = wraps_[static_cast<std::size_t>(well)];
  // The second test wraps again when a text that is not empty has no lines stored. INTRO.w serves
  // all three wells because they are equally wide.
  if (text_in != s || (lines.empty() && !s.empty())) {
    text_in = s;
    lines = text::wrap(s, INTRO.w);
  }
  return lines;
}

void QuestWindow::draw_content(SDL_Surface* surface) {
  _refresh();
  const auto& rows = current();
  const int n = static_cast<int>(rows.size());
  // A log that shrank pulls the list back into view.
  scroll = std::clamp(scroll, 0, std::max(0, n - _rows_visible()));
  std::array<Point, TABS.size()> anchors{};
  for (std::size_t i = 0; i < TABS.size(); ++i) anchors[i] = {TABS[i].hit.x, TABS[i].hit.y};
  draw_tab_strip(surface, tab_art, anchors, tab, hot_tab);
  draw_actions(surface);
  if (rows.empty()) {
    label(surface, EMPTY_AT.x, EMPTY_AT.y, EMPTY_LINE, text::WHITE);
    return;
  }
  for (int i = 0; i < std::min(_rows_visible(), n - scroll); ++i) {
    const QuestRow& row = rows[static_cast<std::size_t>(scroll + i)];
    const int y = ROW_TOP + ROW_H * i;
    if (selected == scroll + i) select_fill(surface, rect_at(LIST.x, y, ROW_W, ROW_H), SELECT_MAGENTA);
    text::blit_fit(surface, rect.x + 22, rect.y + y + 2, row.name, NAME_W, row_colour(row));
  }
  if (!selected) return;
  const QuestRow& row = rows[static_cast<std::size_t>(*selected)];
  const std::array<std::pair<Rect, const std::string*>, 3> wells{
      {{INTRO, &row.intro}, {REQUIREMENT, &row.requirement}, {REWARD, &row.reward}}};
  for (int w = 0; w < static_cast<int>(wells.size()); ++w) {
    const auto& [well, s] = wells[static_cast<std::size_t>(w)];
    // A long text is cut at its well's foot: it never runs over the wells below.
    SDL_Rect old;
    SDL_GetClipRect(surface, &old);
    SDL_Rect clip = rect_at(well.x, well.y, well.w, well.h).sdl();
    // Narrows the caller's clip rather than replacing it. The old clip is put back after each
    // well; otherwise the next well would be intersected with this one and nothing of it would
    // show.
    SDL_IntersectRect(&old, &clip, &clip);
    SDL_SetClipRect(surface, &clip);
    const auto& lines = wrapped(w, *s);
    const int fit = well.h / LINE_PITCH;  // whole lines only: 9, 3 and 2
    for (int j = 0; j < fit && j < static_cast<int>(lines.size()); ++j)
      label(surface, well.x, well.y + LINE_PITCH * j, lines[static_cast<std::size_t>(j)], text::WHITE);
    SDL_SetClipRect(surface, &old);
  }
}

}  // namespace ks2::client::ui::panels
