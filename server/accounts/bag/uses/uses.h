// The uses of bag items, one function (in a file of its own) for each, behind the one
// dispatch of server/accounts/bag/item_uses: its table names the function that carries out each
// use effect kind. Private to the store's item use; `use_bag_item` has checked that the slot
// holds the item type before any of these runs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.h"
#include "core/log.h"
#include "rules/items/effects.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/store/record.h"

namespace ks2::server::accounts::uses {

// One use asked: the character, the slot and the item type it holds, that item's use
// effect, the request's target, where the character stands, where the player the target
// names stands in play (nothing: nobody of that id in play) and the NPC the item is handed
// to (nothing: used from the bag).
struct UseCall {
  CharacterStore& store;
  std::string_view identity_hex;
  std::int64_t char_id = 0;
  std::int64_t slot = 0;
  std::int64_t item_type = 0;
  const rules::items::UseEffect& use;
  std::int64_t target = 0;
  std::optional<Place> here;
  std::optional<Place> named;
  std::optional<std::int64_t> given_to;
  const DoorCheck& door;  // a map the use carries the character into, judged (empty: none)
};

// The door's refusal of `map` for the call, or nothing.
std::optional<std::string> door_refusal(const UseCall& call, std::int64_t map);
using UseFn = ItemUse (*)(const UseCall&);

// The refusal `why`, with the character as it stands (nothing changed).
ItemUse refused(const UseCall& call, std::string_view why);

// Spends the item and makes the change as one change, written before the answer:
// `change(out)` fills the answer and gives nothing, or gives its refusal. A spend that
// fails, a refusal, a change that fails on damaged rules data (logged, REFUSE_NO_USE) and a
// change the store cannot write (REFUSE_NOT_WRITTEN) put the record back as it was and are
// refused. The item is spent first, so that what the use hands over may take its slot.
template <class Change>
ItemUse spent_with(const UseCall& call, Change&& change) {
  Json* c = call.store.record(call.identity_hex, call.char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  Json before = *c;
  auto put_back = [&](std::string_view why) {
    *call.store.record(call.identity_hex, call.char_id) = std::move(before);
    return refused(call, why);
  };
  const auto logger = [] { return core::log::get("ks2.accounts"); };
  ItemUse out;
  try {
    Outcome spent = consume_item(call.store, call.identity_hex, call.char_id, call.slot, call.item_type, 1);
    if (spent.refusal) return put_back(*spent.refusal);
    if (std::optional<std::string> refusal = change(out)) return put_back(*refusal);
    call.store.commit();
  } catch (const core::IoError& err) {
    logger()->error("character {}: the use of item {} in slot {} was not written, put back and refused: {}",
                    call.char_id, call.item_type, call.slot, err.what());
    return put_back(REFUSE_NOT_WRITTEN);
  } catch (const core::Error& err) {
    logger()->error("character {}: the use of item {} in slot {} failed, put back and refused: {}",
                    call.char_id, call.item_type, call.slot, err.what());
    return put_back(REFUSE_NO_USE);
  }
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

// ---- the character's bars and points

// A restorative onto the character's bars, or onto a pet's (the target's uid).
ItemUse restorative(const UseCall& call);
// A Source's HP or MP into the reserve, drawn into the bars at once.
ItemUse source(const UseCall& call);
// A stat gem's or Mooncake's points (handed to the priest), or the Bloodstone Gem's every
// point, back to spend.
ItemUse stat_points(const UseCall& call);

// ---- grants

// A Tome's experience or Talent Points, a Gold Card's or the jukebox's gold, the three
// Titan Hearts' or the Caring Feather's (handed to its NPC) Contribution, the Dragon Medal's
// points of the pick.
ItemUse plain_grant(const UseCall& call);
// A portrait's reputation.
ItemUse portrait(const UseCall& call);
// The Dispel Potion's experience and Talent Points by the user's level.
ItemUse dispel(const UseCall& call);
// The Zerovi Vadi's day of seals.
ItemUse seal_rock(const UseCall& call);

// ---- places

// A winged scroll: marks where the character stands, or carries it back to its mark; a
// prisoner's is refused (NO_TELEPORT) and kept.
ItemUse teleport_mark(const UseCall& call);
// A Windseeker's charge to the Hurricane the target names; a prisoner's is refused
// (NO_TELEPORT) and the charge kept.
ItemUse windseeker(const UseCall& call);
// A Teleport Crystal's charge to the side of the player in play the target names.
ItemUse teleport_player(const UseCall& call);
// A spouse ring or the Passion Scroll to the side of the spouse in play (the target: the
// spouse the server's friend records name, 0 for none); the Engagement Ring is never spent.
ItemUse spouse_ring(const UseCall& call);
// Why the character may not go to the side of the player `call.target` in play, or
// nothing: a prisoner stays in prison (NO_TELEPORT), `nobody` when the target is the user, no
// one or not in play, and nobody follows a prisoner or a player on the battleground or in a
// mine (NO_TELEPORT_TO).
std::optional<std::string_view> follow_refusal(const UseCall& call, std::string_view nobody);
// Where a teleport to a player sets the user down: TELEPORT_BESIDE beside it.
Place beside(const Place& named);

// ---- visits

// A convenience store's charge for the pick the target names (the bank or a shop): the
// request layer then serves that pick as if its NPC were talked to, for a while.
ItemUse open_shop(const UseCall& call);

// ---- pets

// A reset stone, growth item, saved Magical Stone, Stone of Loyalty or Phoenix Stone on
// the pet the target names.
ItemUse pet_item(const UseCall& call);
// The Super Green Apple: the battle pet's intimacy to its maximum.
ItemUse green_apple(const UseCall& call);
// A mystical fruit's experience for the battle pet.
ItemUse fruit(const UseCall& call);
// A tier or named egg opens into the egg of a species drawn from its pool.
ItemUse tier_egg(const UseCall& call);
// An item of no use of its own: a pet egg hatches its species onto the pet page; anything
// else does nothing.
ItemUse pet_egg(const UseCall& call);

}  // namespace ks2::server::accounts::uses
