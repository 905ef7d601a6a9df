// The player's own status windows: the status page (figures read from the server's status
// table, attribute points staged with a live preview and committed with Change Status),
// the resistance page, the title window and the shared yes/no box of the key "confirm";
// and the two readers they share: whether the window shows the developer's own character,
// and what a running shapeshift adds to the character's figures.
//
// Nothing here predicts the server: every change is one request through the session, and
// the pages redraw from the session's fields on the next frame after its answer lands.
// Offline (no session, or no status table) the status page falls back to the character
// record and the shared stat rules, and keeps a commit in its own fields.
//
// One file per concern: developer.cpp (the shared readers),
// player.cpp (the status page's figures and input), player_draw.cpp (its drawing),
// resistance.cpp, confirm.cpp, title.cpp. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/ui/panels/common.h"
#include "client/ui/window.h"
#include "core/arith.h"
#include "rules/stats/stats.h"

namespace ks2::client::ui::panels {

// ---- shared readers ----------------------------------------------------------------

// The application's session, or null (offline, or a session that is not the real one).
net::Session* status_session(App& app);
// True when the session's account is a developer account and `character` is the
// developer's character (its name trimmed, compared without regard to case).
bool _developer(App& app, const Character& character);
// What the session's running shapeshift adds, on the worn set's keys; empty without a
// session, without a shape or for a shape whose potion is 0.
statmod::BonusMap _shape_bonus(const net::Session* session);
// The worn set's summed bonus (pieces, seated gems, Holy lines) as the server reads it.
statmod::BonusMap worn_bonus(const net::Session* session);

// The session's guild name (the empty text out of a guild), the spouse's name (the empty
// text when unmarried) and the guild blessing (the Major and Minor the guild state names,
// scaled by its balance, counting only rows the guild's gods grant; empty out of a guild);
// each reads the session's mirror afresh, and answers empty without a session.
std::string guild_name_of(const net::Session* session);
std::string spouse_name_of(const net::Session* session);
statmod::BonusMap guild_blessing_of(const net::Session* session);

// A title's tier colour, `fallback` when its tier has none.
Colour title_ink(std::uint32_t title_id, Colour fallback);

// The lines the notice box shows when the status page cannot send its points.
inline constexpr std::string_view NOT_CONNECTED_LINE =
    "Not connected to the server: the points stay staged. Try again once the connection is back.";

// ---- the status page ---------------------------------------------------------------

inline constexpr std::array<Action, 3> STATUS_ACTIONS{{
    Action{"title", {233, 81}, {std::nullopt, 63, 64}},
    Action{"resist", {67, 417}, {std::nullopt, 182, 183}},
    Action{"apply", {200, 417}, {std::nullopt, 65, 66}},
}};

class PlayerStatusWindow : public Window {
 public:
  static constexpr WindowTraits TRAITS{.frame = 1,
                                       .key = "status",
                                       .pos = {0, 78},
                                       .close = {332, 36, 32, 32},
                                       .drag_h = 72,
                                       .actions = STATUS_ACTIONS};
  // (attribute key, baked caption), top to bottom.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> ATTR_ROWS{
      {{"vit", "STA"}, {"int", "INT"}, {"str", "STR"}, {"dex", "AGI"}}};
  static constexpr int ATTR_Y0 = 307;
  static constexpr int ATTR_PITCH = 26;
  static constexpr int PLUS_X = 301;
  static constexpr int MINUS_X = 322;
  static constexpr std::pair<int, int> BTN{19, 19};
  // x, width and height of a row's value box.
  static constexpr std::array<int, 3> ATTR_BOX{245, 49, 15};
  // The baked value boxes, in drawing order.
  static constexpr std::array<std::pair<std::string_view, Rect>, 16> F{{
      {"title", {70, 85, 163, 19}},
      {"nickname", {70, 111, 163, 19}},
      {"level", {70, 137, 66, 19}},
      {"guild", {234, 137, 118, 19}},
      {"race", {70, 163, 66, 19}},
      {"warexp", {234, 163, 118, 19}},
      {"reputation", {70, 189, 66, 19}},
      {"deaths", {234, 189, 118, 19}},
      {"pk", {70, 215, 66, 19}},
      {"curexp", {234, 215, 118, 19}},
      {"levelexp", {234, 241, 118, 19}},
      {"points", {234, 267, 44, 19}},
      {"hp", {75, 307, 109, 15}},
      {"mp", {75, 333, 109, 15}},
      {"atk", {75, 359, 109, 15}},
      {"spd", {75, 385, 109, 15}},
  }};
  static Rect field(std::string_view key);

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  void on_close() override;
  void update(double dt) override;

