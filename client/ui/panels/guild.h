// The guild windows: the colours and texts the guild and friends windows share (a
// roster name's ink, a rank's name, a character's race), and the Join Guild window.
//
// The Join Guild window (frame 38 of "system/MapMenu.MDA") lists every guild the server
// pushed (name, leader, level, members), shows the selected guild's message board under
// the list, and its Join Guild label applies to the selected guild. It asks for a fresh
// list each time it is opened at the guild admin and takes a new list in when the
// session's list counter moves. The selection is held by guild id, never by row: a new
// list keeps it on the same guild wherever that guild now stands, drops it when the guild
// is gone, and Join looks the guild up again in the session's list before it applies (a
// guild no longer listed is not applied to). A guild is shown as applied to only when the
// server says so. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/npc_window.h"
#include "client/ui/window.h"
#include "core/json.h"
#include "rules/guilds/wire.h"

namespace ks2::client::ui::panels {

// The ink of an online and of an offline name.
inline constexpr Colour ONLINE = text::GREEN;
inline constexpr Colour OFFLINE{110, 110, 110};

// A roster record's name ink: ONLINE while its "offline" seconds are 0 or less (or
// missing), else OFFLINE.
Colour _presence_colour(const core::Json& member);
// A rank's name ("" outside 0 to 6); with `short_form` the Guild Master is "Master", for
// the narrow Rank columns.
std::string _rank_name(std::int64_t rank, bool short_form = false);
// "M" or "F" (any non-zero gender), a blank and the class's name ("?" for a class the
// session's table lacks).
std::string _race(std::int64_t cls, std::int64_t gender);

// The frame settings of the member's guild window, the head's management window and the
// rank-ladder window, which the guild windows to come draw over; until then the registry
// stands a placeholder under each key.
struct GuildWindowLayout {
  static constexpr WindowTraits TRAITS{.frame = 9, .key = "guild", .pos = {411, 85}, .close = {332, 29, 32, 32},
                                       .drag_h = 65};
};
struct GuildManagementLayout {
  static constexpr WindowTraits TRAITS{.frame = 37, .key = "management", .pos = {175, 72},
                                       .close = {402, 0, 40, 26}, .drag_h = 30};
};
struct GuildManageLayout {
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = GuildManagementLayout::TRAITS;
    t.frame = 42;
    t.key = "guildmanage";
    return t;
  }();
};

class JoinGuildWindow final : public Window, public NpcWindow {
 public:
  struct Column {
    int x, w;
  };
  static constexpr WindowTraits TRAITS{.frame = 38,
                                       .key = "joinguild",
                                       .pos = {186, 96},
                                       .close = {382, 0, 40, 26},
                                       .drag_h = 30,
                                       .up = Rect{386, 158, 17, 17},
                                       .down = Rect{386, 182, 17, 17}};
  static constexpr Rect LIST{29, 69, 349, 138};
  static constexpr int ROW_H = 18;
  static constexpr int ROWS = LIST.h / ROW_H;  // 7 rows are drawn
  static constexpr Column COL_NAME{29, 122}, COL_LEADER{151, 119}, COL_LEVEL{270, 49}, COL_MEMBERS{319, 59};
  static constexpr Rect MESSAGE{29, 231, 349, 122};
  static constexpr int MESSAGE_ROWS = 7;
  static constexpr int MESSAGE_PITCH = 15;
  static constexpr Rect JOIN{160, 357, 84, 22};
  static constexpr Rect EMPTY_LINE{29, 77, 349, 18};
  static constexpr std::string_view NO_GUILDS = "No guilds yet.";
  static constexpr std::string_view APPLIED = "You have applied to this guild.";

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // Opened at the NPC: the selection and scroll reset, the list taken in afresh on the
  // next update, and the list asked for.
  void open_for(std::int64_t npc, std::string name);
  void open_for(const NpcService& service) override { open_for(service.npc_id, service.npc_name); }
  // The session's list as it stands (empty without a session or a list).
  std::vector<rules::guilds::ListedGuild> rows() const;
  void update(double dt) override;
  // The selected guild's message wrapped for the message well.
  void _relines();
  std::pair<int, int> scroll_extent() const override { return {static_cast<int>(list.size()), ROWS}; }
  // The index of the drawn row at a window-local point, or nothing.
  std::optional<int> _row_at(Point pos) const;
  // Applies to the selected guild if the session still lists it.
  void _join();

  // The list taken in at the last counter move.
  std::vector<rules::guilds::ListedGuild> list;
  std::optional<std::uint32_t> selected;  // the selected guild's id
  std::optional<int> hot_row;
  bool hot_join = false;
  bool pressed_join = false;
  std::int64_t npc_id = 0;
  std::string npc_name;
  std::int64_t _version = -1;
  std::vector<std::string> _lines;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  const rules::guilds::ListedGuild* selected_guild() const;
};

}  // namespace ks2::client::ui::panels
