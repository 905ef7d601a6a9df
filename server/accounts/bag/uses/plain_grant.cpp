/*
 * Checks a fixed-amount use against the live record, then gives spent_with a change that credits
 * gold, experience, talent points, redeem points or contribution. Refusals that can be known
 * beforehand come first and touch nothing; those found inside the change make spent_with put the
 * whole record back.
 */
#include <utility>
#include <variant>
#include <vector>

#include "rules/items/grants.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/talent.h"
#include "server/accounts/prizes/redeem.h"

namespace ks2::server::accounts::uses {

namespace items = rules::items;

namespace {

// The lowest slot holding `type`, through the bag's own lookup.
std::optional<std::int64_t> first_slot_holding(const Json& character, std::int64_t type) {
  // An empty slot gives no entry and is passed over, as the entry is tested before its type is
  // read.
  for (std::int64_t slot = 0; slot < rules::items_seam::TOTAL_SLOTS; ++slot)
    if (const Json* e = bag_entry(character, slot); e && number_at(*e, "type") == type) return slot;
  return std::nullopt;
}

}  // namespace

ItemUse plain_grant(const UseCall& call) {
  const std::string_view e = call.use.effect;
  const auto* figure = std::get_if<std::int64_t>(&call.use.amount);
  if (!figure || *figure <= 0) return refused(call, REFUSE_NO_USE);
  const std::int64_t amount = *figure;
  const Json& c = *call.store.record(call.identity_hex, call.char_id);
  const bool gold = e == items::EFFECT_GOLD || e == items::EFFECT_JUKEBOX;
  // Taking the amount from the cap avoids adding to a large balance: with a cap of 100 and an
  // amount of 30, a balance of 70 passes and 71 is refused.
  if (gold && int_field(c, "gold") > GOLD_CAP - amount) return refused(call, REFUSE_GOLD_FULL);
  const bool medal = e == items::EFFECT_DRAGON_MEDAL;
  if (medal && call.target != items::MEDAL_CONTRIBUTION && call.target != items::MEDAL_REDEEM)
    return refused(call, REFUSE_MEDAL_PICK);
  if (e == items::EFFECT_CARING_FEATHER && call.given_to != items::CARING_FEATHER_NPC)
    return refused(call, REFUSE_GIVE_FEATHER);
  // A heart is one of a set: the other two are spent beside it, from their first slots.
  std::vector<std::pair<std::int64_t, std::int64_t>> set_mates;
  if (e == items::EFFECT_TITAN_HEART) {
    for (const items::ItemType heart : items::TITAN_HEARTS) {
      if (heart == call.item_type) continue;
      const auto slot = first_slot_holding(c, heart);
      if (!slot) return refused(call, REFUSE_ALL_HEARTS);
      set_mates.emplace_back(*slot, heart);
    }
  }
  // Copied out now, because the grant may alter the record c refers to and the change compares its
  // result with these figures.
  const std::int64_t level = int_field(c, "level"), exp = int_field(c, "exp");
  return spent_with(call, [&](ItemUse& out) -> std::optional<std::string> {
    CharacterStore& store = call.store;
    // These spends run inside the change, so a refusal on one also brings back the hearts already
    // spent.
    for (const auto& [slot, heart] : set_mates)
      if (auto no = consume_item(store, call.identity_hex, call.char_id, slot, heart, 1).refusal) return no;
    if (e == items::EFFECT_EXP) {
      // Experience that moves neither level nor exp was not taken, and the refusal returns the
      // item.
      const auto g = grant_exp(store, call.identity_hex, call.char_id, amount);
      if (!g || (int_field(g->record, "level") == level && int_field(g->record, "exp") == exp))
        return std::string(REFUSE_EXP_FULL);
      out.exp = amount;
      out.grown = true;
    } else if (e == items::EFFECT_TALENT) {
      grant_talent(store, call.identity_hex, call.char_id, amount);
      out.talent = amount;
      out.grown = true;
    } else if (gold) {
      grant_gold(store, call.identity_hex, call.char_id, amount);
      out.gold = amount;
    } else if (medal && call.target == items::MEDAL_REDEEM) {
      admin_grant_redeem(store, call.identity_hex, call.char_id, amount);
      out.redeem = amount;
    } else {
      // Reached by the medal's contribution pick, the hearts and the feather, which no earlier
      // branch takes.
      grant_contribution(store, call.identity_hex, call.char_id, amount);
      out.contribution = amount;
    }
    return std::nullopt;
  });
}

}  // namespace ks2::server::accounts::uses
