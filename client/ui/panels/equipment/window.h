// The Equipment window (key "inventory"): the paper doll with the seven worn pieces, the
// character's gold and bank gold, the bag as four pages of 24 slots with a tab per page,
// the Use and Drop buttons, and the Vendor and Sort buttons. Everything it shows is read
// afresh from the session every frame; every action sends one request through the
// session (or opens one of the world screen's item prompts) and waits for the server's
// pushes. Nothing is predicted.
//
// Files, one per concern:
//   window.cpp     layout, state, opening, icons, hit tests, notices
//   input.cpp      pointer and buttons (hover, selection, double click, Vendor, Sort)
//   actions.cpp    use, wear, take off, drop and split
//   drag.cpp       dragging stacks within the window and between windows
//   draw.cpp       drawing the content
//   sort_art.cpp   the Sort button's cut lettering and its glow
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "client/gfx/surface.h"
#include "client/ui/tooltip.h"
#include "client/ui/window.h"
#include "core/seam.h"

namespace ks2::client::net {
namespace session {
class Session;
}
using session::Session;
}  // namespace ks2::client::net

namespace ks2::client::ui::panels {

// What the Equipment window asks of the screen that hosts it for the items that need a
// choice or a warning before they are used. Each call answers true when it took the use
// in hand (a box opened, a request went out, a refusal was shown) and false when nothing
// opened. A prompt the host has not built answers false and logs that it is missing.
class ItemPromptHost {
 public:
  virtual ~ItemPromptHost() = default;
  // Whether a fight is running (the ask-first boxes are skipped then).
  virtual bool in_fight() const = 0;
  virtual bool open_composer(std::int64_t mail_slot);
  virtual bool use_scroll(std::int64_t slot, std::int64_t item_type, bool quick);
  virtual bool confirm_windseeker(std::int64_t slot, std::int64_t item_type);
  virtual bool confirm_crystal(std::int64_t slot, std::int64_t item_type);
  virtual bool ask_packet(std::int64_t slot);
  virtual bool open_sack(std::int64_t slot, std::int64_t item_type);
  virtual bool open_store(std::int64_t slot, std::int64_t item_type);
  virtual bool confirm_medal(std::int64_t slot, std::int64_t item_type);
  virtual bool confirm_hero_medal(std::int64_t slot);
  virtual bool confirm_shape(std::int64_t slot, std::int64_t item_type);
  virtual bool use_ticket(std::int64_t slot);
  // The use confirm box of an ask-first item.
  virtual bool confirm_use(std::int64_t slot, std::int64_t item_type);
  // Puts an item link into the chat line; false when it did not go in. A host without
  // a chat line answers nothing.
  virtual std::optional<bool> link_to_chat(std::string_view kind, std::int64_t slot, std::string_view name);

 protected:
  // Logs (once per name) that a prompt is not built yet; answers false.
  static bool missing(std::string_view name);
};

// The Vendor Menu as the Equipment window uses it.
class VendorShop {
 public:
  virtual ~VendorShop() = default;
  // The bag slots priced in the menu or listed in the open shop.
  virtual std::set<std::int64_t> listed_slots() const = 0;
  // Whether the player's own shop is open.
  virtual bool shop_open() const = 0;
  // Closes an open shop, or asks its name and opens it.
  virtual void toggle_shop() = 0;
};

// The Vault's bank visit as the Equipment window's bag takes a Vault stack from it.
class VaultTaker {
 public:
  virtual ~VaultTaker() = default;
  // Whether a bank visit opened the Vault.
  virtual bool has_flow() const = 0;
  // Takes the Vault stack in `slot` into the bag (the server picks the bag slot).
  virtual void take(std::int64_t slot) = 0;
};

// The Sort lettering and glow, shared by every window that draws them (see sort_art.cpp).
struct SortArt {
  std::map<bool, std::shared_ptr<SDL_Surface>> words;  // an entry of null: cannot be built
  std::optional<std::shared_ptr<SDL_Surface>> glow;
};

class EquipmentWindow : public Window, public DragSource, public DropTarget {
 public:
  static constexpr Action ACTIONS_TABLE[] = {
      {"use", {289, 289}, {86, 87}},
      {"drop", {291, 329}, {88, 89}},
  };
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t;
    t.sheet = "system/MapMenu.MDA";
    t.frame = 4;
    t.key = "inventory";
    t.pos = {210, 85};
    t.close = {332, 29, 32, 32};
    t.drag_h = 65;
    t.content_right = true;
    t.actions = ACTIONS_TABLE;
    return t;
  }();
  static constexpr std::string_view SHEET = "system/MapMenu.MDA";

