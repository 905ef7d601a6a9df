// The guild windows: the colours and texts the guild and friends windows share (a
// roster name's ink, a rank's name, a character's race), the member's guild window, the
// head's management window, the rank ladder and the Join Guild window.
//
// The guild window (frame 9) shows the guild's state as the server last pushed it: nine
// fields, the message board and the Manage label that opens the management window. It
// asks for the guild's information each time it opens and takes the state in again when
// the session's guild counter moves.
//
// The management window (frame 37) lists the members in ladder order and the applicants
// in the order pushed; one selection spans both lists and the selected character's name,
// face and figures fill the boxes on the left. Accept and Reject act on an applicant,
// Demote and Remove on a member, Quit on the character. The rank ladder (frame 42, at
// the Secretary) lists the members with their level, race, Service Rate and rank, counts
// each rung, and moves the selected member up or down or, after a question, hands it the
// guild. Both hold their selection as a character id and look it up again in the current
// roster before they send: a character gone, or moved to the other list, gets nothing.
// The roster is sorted once each time the guild counter moves, never per frame. Quitting
// as the head and last member disbands the guild, so it is asked first; the hand-over's
// question keeps the member's id and, when it is answered, takes the session afresh and
// sends only while the character still heads the guild and the member is still in it.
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
//
// One file per window: guild.cpp (the shared texts, the roster cache and the Join Guild
// window), window.cpp (the guild window), management.cpp (the management window and the
// HUD's guild button), manage.cpp (the rank ladder).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/ui/npc_window.h"
#include "client/ui/window.h"
#include "core/json.h"
#include "core/seam.h"
#include "rules/guilds/wire.h"

namespace ks2::client::net {
namespace session {
class Session;
}
using session::Session;
}  // namespace ks2::client::net

namespace ks2::client::ui {
class WindowManager;
}

namespace ks2::client::ui::panels {

// The ink of an online and of an offline name.
inline constexpr Colour ONLINE = text::GREEN;
inline constexpr Colour OFFLINE{110, 110, 110};

// A roster record's name ink: ONLINE while its seconds offline are 0 or less, else OFFLINE.
constexpr Colour _presence_colour(std::int64_t offline) {
  return offline <= 0 ? ONLINE : OFFLINE;
}
// A rank's name ("" outside 0 to 6); with `short_form` the Guild Master is "Master", for
// the narrow Rank columns.
std::string _rank_name(std::int64_t rank, bool short_form = false);
// "M" or "F" (any non-zero gender), a blank and the class's name ("?" for a class the
// session's table lacks).
std::string _race(std::int64_t cls, std::int64_t gender);

// The frame settings of the member's guild window, the head's management window and the
// rank-ladder window; each window below adds its scroll arrows and buttons to them.
struct GuildWindowLayout {
  static constexpr WindowTraits TRAITS{
      .frame = 9, .key = "guild", .pos = {411, 85}, .close = {332, 29, 32, 32}, .drag_h = 65};
};
struct GuildManagementLayout {
  static constexpr WindowTraits TRAITS{
      .frame = 37, .key = "management", .pos = {175, 72}, .close = {402, 0, 40, 26}, .drag_h = 30};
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

// ---- the guild window, the management window and the rank ladder ----

// A named window-local box (a baked label, a field).
struct NamedBox {
  std::string_view name;
  Rect box;
};
// The first box of `boxes`, in order, that holds the point.
std::optional<std::string> box_at(std::span<const NamedBox> boxes, Point pos);

// The application's live session, or null; read again at every use, never kept.
net::Session* guild_session(App& app);
// Poses `question` in the shared confirm box and opens it; false (nothing asked) without
// a manager or a confirm box.
bool guild_ask(WindowManager* manager, std::string_view question, std::function<void()> on_confirm);

// The session's roster as the guild windows read it: the members in ladder order and the
// applicants in push order, taken in (and sorted) again only when the session's guild
// counter moves or another session stands. Empty without a session or a roster.
class RosterCache {
 public:
  using Member = net::session::GuildMember;
  const std::vector<Member>& members(const net::Session* s) {
    refresh(s);
    return members_;
  }
  const std::vector<Member>& applicants(const net::Session* s) {
    refresh(s);
    return applicants_;
  }
  // How often the members were sorted (for the tests of the cache).
  KS2_TEST_SEAM std::size_t sorts() const { return sorts_; }

