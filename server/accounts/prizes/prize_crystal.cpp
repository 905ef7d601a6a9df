/*
 * Deals a crystal by passing it through the bag: add it, then at once use the slot it landed in.
 * The checks that can refuse without a trace, on the type, the character and a waiting roll, come
 * before the bag is touched. After that the result reports the bag as changed whether or not the
 * roll succeeds.
 */
#include "server/accounts/prizes/prize_crystal.h"

#include "core/log.h"
#include "rules/pets/crystals.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

}  // namespace

PrizeCrystal deal_prize_crystal(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t crystal_type, rules::rng::Source* rng) {
  if (!rules::petres::is_crystal(crystal_type)) {
    logger()->error("prize crystal: item {} is no Magical Crystal, none dealt to char {}", crystal_type,
                    char_id);
    return {};
  }
  if (!store.record(identity_hex, char_id)) return {};
  CrystalRolls rolls;
  if (waiting_crystal_roll(store, rolls, identity_hex, char_id)) {
    logger()->info("prize crystal: char {} still has a roll to pick, none dealt", char_id);
    return {};
  }
  // The last argument keeps the crystal out of the owed queue: it must be in a slot now, since the
  // roll below consumes it from there.
  const std::optional<Added> added = add_item(store, identity_hex, char_id, crystal_type, 1, false);
  // The test for an empty slot list also guards the front() call below.
  if (!added || added->landed < 1 || added->changed_slots.empty()) {
    logger()->warn("prize crystal: char {} has no room in the bag for one, none dealt", char_id);
    return {.no_room = true};
  }
  BagConsumer bag(store);
  CrystalRolled rolled =
      roll_kept_crystal(store, bag, rolls, identity_hex, char_id, added->changed_slots.front(), rng);
  // If no pair comes back the crystal is not taken out again here, so the caller still has bag
  // slots to report.
  if (!rolled.pair) {
    logger()->warn("prize crystal: char {}'s crystal does not roll: {}", char_id,
                   rolled.refusal.value_or("no pair"));
    return {.bag_changed = true};
  }
  core::log::audit(logger())->info("prize crystal: char {} is dealt a Magical Crystal's roll (item {})",
                                   char_id, crystal_type);
  return {.bag_changed = true, .pair = std::move(rolled.pair)};
}

}  // namespace ks2::server::accounts
