/*
 * Holds the helpers the guild windows share and the whole of the Join Guild window. The helpers
 * find the session, hit-test named boxes, cache the sorted roster, spell out ranks and races, and
 * run one press-and-release routine for two roster windows. In the Join Guild window, open_for()
 * asks the session for a list, and update() copies it in once the session's list counter moves.
 * Drawing and hit tests read that copy, so a row index is good only until the next update. _join()
 * goes back to the session's own list before it applies.
 */
#include "client/ui/panels/guild/guild.h"

#include <algorithm>
#include <utility>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "rules/guilds/ranks.h"

namespace ks2::client::ui::panels {

namespace guilds = rules::guilds;

namespace {

net::Session* session_of(App& app) {
  return guild_session(app);
}

}  // namespace

net::Session* guild_session(App& app) {
  return reach::real_session(app);
}

// Where boxes overlap, the earlier one in the span wins. The name is copied out, so the result
// does not depend on the boxes staying alive.
std::optional<std::string> box_at(std::span<const NamedBox> boxes, Point pos) {
  for (const NamedBox& b : boxes)
    if (b.box.contains(pos)) return std::string(b.name);
  return std::nullopt;
}

// Rebuilds the member and applicant lists only when the session or its guild counter has changed,
// so it can be called often without sorting again.
void RosterCache::refresh(const net::Session* s) {
  // No session gives an empty version, which stays distinct from a real counter of 0.
  const std::optional<std::uint64_t> version = s ? std::optional(s->guild_version) : std::nullopt;
  if (s == session_ && version == version_) return;
  session_ = s;
  version_ = version;
  // Cleared before the roster test, so a lost session or a missing roster leaves empty lists and
  // not the previous guild's names.
  members_.clear();
  applicants_.clear();
  if (!s || !s->guild_roster) return;
  members_ = guilds::roster_order(s->guild_roster->members);
  applicants_ = s->guild_roster->applicants;
  // Counts only the refreshes that ordered a roster; the early returns above leave it alone.
  ++sorts_;
}

std::string _rank_name(std::int64_t rank, bool short_form) {
  const std::string_view name = guilds::rank_name(rank);
  if (short_form && rank == guilds::RANK_GUILD_MASTER) return "Master";
  return std::string(name);
}

std::string _race(std::int64_t cls, std::int64_t gender) {
  const auto& names = net::session::CLASS_NAMES;
  // Both bounds are tested before the cast: a negative class cast to size_t would become a huge
  // index. A class of -1 with gender 0 gives "M ?".
  const std::string_view cls_name =
      cls >= 0 && cls < static_cast<std::int64_t>(names.size()) ? names[static_cast<std::size_t>(cls)] : "?";
  return std::string(gender != 0 ? "F" : "M") + " " + std::string(cls_name);
}

// Serves any window that has hot_row, hot, selected, pressed, _row_at(), _button_at() and
// _activate(). A row is selected on the press, while a button acts on release, and only when the
// release is over the button that was pressed.
template <class W>
bool roster_event(W& w, const Event& event, Point pos) {
  switch (event.type) {
    case EventType::MOUSEMOTION:
      w.hot_row = w._row_at(pos);
      w.hot = w._button_at(pos);
      return false;
    case EventType::MOUSEBUTTONDOWN:
      if (event.button != 1) return false;
      if (const auto key = w._row_at(pos)) {
        w.selected = key;
        if (reach::audio(w.app)) reach::audio(w.app)->play_effect("Button01");
        return true;
      }
      // A press that meets no button stores nothing here, which also clears a press left from
      // before, and the event is reported as not handled.
      w.pressed = w._button_at(pos);
      return w.pressed.has_value();
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      // The press is cleared before _activate() runs, and the name passed on is a local copy, so
      // the action may change the window's state freely.
      const auto name = std::exchange(w.pressed, std::nullopt);
      if (!name || w._button_at(pos) != name) return false;
      if (reach::audio(w.app)) reach::audio(w.app)->play_effect("Button01");
      w._activate(*name);
      return true;
    }
    default:
      return false;
  }
}
// The template's body is in this source file, so each window type that uses it from another one
// needs its own instantiation here or it will not link.
template bool roster_event(GuildManagementWindow&, const Event&, Point);
template bool roster_event(GuildManageWindow&, const Event&, Point);

// ---- the Join Guild window ----

void JoinGuildWindow::setup() {
  list.clear();
  selected.reset();
  hot_row.reset();
  hot_join = pressed_join = false;
  npc_id = 0;
  npc_name.clear();
  _version = -1;
  _lines.clear();
}

void JoinGuildWindow::open_for(std::int64_t npc, std::string name) {
  npc_id = npc;
  npc_name = std::move(name);
  selected.reset();
  scroll = 0;
  // update() compares against the session's counter, or 0 without a session. Starting from -1
  // makes the next update take the list in even if the counter has not moved. The old rows stay
  // until then.
  _version = -1;
  if (net::Session* s = session_of(app)) s->guild_request(guilds::ACTION_LIST);
}

std::vector<guilds::ListedGuild> JoinGuildWindow::rows() const {
  const net::Session* s = session_of(app);
  if (!s) return {};
  return s->guild_list;
}

// The pointer leads into list, so it must not be kept past the next update(), which replaces the
// list.
const guilds::ListedGuild* JoinGuildWindow::selected_guild() const {
  if (!selected) return nullptr;
  const auto it = std::find_if(list.begin(), list.end(), [&](const auto& g) { return g.id == *selected; });
  return it == list.end() ? nullptr : &*it;
}

