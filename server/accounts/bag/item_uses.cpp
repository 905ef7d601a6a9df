/*
 * Carries out the use of one bag item by table: `use_bag_item` finds the character, tests the slot
 * on a copy of the bag, looks the type's effect up in `USES` and calls the function of that row
 * with everything bundled in a `UseCall`. Nothing in this dispatch writes the store; that is left
 * to the use called. `uses::refused` and `uses::door_refusal` are helpers for those uses, and the
 * two line builders turn a finished `ItemUse` into the text its owner reads.
 */
#include "server/accounts/bag/item_uses.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "core/text.h"
#include "rules/items/effects.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/uses/uses.h"

namespace ks2::server::accounts {

namespace {

namespace items = rules::items;
using uses::UseFn;

// Each use effect kind the store carries out, and the use that does it (server/accounts/bag/uses).
constexpr std::pair<std::string_view, UseFn> USES[] = {
    {items::EFFECT_HEAL, uses::restorative},
    {items::EFFECT_RESERVE, uses::source},
    {items::EFFECT_STAT_REFUND, uses::stat_points},
    {items::EFFECT_STAT_RESET, uses::stat_points},
    {items::EFFECT_EXP, uses::plain_grant},
    {items::EFFECT_TALENT, uses::plain_grant},
    {items::EFFECT_GOLD, uses::plain_grant},
    {items::EFFECT_JUKEBOX, uses::plain_grant},
    {items::EFFECT_DRAGON_MEDAL, uses::plain_grant},
    {items::EFFECT_TITAN_HEART, uses::plain_grant},
    {items::EFFECT_CARING_FEATHER, uses::plain_grant},
    {items::EFFECT_REPUTATION, uses::portrait},
    {items::EFFECT_DISPEL, uses::dispel},
    {items::EFFECT_SEAL_ROCK, uses::seal_rock},
    {items::EFFECT_TELEPORT_MARK, uses::teleport_mark},
    {items::EFFECT_WINDSEEKER, uses::windseeker},
    {items::EFFECT_TELEPORT_PLAYER, uses::teleport_player},
    {items::EFFECT_SPOUSE_RING, uses::spouse_ring},
    {items::EFFECT_OPEN_SHOP, uses::open_shop},
    {items::EFFECT_PET_RESET, uses::pet_item},
    {items::EFFECT_PET_GROWTH, uses::pet_item},
    {items::EFFECT_PET_STONE, uses::pet_item},
    {items::EFFECT_PET_LOYALTY, uses::pet_item},
    {items::EFFECT_PET_LIFESPAN, uses::pet_item},
    {items::EFFECT_PET_INTIMACY, uses::green_apple},
    {items::EFFECT_PET_EXP, uses::fruit},
    {items::EFFECT_TIER_EGG, uses::tier_egg},
    // An item of no use of its own: a pet egg hatches.
    {items::EFFECT_NONE, uses::pet_egg},
};

// Null for an effect kind without a row, which `use_bag_item` answers with REFUSE_NO_USE; a new
// kind therefore needs a row in `USES` to work at all.
UseFn use_of(std::string_view effect) {
  const auto* row =
      std::find_if(std::begin(USES), std::end(USES), [&](const auto& r) { return r.first == effect; });
  return row == std::end(USES) ? nullptr : row->second;
}

}  // namespace

// Reads the record anew, so the refusal carries the character as stored now, or no record when the
// character is not found.
ItemUse uses::refused(const UseCall& call, std::string_view why) {
  const Json* c = call.store.record(call.identity_hex, call.char_id);
  return ItemUse{c ? std::optional<Json>(*c) : std::nullopt, std::string(why)};
}

// A call without a door check lets every map pass.
std::optional<std::string> uses::door_refusal(const UseCall& call, std::int64_t map) {
  if (!call.door) return std::nullopt;
  return call.door(map);
}

// Figures of zero or less are left out, and the rest keep the order below. A use with contribution
// 500 and moved 3 ends in ": 500 Contribution, 3 points to spend again."
std::optional<std::string> hand_over_line(std::string_view item_name, const ItemUse& use) {
  std::vector<std::string> gave;
  const auto add = [&](std::int64_t n, std::string_view what) {
    if (n > 0) gave.push_back(core::text::grouped(n) + " " + std::string(what));
  };
  add(use.contribution, "Contribution");
  add(use.gold, "gold");
  add(use.redeem, "Redeem Points");
  add(use.reputation, "reputation");
  add(use.exp, "EXP");
  add(use.talent, "Talent Points");
  if (use.moved > 0)
    gave.push_back(core::text::grouped(use.moved) + (use.moved == 1 ? " point" : " points") +
                   " to spend again");
  if (gave.empty()) return std::nullopt;
  std::string line = "You hand over the " + std::string(item_name) + ": ";
  for (std::size_t i = 0; i < gave.size(); ++i) line += (i == 0 ? "" : ", ") + gave[i];
  return line + ".";
}

// `pet_record` alone is not enough, as other pet items fill it too; `hatched` tells the egg apart.
std::optional<std::string> hatch_line(const ItemUse& use) {
  if (!use.hatched || !use.pet_record) return std::nullopt;
  return text_field(*use.pet_record, "name") + " hatched from the egg and joins your pets.";
}

ItemUse use_bag_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t slot, std::int64_t item_type, std::int64_t target,
                     std::optional<Place> here, std::optional<Place> named,
                     std::optional<std::int64_t> given_to, const DoorCheck& door) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER)};
  {
    // The slot must hold the type before anything happens; the spend is the same test.
    Json probe = (*c)["inventory"].is_object() ? (*c)["inventory"] : Json::object();
    // Taken from the copy, so the stored bag still holds the item if the use refuses later.
    const Taken t = take_from_slot(probe, slot, item_type, 1);
    if (t.refusal) return {*c, *t.refusal};
  }
  const auto use = items::use_effect(item_type);
  const UseFn fn = use_of(use->effect);
  // Comes after the slot test, so a slot that fails it gets the bag's own refusal, whatever the
  // type's effect.
  if (!fn) return {*c, std::string(REFUSE_NO_USE)};
  return fn(uses::UseCall{store, identity_hex, char_id, slot, item_type, *use, target, here, named, given_to,
                          door});
}

}  // namespace ks2::server::accounts
