// The trade window (key "trade"): the two-sided trade with one other player. The bag (or
// the character's pets) on top; below it my half (three plates with count boxes, my name,
// my check box, my gold field, Confirm) over theirs (plates, name, check, gold, the status
// word), and the item and pet tabs at the foot. Staging is local until my check box sends
// the offer and the lock; from then on my half mirrors the session's trade push. The
// window predicts nothing: the server enforces the trade and its refusals arrive as trade
// notices and the next push. Closing the window during a running trade cancels it.
//
// Staged rows keep what their bag slot held when staged; the lock re-reads the bag and
// drops a row whose stack changed (a notice names it; nothing is sent for it).
//
// Pets: the card and the picture of a pet on a plate are the tooltip's pet card (its rows
// from pet_rows) and its sprite, drawn through the window's cards; PetLook may stand in for
// either, and without cards the card is a plain name-and-level box and the picture the paw.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "client/net/session/social.h"
#include "client/ui/panels/bag/bag.h"
#include "client/ui/panels/bag/offer.h"
#include "core/seam.h"
#include "rules/pets/record.h"

namespace ks2::client::ui::panels {

// How a pet looks on a plate and in its hover card, when something other than the
// tooltip's cards is to draw it; empty members fall back to those.
struct PetLook {
  std::function<gfx::Surface(App& app, const rules::pets::Pet& pet, int box)> sprite;
  std::function<std::shared_ptr<const HoverCard>(App& app, const rules::pets::Pet& pet)> card;
  static PetLook& installed();
};
// The plain pet card: the name (drawn as given, never translated) and the level.
std::shared_ptr<const HoverCard> plain_pet_card(App& app, const rules::pets::Pet& pet);
// The hover card of `pet`: PetLook's, else the tooltip's pet card drawn through `cards`,
// else the plain card.
std::shared_ptr<const HoverCard> pet_card(App& app, const rules::pets::Pet& pet,
                                          std::shared_ptr<tooltip::Cards> cards = nullptr);

inline constexpr Action TRADE_ACTIONS[] = {{"confirm", {205, 271}, {27, 28}}};

class TradeWindow : public BagPanel {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BagPanel::TRAITS;
    t.key = "trade";
    t.pos = {(SCREEN_W - 287) / 2, (SCREEN_H - 415) / 2};
    t.content_right = true;
    t.actions = TRADE_ACTIONS;
    return t;
  }();
  static constexpr std::array<Rect, 3> MY_SLOTS{{{21, 9, 34, 34}, {61, 9, 34, 34}, {101, 9, 34, 34}}};
  static constexpr std::array<Rect, 3> MY_QTY{{{23, 48, 28, 15}, {63, 48, 28, 15}, {103, 48, 28, 15}}};
  static constexpr std::array<Rect, 3> THEIR_SLOTS{{{21, 85, 34, 34}, {61, 85, 34, 34}, {101, 85, 34, 34}}};
  static constexpr std::array<Rect, 3> THEIR_QTY{{{22, 124, 30, 15}, {62, 124, 30, 15}, {102, 124, 30, 15}}};
  static constexpr Rect MY_NAME{144, 4, 120, 19};
  static constexpr Rect MY_CHECK{146, 32, 17, 17};
  static constexpr Rect MY_GOLD{179, 31, 84, 19};
  static constexpr Rect THEIR_NAME{144, 81, 120, 19};
  static constexpr Rect THEIR_CHECK{146, 114, 17, 17};
  static constexpr Rect THEIR_GOLD{178, 113, 86, 19};
  static constexpr Rect THEIR_WORD{146, 135, 119, 22};
  static constexpr Rect TAB_ITEM{26, 152, 86, 18};
  static constexpr Rect TAB_PET{157, 152, 86, 18};
  static constexpr int DIGITS = 2;
  static constexpr int GOLD_DIGITS = 9;
  static constexpr int FOCUS_GOLD = -1;
  static constexpr int PET_ICON_FRAME = 31;
  static constexpr int PLATE_SPRITE = 30;
  static constexpr std::size_t MAX_PETS = 3;
  enum class Mode { item, pet };  // design names: MODE_ITEM, MODE_PET