 private:
  void refresh(const net::Session* s);
  const net::Session* session_ = nullptr;
  std::optional<std::uint64_t> version_;
  std::vector<Member> members_, applicants_;
  std::size_t sorts_ = 0;
};

// The mouse rules the management window and the rank ladder share, over the window's own
// row and label hits: a motion sets `hot_row` and `hot` (never consumed); a left press on
// a row selects it with the click sound, else records the label under it (consumed when
// there is one); a left release over the label pressed sounds and runs `_activate`.
template <class W>
bool roster_event(W& w, const Event& event, Point pos);

inline constexpr std::array<Action, 1> GUILD_ACTIONS{{{"manage", {25, 407}, {std::nullopt, 186, 187}}}};

class GuildWindow final : public Window {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = GuildWindowLayout::TRAITS;
    t.up = Rect{322, 344, 19, 21};
    t.down = Rect{322, 372, 19, 21};
    t.actions = GUILD_ACTIONS;
    return t;
  }();
  static constexpr std::array<NamedBox, 9> F{{{"name", {99, 69, 165, 21}},
                                              {"founder", {99, 100, 165, 21}},
                                              {"leader", {99, 132, 165, 21}},
                                              {"gold", {99, 162, 100, 21}},
                                              {"level", {283, 162, 71, 21}},
                                              {"exp", {99, 193, 100, 21}},
                                              {"reputation", {283, 193, 71, 21}},
                                              {"members", {99, 225, 100, 21}},
                                              {"warexp", {283, 225, 71, 21}}}};
  static constexpr Rect MESSAGE{16, 276, 304, 119};
  static constexpr std::string_view NO_GUILD = "Not in a guild";
  // The boxes NO_GUILD goes into out of a guild: the first of F (name, founder, leader).
  static constexpr std::size_t NO_GUILD_FIELDS = 3;
  static constexpr int MESSAGE_ROWS = 7;
  static constexpr int MESSAGE_PITCH = 15;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // Asks for the guild's information; the next update reads the state again.
  void on_open() override;
  void update(double dt) override;
  std::pair<int, int> scroll_extent() const override {
    return {static_cast<int>(message.size()), MESSAGE_ROWS};
  }
  // The nine texts, in F order (empty out of a guild).
  std::array<std::string, 9> field_texts() const;

  std::optional<net::session::GuildInfo> guild;  // held only while its id is not 0
  std::vector<std::string> message;
  std::int64_t _version = -1;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

class GuildManagementWindow final : public Window {
 public:
  using Member = net::session::GuildMember;
  enum class List { members, applicants };
  // A row's key: its list and its character's id.
  struct Key {
    List list = List::members;
    std::uint32_t id = 0;
    friend bool operator==(const Key&, const Key&) = default;
  };
  struct Column {
    int x, w;
  };
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = GuildManagementLayout::TRAITS;
    t.up = Rect{411, 201, 17, 17};
    t.down = Rect{411, 223, 17, 17};
    return t;
  }();
  static constexpr Rect NAME{33, 129, 174, 23};
  static constexpr std::array<NamedBox, 6> F{{{"level", {103, 162, 104, 23}},
                                              {"id", {103, 187, 104, 23}},
                                              {"race", {103, 212, 104, 23}},
                                              {"contribute", {103, 237, 104, 23}},
                                              {"service", {103, 262, 104, 23}},
                                              {"offline", {103, 287, 104, 23}}}};
  static constexpr Rect LIST{225, 66, 180, 189};
  static constexpr Rect APPROVAL{225, 294, 180, 133};
  static constexpr int ROW_H = 18;
  static constexpr Point PORTRAIT_C{115, 76};
  static constexpr int PORTRAIT_D = 56;
  static constexpr Column COL_NICK{225, 121}, COL_RANK{346, 59};
  static constexpr Rect AUP{411, 374, 17, 17}, ADOWN{411, 398, 17, 17};
  static constexpr std::array<NamedBox, 5> BUTTONS{{{"accept", {36, 328, 54, 20}},
                                                    {"demote", {142, 327, 54, 20}},
                                                    {"reject", {36, 359, 54, 20}},
                                                    {"remove", {142, 360, 54, 20}},
                                                    {"quit", {75, 401, 76, 20}}}};
  static constexpr std::string_view HEAD_SHEET = "system/Head.MDA";
  static constexpr std::string_view NOBODY = "Nobody.";
  static constexpr std::string_view NO_APPLICANTS = "No applicants.";
  static constexpr std::string_view DISBAND_QUESTION =
      "You are the last member: quitting disbands the guild with its purse, vault and gods. Quit?";

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  // The applicant list at its top and its first applicant selected (nothing without one).
  void open_approval();
  void update(double dt) override;
  std::pair<int, int> scroll_extent() const override;
  std::pair<int, int> _app_extent() const;
  bool _scroll_apps(int rows);
  // The wheel and the arrows: the applicant list under the pointer, else the members.
  bool scroll_by(int rows) override;

