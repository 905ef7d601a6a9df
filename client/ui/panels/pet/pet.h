// The pet windows: the Pet status window (the list of the server's pet table, the selected
// pet's figures, staged attribute points with a live preview, the nickname field, the
// Battle / Follow / Dismiss commands, the PIN lock and the idling portrait) and the three
// pages it opens on the selected pet: resistances, growth and skills.
//
// Every window reads the session's pet table on every frame and predicts nothing: each
// action is one request, and the server's next pet table is what the player sees. A pet
// is held by its uid, never by its row: points, renames, commands, locks and dismissals
// act on the uid they were asked for, looked up again in the current table when they go
// out, and a pet that left the table gets nothing.
//
// The portrait is drawn from the pet's world sheet through PortraitArt, the world layer's
// idle sprites and ground shadow, which start-up installs (client/world/pet_portrait);
// without it the well stays as the art paints it.
//
// One file per concern: status.cpp (layout, list, fields, drawing, update, body extent),
// points.cpp (staging, preview, input), rename.cpp, commands.cpp, portrait.cpp, and one
// file for each page (resistance.cpp, growth.cpp, skill.cpp). Main thread only.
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
#include "client/net/session/mirror.h"
#include "client/ui/panels/common.h"
#include "client/ui/panels/status/status.h"
#include "client/ui/tooltip.h"
#include "client/ui/window.h"

namespace ks2::client::net::session {
class Session;
}

