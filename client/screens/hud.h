// The HUD: the overlay the world screen draws over the field. The orb cluster in the
// top-left corner (the character's portrait orb with its HP, experience and MP grooves
// and the reserve bars over HP and MP, the pet's paw orb with its three grooves), the
// information cluster in the top-right corner (zone name, walk-grid coordinates, sun
// dial, six hexagonal buttons) with the mail envelope and the timers of running effects
// to its left, the toolbar along the bottom (ten window icons, nine quick-slot diamonds,
// the chat-channel tab), the party column down the left edge, the icons that blink while
// somebody waits for the player, and the friends button of a fight.
//
// Every picture is a frame of an interface sheet drawn unscaled at a fixed place; art
// that does not load is skipped (or drawn as a plain substitute), never reported. The
// HUD opens nothing itself: a click becomes one string handed to the world screen's
// action callback ("inventory", "quick3", "channel_menu", "drink:php" ...), which
// toggles windows through the window manager or enters a click mode.
//
// What the world screen calls:
//   update(dt)                    every frame, in fights too (the blink clock)
//   draw(surface, zone, coord)    outside fights, dissolves and click modes
//   handle_event(event)           after the window manager; true: the HUD took it
//   covers(pos)                   before a left press walks the character
//   cancel_press()                when a left release went to somebody else, at fight
//                                 start and when the world closes
//   draw_strip / battle_friends_event / draw_battle_friends   during a fight
//
// What the HUD reads of the session it reads afresh on every call through its feed (a
// HudFeed snapshot); the default feed reads the application's session. Hit tests work
// on the 800 x 600 interface; drawing uses the height of the surface given. Main thread
// only.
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
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/net/session/state.h"
#include "client/shell/events.h"
#include "client/shell/screen.h"
#include "client/ui/fonts.h"
#include "client/ui/window.h"
#include "core/bytes.h"
#include "rules/install/hud.h"
#include "rules/postbox.h"

namespace ks2::client {
class App;
}

namespace ks2::client::screens::hud {

using ui::Rect;

// ---- what the HUD reads of the session ----

// The battle pet's figures the grooves show.
struct PetBars {
  std::int64_t hp = 0, max_hp = 0, exp = 0, level_exp = 0, mp = 0, max_mp = 0;
  friend bool operator==(const PetBars&, const PetBars&) = default;
};

// The party as the session reads it: one row per member (the leader first) and per
// applicant; a party id of 0 is no party.
using PartyHead = net::session::PartyMember;
using PartyView = net::session::PartyState;

struct HudFeed {
  std::optional<net::session::Vitals> vitals;  // nothing before the first status table
  std::optional<PetBars> battle_pet;
  std::optional<net::session::Reserve> reserve;  // nothing before the first reserve push
  std::map<std::uint32_t, double> effects;       // effect id -> end on the session's clock
  double now = 0.0;                              // the session's clock, read now
  std::size_t letters = 0;                       // letters in the mailbox
  std::optional<PartyView> party;
  bool friend_mail = false;       // an unread friend message waits
  bool guild_applicants = false;  // the guild's applicant list is not empty
  friend bool operator==(const HudFeed&, const HudFeed&) = default;
};

// The feed of the application's session (an empty feed without one).
HudFeed session_feed(App& app);

// ---- constants ----

using rules::install::hud::SHEET;
using rules::install::hud::TAB_SHEET;
inline constexpr std::string_view HEAD_SHEET = "system/Head.MDA";
inline constexpr std::string_view WEATHER_SHEET = "system/weather.MDA";
// The postbox's envelope button beside the zone name.
inline constexpr std::pair<std::string_view, int> ENVELOPE{rules::postbox::ENVELOPE_SHEET,
                                                           static_cast<int>(rules::postbox::ENVELOPE_FRAME)};
inline constexpr double _H = ui::_H;
inline constexpr Point ORB_POS{0, 0};
inline constexpr Point ORB_PORTRAIT_CENTER{43, 39};
// The pet's paw disc, orb-local: its centre (design name: PAW_DISC_CENTER) and radius.
inline constexpr double PAW_DISC_CX = 78.0, PAW_DISC_CY = 79.0, PAW_DISC_R = 25.0;
inline constexpr int TOOLBAR_H = 65;
inline constexpr Point INFO_POS{637, 0};
inline constexpr Point TAB_POS{6, 569};
inline constexpr int SCREEN_H = ui::SCREEN_H;
using rules::install::hud::TAB_PLATE;
inline constexpr int PARTY_RING_FRAME = 4;

using rules::install::hud::TAB_CHANNELS;
using rules::install::hud::TabChannel;
inline constexpr std::array<int, 8> TAB_CHANNEL_IDS{1, 2, 3, 4, 5, 6, 7, 8};
inline constexpr gfx::Rgba TAB_HOVER_ADD{36, 36, 36, 0};

using rules::install::hud::ButtonRow;
using rules::install::hud::INFO_BUTTONS;
using rules::install::hud::TOOLBAR_BUTTONS;

struct OrbButton {
  std::string_view name;
  double cx, cy, r;
};
inline constexpr std::array<OrbButton, 2> ORB_BUTTONS{{
    {"orb_player", 43.0, 39.0, 28.0},
    {"orb_pet", PAW_DISC_CX, PAW_DISC_CY, PAW_DISC_R},
}};

// The cluster's buttons that open nothing here, and the line a click on one shows.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> IDLE_BUTTONS{{
    {"hex_quest", "The quest finder is not on this server."},
    {"hex_find", "The player finder is not on this server."},
    {"hex_help", "The help window is not on this server."},
    {"hex_trophy", "The rankings are not on this server."},
}};

