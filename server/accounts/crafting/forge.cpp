/*
 * Runs the three forging operations on a stored character: making a piece, trading a bag piece for
 * a random one of the same trade, and raising a holy piece by one tier. Each runs through its
 * refusals first, with the price among the last, and only then pays, changes the bag and saves.
 * _cost_met and _pay_cost are a pair and must agree on which items count towards a price. A
 * refusal carries the record and a reason; a success carries no reason.
 */
#include "server/accounts/crafting/forge.h"

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/holy/rules.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/crafting/forging.h"

namespace ks2::server::accounts {

namespace forging = rules::forging;
namespace holy = rules::holy;
namespace seam = rules::items_seam;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// The stone a price's "stones" are counted in: the one it names, the Holy stone otherwise.
std::int64_t stone_of(const forging::Cost& cost) {
  return cost.stone != 0 ? cost.stone : forging::holy_stone();
}

std::vector<std::int64_t> big_diamonds() {
  return {holy::BIG_DIAMONDS.begin(), holy::BIG_DIAMONDS.end()};
}

// Falls back to the id as text, so a log line still identifies an item without a name.
std::string name_of(std::int64_t t) {
  const std::string n = seam::name(t);
  return n.empty() ? std::to_string(t) : n;
}

ForgeAnswer no_character() {
  return {std::nullopt, std::string(NO_CHARACTER), 0, 0, 0, 0};
}

}  // namespace

// Adds up the stacks of all the wanted types across the bag, skipping entries that are not
// objects. The sum stops at the 64-bit limit instead of wrapping.
std::int64_t _held_of(const Json& character, const std::vector<std::int64_t>& want) {
  const Json* inv = field(character, "inventory");
  if (!inv || !inv->is_object()) return 0;
  std::int64_t n = 0;
  for (const Json& e : *inv) {
    if (!e.is_object()) continue;
    const std::int64_t t = tv::stored_member(e, "type");
    if (std::find(want.begin(), want.end(), t) != want.end()) n = saturating_add(n, stack_qty(e));
  }
  return n;
}

bool _cost_met(const Json& character, const forging::Cost& cost) {
  return _held_of(character, {stone_of(cost)}) >= cost.stones &&
         _held_of(character, big_diamonds()) >= cost.diamonds &&
         tv::stored_member(character, "gold") >= cost.gold;
}

// Call it only after _cost_met has agreed on the same record. It makes no check of its own, and
// the gold would go below zero if the character had too little.
void _pay_cost(Json& character, const forging::Cost& cost) {
  if (cost.stones > 0) remove_items(character, Json(stone_of(cost)), cost.stones);
  if (cost.diamonds > 0) remove_items(character, Json(big_diamonds()), cost.diamonds);
  if (cost.gold > 0) character["gold"] = tv::stored_member(character, "gold") - cost.gold;
}

std::optional<std::string> _forge_trade_refusal(const Json& character, std::int64_t item_type) {
  const std::string trade = forging_type_of(&character);
  // Asked with an empty trade too, since some pieces are open to a character without one. Only
  // after a no does the answer tell a wrong trade from no trade at all.
  if (forging::trade_allows(trade, item_type)) return std::nullopt;
  if (!trade.empty()) return forging::refuse_trade(trade);
  return std::string(forging::REFUSE_NOT_FORGER);
}

ForgeAnswer craft_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t item_type) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return no_character();
  const std::string trade = forging_type_of(c);
  if (trade.empty()) return {*c, std::string(forging::REFUSE_NOT_FORGER), 0, 0, 0, 0};
  const std::int64_t level = forging_level_of(c);
  const auto made = forging::craft_level_of(item_type);
  // Covers both an item that cannot be crafted and one that belongs to another trade.
  if (!made || made->first != trade)
    return {*c, std::string(forging::REFUSE_NOT_YOUR_TRADE), 0, 0, level, level};
  const std::int64_t piece_level = made->second;
  if (piece_level > level) return {*c, forging::refuse_level(trade, level), 0, 0, level, level};
  const forging::Cost cost = forging::craft_cost(piece_level);
  const std::int64_t stone = stone_of(cost);
  if (!_cost_met(*c, cost)) return {*c, forging::refuse_cost(cost), stone, 0, level, level};
  // Looks at the bag as it is before payment, so a slot that the price itself would empty does not
  // count as room. It has to come before _pay_cost, or a full bag would cost the character the
  // price.
  if (!bag_room((*c)["inventory"], item_type, 1, open_slots(store, c)))
    return {*c, std::string(forging::REFUSE_NO_ROOM), stone, 0, level, level};
  // Every check holds: the price and the piece move together.
  _pay_cost(*c, cost);
  add_item(store, identity_hex, char_id, item_type, 1);
  // Reckoned from the level held before the craft, not the one the EXP may lead to.
  const std::int64_t gained = forging::craft_exp(level, piece_level);
  if (gained != 0) {
    grant_forging_exp(store, identity_hex, char_id, gained);
  } else {
    // A piece that gives no EXP skips grant_forging_exp, so the save is made here.
    store.save(identity_hex);
  }
  // Fetched again because the calls above worked on the record through the store, and the answer
  // needs the level and bag as they are now.
  c = store.record(identity_hex, char_id);
  const std::int64_t after = forging_level_of(c);
  logger()->info("craft_item: id={} made {} with {} x {}, +{} Forging EXP (level {} -> {})", char_id,
                 name_of(item_type), cost.stones, name_of(stone), gained, level, after);
  return {*c, std::nullopt, stone, gained, level, after};
}