  // A plate: empty, a pet, one of my staged stacks (slot, count text) or one of theirs.
  struct PetCell {
    rules::pets::Pet pet;
  };
  struct SlotCell {
    std::uint32_t slot = 0;
    std::string text;
  };
  struct ItemCell {
    std::uint32_t type = 0, qty = 0;
  };
  using Plate = std::variant<std::monostate, PetCell, SlotCell, ItemCell>;

  using BagPanel::BagPanel;
  const WindowTraits& traits() const override { return TRAITS; }
  int lower_frame() const override { return 26; }
  std::optional<int> label_frame() const override { return std::nullopt; }
  int pages() const override { return mode == Mode::pet ? 1 : BagPanel::pages(); }
  KeptBoxes kept_boxes() const override { return {{}, {}, MY_SLOTS, MY_QTY, THEIR_SLOTS, {}}; }

  void on_open() override;
  void on_close() override;
  void update(double dt) override;
  bool wants_keys() const override { return focus_field.has_value(); }
  std::set<std::int64_t> staged_slots() const override;
  void blur() override { focus_field.reset(); }
  void draw(SDL_Surface* surface) override;

  // The session's last trade push (nothing before one), my side locked in an open trade,
  // my pet table.
  const net::session::TradeState* state() const;
  bool locked() const;
  std::vector<rules::pets::Pet> pets() const;

  void _stage(std::uint32_t slot);
  void _stage_pet(std::uint32_t uid);
  void _toggle_lock();
  void _confirm();
  void _unstage_plate(int i);
  bool _tab_click(Point pos);
  // (gold, (slot, quantity) pairs) re-read against the bag; a changed row is dropped.
  std::pair<std::int64_t, std::vector<std::pair<std::int64_t, std::int64_t>>> _offer();
  // The offer row that holds bag slot `slot`, or nothing (a thin alias of the rows' own).
  KS2_BY_DESIGN std::optional<int> _staged(std::uint32_t slot) const { return staged.staged(slot); }

  std::vector<rules::pets::Pet> _my_offered() const;
  std::array<Plate, 3> _my_plates() const;
  std::vector<Plate> _their_plates() const;
  std::shared_ptr<const HoverCard> _plate_tip() const;
  // The pet tab's card: the pet under the pointer, else the plate's.
  std::shared_ptr<const HoverCard> _hovered_tip() const;
  // The pet tab's grid: my pets in table order, a staged one boxed, the hovered one lit.
  void _draw_pet_grid(SDL_Surface* surface);

  bag::OfferRows staged;
  std::vector<std::uint32_t> staged_pets;
  Mode mode = Mode::item;
  std::string gold;
  std::optional<int> focus_field;
  std::optional<int> hot;
  std::optional<int> hot_mine;
  std::optional<int> hot_theirs;
  std::int64_t _version = -1;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event& event) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  void _hover(Point pos);
  std::shared_ptr<const HoverCard> _card_of(const Plate& cell) const;
  void _draw_pet(SDL_Surface* surface, Rect r, bool dim, const rules::pets::Pet* pet);
  void _check(SDL_Surface* surface, Rect box, bool on) const;
  void _pet_name(SDL_Surface* surface, Rect box, const rules::pets::Pet& pet) const;
  void _draw_plates(SDL_Surface* surface, bool is_locked);
  void _draw_sides(SDL_Surface* surface, const net::session::TradeState* st, bool is_locked);
  void _draw_tabs(SDL_Surface* surface, const net::session::TradeState* st, bool is_locked);
  // After a count step on a row (one more, a bundle, the whole stack): when it changed a
  // row, the typing focus goes and "Button02" plays; a step that changed nothing is silent.
  void _counted(bool changed);
  void _sound(std::string_view name) const;

  SDL_Surface* pet_icon_ = nullptr;
  SDL_Surface* check_ = nullptr;
  std::map<std::uint32_t, gfx::Surface> sprites_;
  std::shared_ptr<tooltip::Cards> pet_cards_;  // the pets' cards and plate pictures
};

}  // namespace ks2::client::ui::panels