inline constexpr std::array<std::pair<std::string_view, std::string_view>, 15> BUTTON_WINDOWS{{
    {"chest", "inventory"},
    {"banner", "party"},
    {"pouch", "give"},
    {"scales", "trade"},
    {"sword", "pvp"},
    {"horn", "skill"},
    {"book", "quest"},
    {"shield", "guild"},
    {"monitor", "settings"},
    {"chat", "friends"},
    {"inbox", "inbox"},
    {"hex_money", "mall"},
    {"hex_scope", "worldmap"},
    {"orb_player", "status"},
    {"orb_pet", "pet"},
}};

// The grooves: fill frame of SHEET, fill anchor, inclusive band corners (frame-0 pixels).
using rules::install::hud::BAR_SPEC;
using rules::install::hud::BarSpec;
inline constexpr std::array<std::string_view, 6> BAR_ORDER{"php", "pexp", "pmp", "hp", "exp", "mp"};
inline constexpr gfx::Rgba EMPTY_NAVY{0, 0, 88, 255};
// Ready-made fills tried before the sheet frame, in client/assets/data.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> BAKED_FILLS{{
    {"php", "bar_php.png"},
    {"pmp", "bar_pmp.png"},
}};

inline constexpr Point INFO_ZONE_TEXT{11, 3};
inline constexpr int INFO_ZONE_ROOM = 88;
inline constexpr Point INFO_COORD_TEXT{11, 22};
inline constexpr Point INFO_DIAL_CENTER{120, 20};
inline constexpr ui::Colour TEXT_COLOR{224, 228, 224};

inline constexpr Point PARTY_RING_CENTER{36, 37};
inline constexpr int PARTY_HEAD_D = 56;
inline constexpr int PARTY_COLUMN_LEFT = 2;
inline constexpr int PARTY_COLUMN_TOP = 112;
inline constexpr int PARTY_PITCH = 70;
inline constexpr int PARTY_ROW_SIDE = 82;
// The party column draws at most one row per member of a full party.
inline constexpr std::size_t PARTY_MAX = net::session::PARTY_MAX;
inline constexpr double PARTY_FLASH_HZ = 2.5;
inline constexpr Point BATTLE_FRIENDS_POS{765, 569};

// The frame the window's fill folder holds the baked groove fills in.
std::filesystem::path data_dir();

// The timer label: minutes, ":", two-digit seconds (65 -> "1:05", 3725 -> "62:05").
std::string timer_label(std::int64_t left);
// Whole seconds left of an effect ending at `end` (truncated toward zero).
std::int64_t seconds_left(double end, double now);
// cur / cap clamped to 0..1; 0 for a cap of 0.
double frac(double cur, double cap);

