// The reset stones and the resistance stones.
#include <algorithm>
#include <cmath>

#include "rules/pets/crystals.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/pets/internal.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

using namespace pets_detail;
namespace pr = rules::pets;
namespace petres = rules::petres;

namespace {

// The mark starts with a space so that the log lines can put it straight after the crystal's
// grade.
std::string perfect_mark(const Json& pair) {
  const Json* p = field(pair, "perfect");
  return p && core::truthy(*p) ? " PERFECT" : "";
}

// A missing or non-array "stones" counts as no stones.
std::int64_t stone_count(const Json& pet) {
  const Json* s = field(pet, "stones");
  return s && s->is_array() ? static_cast<std::int64_t>(s->size()) : 0;
}

}  // namespace

// Applies the parts of one reset rule to a pet in place, then refills, copies and saves it. The
// refusals all come before the first write, so a refused reset leaves the pet as it was. A kind
// without a rule, or a reset with nothing to remove, still answers with the pet; the two earlier
// refusals have none to give.
PetAnswer reset_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t uid, std::string_view kind, rules::rng::Source* rng) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.character) return {std::string(REFUSE_NO_PET_AT_ALL), std::nullopt};
  if (!h.pet) return {std::string(REFUSE_NO_BATTLE_PET), std::nullopt};
  const pr::ResetStone* rule = pr::reset_stone(kind);
  if (!rule) return {std::string(pr::DOES_NOTHING), *h.pet};
  Json& pet = *h.pet;
  // Only a rule that resets crystals and none of points, growth or level is refused for a pet
  // without stones. A rule that also resets one of those goes on, since it still has work to do.
  if (rule->crystals && !rule->points && !rule->growth && !rule->level && stone_count(pet) == 0)
    return {text_field(pet, "name") + std::string(REFUSE_NO_CRYSTALS), pet};
  const auto found = pr::species(pet_int(pet, "species"));
  const Json spec = found ? *found : Json::object();
  const std::int64_t reborn = pr::reborn_of(pet);
  // The spent points must be summed here, before either branch below zeroes "allocated"; read
  // later, they would be lost to the refund.
  const std::int64_t spent = allocated_points(pet);
  // The level reset wins over the points reset. It sets the unspent points to the allowance of
  // level 1 for the pet's rebirths, with no refund on top, whereas the points reset hands back
  // what was spent: 3 unspent and 12 allocated become 15 unspent.
  if (rule->level) {
    pet["level"] = 1;
    pet["exp"] = 0;
    pet["allocated"] = zero_allocation();
    pet["unspent_points"] = pr::point_allowance(1, reborn);
  } else if (rule->points) {
    pet["allocated"] = zero_allocation();
    pet["unspent_points"] = saturating_add(pet_int(pet, "unspent_points"), spent);
  }
  if (rule->growth) {
    pet["growth"] = pr::reset_growth(spec, reborn, rng);
    pet["growth_remap"] = std::string(pr::GROWTH_REMAP_TAG);
  }
  if (rule->crystals) pet["stones"] = Json::array();
  if (rule->growth_items) pet["growth_items"] = Json::object();
  // The refill comes after level, points, growth and stones have their final values. The copy for
  // the answer is taken after it, so the caller sees the pet as it is saved.
  refill(store, pet);
  Json out = pet;
  store.save(identity_hex);
  const Json* g = field(out, "growth");
  logger()->info("reset_pet: char={} pet {} (uid {}) {} -> level {}, {} unspent, growth {:.3f}, {} stone(s)",
                 char_id, quoted_name(out), uid, rule->name, pet_int(out, "level", 1),
                 pet_int(out, "unspent_points"), g && g->is_number() ? g->get<double>() : 0.0,
                 stone_count(out));
  return {std::nullopt, std::move(out)};
}

// One pair is held for each character, so a new roll replaces the one before it.
void CrystalRolls::hold(std::int64_t char_id, Json pair) {
  held_[char_id] = std::move(pair);
}

// The pointer leads into held_ itself: dropping this character's pair ends its life, and holding a
// new one changes what it shows.
const Json* CrystalRolls::held(std::int64_t char_id) const {
  const auto it = held_.find(char_id);
  return it == held_.end() ? nullptr : &it->second;
}

bool CrystalRolls::drop(std::int64_t char_id) {
  return held_.erase(char_id) > 0;
}

namespace pets_detail {

// Adds the pair to the pet as a stone, with can_add deciding before anything is written. `direct`
// goes both to that check and to stone_of, so the two judge the pair on the same terms.
PetAnswer place_stone(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t uid, const Json& pair, bool direct) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return {std::string(petres::REFUSE_NO_PET), std::nullopt};
  if (auto refusal = petres::can_add(h.pet, pair, direct)) return {std::move(refusal), *h.pet};
  Json& stones = (*h.pet)["stones"];
  // Indexing creates a null "stones" on a pet that had none, and push_back needs an array, so
  // anything else is replaced by an empty one first.
  if (!stones.is_array()) stones = Json::array();
  stones.push_back(petres::stone_of(pair, direct));
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("add_pet_stone: char={} pet {} (uid {}) takes {} (crystal {}{}), {}/{}", char_id,
                 quoted_name(out), uid, petres::lines_text(petres::lines_of(pair)), pet_int(pair, "grade"),
                 perfect_mark(pair), stone_count(out), petres::stone_cap(&out));
  return {std::nullopt, std::move(out)};
}