namespace ks2::client::ui::panels {

using Pet = net::session::Pet;

// ---- the portrait's art seam ---------------------------------------------------------

// One pet sheet's stand loop as the portrait plays it.
class IdleSprite {
 public:
  // A frame of the loop: its index in the loop, the surface (owned by the asset store)
  // and its anchor, the sprite's feet.
  struct Frame {
    int index = 0;
    SDL_Surface* surface = nullptr;
    std::pair<int, int> anchor{0, 0};
  };
  virtual ~IdleSprite() = default;
  virtual std::int64_t file() const = 0;
  virtual void step_tick() = 0;
  // The frame for the current tick.
  virtual Frame current() = 0;
  // Every frame of the loop (decoded on first use); a frame that does not decode is left out.
  virtual std::vector<Frame> frames() = 0;
  // The width the ground shadow is sized off.
  virtual int shadow_canvas() = 0;
};

struct PortraitArt {
  // The stand loop of sheet `file` playing its stand group `group`; throws when the sheet
  // cannot be read or has no stand.
  std::function<std::unique_ptr<IdleSprite>(App&, std::int64_t file, int group)> sprite;
  // The storage index of the sheet's south-east stand group; throws when the sheet cannot be read.
  std::function<int(App&, std::int64_t file)> se_group;
  // The ground shadow of a sprite `canvas` wide whose feet are at (x, y).
  std::function<void(SDL_Surface*, double canvas, int x, int y)> shadow;
};
// Installs the world layer's art (start-up does); an empty value uninstalls it.
void set_portrait_art(PortraitArt art);
const PortraitArt& portrait_art();

// ---- the Pet status window -----------------------------------------------------------

class PetStatusWindow : public Window {
 public:
  static constexpr WindowTraits TRAITS{.frame = 2,
                                       .key = "pet",
                                       .pos = {191, 14},
                                       .close = {332, 36, 32, 32},
                                       .drag_h = 72,
                                       .up = Rect{172, 150, 19, 19},
                                       .down = Rect{172, 177, 19, 19}};
  static constexpr Rect LIST{26, 82, 137, 125};
  static constexpr Rect PORTRAIT{199, 76, 165, 153};
  static constexpr int ROW_H = 20;
  static constexpr int FIELD_X = 72;
  static constexpr int FIELD_W = 109;
  static constexpr int EXP_W = 173;
  static constexpr std::array<std::pair<int, int>, 9> FIELD_ROWS{
      {{209, 19}, {234, 19}, {259, 19}, {284, 19}, {309, 15}, {330, 15}, {351, 15}, {372, 15}, {393, 15}}};
  static constexpr std::array<std::string_view, 9> FIELDS{"Name", "Life span", "Level", "Loyalty", "Health",
                                                          "Mana", "Attack",    "Speed", "Exp"};
  static constexpr Rect POINTS{308, 282, 45, 18};
  static constexpr std::array<std::string_view, 4> ATTR_ROWS{"vit", "int", "str", "dex"};
  static constexpr int ATTR_ROW0 = 4;
  static constexpr std::array<int, 3> ATTR_BOX{247, 53, 18};
  static constexpr int PLUS_X = 306;
  static constexpr int MINUS_X = 330;
  static constexpr std::pair<int, int> BTN{20, 18};
  static constexpr int PAD = 3;
  static constexpr std::string_view LOCK_SHEET = "system/lock.MDA";
  static constexpr int LOCK_CLOSED = 0;
  static constexpr int LOCK_OPEN = 1;
  static constexpr Rect LOCK{169, 118, 25, 28};
  static constexpr Colour LOCK_LIFT{40, 40, 40};
  static constexpr std::string_view ASK_LOCK = "Lock the selected pet?";
  static constexpr std::string_view ASK_UNLOCK = "Enter your PIN to unlock the pet";
  static constexpr std::string_view ASK_DISMISS = "Are you sure you want to dismiss this pet?";
  static constexpr std::array<std::pair<std::string_view, Rect>, 8> TEXT_BUTTONS{{
      {"battle", {210, 234, 40, 10}},
      {"follow", {291, 235, 42, 9}},
      {"dismiss", {208, 261, 47, 9}},
      {"item", {300, 260, 25, 10}},
      {"apply", {246, 398, 94, 12}},
      {"resist", {31, 422, 72, 10}},
      {"skill", {163, 422, 34, 10}},
      {"growth", {275, 421, 43, 10}},
  }};
  static constexpr int PORTRAIT_MARGIN = 8;
  static constexpr double PORTRAIT_TICK = 0.03;
  // The most idle steps one frame's update takes; the rest of a long frame is dropped.
  static constexpr int PORTRAIT_STEPS_MAX = 4;
  // The caches' bounds: a table that names ever new sheet numbers cannot grow them for good.
  static constexpr std::size_t PORTRAITS_MAX = 64;
  static constexpr std::size_t LAYOUTS_MAX = 256;
  static constexpr std::size_t SCALED_MAX = 256;
  // The longest PIN the bank request carries (its length is one byte).
  static constexpr std::size_t PIN_BYTES_MAX = 255;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // ---- the list, the fields, the drawing
  // The session's pet table in the server's order; empty offline.
  const std::vector<Pet>& pets() const;
  void on_open() override;
  void on_close() override;
  // The selected pet after clamping `selected` (and the scroll) into the table; staged
  // points belong to one uid and are dropped when the selected pet's uid changes.
  std::optional<Pet> selected_pet();
  std::pair<int, int> scroll_extent() const override;
  int _rows_visible() const { return LIST.h / ROW_H; }
  static Rect _field(int i);
  static std::pair<int, int> _attr_row(int i) { return FIELD_ROWS[static_cast<std::size_t>(ATTR_ROW0 + i)]; }
  // The nine value texts of a pet, in FIELDS order (the Name box's as the edit shows it).
  std::array<std::string, 9> field_texts(const Pet& pet) const;
  void update(double dt) override;
  // The body extent (left, up, right, down) of a loop's frames: the upper median over the
  // frames of the box of their pixels with alpha above 128; (1, 1, 1, 1) for none.
  struct Body {
    double left = 1.0, up = 1.0, right = 1.0, down = 1.0;
    friend bool operator==(const Body&, const Body&) = default;
  };
  static Body _body(const std::vector<IdleSprite::Frame>& frames);

  // ---- points, preview, input
  std::int64_t unspent();
  std::map<std::string, std::int64_t> _effective(const Pet& pet) const;
  // max_hp, max_mp, atk, spd of the preview.
  std::map<std::string, std::int64_t> _derived(const Pet& pet) const;
  std::vector<std::pair<std::string, Rect>> _buttons() const;
  static Rect _text_rect(std::string_view name);
  HoldRepeat& _hold();
  bool _step(std::string_view name);
  // Change Status for the pet of `uid` (re-read from the table; a pet gone sends nothing
  // and drops the staging).
  void _commit(std::uint32_t uid);

