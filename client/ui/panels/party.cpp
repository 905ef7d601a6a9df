#include "client/ui/panels/party.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/panels/world_asks.h"
#include "client/ui/text.h"
#include "client/ui/toast.h"

namespace ks2::client::ui::panels {

namespace ns = net::session;

namespace {

net::Session* session_of(App& app) {
  return reach::real_session(app);
}

bool lists(const std::vector<ns::PartyMember>& rows, std::uint32_t id) {
  return std::any_of(rows.begin(), rows.end(), [id](const ns::PartyMember& m) { return m.id == id; });
}

}  // namespace

void PartyWindow::setup() {
  mode = "party";
  selected.reset();
  hot_row.reset();
  titles.clear();
  titles["party"] = sheet_frame(TRAITS.sheet.value_or(""), TITLE_PARTY);
  titles["list"] = sheet_frame(TRAITS.sheet.value_or(""), TITLE_LIST);
  _all_art.clear();
  for (const auto table : {std::span<const Action>(PARTY_ACTIONS), std::span<const Action>(LIST_ACTIONS)}) {
    for (const Action& a : table) {
      std::vector<SDL_Surface*> states;
      for (std::size_t i = 0; i < a.count; ++i)
        states.push_back(a.frames[i] ? sheet_frame(traits_.action_sheet, *a.frames[i]) : nullptr);
      _all_art[std::string(a.name)] = std::move(states);
    }
  }
  traits_.actions = {};
  setup_actions();
  _version = -1;
}

void PartyWindow::reset_view(std::string_view new_mode) {
  mode = std::string(new_mode);
  selected.reset();
  scroll = 0;
  _refresh_actions();
}

void PartyWindow::on_open() {
  reset_view("party");
}
void PartyWindow::open_list() {
  reset_view("list");
}

const ns::PartyState* PartyWindow::party() const {
  const net::Session* s = session_of(app);
  return s && s->party ? &*s->party : nullptr;
}

bool PartyWindow::is_leader() const {
  const auto* p = party();
  return p && p->id != 0 && p->leader_id == character.id;
}

std::vector<ns::PartyMember> PartyWindow::rows() const {
  const auto* p = party();
  if (!p || p->id == 0) return {};
  return mode == "list" ? p->applicants : p->members;
}

void PartyWindow::_refresh_actions() {
  if (mode == "list") {
    traits_.actions = LIST_ACTIONS;
  } else if (is_leader()) {
    traits_.actions = PARTY_ACTIONS;
  } else {
    traits_.actions = MEMBER_ACTIONS;
  }
  action_art.clear();
  for (const Action& a : traits_.actions) action_art[std::string(a.name)] = _all_art[std::string(a.name)];
  hot_action.reset();
  pressed_action.reset();
}

void PartyWindow::update(double) {
  const net::Session* s = session_of(app);
  const auto version = s ? static_cast<std::int64_t>(s->party_version) : 0;
  if (version == _version) return;
  _version = version;
  const auto* p = party();
  if (!p || p->id == 0) {
    want_close = true;
    return;
  }
  if (selected && !lists(rows(), *selected)) selected.reset();
  _refresh_actions();
}

std::optional<int> PartyWindow::_row_at(Point pos) const {
  if (!LIST.contains(pos)) return std::nullopt;
  const int i = scroll + (pos.y - LIST.y) / ROW_H;
  if (i < 0 || i >= static_cast<int>(rows().size())) return std::nullopt;
  return i;
}

std::optional<std::uint32_t> PartyWindow::_selected_id() const {
  if (!selected || !lists(rows(), *selected)) return std::nullopt;
  return selected;
}

std::optional<std::uint32_t> PartyWindow::_first_id() const {
  const auto r = rows();
  if (r.empty()) return std::nullopt;
  return r.front().id;
}

void PartyWindow::_activate(std::string_view name) {
  net::Session* s = session_of(app);
  if (name == "confirm" || name == "refuse") {
    // Nothing chosen takes the first applicant; a chosen one no longer listed gets nothing.
    const auto who = selected ? _selected_id() : _first_id();
    if (who && s) s->party_decide(*who, name == "confirm" ? ns::DECIDE_ACCEPT : ns::DECIDE_REFUSE);
    selected.reset();
    if (who) {
      for (const auto& m : rows()) {
        if (m.id != *who) {
          selected = m.id;
          break;
        }
      }
    }
    return;
  }
  if (name == "list") {
    open_list();
  } else if (name == "leave") {
    if (s) s->party_leave();
  } else if (name == "kick" || name == "promote") {
    const auto who = _selected_id();
    if (!who || *who == character.id) {
      // Nothing to act on: the button says whom it wants instead of doing nothing.
      if (Toast* toast = notice_box(*this)) toast->show(who ? NOT_YOURSELF : PICK_MEMBER);
    } else if (s) {
      if (name == "kick") {
        s->party_kick(*who);
      } else {
        s->party_transfer(*who);
      }
    }
  } else if (name == "clear") {
    if (s) s->party_decide(0, ns::DECIDE_CLEAR);
  }
  selected.reset();
}

bool PartyWindow::content_event(const Event& event, Point pos) {
  switch (event.type) {
    case EventType::MOUSEMOTION:
      hot_row = _row_at(pos);
      hot_action = action_at(pos);
      return false;
    case EventType::MOUSEBUTTONDOWN: {
      if (event.button != 1) return false;
      if (const auto row = _row_at(pos)) {
        selected = rows()[static_cast<std::size_t>(*row)].id;
        if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
        // A press on an applicant admits that applicant.
        if (mode == "list") _activate("confirm");
        return true;
      }
      action_click(event, pos);
      return pressed_action.has_value();
    }
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      const auto name = action_click(event, pos);
      if (!name) return false;
      if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
      _activate(*name);
      return true;
    }
    default:
      return false;
  }
}