// Turns one blank stone of the bag into a stone carrying the pair, and answers the slot it went
// to. A missing character is refused in the same way as a bag without a blank.
StoneSaved save_stone(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      const Json& pair) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::string(petres::REFUSE_NO_BLANK), std::nullopt};
  const std::optional<std::int64_t> blank = find_blank_stone(*c);
  if (!blank) return {std::string(petres::REFUSE_NO_BLANK), std::nullopt};
  Json& inv = (*c)["inventory"];
  Json& blank_entry = inv[std::to_string(*blank)];
  const std::int64_t qty = pet_int(blank_entry, "qty");
  std::int64_t target = *blank;
  // From a stack of 3 blanks in slot 4, 2 stay there and the new stone goes to the first empty
  // slot. A single blank is overwritten in its own slot, so it needs no free one.
  if (qty > 1) {
    // The empty slot is looked for before the count goes down, so a full bag is refused with the
    // blanks untouched.
    const std::optional<std::int64_t> empty = _first_empty_slot(inv, open_slots(store, c));
    if (!empty) return {std::string(petres::REFUSE_NO_ROOM), std::nullopt};
    blank_entry["qty"] = qty - 1;
    target = *empty;
  }
  Json entry = Json::object();
  const Json* p = field(pair, "perfect");
  entry["type"] = petres::stone_item(p && core::truthy(*p));
  entry["qty"] = 1;
  entry["stone"] = petres::stone_of(pair);
  inv[std::to_string(target)] = std::move(entry);
  store.save(identity_hex);
  logger()->info("save_pet_stone: char={} slot {} <- {} (crystal {}{})", char_id, target,
                 petres::lines_text(petres::lines_of(pair)), pet_int(pair, "grade"), perfect_mark(pair));
  return {std::nullopt, target};
}

}  // namespace pets_detail

// Puts the waiting pair on a pet. The pair is dropped only once the stone is placed, so after a
// refusal the player can still try another pet or save it to the bag.
PetAnswer add_pet_stone(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                        std::int64_t char_id, std::int64_t uid) {
  const Json* pair = waiting_crystal_roll(store, rolls, identity_hex, char_id);
  if (!pair) return {std::string(petres::REFUSE_NOTHING), std::nullopt};
  PetAnswer out = place_stone(store, identity_hex, char_id, uid, *pair, true);
  if (!out.refusal) drop_crystal_roll(store, rolls, identity_hex, char_id);
  return out;
}

// The bag's counterpart of add_pet_stone, with the same rule: a refusal, such as a full bag,
// leaves the pair waiting. `pair` may point into `rolls`, so it must not be read after the drop.
StoneSaved save_pet_stone(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                          std::int64_t char_id) {
  const Json* pair = waiting_crystal_roll(store, rolls, identity_hex, char_id);
  if (!pair) return {std::string(petres::REFUSE_NOTHING), std::nullopt};
  StoneSaved out = save_stone(store, identity_hex, char_id, *pair);
  if (!out.refusal) drop_crystal_roll(store, rolls, identity_hex, char_id);
  return out;
}

// Rolls a crystal and also writes the pair into the character's record, from where
// waiting_crystal_roll can take it up when `rolls` no longer holds it. A roll that yields no pair
// leaves an earlier kept one in place.
CrystalRolled roll_kept_crystal(CharacterStore& store, ItemConsumer& bag, CrystalRolls& rolls,
                                std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                                rules::rng::Source* rng) {
  CrystalRolled out = roll_crystal(store, bag, rolls, identity_hex, char_id, slot, rng);
  Json* c = out.pair ? store.record(identity_hex, char_id) : nullptr;
  if (c) {
    (*c)[std::string(CRYSTAL_ROLL_FIELD)] = *out.pair;
    store.save(identity_hex);
  }
  return out;
}

const Json* waiting_crystal_roll(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                                 std::int64_t char_id) {
  // The pair in memory goes before the one in the record, which is read only when `rolls` has none
  // for this character.
  if (const Json* held = rolls.held(char_id)) return held;
  const Json* c = store.record(identity_hex, char_id);
  const Json* kept = c ? field(*c, CRYSTAL_ROLL_FIELD) : nullptr;
  // A kept value counts only if it is an object with at least one line; otherwise nothing is
  // waiting.
  if (!kept || !kept->is_object() || petres::lines_of(*kept).empty()) return nullptr;
  rolls.hold(char_id, *kept);
  logger()->info("crystal roll: char={} takes up the pair it kept: {}", char_id,
                 petres::lines_text(petres::lines_of(*kept)));
  // The answer points to the copy in `rolls`, not into the record, so that later changes to the
  // record do not disturb it.
  return rolls.held(char_id);
}

// Both copies have to go: if the one in the record stayed, the next waiting_crystal_roll would
// bring the used pair back. The answer is true when either copy existed, and the record is saved
// only when it held one.
bool drop_crystal_roll(CharacterStore& store, CrystalRolls& rolls, std::string_view identity_hex,
                       std::int64_t char_id) {
  bool dropped = rolls.drop(char_id);
  Json* c = store.record(identity_hex, char_id);
  if (c && c->erase(std::string(CRYSTAL_ROLL_FIELD)) > 0) {
    store.save(identity_hex);
    dropped = true;
  }
  return dropped;
}

}  // namespace ks2::server::accounts