  // A list's rows as the current roster holds them (members in ladder order).
  const std::vector<Member>& rows(List which) const;
  // The selected character's row in its list now, or null.
  const Member* _selected_row() const;
  // The drawn row at a window-local point (never the strip under a well's last row).
  std::optional<Key> _row_at(Point pos) const;
  std::optional<std::string> _button_at(Point pos) const { return box_at(BUTTONS, pos); }
  void _activate(std::string_view name);
  // Quitting now would disband the guild: the character heads it and no one else is in it.
  bool _quit_disbands() const;
  // The frame index of the head sheet for a row, or nothing when the sheet has no frames.
  static std::optional<std::int64_t> head_index(const Member& row, std::int64_t frames);
  // The row's face cut to the portrait disc, kept by frame index; null when none.
  SDL_Surface* _head(const Member& row);
  void _draw_list(SDL_Surface* surface, List which, Rect well, int start);

  std::optional<Key> selected;
  std::optional<Key> hot_row;
  std::optional<std::string> hot;
  std::optional<std::string> pressed;
  int app_scroll = 0;
  std::int64_t _version = -1;
  std::map<std::int64_t, gfx::Surface> _heads;  // null: the frame did not load

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 public:
  // The roster as last taken in (read through rows()).
  mutable RosterCache roster_;
};

class GuildManageWindow final : public Window {
 public:
  using Member = net::session::GuildMember;
  struct Column {
    int x, w;
  };
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = GuildManageLayout::TRAITS;
    t.up = Rect{411, 201, 18, 18};
    t.down = Rect{411, 224, 18, 18};
    return t;
  }();
  static constexpr Rect LIST{15, 66, 390, 189};
  static constexpr int ROW_H = 18;
  static constexpr Column COL_NICK{15, 111}, COL_LEVEL{126, 55}, COL_RACE{181, 65}, COL_SERVICE{246, 100},
      COL_RANK{346, 59};
  static constexpr Rect RANKS{15, 294, 180, 133};
  // The rank list's arrows in the art: they carry no action, a click on them does nothing.
  KS2_BY_DESIGN static constexpr Rect RUP{201, 377, 18, 18}, RDOWN{201, 400, 18, 18};
  static constexpr std::array<NamedBox, 3> BUTTONS{
      {{"promote", {250, 327, 70, 22}}, {"demote", {358, 327, 58, 22}}, {"transfer", {260, 372, 142, 22}}}};
  static constexpr std::string_view NOBODY = "Nobody.";

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  void update(double dt) override;
  std::pair<int, int> scroll_extent() const override {
    return {static_cast<int>(rows().size()), LIST.h / ROW_H};
  }
  const std::vector<Member>& rows() const;
  const Member* _selected_row() const;
  // One line per rung, top down: the rank's name, two blanks and its count in brackets.
  std::vector<std::string> _rank_lines() const;
  std::optional<std::uint32_t> _row_at(Point pos) const;
  std::optional<std::string> _button_at(Point pos) const { return box_at(BUTTONS, pos); }
  void _activate(std::string_view name);

  std::optional<std::uint32_t> selected;
  std::optional<std::uint32_t> hot_row;
  std::optional<std::string> hot;
  std::optional<std::string> pressed;
  int rank_scroll = 0;
  std::int64_t _version = -1;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 public:
  // The roster as last taken in (read through rows()).
  mutable RosterCache roster_;
};

// The HUD's guild button: toggles the guild window, or, while applicants wait for the
// head, opens the guild window and the management window in front of it on the first
// applicant (opened again, not toggled, on every press).
void guild_button(WindowManager& windows, bool applicants_waiting);

}  // namespace ks2::client::ui::panels
