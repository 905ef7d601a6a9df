// The Party window: the character's party as the server last pushed it (0x03/0x65). In
// the party mode it lists the roster; in the list mode the players who applied. The
// leader hands the lead on, kicks, admits, refuses or clears applicants and leaves (which
// disbands the party); a member can only leave. The window sends the session's requests
// and predicts nothing: the roster changes with the next push.
//
// The selection is held by character id, never by row: a press on a row only selects it,
// and Confirm, Refuse, Kick and Promote look the chosen player up again in the newest push
// before they send, so a list that moved never points a request at somebody else, and a
// player no longer listed gets nothing; Kick and Promote with nobody chosen, or with
// oneself, say so in the notice box. The window follows the session's party_version
// and closes itself when the party is gone. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/net/session/social.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels {

class PartyWindow final : public Window {
 public:
  struct Column {
    int x, w;
  };
  static constexpr WindowTraits TRAITS{.frame = 5,
                                       .key = "party",
                                       .pos = {235, 120},
                                       .close = {292, 5, 28, 28},
                                       .drag_h = 40,
                                       .up = Rect{285, 125, 22, 20},
                                       .down = Rect{285, 153, 22, 20}};
  static constexpr Rect TITLE_BAND{22, 8, 262, 22};
  static constexpr int TITLE_PARTY = 17, TITLE_LIST = 18;  // design name: TITLE_FRAMES ("party", "list")
  static constexpr Rect LIST{18, 68, 258, 108};
  static constexpr int ROW_H = 18;
  static constexpr int ROWS = LIST.h / ROW_H;
  static constexpr Column COL_NAME{22, 130}, COL_RACE{158, 71}, COL_LEVEL{231, 44};
  static constexpr Rect EMPTY_LINE{18, 76, 258, 18};
  static constexpr std::array<Action, 4> PARTY_ACTIONS{{{"list", {12, 192}, {49, 50, 51}},
                                                        {"promote", {112, 192}, {116, 117, 117}},
                                                        {"kick", {172, 192}, {52, 53, 54}},
                                                        {"leave", {246, 192}, {55, 56, 57}}}};
  static constexpr std::array<Action, 1> MEMBER_ACTIONS{{{"leave", {236, 192}, {55, 56, 57}}}};
  static constexpr std::array<Action, 3> LIST_ACTIONS{{{"confirm", {34, 194}, {27, 28, 28}},
                                                       {"refuse", {134, 194}, {151, 152, 152}},
                                                       {"clear", {232, 197}, {83, 84, 85}}}};
  static constexpr std::string_view NO_APPLICANTS = "No applicants.";
  static constexpr std::string_view NO_PARTY = "Not in a party.";
  static constexpr std::string_view PICK_MEMBER = "Select a member in the list first.";
  static constexpr std::string_view NOT_YOURSELF = "Select another member, not yourself.";

  using Window::Window;
  const WindowTraits& traits() const override { return traits_; }

  void on_open() override;
  // The same as an opening, in the list mode.
  void open_list();
  void update(double dt) override;
  std::pair<int, int> scroll_extent() const override { return {static_cast<int>(rows().size()), ROWS}; }

  const net::session::PartyState* party() const;
  bool is_leader() const;
  // The applicants in the list mode, the members in the party mode; empty outside a party.
  std::vector<net::session::PartyMember> rows() const;
  std::optional<int> _row_at(Point pos) const;
  // The selected player, when the newest push still lists them in this mode.
  std::optional<std::uint32_t> _selected_id() const;
  std::optional<std::uint32_t> _first_id() const;
  void _activate(std::string_view name);
  void _refresh_actions();

  std::string mode = "party";
  std::optional<std::uint32_t> selected;  // the selected player's character id
  std::optional<int> hot_row;
  std::map<std::string, SDL_Surface*, std::less<>> titles;
  std::map<std::string, std::vector<SDL_Surface*>, std::less<>> _all_art;
  std::int64_t _version = -1;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  void reset_view(std::string_view new_mode);
  WindowTraits traits_ = TRAITS;
};

}  // namespace ks2::client::ui::panels