// The hole test of a groove pixel of frame 0.
constexpr bool is_hole(int r, int g, int b, int a) {
  return a > 40 && (a < 230 || (r < 45 && g < 45 && b < 135));
}
// The reserve bar's interior test (the groove's own opaque navy).
constexpr bool is_reserve_inside(int r, int g, int b, int a) {
  return a > 230 && r < 45 && g < 45 && b >= 56 && b - r >= 40;
}
// The row colour of a reserve bar at row y (tint lit from the top, step 11 of the bar).
gfx::Rgba reserve_row_colour(std::array<double, 3> tint, int y, int y0, int span);

class HUD {
 public:
  using OnAction = std::function<void(const std::string&)>;
  using Feed = std::function<HudFeed()>;

  // A groove's layers.
  struct BarLayers {
    Rect band;
    gfx::Surface navy;
    gfx::Surface fill_masked;  // null without a fill sprite
    int fill_rel_x = 0;
    int fill_w = 0;
  };
  struct ReserveLayer {
    gfx::Surface layer;
    int ext = 0;
    int length = 0;
  };
  struct Button {
    std::string_view part;  // "toolbar" or "info"
    SDL_Surface* hover = nullptr;
    Point hover_anchor;
    SDL_Surface* pressed = nullptr;
    Point pressed_anchor;
  };

  static constexpr std::array<std::pair<std::string_view, std::array<double, 3>>, 2> RESERVE_TINTS{{
      {"php", {255, 150, 40}},
      {"pmp", {170, 60, 230}},
  }};
  static constexpr int RESERVE_EXTEND = 7;
  static constexpr int TIMER_W = 32;
  static constexpr int TIMER_GAP = 6;
  static constexpr int TIMER_Y = 2;
  static constexpr std::array<Rect, 3> CHROME_RECTS{{{0, 0, 197, 115}, {637, 0, 163, 79}, {0, 535, 800, 65}}};

  // Builds everything; never fails for want of art. Without `feed` the HUD reads the
  // application's session.
  HUD(App& app, ui::Character character, OnAction on_action = {}, Feed feed = {});
  HUD(const HUD&) = delete;
  HUD& operator=(const HUD&) = delete;

  static Point _part_offset(std::string_view part, int sh);
  // The frame, held by the HUD for its life (nothing when it cannot be had).
  SDL_Surface* _try(assets::loader::AssetStore* assets, std::string_view rel, std::optional<int> idx);
  SDL_Surface* _hold(SDL_Surface* frame);

  void set_reborn(int reborn);
  void update(double dt) { _flash_t += dt; }
  void draw(SDL_Surface* surface, std::string_view zone_name, Point coord);
  // A key of everything the next draw depends on besides its arguments: it stays the
  // same while the HUD would draw the same pixels (the timers count whole seconds, the
  // flash counts only while something flashes). It is steady_look() and the keys of
  // parts().
  std::string look();
  // The same without what the parts show by themselves.
  std::string steady_look();
  // The pieces of the HUD that change by themselves on the interface layer (each waiting
  // button's flash, the timers' row), with a key of what each shows: always as many, in
  // one order, so that only a piece whose key moved need be drawn again.
  std::vector<UiPart> parts();
  // Seconds until look() changes by itself (a timer's next whole second, the flash's next
  // phase); nothing while only the session or an event can change it.
  std::optional<double> next_change() const;

  // ---- input ----
  std::optional<std::string> _hit(Point pos) const;
  bool covers(Point pos) const;
  bool handle_event(const Event& event);
  void _activate(const std::string& name);
  void clear_hover() { hover.reset(); }
  // Forgets the presses of the HUD and of the fight's friends button: a left release
  // that somebody else took ended the gesture, a fight began, or the world closes.
  void cancel_press();

  // ---- grooves ----
  SDL_Surface* _load_fill(std::string_view name, int fi);
  static gfx::Surface _despeckle(SDL_Surface* surf);
  static BarLayers _build_bar(const assets::loader::Frame& frame0, SDL_Surface* fill, int ax, int ay,
                              std::array<int, 4> band);
  std::map<std::string_view, double> bar_ratios() const;
  std::optional<std::string_view> bar_at(Point pos) const;