  // ---- the nickname
  bool wants_keys() const override { return editing_uid.has_value(); }
  void blur() override { editing_uid.reset(); }
  void _start_rename(const Pet& pet);
  void _confirm_rename();

  // ---- commands
  void _activate(std::string_view name);
  void _toggle_battle(std::uint32_t uid);
  void _toggle_follow(std::uint32_t uid);
  void _ask_dismiss(std::uint32_t uid);
  void _dismiss(std::uint32_t uid);
  void _toggle_lock(std::uint32_t uid);

  // ---- portrait and lock icon
  IdleSprite* _portrait_sprite(std::int64_t file);
  int _se_group(std::int64_t file);
  struct Layout {
    double k = 1.0;
    double gx = 0.0, gy = 0.0;
    friend bool operator==(const Layout&, const Layout&) = default;
  };
  Layout _portrait_layout(IdleSprite& npc, std::pair<int, int> size);
  void _draw_portrait(SDL_Surface* surface, const Pet& pet);
  void _draw_lock(SDL_Surface* surface, const Pet& pet);

  // The pet card of the list row under `pos` as the window's tip; none off the rows.
  void _hover_row(Point pos);

  // ---- shared state
  int selected = 0;
  // Staged points by attribute, for the pet of `_staged_for`.
  std::map<std::string, std::int64_t> pending;
  std::optional<std::uint32_t> _staged_for;
  std::optional<std::string> hot;
  std::optional<std::string> hot_text;
  bool hot_lock = false;
  bool hot_name = false;
  // The battle's pet picker sets it: Battle then hands the selected pet to it.
  std::function<void(const Pet&)> battle_pick;
  std::optional<std::uint32_t> editing_uid;
  std::string edit_text;
  std::optional<HoldRepeat> _holding;
  double _portrait_clock = 0.0;
  std::map<std::int64_t, std::unique_ptr<IdleSprite>> _portraits;
  std::map<std::tuple<std::int64_t, int, int>, Layout> _portrait_layouts;
  std::map<std::tuple<std::int64_t, int, std::int64_t>, gfx::Surface> _portrait_scaled;
  std::shared_ptr<tooltip::Cards> _cards;  // the list's pet cards, made at the first hover

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  void draw_content(SDL_Surface* surface) override;
  bool keeps_right_click(Point pos) const override { return LIST.contains(pos); }

 private:
  net::Session* _session() const;
  std::optional<Pet> _pet(std::uint32_t uid) const;
  void _play(std::string_view effect) const;
  void _toast(std::string_view line) const;
  // Opens `key` through the manager and points it at `uid`.
  void _open_page(std::string_view key, std::uint32_t uid);
};

// What the battle's CHANGE command builds: a Pet status window of its own, outside the
// window manager, whose Battle button hands the selected pet to `pick`. It opens on row
// `row` of its list, the fight's pet out (the first row when the list has no such row).
std::unique_ptr<PetStatusWindow> make_pet_picker(App& app, const Character& character,
                                                 std::function<void(const Pet&)> pick, std::size_t row);

// ---- the pet's pages -----------------------------------------------------------------

// The first pet of the session's table with that uid.
std::optional<Pet> pet_of(App& app, std::optional<std::uint32_t> uid);

class PetResistanceWindow final : public ResistanceWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(ResistanceWindow::TRAITS, "petresistance");
  using ResistanceWindow::ResistanceWindow;
  const WindowTraits& traits() const override { return TRAITS; }

  // The change key: uid, species, stones, rebirths, the Defiler's picks.
  struct PetInputs {
    std::optional<std::uint32_t> uid;
    std::optional<std::uint32_t> species;
    std::string stones;
    std::uint32_t reborn = 0;
    std::string defiled;
    friend bool operator==(const PetInputs&, const PetInputs&) = default;
  };
  void on_open() override;
  void open_for(std::uint32_t pet_uid);
  std::optional<Pet> _pet() const { return pet_of(app, uid); }
  PetInputs _pet_inputs() const;
  void refresh() override;

