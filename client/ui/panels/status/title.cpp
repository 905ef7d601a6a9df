// The title window: the title worn in its field, the titles held in a scrolling list, a
// pick, and the wear request for the pick (Confirm) or for none (Hide). Nothing changes
// here on a click: the titles table the server sends back redraws everything.
#include <algorithm>

#include "client/shell/reach.h"
#include "client/ui/panels/status/status.h"
#include "rules/titles.h"

namespace ks2::client::ui::panels {

// The pick is cleared before the action buttons are set up; 0 stands for no pick throughout the
// window.
void TitleWindow::setup() {
  selected = 0;
  setup_actions();
}

void TitleWindow::on_open() {
  scroll = 0;
  // The pick starts on the title already worn, so its row is lit if it is on view. With no
  // session, or no title worn, it starts at 0.
  selected = _worn();
}

net::Session* TitleWindow::_session() const {
  return status_session(app);
}

std::string TitleWindow::_guild_name() const {
  return guild_name_of(_session());
}

std::vector<std::uint32_t> TitleWindow::_held() const {
  const net::Session* s = _session();
  return s ? s->titles : std::vector<std::uint32_t>{};
}

std::uint32_t TitleWindow::_worn() const {
  const net::Session* s = _session();
  return s ? s->title : 0;
}

std::pair<int, int> TitleWindow::scroll_extent() const {
  return {static_cast<int>(_held().size()), VISIBLE};
}

Rect TitleWindow::_row_rect(int i) {
  return {LIST.x + 2, LIST.y + ROW_TOP + i * ROW_PITCH, LIST.w - 4, ROW_H};
}

std::vector<std::pair<std::uint32_t, Rect>> TitleWindow::_rows() {
  // One copy serves both the total and the rows, so the clamp and the indexes below agree on the
  // same list.
  const std::vector<std::uint32_t> held = _held();
  const int total = static_cast<int>(held.size());
  // A list that shrank under the scroll shows its last rows, not an empty box.
  scroll = std::clamp(scroll, 0, std::max(0, total - VISIBLE));
  std::vector<std::pair<std::uint32_t, Rect>> out;
  // Row i shows title scroll + i. With 10 titles held and a VISIBLE of 8, the clamp keeps scroll
  // within 0..2; with fewer titles than VISIBLE, the loop stops at the total.
  for (int i = 0; i < VISIBLE && scroll + i < total; ++i)
    out.emplace_back(held[static_cast<std::size_t>(scroll + i)], _row_rect(i));
  return out;
}

bool TitleWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot_action = action_at(pos);
    // Leaving the pressed button forgets the press, even if the pointer comes back before the
    // release.
    if (pressed_action && pressed_action != hot_action) pressed_action.reset();
    return false;
  }
  if (event.button != 1) return false;
  if (event.type == EventType::MOUSEBUTTONUP) {
    const auto name = action_click(event, pos);
    if (name) _activate(*name);
    return name.has_value();
  }
  if (event.type != EventType::MOUSEBUTTONDOWN) return false;
  if (action_at(pos)) {
    // A name is acted on at the release alone, so the result is dropped here. The press is still
    // taken, so it cannot also pick a row.
    action_click(event, pos);
    return true;
  }
  for (const auto& [id, r] : _rows()) {
    if (!r.contains(pos)) continue;
    selected = id;
    if (reach::audio(app)) reach::audio(app)->play_effect("Button02");
    return true;
  }
  return false;
}

void TitleWindow::_activate(std::string_view name) {
  net::Session* s = _session();
  if (name == "confirm") {
    // Wearing 0 is what Hide asks for, so Confirm with no pick sends nothing. The click sound
    // below plays either way.
    if (selected != 0 && s) s->wear_title(selected);
  } else if (name == "hide") {
    if (s) s->wear_title(0);
    // With the pick cleared, Confirm sends nothing until a row is picked again.
    selected = 0;
  }
  if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
}

void TitleWindow::draw_content(SDL_Surface* surface) {
  const std::uint32_t worn = _worn();
  const net::Session* s = _session();
  const std::string guild = _guild_name();
  const std::string spouse = spouse_name_of(s);
  value(surface, FIELD, rules::titles::title_line(worn, guild, spouse), title_ink(worn, text::WHITE), "left",
        text::SIZE_SMALL);
  for (const auto& [id, r] : _rows()) {
    if (id == selected) highlight(surface, rect_at(r.x, r.y, r.w, r.h));
    // Worn and picked are marked apart, gold ink asked for the one and a highlight for the other,
    // so a row can carry both.
    const Colour ink = title_ink(id, id == worn ? text::GOLD : text::WHITE);
    value(surface, {r.x + ROW_PAD, r.y, r.w - 2 * ROW_PAD, r.h}, rules::titles::title_line(id, guild, spouse),
          ink, "left", text::SIZE_SMALL);
  }
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