  // ---- strip and overlays ----
  void _draw_chat_tab(SDL_Surface* surface, int sh);
  void _draw_button_overlay(SDL_Surface* surface, int sh);
  void draw_strip(SDL_Surface* surface);

  // ---- orbs ----
  const ReserveLayer& _reserve_layer(std::string_view name, SDL_Surface* navy, int fill_rel_x, int fill_w);
  void _draw_orb(SDL_Surface* surface);

  // ---- information cluster ----
  void _draw_topright(SDL_Surface* surface, std::string_view zone_name, Point coord);
  bool mail_present() const { return feed_().letters > 0; }
  std::optional<Rect> envelope_rect() const;
  // The left edge of the row the envelope and the running effects' timers stand in along
  // the top, left of the cluster; nothing while neither shows.
  std::optional<int> top_row_left() const;
  void _draw_envelope(SDL_Surface* surface);
  void _draw_timers(SDL_Surface* surface, int ix, int iy);
  SDL_Surface* _timer_icon(std::string_view sheet, int frame);

  // ---- party column and glows ----
  std::vector<PartyHead> party_members() const;
  std::vector<Rect> _party_rects() const;
  SDL_Surface* _head(int role, int reborn);
  bool applicants_waiting() const;
  bool guild_applicants_waiting() const { return feed_().guild_applicants; }
  bool mail_waiting() const { return feed_().friend_mail; }
  void _draw_party_column(SDL_Surface* surface);
  void _draw_flash(SDL_Surface* surface, int sh);
  // Whether a button's flash is drawn now (its row waits and it is not hovered), and the
  // area it lights.
  bool _flash_shown(std::string_view name, bool (HUD::*waiting)() const) const;
  std::optional<Rect> _flash_area(std::string_view name, int sh) const;
  // Where the timers' row may draw, and the seconds each timer shows.
  Rect _timers_area() const;
  std::string _timers_key(const HudFeed& f) const;
  bool lit_phase() const;

  // ---- the fight's friends button ----
  std::optional<Rect> battle_friends_rect() const;
  SDL_Surface* _battle_friends_icon();
  bool battle_friends_event(const Event& event);
  void draw_battle_friends(SDL_Surface* surface);

  // ---- fields ----
  App& app;
  ui::Character character;
  OnAction on_action;
  // Told the line of an idle button (IDLE_BUTTONS) when it is clicked; on_action is not.
  OnAction on_idle;
  SDL_Surface* orb = nullptr;
  SDL_Surface* info = nullptr;
  SDL_Surface* toolbar = nullptr;
  SDL_Surface* weather = nullptr;
  std::map<std::string_view, BarLayers> bar_layers;
  std::optional<assets::loader::Frame> _frame0;
  SDL_Surface* portrait = nullptr;
  std::optional<int> _portrait_reborn;
  std::shared_ptr<ui::MixedFont> f_text;
  SDL_Surface* ring = nullptr;
  std::map<int, gfx::Surface> _heads;  // frame index -> head (null: did not load)
  double _flash_t = 0.0;
  int channel = 0;
  std::optional<std::string> hover;
  std::optional<std::string> pressed;
  std::vector<std::pair<SDL_Surface*, SDL_Surface*>> _tabs;
  std::vector<std::pair<std::string_view, Button>> _buttons;  // table order
  std::map<std::string_view, ReserveLayer> _reserve_layers;
  std::map<std::pair<std::string, int>, SDL_Surface*> _timer_icons;
  gfx::Surface _bf_icon;
  bool _bf_tried = false;
  bool _bf_hover = false;
  bool _bf_pressed = false;
  std::optional<HudFeed> _looked;
  std::uint64_t _look_gen = 0;

  const Button* button(std::string_view name) const;

 private:
  assets::loader::AssetStore* store() const;
  Feed feed_;
  std::vector<gfx::Surface> owned_;  // fills loaded from files
  // A reference on each asset-store frame the HUD keeps (SDL's count), so that the store
  // letting its copy go never leaves a freed surface to draw.
  std::map<const SDL_Surface*, std::shared_ptr<SDL_Surface>> held_;
};

}  // namespace ks2::client::screens::hud