  // ---- figures, read afresh on every call
  // The status table, or null (no session, or no table yet).
  const net::session::Vitals* _vitals() const;
  std::int64_t _level() const;
  std::int64_t _reborn() const;
  // Points the server has recorded (offline: those kept here), per attribute.
  statmod::Allocation _committed() const;
  // The committed points with the staged ones added: what the page previews.
  statmod::Allocation _effective() const;
  // The free pool before staging: the table's, or offline the window's own.
  std::int64_t _pool() const;
  // The free pool less what is staged, never below 0.
  std::int64_t unspent() const;
  statmod::BonusMap _gear() const;
  // The derived figures over the worn-set bonus `gear` (read once by the caller).
  statmod::Stats _derived(const statmod::BonusMap& gear) const;
  statmod::Attributes _attrs() const;
  static statmod::Attributes _gear_points(const statmod::BonusMap& gear);
  // The eight +/- buttons: "+vit", "-vit", "+int", ... with their window-local boxes.
  std::vector<std::pair<std::string, Rect>> _buttons() const;
  HoldRepeat& _hold();
  // One +/- click; false when it had nothing to do.
  bool _step(std::string_view name);
  void _activate(std::string_view name);
  // Change Status.
  void _commit();
  // The worn title id (0: none) and the guild's name.
  std::uint32_t _title_worn() const;
  std::string _guild_name() const;
  std::string _spouse_name() const;

  // Staged points, in the order attributes first received one.
  net::session::StatAllocation pending;
  std::optional<std::string> hot;
  statmod::Allocation local_allocated;
  std::int64_t local_unspent = 0;
  std::optional<HoldRepeat> _holding;
  // How often the worn set was read (each read looks up every worn piece); a frame reads
  // it once.
  mutable std::int64_t gear_reads = 0;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  // A line in the notice box (and the log) when the page cannot do what was asked.
  void _tell(std::string_view line) const;
  std::int64_t _pending_of(std::string_view key) const;
};

// ---- the resistance page -----------------------------------------------------------

class ResistanceWindow : public Window {
 public:
  static constexpr WindowTraits TRAITS{
      .frame = 44, .key = "resistance", .pos = {378, 78}, .close = {330, 3, 32, 30}, .drag_h = 34};
  static constexpr std::array<Rect, 2> BOXES{{{12, 40, 163, 254}, {186, 40, 163, 254}}};
  static constexpr int ROW_TOP = 7;
  static constexpr int ROW_PITCH = 16;
  static constexpr int ROW_H = 15;
  static constexpr int ROW_PAD = 6;
  static constexpr std::pair<std::string_view, std::string_view> SHORT{"Critical Rate/Dmg", "Crit Rate/Dmg"};
  static constexpr Colour BOX_FILL{0, 0, 0};
  static std::string_view shown_label(std::string_view label);

  // The change key: everything the rows depend on, compared by value.
  struct Inputs {
    std::int64_t level = 1;
    std::int64_t reborn = 0;
    std::vector<std::pair<std::string, std::int64_t>> allocated;
    std::vector<std::pair<std::string, std::int64_t>> worn;
    std::uint64_t sockets_version = 0;
    std::uint64_t holy_version = 0;
    std::vector<std::pair<std::string, double>> blessing;
    std::uint64_t shape_version = 0;
    friend bool operator==(const Inputs&, const Inputs&) = default;
  };
  using Column = std::vector<statmod::ResistanceRow>;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  // Recomputes the rows when the change key moved.
  virtual void refresh();
  Inputs _inputs() const;
  statmod::BonusMap _guild_blessing() const;
  const net::session::Vitals* _vitals() const;
  std::int64_t _level() const;
  std::int64_t _reborn() const;
  statmod::Allocation _allocated() const;
  // The rows that fit a box at this geometry.
  static int rows_that_fit(const Rect& box);

