// The head's rank ladder at the Secretary: the member table, the count on each rung, and
// Promote, Demote and Transfer ownership (after a question).
#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/guild/guild.h"
#include "rules/guilds/wire.h"

namespace ks2::client::ui::panels {

namespace guilds = rules::guilds;

// Draws the rank ladder and turns its three labels into guild requests. The mouse goes through
// `roster_event`, which finds the row or label under the pointer and calls `_activate` when a
// pressed label is released. `_activate` only sends: no rank or row is altered here, and the table
// shows a change once the session's guild counter has moved. `update` does its work on such a move
// only, closing the window for a character who is not the head and otherwise repairing the
// selection and the scroll.
void GuildManageWindow::setup() {
  selected.reset();
  hot_row.reset();
  hot.reset();
  pressed.reset();
  rank_scroll = 0;
  _version = -1;
}

// The -1 differs from the 0 that stands for no session and from an ordinary counter value, so the
// next `update` runs in full and tests for the head again even when the roster has not changed
// since the last opening.
void GuildManageWindow::on_open() {
  selected.reset();
  scroll = 0;
  rank_scroll = 0;
  _version = -1;
}

// The reference points into the cache, and a later call may refill it after a counter move, so
// neither it nor a row pointer taken from it should be kept beyond the current step.
const std::vector<GuildManageWindow::Member>& GuildManageWindow::rows() const {
  return roster_.members(guild_session(app));
}

const GuildManageWindow::Member* GuildManageWindow::_selected_row() const {
  if (!selected) return nullptr;
  const auto& list = rows();
  const auto it = std::find_if(list.begin(), list.end(), [&](const Member& m) { return m.id == *selected; });
  return it == list.end() ? nullptr : &*it;
}

void GuildManageWindow::update(double) {
  const net::Session* s = guild_session(app);
  // Without a session the version counts as 0, which still differs from -1, so a window opened
  // with no session closes on its first update.
  const auto version = s ? static_cast<std::int64_t>(s->guild_version) : 0;
  if (version == _version) return;
  _version = version;
  if (!s || !s->is_guild_head()) {
    want_close = true;
    return;
  }
  if (selected && !_selected_row()) selected.reset();
  const auto [total, visible] = scroll_extent();
  // A shorter roster pulls the scroll back: the well shows 189 / 18 = 10 rows, so with 14 members
  // and scroll 4, a fall to 12 members leaves scroll 2. With 10 or fewer the inner max makes it 0.
  scroll = std::max(0, std::min(scroll, std::max(0, total - visible)));
}

std::vector<std::string> GuildManageWindow::_rank_lines() const {
  // One counter per rung, indexed by rank. The size test in the loop leaves a rank beyond the
  // table uncounted and keeps the index in bounds.
  std::array<std::int64_t, guilds::RANKS.size()> counts{};
  for (const Member& m : rows())
    if (m.rank < counts.size()) ++counts[m.rank];
  std::vector<std::string> lines;
  for (std::size_t r = 0; r < guilds::RANKS.size(); ++r)
    lines.push_back(std::string(guilds::RANKS[r]) + "  (" + std::to_string(counts[r]) + ")");
  return lines;
}

std::optional<std::uint32_t> GuildManageWindow::_row_at(Point pos) const {
  if (!LIST.contains(pos)) return std::nullopt;
  // At y 100 the offset is (100 - 66) / 18 = 1, and with scroll 3 that is member 4 of the sorted
  // list. The ten whole rows end at y 246, nine pixels above the well's end.
  const int offset = (pos.y - LIST.y) / ROW_H;
  // The strip under the last whole row belongs to no row.
  if (offset >= LIST.h / ROW_H) return std::nullopt;
  const auto& list = rows();
  const std::int64_t index = static_cast<std::int64_t>(scroll) + offset;
  if (index < 0 || index >= static_cast<std::int64_t>(list.size())) return std::nullopt;
  return list[static_cast<std::size_t>(index)].id;
}

bool GuildManageWindow::content_event(const Event& event, Point pos) {
  return roster_event(*this, event, pos);
}

void GuildManageWindow::_activate(std::string_view name) {
  net::Session* s = guild_session(app);
  const Member* row = _selected_row();
  if (!s || !row) return;
  // The id is copied out because the question's callback runs later, when `row` may no longer
  // point at a live element.
  const std::uint32_t target = row->id;
  if (name == "promote") {
    s->guild_request(guilds::ACTION_PROMOTE, target);
  } else if (name == "demote") {
    s->guild_request(guilds::ACTION_DEMOTE, target);
  } else if (name == "transfer") {
    // The question keeps the member's id, never the row or the session: when it is
    // answered, the session that stands then is asked, and only while the character
    // still heads the guild and the member is still in it.
    App* a = &app;
    // The callback captures the App pointer and the id and nothing of this window, so it does not
    // depend on the window's selection. The App has to outlive the question.
    guild_ask(manager, "Hand the guild to " + row->name + "? You step down.", [a, target] {
      net::Session* now = guild_session(*a);
      if (!now || !now->is_guild_head() || !now->guild_roster) return;
      const auto& members = now->guild_roster->members;
      if (std::none_of(members.begin(), members.end(), [&](const Member& m) { return m.id == target; }))
        return;
      now->guild_request(guilds::ACTION_TRANSFER, target);
    });
  }
}

void GuildManageWindow::draw_content(SDL_Surface* surface) {
  const auto& list = rows();
  const int visible = LIST.h / ROW_H;
  const int n = static_cast<int>(list.size());
  // Drawing does not rely on `update` having corrected the scroll: a scroll beyond the end becomes
  // n, and the loop then draws no row.
  const int first = std::clamp(scroll, 0, n);
  for (int i = 0; i < visible && first + i < n; ++i) {
    const Member& m = list[static_cast<std::size_t>(first + i)];
    const int ry = LIST.y + i * ROW_H;
    const Rect band = rect_at(LIST.x, ry, LIST.w, ROW_H);
    // An empty optional equals no id, so without a selection nothing is highlighted. The selected
    // row keeps its highlight under the pointer.
    if (selected == m.id) {
      highlight(surface, band);
    } else if (hot_row == m.id) {
      _brighten(surface, band);
    }
    text::RAW.blit_in(surface, rect_at(COL_NICK.x, ry, COL_NICK.w, ROW_H).sdl(), m.name,
                      _presence_colour(std::int64_t{m.offline}), text::SIZE_BODY, "center");
    value(surface, {COL_LEVEL.x, ry, COL_LEVEL.w, ROW_H}, std::to_string(m.level), text::WHITE, "center");
    value(surface, {COL_RACE.x, ry, COL_RACE.w, ROW_H}, _race(m.cls, m.gender), text::WHITE, "center",
          text::SIZE_SMALL);
    value(surface, {COL_SERVICE.x, ry, COL_SERVICE.w, ROW_H}, _fmt(std::int64_t{m.service}), text::WHITE,
          "center");
    value(surface, {COL_RANK.x, ry, COL_RANK.w, ROW_H}, _rank_name(m.rank, true), text::WHITE, "center",
          text::SIZE_SMALL);
  }
  if (list.empty()) {
    text::blit_in(surface, rect_at(LIST.x, LIST.y + 8, LIST.w, ROW_H).sdl(), NOBODY, text::DIM,
                  text::SIZE_BODY, "center");
  }
  const auto lines = _rank_lines();
  // 133 / 18 gives 7 lines, and with the 4 pixel inset the last one ends 130 pixels down, still
  // inside the box.
  const int fit = RANKS.h / ROW_H;
  const int from = std::clamp(rank_scroll, 0, static_cast<int>(lines.size()));
  for (int i = 0; i < fit && from + i < static_cast<int>(lines.size()); ++i) {
    value(surface, {RANKS.x + 6, RANKS.y + 4 + i * ROW_H, RANKS.w - 12, ROW_H},
          lines[static_cast<std::size_t>(from + i)]);
  }
  // While a label is held down it alone is lit, even if the pointer has moved over another one.
  for (const NamedBox& b : BUTTONS) {
    if (pressed == b.name || (!pressed && hot == b.name))
      _brighten(surface, rect_at(b.box.x, b.box.y, b.box.w, b.box.h));
  }
}

}  // namespace ks2::client::ui::panels
