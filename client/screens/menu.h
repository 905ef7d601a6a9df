// The main menu: six gold commands down the right of a landscape, each with a star
// emblem and a glow bar, and a spell circle behind the lower ones. "start" leads to the
// information pages; "newacct" to the server screen, whose log-in screen then opens on the
// registration form; "help" to the information pages open on their getting-started
// article; "producers" says in the menu's notice box that this build has no such page;
// "manage" changes the language (the launcher's own box, or the game's LanguagePick over
// the menu); "quit" ends the program, and so does a second Escape while the first one's
// notice stands.
//
// A language change always restarts the client: the pick is saved, the restart is
// registered to run once this process has ended, and App.running is cleared.
#pragma once

#include <SDL.h>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/platform/process.h"
#include "client/screens/effects.h"
#include "client/screens/front.h"
#include "client/shell/screen.h"
#include "client/ui/fonts.h"
#include "client/ui/toast.h"

namespace ks2::client::screens::menu {

using front::Rect;

inline constexpr std::string_view BG_MENU = "system/c1meu005b.JPG";
inline constexpr std::string_view UI_SHEET = "system/c1meu005b.MDA";

inline constexpr int F_START = 0;
inline constexpr int F_QUIT = 1;
inline constexpr int F_HELP = 2;
inline constexpr int F_PRODUCERS = 3;
inline constexpr int F_MANAGE = 4;
inline constexpr int F_NEWACCT = 5;
inline constexpr int F_LOGO = 6;

struct Item {
  std::string_view name;
  int frame;
  std::string_view action;
};
inline constexpr std::array<Item, 6> ITEMS{{
    {"start", F_START, "start"},
    {"newacct", F_NEWACCT, "newacct"},
    {"manage", F_MANAGE, "manage"},
    {"producers", F_PRODUCERS, "producers"},
    {"help", F_HELP, "help"},
    {"quit", F_QUIT, "quit"},
}};

inline constexpr int RIGHT_X = 760;
inline constexpr int STAR_X = 781;
inline constexpr int ROW_Y0 = 314;
inline constexpr int ROW_STEP = 53;
inline constexpr Point LOGO_CENTER{150, 92};
inline constexpr Point CIRCLE_CENTER{700, 486};

inline constexpr double HOVER_SPEED = 14.0;
inline constexpr double PRESS_SPEED = 26.0;
inline constexpr double HOVER_POP = 1.07;
inline constexpr double PRESS_SINK = 0.06;
inline constexpr gfx::Rgba GOLD{232, 196, 116, 255};
// What the menu's notice box says.
inline constexpr std::string_view PRODUCERS_LINE = "This build has no producers' page.";
inline constexpr std::string_view ESCAPE_AGAIN_LINE = "Press Escape again to quit.";
inline constexpr std::string_view LANGUAGE_NOT_SAVED_LINE =
    "The new language could not be saved in your settings; the game stays as it is.";
// Without the game's files: the line that says where they were looked for, and the
// commands' names drawn where their art would stand.
inline constexpr int MISSING_ART_Y = 16;
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 6> PLAIN_LABELS{{
    {"start", "Start"},
    {"newacct", "New account"},
    {"manage", "Language"},
    {"producers", "Producers"},
    {"help", "Help"},
    {"quit", "Quit"},
}};
std::string_view plain_label(std::string_view name);
// The lines that say so: the folder looked in (`missing`), or, for an installed program
// that was not told where its packs are, every folder it tried and how to name the
// install once.
std::vector<std::string> missing_art_lines(const std::filesystem::path& missing);

// The game's own language box, drawn over the menu.
class LanguagePick {
 public:
  static constexpr std::string_view TITLE = "Language / Idioma / \xE8\xAF\xAD\xE8\xA8\x80";
  static constexpr int W = 300;
  static constexpr int ROW = 30;

  // The row of `ticked` (the language in use) ticked; the first when it is not known.
  explicit LanguagePick(std::string_view ticked);

  Rect row_rect(int i) const;
  void handle_event(const Event& event);
  void draw(SDL_Surface* surface);

  std::vector<std::string> codes;
  std::vector<std::string> names;
  int at = 0;
  std::optional<std::string> answer;
  std::shared_ptr<ui::MixedFont> font;
  Rect rect;
  Rect ok;
  Rect cancel;
};

class MenuScreen : public Screen {
 public:
  using Screen::Screen;

  struct Levels {
    double hover = 0.0;
    double press = 0.0;
  };
  struct Row {
    std::string_view name;
    int frame;
    std::string_view action;
    int cy;
  };

  ScreenKind kind() const override { return ScreenKind::Menu; }
  void on_enter() override;
  void handle_event(const Event& event) override;
  void update(double dt) override;
  void draw(SDL_Surface* surface) override;

  gfx::Surface _load_bg(std::string_view rel);
  SDL_Surface* _ui(int index);
  static std::vector<Row> _rows();
  Rect _btn_rect(int frame, int cy);
  std::optional<std::string> _hit(Point pos);
  void _activate(std::string_view name);
  // Shows `line` in the menu's notice box for a few seconds.
  void notice(std::string_view line);
  void _draw_command(SDL_Surface* surface, std::string_view name, int frame, int cy);
  void _draw_without_art(SDL_Surface* surface, const std::vector<Row>& rows);
  std::shared_ptr<ui::MixedFont> plain_font;
  std::vector<std::string> missing_lines;  // worked out once: it reads the settings file
  // Nothing (draw `surf` itself) when |scale - 1| < 0.002, else a smoothly scaled copy.
  static gfx::Surface _scaled(SDL_Surface* surf, double scale);

  // The language box (own box or the launcher's).
  void change_language();
  void _settle_lang_box();
  // Once a pass while the launcher's box runs: acts on its answer once it has finished
  // (design name: _poll_lang_launcher).
  void _settle_lang_launcher();

  std::optional<std::string> _pressed;
  std::map<std::string, Levels, std::less<>> anim;
  gfx::Surface bg;
  std::unique_ptr<LanguagePick> lang_box;
  std::unique_ptr<platform::Process> lang_launcher;
  std::map<std::string, effects::SpriteAnim, std::less<>> stars;
  std::map<std::string, effects::SpriteAnim, std::less<>> starglows;
  std::map<std::string, effects::SpriteAnim, std::less<>> glowbars;
  std::optional<effects::SpriteAnim> circle;
  // The menu's notice box (the producers' line, the first Escape's line, a language pick
  // that could not be saved), over the commands.
  std::unique_ptr<ui::Toast> box;
};

}  // namespace ks2::client::screens::menu
