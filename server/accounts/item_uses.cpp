#include "server/accounts/item_uses.h"

#include <algorithm>
#include <tuple>
#include <variant>

#include "rules/items/effects.h"
#include "server/accounts/bag.h"
#include "server/accounts/reserve.h"
#include "server/accounts/stat_refunds.h"

namespace ks2::server::accounts {

namespace {

namespace items = rules::items;

// The points a stat effect would move, without moving them.
std::int64_t points_to_move(const Json& c, const items::UseEffect& use) {
  const Json* alloc = field(c, "allocated");
  if (use.effect == items::EFFECT_STAT_RESET) {
    std::int64_t n = 0;
    if (alloc && alloc->is_object())
      for (const auto& [k, v] : alloc->items()) n = saturating_add(n, integer_of(v).value_or(0));
    return n;
  }
  const auto& r = std::get<items::StatRefund>(use.amount);
  const std::int64_t have = alloc && alloc->is_object() ? int_field(*alloc, r.stat) : 0;
  return r.count ? std::max<std::int64_t>(0, std::min(have, *r.count)) : have;
}

}  // namespace

ItemUse use_bag_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  auto refuse = [&](std::string_view why) { return ItemUse{*c, std::string(why)}; };
  {
    // The slot must hold the type before anything happens; the spend below is the same test.
    Json probe = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
    const Taken t = take_from_slot(probe, slot, item_type, 1);
    if (t.refusal) return refuse(*t.refusal);
  }
  const auto use = items::use_effect(item_type);
  const bool source = use && use->effect == items::EFFECT_RESERVE &&
                      std::holds_alternative<items::ReserveSource>(use->amount);
  const bool refund = use && use->effect == items::EFFECT_STAT_REFUND &&
                      std::holds_alternative<items::StatRefund>(use->amount);
  const bool reset = use && use->effect == items::EFFECT_STAT_RESET;
  if (!source && !refund && !reset) return refuse(REFUSE_NO_USE);
  if ((refund || reset) && points_to_move(*c, *use) <= 0) return refuse(REFUSE_NO_POINTS);

  ItemUse out;
  if (source) {
    const auto& r = std::get<items::ReserveSource>(use->amount);
    if (!add_reserve(store, identity_hex, char_id, r.bar, r.capacity)) return refuse(REFUSE_NO_USE);
    std::tie(out.hp, out.mp) = apply_reserve(store, identity_hex, char_id);
  } else if (refund) {
    const auto& r = std::get<items::StatRefund>(use->amount);
    out.moved = refund_stat_points(store, identity_hex, char_id, r.stat, r.count).moved;
  } else {
    out.moved = reset_stat_points(store, identity_hex, char_id).moved;
  }
  const Outcome spent = consume_item(store, identity_hex, char_id, slot, item_type, 1);
  out.record = spent.record;
  return out;
}

}  // namespace ks2::server::accounts