  // The paper doll, in hit-test order.
  static constexpr std::array<std::pair<std::string_view, Rect>, 7> EQUIP{{
      {"helmet", {88, 74, 36, 34}},
      {"armor", {88, 114, 36, 34}},
      {"weapon", {33, 155, 34, 34}},
      {"boots", {33, 206, 34, 34}},
      {"necklace", {148, 90, 36, 36}},
      {"bangle", {148, 132, 36, 36}},
      {"ring", {148, 174, 36, 36}},
  }};
  static constexpr Rect GOLD{207, 120, 134, 21};
  static constexpr Rect DEPOSIT{207, 207, 134, 21};
  static constexpr Rect NAME_BOX{200, 238, 150, 20};
  static constexpr Point BAG_ORIGIN{43, 267};
  static constexpr Point BAG_PITCH{40, 40};
  static constexpr Point SLOT{34, 34};
  static constexpr int COLS = 6;
  static constexpr int ROWS = 4;
  static constexpr int PAGES = 4;
  static constexpr int PER_PAGE = 24;
  static constexpr Rect TAB{13, 259, 24, 41};
  static constexpr int TAB_PITCH = 41;
  static constexpr std::string_view TAB_SHEET = "system/MapButton02.mda";
  static constexpr Rect VENDOR{293, 372, 62, 20};
  static constexpr Rect SORT{293, 400, 62, 20};
  static constexpr Colour SORT_INK{240, 216, 128};
  static constexpr Colour SORT_HOT{255, 248, 200};
  struct Glyph {
    int frame, x0, x1;
  };
  static constexpr std::array<Glyph, 4> SORT_GLYPHS{
      {{49, 185, 191}, {4, 334, 339}, {4, 343, 347}, {49, 208, 213}}};
  static constexpr std::pair<int, int> SORT_GLYPH_ROWS{375, 389};
  static constexpr int SORT_GLOW_FRAME = 87;
  static constexpr Colour HOVER{26, 26, 18};
  static constexpr Colour TAB_WASH{0, 0, 0, 150};
  static constexpr std::array<std::string_view, 14> SORT_BLOCKERS{
      "trade", "vendor", "stall", "vault", "bankamount", "sack",       "give",
      "gems",  "holy",   "forge", "sell",  "compose",    "battle_bag", "petresistance"};
  static constexpr std::string_view SORT_BLOCKED = "Close the other windows before sorting the bag.";
  static constexpr std::string_view SPLIT_ASK = "Split how many?";
  static constexpr std::string_view NOT_OPEN = "That bag is not open yet.";
  static constexpr std::string_view BAG_FULL = "That bag is full.";
  static constexpr std::string_view SLOT_CHANGED = "That item has moved; nothing was done.";
  static constexpr std::string_view BAD_REQUEST = "That cannot be done with this item.";
  static constexpr std::array<std::string_view, 16> USE_WITHOUT_ASKING{
      "heal",         "none",        "pickaxe",    "sweep",       "gold_box", "gods_chest",
      "sealed_box",   "unpack",      "shape_gift", "pet_crystal", "dispel",   "pet_exp",
      "pet_intimacy", "pet_loyalty", "reserve",    "fireworks"};
  static constexpr std::uint64_t DOUBLE_CLICK_MS = 350;
  static constexpr int DRAG_PX = 6;
  static constexpr std::uint8_t GHOST_ALPHA = 200;
  // The timed effect that opens all four bags.
  static constexpr std::uint32_t ROYAL_CARD = 9;
  // The icon cache is emptied whole before a store that finds ICONS_MAX icons or more than
  // ICONS_BYTES of pixels, as the item cards' cache is: a server that sends ever new item
  // types cannot make it grow without bound.
  static constexpr std::size_t ICONS_MAX = 256;
  static constexpr std::size_t ICONS_BYTES = 16u << 20;

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  // (kind, what): ("bag", bag slot) or ("worn", worn-slot name).
  using DragKey = std::pair<std::string, std::variant<std::int64_t, std::string>>;
  // ("bag", page, page slot) or ("worn", worn-slot name).
  using ClickKey = std::variant<std::monostate, std::pair<int, int>, std::string>;

  // ---- state ----
  int page = 0;
  std::optional<int> selected;
  std::optional<int> hot;
  std::optional<std::string> selected_equip;
  std::optional<std::string> hot_equip;
  std::optional<int> hot_tab;
  bool hot_sort = false;
  std::pair<ClickKey, std::uint64_t> _last_click{};
  std::optional<std::pair<DragKey, Point>> _press;
  std::optional<DragKey> _drag_item;
  // The millisecond tick count (SDL's by default; tests set their own).
  std::function<std::uint64_t()> ticks;
  // The modifier keys held now (SDL's by default).
  std::function<std::uint16_t()> mods;