  std::pair<Column, Column> rows;
  std::optional<Inputs> _rows_key;
  // How often the rows were computed (the rules are consulted only on a key change).
  int computed = 0;

 protected:
  void setup() override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the confirm box ---------------------------------------------------------------

class ConfirmWindow : public Window {
 public:
  static constexpr int W = 298, H = 129;
  static constexpr WindowTraits TRAITS{
      .frame = 19,
      .key = "confirm",
      .pos = {core::floor_div(SCREEN_W - W, 2), core::floor_div(SCREEN_H - H, 2)},
      .drag_h = 0,
      .closable = false,
      .modal = true};
  static constexpr int PAD = 5;
  static constexpr Rect CONFIRM{57, 92, 56, 10};
  static constexpr Rect CANCEL{181, 92, 45, 10};
  static constexpr int TEXT_TOP = 34;
  static constexpr int TEXT_W = 250;
  static constexpr int LINE_H = 17;
  static constexpr int PORTRAIT_H = 56;
  // The widest a portrait is drawn: the text beside it keeps at least TEXT_W - 120 - gap.
  static constexpr int PORTRAIT_MAX_W = 120;
  static constexpr int PORTRAIT_X = 18;
  static constexpr int PORTRAIT_GAP = 10;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // Poses a question: `on_confirm` runs once if Confirm is pressed; a portrait, when
  // given, is drawn scaled beside the text. Replaces whatever the box held.
  void ask(std::string_view prompt, std::function<void()> on_confirm, SDL_Surface* portrait = nullptr);
  void on_close() override;
  static Rect _rect(std::string_view name);
  std::optional<std::string> _hit(Point pos) const;
  // The size a portrait of w x h is drawn at.
  static std::pair<int, int> portrait_size(int w, int h);
  // Where each line starts (window-local x) and the text span, as drawn.
  std::vector<Point> line_origins() const;

  std::vector<std::string> _lines;
  std::function<void()> _on_confirm;
  gfx::Surface _portrait;
  std::optional<std::string> hot;
  std::optional<std::string> pressed;
  int wrap_width = TEXT_W;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

// ---- the title window --------------------------------------------------------------

inline constexpr std::array<Action, 2> TITLE_ACTIONS{{
    Action{"confirm", {189, 105}, {std::nullopt, 27, 28}},
    Action{"hide", {189, 133}, {std::nullopt, 81, 82}},
}};

class TitleWindow : public Window {
 public:
  static constexpr WindowTraits TRAITS{.frame = 22,
                                       .key = "title",
                                       .pos = {378, 78},
                                       .close = {218, 8, 34, 34},
                                       .drag_h = 46,
                                       .up = Rect{187, 196, 20, 20},
                                       .down = Rect{187, 223, 20, 22},
                                       .actions = TITLE_ACTIONS};
  static constexpr Rect FIELD{18, 68, 162, 19};
  static constexpr Rect LIST{15, 119, 165, 124};
  static constexpr int ROW_TOP = 4;
  static constexpr int ROW_PITCH = 16;
  static constexpr int ROW_H = 15;
  static constexpr int ROW_PAD = 6;
  static constexpr int VISIBLE = LIST.h / ROW_PITCH;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void on_open() override;
  std::pair<int, int> scroll_extent() const override;
  net::Session* _session() const;
  std::string _guild_name() const;
  std::vector<std::uint32_t> _held() const;
  std::uint32_t _worn() const;
  static Rect _row_rect(int i);
  // The rows on screen: (title id, window-local row box); a scroll left beyond a list that
  // shrank is brought back into range first.
  std::vector<std::pair<std::uint32_t, Rect>> _rows();
  void _activate(std::string_view name);

  std::uint32_t selected = 0;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
};

}  // namespace ks2::client::ui::panels