  std::optional<std::uint32_t> uid;
  std::optional<PetInputs> _pet_key;

 protected:
  void setup() override;
};

class PetGrowthWindow final : public Window {
 public:
  static constexpr WindowTraits TRAITS{.frame = 47,
                                       .key = "petgrowth",
                                       .pos = {SCREEN_W - 291, SCREEN_H - 191},
                                       .close = {250, 3, 34, 32},
                                       .drag_h = 36};
  static constexpr int BOX_X = 88;
  static constexpr int BOX_W = 174;
  static constexpr int BOX_H = 19;
  static constexpr std::array<int, 5> BOX_Y{47, 72, 97, 122, 147};
  static constexpr std::array<std::string_view, 4> ROWS{"vit", "int", "str", "dex"};

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::uint32_t pet_uid) { uid = pet_uid; }
  std::optional<Pet> _pet() const { return pet_of(app, uid); }
  // Stat key to its count of "+"; empty without a pet or a species.
  std::map<std::string, std::int64_t> pluses() const;
  // The texts drawn: the Exp box's two, then each stat box's run and figure.
  std::vector<std::string> texts() const;

  // Where the Exp box's two texts go, window-local: the growth figure from the box's left,
  // the counts against its right, FIGURE_GAP apart at the least. A pair too wide for the
  // box at the usual inset is drawn at the small one (as a single value is), then with
  // the counts in the narrower faces; what still does not fit cuts the counts short of
  // the figure, never the figure short of the counts.
  struct ExpLayout {
    Rect figure, counts;  // the boxes each text is fitted into
    int pad = 0;          // their inset from the Exp box's edges
    std::string counts_face;
  };
  static constexpr int FIGURE_GAP = 4;
  static ExpLayout exp_layout(std::string_view figure, std::string_view counts);

  std::optional<std::uint32_t> uid;

 protected:
  void setup() override { uid.reset(); }
  void draw_content(SDL_Surface* surface) override;
};

class PetSkillWindow final : public Window {
 public:
  static constexpr WindowTraits TRAITS{.frame = 46,
                                       .key = "petskill",
                                       .pos = {SCREEN_W - 265, SCREEN_H - 303},
                                       .close = {222, 3, 32, 32},
                                       .drag_h = 44,
                                       .content_right = true};
  static constexpr Rect LIST{18, 73, 224, 114};
  static constexpr int COL_NAME = 22;
  static constexpr int COL_LEVEL_R = 154;
  static constexpr int COL_HOTKEY = 165;
  static constexpr int ROW_H = 18;
  static constexpr int ROW_TOP = 75;
  static constexpr Rect DESC{18, 198, 224, 82};
  static constexpr int DESC_PAD = 4;
  static constexpr int DESC_LINE = 14;
  static constexpr std::string_view HOTKEY = "Alt+2";

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::uint32_t pet_uid);
  void on_open() override;
  void _request();
  std::optional<Pet> _pet() const;
  const net::session::PetSkills* _table() const;
  std::vector<net::session::SkillRow> rows() const;
  std::optional<net::session::SkillRow> selected_row() const;
  int _rows_visible() const { return LIST.h / ROW_H; }
  std::pair<int, int> scroll_extent() const override;
  std::optional<int> _row_at(Point pos) const;
  void _bind(const net::session::SkillRow& row);
  // The pane's lines, (text, colour), as drawn.
  std::vector<std::pair<std::string, Colour>> desc_lines(const std::optional<net::session::SkillRow>& row,
                                                         std::uint32_t bound) const;

  std::uint32_t uid = 0;
  std::optional<int> selected;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
  bool keeps_right_click(Point pos) const override { return _row_at(pos).has_value(); }

 private:
  void _draw_desc(SDL_Surface* surface, const std::optional<net::session::SkillRow>& row,
                  std::uint32_t bound);
  net::Session* _session() const;
};

}  // namespace ks2::client::ui::panels