void PartyWindow::draw_content(SDL_Surface* surface) {
  const auto list = rows();
  const int n = static_cast<int>(list.size());
  // A push that shortened the list pulls the view back into it.
  scroll = std::clamp(scroll, 0, std::max(0, n - ROWS));
  if (selected && !lists(list, *selected)) selected.reset();
  if (SDL_Surface* title = titles[mode]) {
    gfx::blit_blend(title, surface, rect.x + TITLE_BAND.x + (TITLE_BAND.w - title->w) / 2,
                    rect.y + TITLE_BAND.y + (TITLE_BAND.h - title->h) / 2);
  }
  for (int i = 0; i < ROWS && scroll + i < n; ++i) {
    const int idx = scroll + i;
    const ns::PartyMember& m = list[static_cast<std::size_t>(idx)];
    const int y = LIST.y + ROW_H * i;
    const Rect row = rect_at(LIST.x, y, LIST.w, ROW_H);
    if (selected == m.id) {
      highlight(surface, row);
    } else if (hot_row == idx) {
      _brighten(surface, row);
    }
    // Names are the players' own words, drawn as they stand.
    text::RAW.blit_in(surface, rect_at(COL_NAME.x, y, COL_NAME.w, ROW_H).sdl(), m.name, text::WHITE);
    value(surface, {COL_RACE.x, y, COL_RACE.w, ROW_H}, m.race());
    value(surface, {COL_LEVEL.x, y, COL_LEVEL.w, ROW_H}, std::to_string(m.level), text::WHITE, "center");
  }
  if (list.empty()) {
    text::blit_in(surface, rect_at(EMPTY_LINE.x, EMPTY_LINE.y, EMPTY_LINE.w, EMPTY_LINE.h).sdl(),
                  mode == "list" ? NO_APPLICANTS : NO_PARTY, text::DIM, text::SIZE_BODY, "center");
  }
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
