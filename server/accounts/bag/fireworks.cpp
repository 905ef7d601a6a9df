/*
 * Spends one use of the firework in a bag slot and answers with the effect bank it lights.
 * light_firework checks the slot, copies the record, spends a charge or an item, then commits the
 * store at once; if the commit throws an IoError, the copy goes back and the use is refused.
 */
#include "server/accounts/bag/fireworks.h"

#include <variant>

#include "core/error.h"
#include "core/log.h"
#include "rules/items/effects.h"
#include "rules/items/grants.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/slot.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace items = rules::items;

std::optional<std::int64_t> firework_bank(std::int64_t item_type) {
  const auto use = items::use_effect(item_type);
  if (!use || use->effect != items::EFFECT_FIREWORKS) return std::nullopt;
  // The amount is a variant, and only its integer form names a bank.
  const auto* bank = std::get_if<std::int64_t>(&use->amount);
  return bank ? std::optional(*bank) : std::nullopt;
}

Lit light_firework(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot) {
  const SlotHeld held = held_in_slot(store, identity_hex, char_id, slot);
  if (held.refusal) return {held.refusal};
  const std::int64_t type = held.type;
  const auto bank = firework_bank(type);
  if (!bank) return {std::string(REFUSE_SLOT_CHANGED)};
  Json* c = store.record(identity_hex, char_id);
  // Copied before the spend, since this is what a failed commit restores.
  Json before = *c;
  if (items::CHARGES().contains(type)) {
    spend_charge(store, identity_hex, char_id, slot);
  } else if (const Outcome spent = consume_item(store, identity_hex, char_id, slot, type, 1); spent.refusal) {
    return {spent.refusal};
  }
  try {
    store.commit();
  } catch (const core::IoError& e) {
    core::log::get("ks2.accounts")
        ->error("character {}: the firework of slot {} was not written, put back and refused: {}", char_id,
                slot, e.what());
    // Looked up again and tested, so nothing is restored to a record the store no longer finds.
    if (Json* now = store.record(identity_hex, char_id)) *now = std::move(before);
    return {std::string(REFUSE_NOT_WRITTEN)};
  }
  return {std::nullopt, type, *bank};
}

}  // namespace ks2::server::accounts
