/*
 * Opens a pack by swapping it for the stacks it holds, all or nothing. The exchange is first tried
 * on a copy of the bag; then the pack is consumed, the stacks are added in order and the store is
 * committed. A snapshot of the character, taken before the pack is consumed, is restored if a
 * later step is refused or the write fails.
 */
#include "server/accounts/bag/unpacks.h"

#include <algorithm>

#include "core/error.h"
#include "core/log.h"
#include "rules/items/containers.h"
#include "rules/items/effects.h"
#include "server/accounts/bag/slot.h"
#include "server/accounts/prizes/chests.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts {

namespace {

namespace items = rules::items;

// An item without the unpack effect, or whose amount names no known contents, gives nothing, so a
// bad entry reads as no pack instead of throwing.
std::optional<Stacks> held_stacks(std::int64_t item_type) {
  const auto use = items::use_effect(item_type);
  if (!use || use->effect != items::EFFECT_UNPACK) return std::nullopt;
  try {
    return items::unpack_stacks(use->amount);
  } catch (const core::ValueError&) {
    return std::nullopt;
  }
}

}  // namespace

bool is_pack(std::int64_t item_type) {
  return held_stacks(item_type).has_value();
}

Unpacked open_pack(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t slot) {
  const SlotHeld held = held_in_slot(store, identity_hex, char_id, slot);
  if (held.refusal) return {held.refusal};
  const std::int64_t type = held.type;
  const auto stacks = held_stacks(type);
  if (!stacks) return {std::string(REFUSE_SLOT_CHANGED)};
  Json* c = store.record(identity_hex, char_id);
  // The room is judged on the bag as it stands once the pack is out of it.
  Json inv = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
  if (const Taken t = take_from_slot(inv, slot, type, 1); t.refusal) return {t.refusal};
  if (!bag_room_for(inv, *stacks, open_slots(store, c))) return {std::string(REFUSE_NO_ROOM_INSIDE)};
  Json before = *c;
  // Looks the record up again by its id and replaces it whole, which undoes the spent pack and any
  // stacks already added.
  const auto put_back = [&](std::string_view why) {
    if (Json* now = store.record(identity_hex, char_id)) *now = before;
    return Unpacked{std::string(why)};
  };
  Unpacked out;
  if (const Outcome spent = consume_item(store, identity_hex, char_id, slot, type, 1); spent.refusal)
    return put_back(*spent.refusal);
  out.changed.push_back(slot);
  try {
    for (const auto& [item, qty] : *stacks) {
      const auto added = add_item(store, identity_hex, char_id, item, qty, false);
      // A stack that lands only in part also counts as failure; going on would lose the remainder.
      if (!added || added->landed < qty) return put_back(REFUSE_NO_ROOM_INSIDE);
      for (const std::int64_t s : added->changed_slots)
        if (std::ranges::find(out.changed, s) == out.changed.end()) out.changed.push_back(s);
    }
    store.commit();
  } catch (const core::IoError& e) {
    core::log::get("ks2.accounts")
        ->error("character {}: the pack of slot {} was not written, put back and refused: {}", char_id, slot,
                e.what());
    return put_back(REFUSE_NOT_WRITTEN);
  }
  out.stacks = *stacks;
  core::log::get("ks2.accounts")
      ->info("character {} opens pack {} of slot {}: {}", char_id, type, slot, stacks_text(*stacks));
  return out;
}

}  // namespace ks2::server::accounts
