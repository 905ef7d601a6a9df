/*
 * Keeps ingot balances directly on the stored character record. Both purchases fetch the live
 * record and finish testing count, cost, balance and, for goods, bag room before the first write,
 * so an early return leaves the record as it was. Goods go through the bag's add_item once the
 * charge is on the record, while a grant runs inside the store's edit callback. A change that goes
 * through ends in an audit line with the resulting pair of balances.
 */
#include "server/accounts/money/mall.h"

#include <algorithm>

#include "core/arith.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/mall.h"
#include "rules/items/trainers.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace items = rules::items;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

std::string pair_text(const std::pair<std::int64_t, std::int64_t>& p) {
  return "(" + std::to_string(p.first) + ", " + std::to_string(p.second) + ")";
}

}  // namespace

std::pair<std::int64_t, std::int64_t> ingots(const Json& character) {
  return {tv::stored_member(character, INGOT_FIELDS[0]), tv::stored_member(character, INGOT_FIELDS[1])};
}

IngotPurchase buy_gold_ingots(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t count) {
  // The range test comes first because it caps the product below; an absent character gets the
  // same refusal word as a bad count.
  if (count < 1 || count > items::INGOT_BUY_MAX) return {std::string(REFUSE_INGOT_COUNT), 0};
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::string(REFUSE_INGOT_COUNT), 0};
  const std::int64_t cost = core::checked_mul(count, items::GOLD_INGOT_PRICE);  // fits: count is capped
  const std::int64_t purse = tv::stored_member(*c, "gold");
  // A purse equal to the cost passes and is left at 0.
  if (purse < cost) return {std::string(REFUSE_INGOT_GOLD), 0};
  (*c)["gold"] = purse - cost;
  (*c)["gold_ingots"] = saturating_add(tv::stored_member(*c, "gold_ingots"), count);
  store.save(identity_hex);
  core::log::audit(logger())->info("buy_gold_ingots: id={} bought {} for {} gold -> {}", char_id, count, cost,
                                   pair_text(ingots(*c)));
  return {std::nullopt, cost};
}

MallPurchase buy_mall_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t item_type, std::int64_t qty, std::int64_t currency,
                           std::int64_t unit_price) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || qty <= 0 || unit_price <= 0) return {std::string(REFUSE_MALL_NOTHING), {}};
  const std::string key = currency == items::MALL_GOLD ? "gold_ingots" : "silver_ingots";
  std::int64_t total = 0;
  try {
    // At 5 ingots each, 3 items make 15; a product past 64 bits throws instead of wrapping round
    // to a small total that the balance test would let through.
    total = core::checked_mul(unit_price, qty);
  } catch (const core::Error&) {
    // No balance holds a total past 64 bits.
    return {std::string(REFUSE_MALL_INGOTS), {}};
  }
  const std::int64_t balance = tv::stored_member(*c, key);
  if (balance < total) return {std::string(REFUSE_MALL_INGOTS), {}};
  // Room has to be tested before the charge, since the balance is already lowered when add_item
  // runs.
  if (!bag_room((*c)["inventory"], item_type, qty, open_slots(store, c)))
    return {std::string(REFUSE_MALL_BAG), {}};
  // Every figure holds: the charge and the goods go together.
  (*c)[key] = balance - total;
  MallPurchase out;
  if (const auto added = add_item(store, identity_hex, char_id, item_type, qty))
    out.slots = added->changed_slots;
  // With no changed slot reported, the lowered balance still has to be saved, so it is done here.
  if (out.slots.empty()) store.save(identity_hex);
  // The record is looked up again after add_item instead of relying on the earlier pointer.
  const Json* after = store.record(identity_hex, char_id);
  core::log::audit(logger())->info("buy_mall_item: id={} {} x {} for {} {} -> {}", char_id, qty, item_type,
                                   total, key, after ? pair_text(ingots(*after)) : std::string("()"));
  return out;
}

std::optional<std::pair<std::int64_t, std::int64_t>> grant_ingots(CharacterStore& store,
                                                                  std::string_view identity_hex,
                                                                  std::int64_t char_id, std::int64_t silver,
                                                                  std::int64_t gold) {
  return store.edit(identity_hex, char_id, [&](Json& c) {
    const auto moved = [&](const char* key, std::int64_t by) {
      // The sum saturates before it is clamped, so a huge grant cannot wrap to a negative. A
      // balance of 5 with -8 gives -3 and is stored as 0.
      return std::clamp<std::int64_t>(saturating_add(tv::stored_member(c, key), by), 0, BALANCE_CAP);
    };
    // A zero amount skips its field altogether: an absent balance is not created, and a stored one
    // is not clamped.
    if (silver != 0) c["silver_ingots"] = moved("silver_ingots", silver);
    if (gold != 0) c["gold_ingots"] = moved("gold_ingots", gold);
    const auto now = ingots(c);
    core::log::audit(logger())->info("grant_ingots: id={} silver {} gold {} -> {}", char_id,
                                     signed_text(silver), signed_text(gold), pair_text(now));
    return now;
  });
}

}  // namespace ks2::server::accounts