  // ---- views of the session (empty without one) ----
  const std::map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>>& bag() const;
  const std::map<std::string, std::uint32_t>& worn() const;

  // ---- hooks ----
  void on_open() override;
  bool keeps_right_click(Point pos) const override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;
  // A card left from a piece its slot no longer holds (traded, sold, used) follows the slot.
  void update(double dt) override;
  std::optional<Carry> carrying() override;
  void cancel_carry() override;
  bool accept_drop(const Carry& payload, Point pos) override;

  // ---- geometry ----
  static Rect _slot_rect(int index);
  static Rect _tab_rect(int i);
  static std::optional<int> _bag_at(Point pos);
  static std::optional<std::string> _equip_at(Point pos);
  static std::optional<int> _tab_at(Point pos);

  // The icon of an item type, from the cache or made; valid until the next call.
  SDL_Surface* _icon(std::int64_t item_type);
  KS2_TEST_SEAM std::size_t icons_kept() const { return icons_.size(); }
  KS2_TEST_SEAM std::size_t icon_bytes() const { return icon_bytes_; }
  void _notice(std::string_view line);
  std::set<std::int64_t> _listed_slots() const;

  // ---- pointer and buttons ----
  bool _double(const ClickKey& key);
  // The content's input steps (true: the event is used up): a motion while a press is
  // held, a left release, the hover, a right press on a bag slot (a split, asked for with
  // Alt), a left press on the bag page.
  void _held_motion(const Event& event, Point pos);
  bool _left_release(const Event& event, Point pos);
  bool _hover(Point pos);
  // The piece the hover card stands for ("bag:<slot>:<type>", "worn:<slot>:<type>"; empty:
  // none), read from the session now; where the last hover was.
  std::string _card_key() const;
  bool _hover_card(Point pos);
  std::string _carded;
  std::optional<Point> _hovered_at;
  bool _right_press(Point pos, bool split, bool alt);
  bool _bag_press(Point pos, bool alt);
  void _vendor();
  void _sort();

  // ---- actions ----
  void _wear_or_use(bool quick = false);
  void _drop();
  void _split(std::int64_t slot, bool ask);

  // ---- dragging ----
  void _drop_drag(Point pos);
  void _drop_on_tab(int page, std::int64_t src);
  std::optional<std::int64_t> _slot_in_bag(int page, std::int64_t src) const;
  int _bags_open() const;
  void _draw_drag(SDL_Surface* surface);

  // ---- the Sort button ----
  void _draw_sort(SDL_Surface* surface);
  // The Sort word (lit under the pointer) and its glow, through the window's cache.
  KS2_BY_DESIGN SDL_Surface* _sort_word(bool hot);
  KS2_BY_DESIGN SDL_Surface* _sort_glow();
  // The letter ink and the dark-blue rim around it.
  static bool ink(gfx::Rgba p);
  static bool rim(gfx::Rgba p);
  // The shared lettering and glow: kept while any window that draws them lives.
  std::shared_ptr<SortArt> _sort_cache;

  net::Session* session() const;
  ItemPromptHost* prompt_host() const;
  void play(std::string_view sound) const;
  // The item cards of the hover tips, made on first use.
  std::shared_ptr<tooltip::Cards> cards();
  // Runs a request, catching an argument outside its field: a notice, nothing sent.
  bool guarded(const std::function<bool()>& request);

 protected:
  void setup() override;

 private:
  std::map<std::int64_t, gfx::Surface> icons_;
  std::size_t icon_bytes_ = 0;
  std::shared_ptr<tooltip::Cards> cards_;
  bool text_label_logged_ = false;
};

// The lettered word from painted letter frames (`frames[i]` for SORT_GLYPHS[i]);
// nothing when a frame is missing or too small for its letter box.
gfx::Surface build_sort_word(const std::array<SDL_Surface*, 4>& frames, bool hot);
// The glow streak grown from the lit button art; nothing for an art under 2 x 2.
gfx::Surface build_sort_glow(SDL_Surface* art);
// The one lettering cache that every window drawing the Sort label shares while any lives.
std::shared_ptr<SortArt> shared_sort_art();
// The Sort lettering of `w` (its sheet frames) and its glow, from `cache`.
SDL_Surface* sort_word(const Window& w, SortArt& cache, bool hot);
SDL_Surface* sort_glow(const Window& w, SortArt& cache);
// "Sort" lettered in the window-local `box` of `w`, with the glow while `hot`; a text label
// where the lettering cannot be cut (logged once through `text_logged`).
void draw_sort(const Window& w, SDL_Surface* surface, Rect box, bool hot, SortArt& cache, bool& text_logged);

}  // namespace ks2::client::ui::panels
