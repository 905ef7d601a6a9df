// The member's guild window: the guild's nine fields, its message board and Manage.
#include <algorithm>
#include <string>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/guild/guild.h"

namespace ks2::client::ui::panels {

void GuildWindow::setup() {
  guild.reset();
  message.clear();
  // The version read in update() is 0 without a session and otherwise the session's counter, so -1
  // differs from it and the next update() copies the guild afresh.
  _version = -1;
  setup_actions();
}

void GuildWindow::on_open() {
  _version = -1;
  scroll = 0;
  if (net::Session* s = guild_session(app)) s->guild_info();
}

void GuildWindow::update(double) {
  const net::Session* s = guild_session(app);
  // Having no session counts as version 0. Everything after the comparison runs only when the
  // version changed, so the window draws from its own copy between changes.
  const auto version = s ? static_cast<std::int64_t>(s->guild_version) : 0;
  if (version == _version) return;
  _version = version;
  if (s && s->guild && s->guild->id != 0) {
    guild = *s->guild;
  } else {
    guild.reset();
  }
  message = guild ? guild->message : std::vector<std::string>{};
  const auto [total, rows] = scroll_extent();
  // A shorter board can leave the old scroll past its end. With 12 lines, 5 rows shown and a
  // scroll of 10, the result is 7; a board that fits whole gives 0.
  scroll = std::max(0, std::min(scroll, std::max(0, total - rows)));
}

// The order must match F, because draw_content() pairs text i with box i.
std::array<std::string, 9> GuildWindow::field_texts() const {
  if (!guild) return {};
  const auto& g = *guild;
  // Gold is unsigned, so it is capped at INT64_MAX before the cast; a larger amount would
  // otherwise turn negative on screen.
  return {g.name,
          g.founder,
          g.leader,
          _fmt(static_cast<std::int64_t>(std::min<std::uint64_t>(g.gold, INT64_MAX))),
          std::to_string(g.level),
          _fmt(static_cast<std::int64_t>(g.exp)),
          std::to_string(g.reputation),
          std::to_string(g.members),
          std::to_string(g.war_exp)};
}

bool GuildWindow::content_event(const Event& event, Point pos) {
  switch (event.type) {
    case EventType::MOUSEMOTION:
      hot_action = action_at(pos);
      return false;
    case EventType::MOUSEBUTTONDOWN:
      if (event.button != 1) return false;
      // The press only arms an action. Manage opens on the release, when action_click() hands back
      // its name.
      action_click(event, pos);
      return pressed_action.has_value();
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      const auto name = action_click(event, pos);
      if (name != "manage") return false;
      if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
      if (manager) manager->open(GuildManagementWindow::TRAITS.key);
      return true;
    }
    default:
      return false;
  }
}

void GuildWindow::draw_content(SDL_Surface* surface) {
  // Names and the board are the players' own words: drawn as they stand.
  if (!guild) {
    for (const NamedBox& f : std::span(F).first(NO_GUILD_FIELDS)) value(surface, f.box, NO_GUILD);
  } else {
    const auto texts = field_texts();
    for (std::size_t i = 0; i < F.size(); ++i) {
      text::RAW.blit_in(surface, rect_at(F[i].box.x, F[i].box.y, F[i].box.w, F[i].box.h).sdl(), texts[i]);
    }
    const int n = static_cast<int>(message.size());
    // A scroll equal to or past the line count gives first == n, and the loop below then draws
    // nothing instead of reading beyond the board.
    const int first = std::clamp(scroll, 0, n);
    for (int i = 0; i < MESSAGE_ROWS && first + i < n; ++i) {
      text::RAW.blit(surface, rect.x + MESSAGE.x + 6, rect.y + MESSAGE.y + 6 + i * MESSAGE_PITCH,
                     message[static_cast<std::size_t>(first + i)], text::WHITE);
    }
  }
  draw_actions(surface);
}

}  // namespace ks2::client::ui::panels
