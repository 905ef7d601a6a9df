/*
 * Gives allocated stat points back, either all of them or those of one stat. A dry count comes
 * first, so that an item with nothing to move is refused and kept; the store then moves the points
 * and the item is spent.
 */
#include <algorithm>
#include <variant>

#include "rules/items/grants.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/stat_refunds.h"

namespace ks2::server::accounts::uses {

namespace items = rules::items;

namespace {

// The points a stat effect would move, without moving them.
std::int64_t points_to_move(const Json& c, const items::UseEffect& use) {
  // A character without an allocated object has no points to move, which leads to a refusal.
  const Json* alloc = field(c, "allocated");
  if (use.effect == items::EFFECT_STAT_RESET) {
    std::int64_t n = 0;
    if (alloc && alloc->is_object())
      for (const auto& [k, v] : alloc->items()) n = saturating_add(n, integer_of(v).value_or(0));
    return n;
  }
  // This get throws on any other amount, so the caller must first make sure that a use which is
  // not a reset holds a StatRefund.
  const auto& r = std::get<items::StatRefund>(use.amount);
  const std::int64_t have = alloc && alloc->is_object() ? int_field(*alloc, r.stat) : 0;
  // With a count of 5, 8 points held give 5 and 3 held give 3; without a count, all the points
  // held are moved.
  return r.count ? std::max<std::int64_t>(0, std::min(have, *r.count)) : have;
}

}  // namespace

ItemUse stat_points(const UseCall& call) {
  const auto* refund = std::get_if<items::StatRefund>(&call.use.amount);
  const bool reset = call.use.effect == items::EFFECT_STAT_RESET;
  if (!refund && !reset) return refused(call, REFUSE_NO_USE);
  if (refund && call.given_to != items::PRIEST_NPC) return refused(call, REFUSE_GIVE_TO_PRIEST);
  if (points_to_move(*call.store.record(call.identity_hex, call.char_id), call.use) <= 0)
    return refused(call, REFUSE_NO_POINTS);
  ItemUse out;
  out.bars = true;
  out.moved =
      reset ? reset_stat_points(call.store, call.identity_hex, call.char_id).moved
            : refund_stat_points(call.store, call.identity_hex, call.char_id, refund->stat, refund->count)
                  .moved;
  out.record = consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1).record;
  return out;
}

}  // namespace ks2::server::accounts::uses
