// The offer rows of the give and trade windows: three rows, one per plate, each empty or
// a staged bag stack (its bag slot and the count typed for it). A row also keeps what the
// slot held when it was staged (item type and quantity), so that nothing is sent for a
// slot whose stack changed since: at a lock, a Confirm or a give the bag is read again
// and a row whose slot emptied, now holds another item type or holds less than when it
// was staged is dropped (the window names it in the notice box). The lookups answer the
// first match; a bag slot stands on at most one row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/ui/panels/bag/grid.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels::bag {

inline constexpr int OFFER_ROWS = 3;

// What a staged slot held when it was staged.
struct Held {
  std::uint32_t type = 0;
  std::uint32_t qty = 0;
  friend bool operator==(const Held&, const Held&) = default;
};

// The count text as a number (the empty text 1), cut to `held` and raised to at least 1.
std::int64_t offer_count(std::string_view text, std::int64_t held);

// The digits of a count or gold text as a number (the empty text 0).
std::int64_t digits_value(std::string_view text);

// The first box of `boxes` (lower-panel coordinates) whose lifted rectangle holds the
// window-local `pos`, or nothing (design name: _at).
std::optional<int> box_at(std::span<const Rect> boxes, Point pos);

class OfferRows {
 public:
  OfferRows() { clear(); }

  // Three empty rows.
  void clear();
  // The first row holding `slot`, the first free row, the rows that hold a stack.
  std::optional<int> staged(std::uint32_t slot) const;
  std::optional<int> first_free() const;
  int count() const;

  // Row `i` becomes (slot, text), remembering what `bag` holds at `slot` now.
  void put(int i, std::uint32_t slot, std::string text, const Bag& bag);
  void empty(int i);
  // Takes `slot` off its row, or stages it on the first free row with the count "1";
  // false (nothing changed) when it is not staged and no row is free.
  bool toggle(std::uint32_t slot, const Bag& bag);
  // Row i's count text (a row that holds nothing keeps nothing).
  void set_text(int i, std::string text);
  // After a count step on `rows` (count_more, stage_whole): a row that now names a slot it
  // did not name before remembers what the bag holds there.
  void note(const Bag& bag);

  // The rows to send, re-read against `bag`: (slot, amount) for each row in order whose
  // stack still matches; every other filled row is emptied and its slot listed in
  // `dropped`.
  struct Checked {
    std::vector<std::pair<std::int64_t, std::int64_t>> gifts;
    std::vector<std::uint32_t> dropped;
  };
  Checked recheck(const Bag& bag);

  // The rows as the bag helpers take them (count_more, stage_whole edit them in place;
  // call note() afterwards).
  std::vector<StagedRow> rows;
  std::array<std::optional<Held>, OFFER_ROWS> held{};
};

// One key press on the field `focus` names: the gold text when it is `gold_focus`, else
// that row's count text; false when no field takes the key (bag::edit_digits' rules).
bool type_offer_key(OfferRows& rows, std::string& gold, std::optional<int> focus, int gold_focus,
                    SDL_Keycode key, std::string_view typed, std::size_t digits, std::size_t gold_digits);

// The notice a window shows for rows dropped at sending.
inline constexpr std::string_view STACK_CHANGED = "A staged stack changed in your bag; it was taken off.";

}  // namespace ks2::client::ui::panels::bag