void JoinGuildWindow::update(double) {
  const net::Session* s = session_of(app);
  const auto version = s ? static_cast<std::int64_t>(s->guild_list_version) : 0;
  if (version == _version) return;
  _version = version;
  // The order matters: the new list must be in place before the selection is looked up in it, and
  // the selection settled before its message is wrapped.
  list = rows();
  if (!selected_guild()) selected.reset();
  // Keeps the last page full when the list shrinks: with 10 guilds the highest scroll is 10 - 7 =
  // 3, with 8 it is 1. With 7 or fewer it is 0.
  scroll = std::clamp(scroll, 0, std::max(0, static_cast<int>(list.size()) - ROWS));
  _relines();
}

void JoinGuildWindow::_relines() {
  // Cleared first, so no selection or an empty message leaves the board blank. The wrap width of
  // 349 - 12 = 337 leaves room for the 6-pixel inset draw_content() uses, on both sides.
  _lines.clear();
  // A guild's board is its members' own words: never passed through the language lookup.
  if (const auto* g = selected_guild(); g && !g->message.empty())
    _lines = text::RAW.wrap(g->message, MESSAGE.w - 12);
}

std::optional<int> JoinGuildWindow::_row_at(Point pos) const {
  if (!LIST.contains(pos)) return std::nullopt;
  // LIST holds the point, so the offset cannot be negative. At y 110 it is 41 / 18 = 2, and with
  // scroll at 2 the index is 4. At y 199 it is 130 / 18 = 7, which is in the strip below the rows.
  const int offset = (pos.y - LIST.y) / ROW_H;
  // The strip under the last drawn row belongs to no row.
  if (offset >= ROWS) return std::nullopt;
  const int index = scroll + offset;
  if (index < 0 || index >= static_cast<int>(list.size())) return std::nullopt;
  return index;
}

bool JoinGuildWindow::content_event(const Event& event, Point pos) {
  switch (event.type) {
    case EventType::MOUSEMOTION:
      hot_row = _row_at(pos);
      hot_join = JOIN.contains(pos);
      return false;
    case EventType::MOUSEBUTTONDOWN:
      if (event.button != 1) return false;
      if (const auto row = _row_at(pos)) {
        selected = list[static_cast<std::size_t>(*row)].id;
        // update() rewraps only when the counter moves, so a new selection must rewrap the message
        // itself.
        _relines();
        if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
        return true;
      }
      pressed_join = JOIN.contains(pos);
      return pressed_join;
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      const bool was = std::exchange(pressed_join, false);
      if (!was || !JOIN.contains(pos)) return false;
      if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
      _join();
      return true;
    }
    default:
      return false;
  }
}

void JoinGuildWindow::_join() {
  if (!selected) return;
  // Asks the session again and not list, which is only as fresh as the last update().
  const auto now = rows();
  if (std::none_of(now.begin(), now.end(), [&](const auto& g) { return g.id == *selected; })) return;
  if (net::Session* s = session_of(app)) s->guild_request(guilds::ACTION_APPLY, *selected);
}

void JoinGuildWindow::draw_content(SDL_Surface* surface) {
  const int n = static_cast<int>(list.size());
  for (int i = 0; i < ROWS && scroll + i < n; ++i) {
    const int index = scroll + i;
    const guilds::ListedGuild& g = list[static_cast<std::size_t>(index)];
    const int top = LIST.y + i * ROW_H;
    const Rect row = rect_at(LIST.x, top, LIST.w, ROW_H);
    // The selected row is matched by id and takes precedence over the hover light, which goes by
    // index.
    if (selected && g.id == *selected) {
      highlight(surface, row);
    } else if (hot_row == index) {
      _brighten(surface, row);
    }
    const Colour ink = g.applied ? text::YELLOW : text::WHITE;
    const std::pair<Column, std::string> cells[] = {{COL_NAME, g.name},
                                                    {COL_LEADER, g.leader},
                                                    {COL_LEVEL, std::to_string(g.level)},
                                                    {COL_MEMBERS, std::to_string(g.members)}};
    // Names are the players' own words, drawn as they stand.
    for (const auto& [col, s] : cells)
      text::RAW.blit_in(surface, rect_at(col.x, top, col.w, ROW_H).sdl(), s, ink, text::SIZE_BODY, "center");
  }
  if (list.empty()) {
    text::blit_in(surface, rect_at(EMPTY_LINE.x, EMPTY_LINE.y, EMPTY_LINE.w, EMPTY_LINE.h).sdl(), NO_GUILDS,
                  text::DIM, text::SIZE_BODY, "center");
  }
  // Lines past the seventh are not drawn.
  for (int k = 0; k < MESSAGE_ROWS && k < static_cast<int>(_lines.size()); ++k) {
    text::RAW.blit(surface, rect.x + MESSAGE.x + 6, rect.y + MESSAGE.y + 6 + k * MESSAGE_PITCH,
                   _lines[static_cast<std::size_t>(k)], text::WHITE);
  }
  if (const auto* g = selected_guild(); g && g->applied) {
    label(surface, MESSAGE.x + 6, MESSAGE.y + MESSAGE.h - 20, APPLIED, text::YELLOW);
  }
  // The label stays lit while the press is held, even with the pointer off it.
  if (pressed_join || hot_join) _brighten(surface, rect_at(JOIN.x, JOIN.y, JOIN.w, JOIN.h));
}

}  // namespace ks2::client::ui::panels
