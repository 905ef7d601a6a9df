// The character selection: the account's roster (at most five rows), the create panel,
// and the wait for the selected character's saved location before entering the world.
//
// The shell flashes into this screen once the session holds the character list. The
// player highlights a row with the arrows or the mouse and enters with Return, the enter
// button or a second click on the highlighted row; the screen sends the select and holds
// until the server says where the character logged off, then asks the shell to enter the
// world at that zone and spot. A select refused because the character is still in battle
// is asked again every BATTLE_RETRY seconds. The wait for the location has an upper bound
// (LOCATION_GIVE_UP) and Escape ends any wait, each with a line saying why the roster is
// back. Two automatic entries skip the choice: `--char` (a name or a 1-based slot) and a
// developer account, which enters with its fixed character; after a reselect from the
// world the developer's re-entry waits DEV_REENTRY_GRACE seconds, in which Escape keeps
// the roster.
//
// The screen keeps no copy of the session's data: roster, state and answers are read
// every frame. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session/state.h"
#include "client/screens/effects.h"
#include "client/screens/front.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/ui/fonts.h"
#include "client/ui/toast.h"
#include "core/seam.h"

namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::screens::charselect {

using front::Rect;
using net::session::Character;

// ---- The entering flow ------------------------------------------------------------------------

inline constexpr double LOCATION_WAIT = 3.0;
// The whole wait for a location, after which the select is given up.
inline constexpr double LOCATION_GIVE_UP = 20.0;
inline constexpr double BATTLE_RETRY = 3.0;
// After a reselect from the world, the developer account's re-entry waits this long.
inline constexpr double DEV_REENTRY_GRACE = 2.0;
inline constexpr std::string_view WAITING_LINE = "Connecting to server...";
inline constexpr std::string_view GAVE_UP_LINE =
    "The server did not say where the character is. Please try again.";
inline constexpr std::string_view CANCELLED_LINE = "Entering the world was cancelled.";
// The create panel's class description: at most this many lines of the role text
// (after its first), each cut to this many characters, one every DESCRIPTION_STEP pixels.
inline constexpr std::size_t DESCRIPTION_LINES = 6;
inline constexpr std::size_t DESCRIPTION_CHARS = 26;
inline constexpr int DESCRIPTION_STEP = 17;
inline constexpr std::string_view REENTRY_LINE = "Entering the world again... press Escape to stay here.";
// How long the lines that bring the roster back stay up.
inline constexpr double BACK_LINE_SECONDS = 4.0;
inline constexpr gfx::Rgba BATTLE_INK{250, 226, 96, 255};
inline constexpr std::string_view BG_SELECT = "system/c1meu011.jpg";
inline constexpr std::string_view BG_CREATE = "system/c1meu012.jpg";
inline constexpr int MAX_CHARS = 5;

// ---- Layout -------------------------------------------------------------------------------------

inline constexpr int ROW_X = 560;
inline constexpr int ROW_Y0 = 88;
inline constexpr int ROW_STEP = 71;
inline constexpr int ROW_W = 172;
inline constexpr int ROW_H = 68;
// Class byte to circle centre: Mage and Centaur above, Human and Rode below.
inline constexpr std::array<std::pair<int, Point>, 4> CLASS_CIRCLES{
    {{2, {56, 146}}, {1, {160, 146}}, {0, {56, 241}}, {3, {160, 241}}}};
inline constexpr int CIRCLE_R = 31;
inline constexpr std::array<Point, 2> GENDER_POS{{{91, 321}, {136, 321}}};
inline constexpr int GENDER_R = 18;
inline constexpr Rect NICK_RECT{399, 516, 162, 27};
inline constexpr Rect PREVIEW_RECT{16, 360, 190, 176};

// ---- Art ------------------------------------------------------------------------------------------

inline constexpr std::string_view UI_SHEET = "system/c1meu011.MDA";
inline constexpr int F_FRAME = 0;
constexpr int F_ROW_NORMAL(int i) {
  return 1 + 3 * i;
}
constexpr int F_ROW_SELECT(int i) {
  return 3 + 3 * i;
}
inline constexpr int F_CREATE = 16;
inline constexpr int F_BACK = 17;
inline constexpr int F_ENTER = 18;
inline constexpr std::string_view PORTRAIT_SHEET = "system/Head.MDA";
inline constexpr int PORTRAIT_ROW = 0;
inline constexpr std::string_view LEADER_SHEET = "system/Leader.mda";
inline constexpr int LEADER_REBORN_ROW = 8;
inline constexpr int BODY_STOCK_FRAME = 0;
// "mda/viewnpc" and role + 1 in two digits: "mda/viewnpc01.MDA" to "mda/viewnpc08.MDA".
std::string BODY_SHEET(int role);
inline constexpr Point FRAME_POS{546, 68};
inline constexpr Point ROW_CIRCLE{34, 28};
inline constexpr int ROW_PORTRAIT_R = 26;
inline constexpr Point BODY_ANCHOR{262, 486};
inline constexpr Point CREATE_BODY_ANCHOR{450, 500};
inline constexpr int BODY_MAX_H = 400;
inline constexpr double BODY_MAX_SCALE = 1.0;
inline constexpr Point CREATE_ART{30, 558};
inline constexpr Point CREATE_BACK_ART{658, 508};

inline constexpr gfx::Rgba WHITE{238, 236, 228, 255};
inline constexpr gfx::Rgba GOLD{232, 196, 116, 255};
inline constexpr gfx::Rgba GOLD_HI{255, 232, 160, 255};
inline constexpr gfx::Rgba LEVEL_CLR{236, 178, 96, 255};
inline constexpr gfx::Rgba DIM{170, 178, 198, 255};
inline constexpr gfx::Rgba ERROR_INK{240, 110, 100, 255};
inline constexpr gfx::Rgba STATUS_INK{210, 120, 120, 255};
inline constexpr gfx::Rgba BG_FILL{10, 14, 40, 255};

// The roster entry a `--char` text names: a name (letter case ignored, blanks around the
// text dropped), else a 1-based slot; nothing otherwise.
std::optional<Character> pick_character(const std::vector<Character>& characters, std::string_view want);
// The cleaned, non-empty lines of a class description (Latin-1 text).
std::vector<std::string> _clean_role_text(std::string_view raw);

// The zone registry's name for a saved map number, or nothing (no label, or no terrain
// file here): the character then enters at the start zone's default spawn. A look-up set
// with set_zone_lookup answers instead of the registry (an empty one removes it).
using ZoneLookup = std::function<std::optional<std::string>(std::int64_t)>;
KS2_TEST_SEAM void set_zone_lookup(ZoneLookup lookup);
std::optional<std::string> zone_name_for_map_number(std::int64_t number);

class CharSelectScreen : public Screen {
 public:
  using Screen::Screen;

  ScreenKind kind() const override { return ScreenKind::CharSelect; }
  void on_enter() override;
  void update(double dt) override;
  void handle_event(const Event& event) override;
  void draw(SDL_Surface* surface) override;

  // ---- Flow
  net::session::Session* _sess() const;
  // The session's roster (empty without a session).
  // The characters to choose from: the session's list, or offline (--world) with nothing
  // from a server, the development character alone.
  const std::vector<Character>& roster() const;
  static const std::vector<Character>& offline_roster();
  bool _list_loaded() const;
  void _auto_mode();
  void _select_key(const Event& event);
  // `selected` held within the roster, and its entry (nothing for an empty roster).
  std::optional<Character> _selected_entry();
  void _enter_world(const Character& ch);
  void _send_select(const Character& ch);
  void _update_battle_wait(double dt);
  void _auto_enter();
  void _update_pending_enter(double dt);
  void _update_reentry(double dt);
  void _stop_battle_wait();
  // Ends every wait and says why in the wait box.
  void _cancel_waits(std::string_view line);

  // ---- Input and the create panel
  void _on_click(Point pos);
  void _create_key(const Event& event);
  void _submit_create();
  // Back or Escape on the create screen: to the roster, or with none, to the log-in.
  void _leave_create();

  // ---- Drawing
  void _draw_select(SDL_Surface* surface);
  void _draw_row(SDL_Surface* surface, int i, const Character& ch, bool selected);
  void _draw_create(SDL_Surface* surface);

  // ---- Hit areas and art
  bool _can_create() const;
  std::optional<std::string> _hit_button(Point pos) const;
  static Rect _row_rect(int i) { return {ROW_X, ROW_Y0 + i * ROW_STEP, ROW_W, ROW_H}; }
  static constexpr Rect _create_rect() { return {30, 560, 215, 29}; }
  static constexpr Rect _back_rect() { return {648, 470, 78, 34}; }
  static constexpr Rect _enter_rect() { return {648, 512, 78, 30}; }
  static constexpr Rect _create_back_rect() { return {650, 505, 78, 40}; }
  void _draw_body(SDL_Surface* surface, int role, Point anchor = BODY_ANCHOR);
  static gfx::Surface _circle_portrait(SDL_Surface* port, int d);
  gfx::Surface _load_bg(std::string_view rel);
  SDL_Surface* _ui(int index);
  SDL_Surface* _portrait(int cls, int gender);
  SDL_Surface* _body(int role);
  SDL_Surface* _reborn_body(int role);
  const std::vector<std::string>& _role_text(int cls, int gender);

  struct Pending {
    Character ch;
    double left = 0.0;     // until the waiting line goes up
    double give_up = 0.0;  // until the select is given up
  };
  struct BattleWait {
    Character ch;
    double left = 0.0;
  };
  struct Anim {
    double hover = 0.0;
  };

  std::shared_ptr<ui::MixedFont> font, name_font, font_sm;
  int selected = 0;
  std::string mode = "select";
  std::optional<Pending> _pending_enter;
  std::string new_name;
  int new_class = 0;
  int new_gender = 0;
  std::map<int, std::vector<std::string>> _role_cache;
  std::unique_ptr<ui::Toast> wait_box;
  std::optional<BattleWait> _battle_wait;
  gfx::Surface bg_select, bg_create;
  std::map<std::string, Anim, std::less<>> anim;
  std::map<std::string, effects::SpriteAnim, std::less<>> btn_glowbar, btn_star, btn_starglow;
  bool _auto_entered = false;
  std::optional<std::tuple<std::string, int, int>> _last_create;
  // A create went out: the roster stays up, even while it is still empty, until a roster
  // comes after it (the count of rosters received then), or the server refuses the create.
  std::optional<std::uint64_t> _create_sent_at;
  std::optional<std::string> create_error;
  // The developer's re-entry after a reselect: the character and the seconds left.
  std::optional<std::pair<Character, double>> _reentry;

 private:
  std::map<int, SDL_Surface*> _body_cache;
  // A reference on each of those frames (SDL's count): whole while the screen lives.
  std::vector<std::shared_ptr<SDL_Surface>> body_held_;
};

}  // namespace ks2::client::screens::charselect