ForgeAnswer reforge_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t slot, rules::rng::Source* rng) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return no_character();
  const std::string trade = forging_type_of(c);
  if (trade.empty()) return {*c, std::string(forging::REFUSE_NOT_FORGER), 0, 0, 0, 0};
  const std::int64_t level = forging_level_of(c);
  const Json* entry = bag_entry(*c, slot);
  if (!entry || !forging::reforges(trade, tv::stored_member(*entry, "type")))
    return {*c, std::string(forging::REFUSE_NOT_TEN), 0, 0, level, level};
  // Copied out now because the slot is overwritten below, while the log line still names the old
  // piece.
  const std::int64_t old_type = tv::stored_member(*entry, "type");
  if (level < forging::REFORGE_LEVEL) return {*c, forging::refuse_reforge(), 0, 0, level, level};
  const auto pool = forging::craftable(trade, forging::REFORGE_LEVEL);
  if (pool.empty()) return {*c, std::string(forging::REFUSE_NOT_YOUR_TRADE), 0, 0, level, level};
  const forging::Cost cost = forging::reforge_cost();
  if (!_cost_met(*c, cost)) return {*c, forging::refuse_cost(cost), 0, 0, level, level};
  // The caller's source comes first, then the store's own, then the default. The draw follows
  // every refusal, so a refused request uses up no roll.
  rules::rng::Source& dice = rules::rng::or_default(rng ? rng : store.services().rng);
  const std::int64_t new_type = dice.choice(pool);
  // No room check is needed, as the new piece takes the old one's slot. It is a fresh entry, so
  // nothing of the old piece carries over.
  _pay_cost(*c, cost);
  (*c)["inventory"][std::to_string(slot)] = _new_entry(new_type, 1, &dice);
  store.save(identity_hex);
  const std::int64_t gained = forging::exp_per_craft();
  grant_forging_exp(store, identity_hex, char_id, gained);
  c = store.record(identity_hex, char_id);
  const std::int64_t after = forging_level_of(c);
  logger()->info("reforge_item: id={} {} -> {} for {}, +{} Forging EXP (level {} -> {})", char_id,
                 name_of(old_type), name_of(new_type), forging::cost_label(cost), gained, level, after);
  return {*c, std::nullopt, new_type, gained, level, after};
}

UpgradeAnswer upgrade_holy(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t slot, rules::rng::Source* rng) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  const Json* entry = bag_entry(*c, slot);
  if (!entry) return {*c, std::string(REFUSE_NOT_IN_BAG), 0, 0};
  const std::int64_t old_type = tv::stored_member(*entry, "type");
  if (!holy::is_holy(old_type)) return {*c, std::string(REFUSE_NOT_HOLY), old_type, 0};
  // _forge_trade_refusal alone would let a character without a trade through for a piece open to
  // everyone; an upgrade needs a trade in any case.
  if (forging_type_of(c).empty()) return {*c, std::string(forging::REFUSE_NOT_FORGER), old_type, 0};
  if (auto refusal = _forge_trade_refusal(*c, old_type)) return {*c, std::move(refusal), old_type, 0};
  const auto pool = forging::upgrade_pool(old_type);
  if (pool.empty()) return {*c, std::string(forging::REFUSE_TOP_TIER), old_type, 0};
  // The level and price belong to the tier being reached: a piece of tier 2 is judged and charged
  // as tier 3.
  const std::int64_t tier = forging::holy_tier_of(old_type) + 1;
  if (forging_level_of(c) < forging::upgrade_level(tier))
    return {*c, forging::refuse_upgrade(tier), old_type, 0};
  const forging::Cost cost = forging::upgrade_cost(tier);
  if (!_cost_met(*c, cost)) return {*c, forging::refuse_cost(cost), old_type, 0};
  rules::rng::Source& dice = rules::rng::or_default(rng ? rng : store.services().rng);
  const std::int64_t new_type = dice.choice(pool);
  _pay_cost(*c, cost);
  // Looked up after the payment, which also changes the inventory, instead of reusing the earlier
  // entry pointer.
  Json& held = (*c)["inventory"][std::to_string(slot)];
  // An empty trade picks out the pieces open to everyone. For these only the type changes and the
  // rest of the entry stays, while any other piece is replaced by a newly rolled entry.
  if (forging::trade_allows("", old_type)) {
    held["type"] = new_type;  // a Mauve keeps its lines
  } else {
    held = _new_entry(new_type, 1, &dice);
  }
  store.save(identity_hex);
  logger()->info("upgrade_holy: id={} {} -> {} for {}", char_id, name_of(old_type), name_of(new_type),
                 forging::cost_label(cost));
  return {*c, std::nullopt, old_type, new_type};
}

}  // namespace ks2::server::accounts
