// What the crafting windows keep of a staged bag slot: the slot with the item type it
// held and, for a Holy piece, the lines record the session held for it. A window drops a
// staging whose slot now holds something else on every frame and again at Confirm, so
// that no request names a slot the player did not stage (a sort, a move, a sale or a
// refill between staging and Confirm).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/ui/panels/bag/grid.h"
#include "client/ui/panels/bag/offer.h"
#include "core/json.h"

namespace ks2::client::ui::panels::bag {

struct Pin {
  std::uint32_t slot = 0;
  std::uint32_t type = 0;
  core::Json lines;  // null: the session held no lines for the slot
  friend bool operator==(const Pin&, const Pin&) = default;
};

// The slot as it stands now; nothing for an empty slot. `holy` may be null.
std::optional<Pin> pin(std::uint32_t slot, const Bag& bag, const net::session::HolyBySlot* holy);
// Whether the slot still holds the pinned item type and, when `lines`, the same lines
// record.
bool holds(const Pin& p, const Bag& bag, const net::session::HolyBySlot* holy, bool lines = true);
// Empties every row whose slot now holds nothing or another item type than when it was
// staged, then the rows past the count of a stack staged more often than it now holds;
// the number of rows emptied.
int drop_changed(OfferRows& rows, const Bag& bag);
// How many rows hold `slot`.
int times_staged(const OfferRows& rows, std::uint32_t slot);
// The staged slots, in row order.
std::vector<std::int64_t> staged_slots(const OfferRows& rows);
// The summed quantities of the bag's stacks whose item type `is` accepts (64 bits).
template <class Pred>
std::int64_t held_count(const Bag& bag, Pred is) {
  std::int64_t n = 0;
  for (const auto& [slot, stack] : bag) {
    if (is(static_cast<std::int64_t>(stack.first))) n += stack.second;
  }
  return n;
}

}  // namespace ks2::client::ui::panels::bag

namespace ks2::client::ui::panels::bag {

// The panel's own fill, read at the window-local `at` of a composed frame: the navy
// (0, 0, 32) at alpha 231 when the point lies outside or the pixel is too clear (alpha
// below 200). Then every window-local box of `boxes` is painted over with it.
void repaint(SDL_Surface* frame, Point at, std::span<const Rect> boxes);

}  // namespace ks2::client::ui::panels::bag
