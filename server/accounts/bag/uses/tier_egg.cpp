#include <memory>
#include <variant>
#include <vector>

#include "rules/pets/pets.h"
#include "server/accounts/bag/uses/uses.h"

namespace ks2::server::accounts::uses {

namespace items = rules::items;

namespace {

// The pool of a tier egg's use effect as the pet rules read it: a tier key, a tier less the
// species it leaves out, or a list of species names; null for any other amount.
Json pool_of(const items::Amount& amount) {
  if (const auto* tier = std::get_if<std::string>(&amount)) return Json(*tier);
  if (const auto* less = std::get_if<items::TierExcept>(&amount))
    return Json{{"tier", less->tier}, {"except", less->except}};
  if (const auto* names = std::get_if<items::Names>(&amount)) return Json(*names);
  return nullptr;
}

}  // namespace

// The egg is spent and the egg of one species of its pool, drawn evenly, takes its place.
ItemUse tier_egg(const UseCall& call) {
  const Json amount = pool_of(call.use.amount);
  if (amount.is_null()) return refused(call, REFUSE_NO_USE);
  const auto logger = core::log::get("ks2.accounts");
  return spent_with(call, [&](ItemUse& out) -> std::optional<std::string> {
    const std::vector<std::shared_ptr<const Json>> pool = rules::pets::egg_pool(amount);
    if (pool.empty()) {
      logger->info("character {}: egg {} in slot {} has no species to open into", call.char_id,
                   call.item_type, call.slot);
      return std::string(REFUSE_NO_USE);
    }
    const Json& species = *pool[rules::rng::or_default(call.store.services().rng).index(pool.size())];
    const std::int64_t egg = int_field(species, "egg");
    const Json* c = call.store.record(call.identity_hex, call.char_id);
    const Json inv = c->contains("inventory") ? (*c)["inventory"] : Json::object();
    if (egg <= 0 || !bag_room(inv, egg, 1, open_slots(call.store, c))) return std::string(REFUSE_NO_ROOM);
    const std::optional<Added> added = add_item(call.store, call.identity_hex, call.char_id, egg, 1, false);
    if (!added || added->landed != 1) return std::string(REFUSE_NO_ROOM);
    if (!added->changed_slots.empty()) out.landed_slot = added->changed_slots.front();
    out.opened = egg;
    logger->info("character {} opens egg {} of slot {} into the egg {} of {} (species {})", call.char_id,
                 call.item_type, call.slot, egg, text_field(species, "name"), int_field(species, "id"));
    return std::nullopt;
  });
}

}  // namespace ks2::server::accounts::uses
