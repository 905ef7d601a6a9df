// The growth items, the point ladder and rebirth.
#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "rules/pets/life.h"
#include "rules/pets/pets.h"
#include "rules/pets/stats.h"
#include "rules/stats/stats.h"
#include "server/accounts/pets/internal.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

using namespace pets_detail;
namespace pr = rules::pets;

namespace {

// Both places that raise growth pass their sum through here, so the record holds a figure of three
// decimals and repeated additions do not gather binary residue.
double three_places(double x) {
  return core::round_half_even(x, 3);
}

const pr::GrowthItem* growth_item(std::string_view kind) {
  for (const pr::GrowthItem& g : pr::GROWTH_ITEMS)
    if (g.kind == kind) return &g;
  return nullptr;
}

// settle_pet_points walks the pets without looking them up by uid, so it can meet one that has
// none; the log then reads "None".
std::string uid_text(const Json& pet) {
  const Json* u = field(pet, "uid");
  return u && !u->is_null() ? text_field(pet, "uid") : "None";
}

}  // namespace

PetAnswer grant_pet_growth(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t uid, std::string_view kind) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.character) return {std::string(REFUSE_NO_PET_AT_ALL), std::nullopt};
  if (!h.pet) return {std::string(REFUSE_NO_BATTLE_PET), std::nullopt};
  if (auto refusal = pr::can_take_growth(*h.pet, kind)) return {std::move(refusal), *h.pet};
  // The lookup is dereferenced unchecked, so can_take_growth must have turned away each kind that
  // GROWTH_ITEMS does not list.
  const pr::GrowthItem& item = *growth_item(kind);
  Json& pet = *h.pet;
  // A pet with no growth of its own starts from its species' lowest: with a lowest of 1.2 and an
  // item adding 0.05, it is stored as 1.25.
  const double growth = three_places(base_growth(pet) + item.add);
  pet["growth"] = growth;
  Json* counts = field(pet, "growth_items");
  // The counters are fetched again below because this write may create the member, and `counts`
  // may be null.
  if (!counts || !counts->is_object()) pet["growth_items"] = Json::object();
  Json& items = pet["growth_items"];
  const std::string key(kind);
  // A missing or unreadable counter reads as 0, so the first item of a kind stores 1.
  const std::int64_t count = (items.contains(key) ? integer_of(items[key]).value_or(0) : 0) + 1;
  items[key] = count;
  Json out = pet;
  store.save(identity_hex);
  logger()->info("grant_pet_growth: char={} pet {} (uid {}) {} -> growth {:.3f} ({} {}/{})", char_id,
                 quoted_name(out), uid, item.name, growth, key, count, item.max);
  return {std::nullopt, std::move(out)};
}

// Tops each pet up to the points its level and rebirths allow. Since the debt is the allowance
// less what the pet already has, spent or not, a call repeated at once credits nothing more, and a
// pet above its allowance keeps the surplus.
std::vector<Credited> settle_pet_points(CharacterStore& store, std::string_view identity_hex,
                                        std::int64_t char_id) {
  std::vector<Credited> out;
  Json* c = store.record(identity_hex, char_id);
  if (!c) return out;
  Json* pets = field(*c, "pets");
  if (!pets || !pets->is_array()) return out;
  // Every debt is reckoned before any is paid: a figure the rules refuse leaves no pet
  // half credited.
  std::vector<std::pair<Json*, std::int64_t>> owed_to;
  for (Json& pet : *pets) {
    if (!pet.is_object()) continue;
    // With an allowance of 40, 25 points allocated and 10 unspent, `have` is 35, so 5 are owed and
    // the unspent pool becomes 15.
    const std::int64_t have = saturating_add(allocated_points(pet), pet_int(pet, "unspent_points"));
    const std::int64_t owed = pr::point_allowance(pet_int(pet, "level", 1), pr::reborn_of(pet)) - have;
    if (owed > 0) owed_to.emplace_back(&pet, owed);
  }
  // The pointers lead into the record's pets array. They stay valid because this loop writes
  // members of pets but adds and removes no pet.
  for (auto [pet, owed] : owed_to) {
    (*pet)["unspent_points"] = saturating_add(pet_int(*pet, "unspent_points"), owed);
    out.push_back({*pet, owed});
  }
  if (out.empty()) return out;
  store.save(identity_hex);
  for (const Credited& k : out)
    logger()->info("settle_pet_points: char={} pet {} (uid {}, reborn {}, level {}) +{} unspent", char_id,
                   quoted_name(k.pet), uid_text(k.pet), pr::reborn_of(k.pet), pet_int(k.pet, "level", 1),
                   k.points);
  return out;
}

RebornAnswer reborn_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        std::int64_t uid, bool admin) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.character) return {pr::REBORN_NO_PET, std::nullopt};
  int reason = pr::REBORN_OK;
  // An admin rebirth skips can_reborn and, further down, the reputation price; just a missing pet
  // or the rebirth limit stops it.
  if (admin)
    reason = !h.pet                                              ? pr::REBORN_NO_PET
             : pr::reborn_of(*h.pet) >= rules::stats::MAX_REBORN ? pr::REBORN_AT_MAX
                                                                 : pr::REBORN_OK;
  else
    reason = pr::can_reborn(*h.character, h.pet);
  if (reason != pr::REBORN_OK) {
    logger()->info("reborn_pet: char={} pet={} refused: {}", char_id, uid,
                   pr::REBORN_REASONS[static_cast<std::size_t>(reason)]);
    RebornAnswer out{reason, std::nullopt};
    if (h.pet) out.pet = *h.pet;
    return out;
  }
  if (!admin) (*h.character)["reputation"] = int_field(*h.character, "reputation") - pr::REBORN_REPUTATION;
  Json& pet = *h.pet;
  const std::int64_t reborn = pr::reborn_of(pet) + 1;
  pet["reborn"] = reborn;
  pet["level"] = 1;
  pet["exp"] = 0;
  pet["allocated"] = zero_allocation();
  // The pool is replaced, not added to: points from the earlier life, allocated or unspent, give
  // way to the bonus.
  pet["unspent_points"] = pr::reborn_bonus_points(reborn);
  pet["growth"] = three_places(base_growth(pet) + pr::REBORN_GROWTH_BONUS);
  // The bars are filled after level, allocation and growth are set, because the maxima are worked
  // out from the pet as it stands.
  refill(store, pet);
  const auto found = pr::species(pet_int(pet, "species"));
  const std::int64_t top = pr::lifespan_range(found ? *found : Json::object()).second;
  // The life span is raised to the species' highest and never cut: with a top of 600, a pet at 200
  // goes to 600 and one at 900 keeps 900.
  pet["lifespan"] = std::max(pet_int(pet, "lifespan"), top);
  Json out = pet;
  store.save(identity_hex);
  logger()->info("reborn_pet: char={} pet {} (uid {}) -> reborn {}, life span {}; {} reputation left",
                 char_id, quoted_name(out), uid, reborn, pet_int(out, "lifespan"),
                 int_field(*h.character, "reputation"));
  return {pr::REBORN_OK, std::move(out)};
}

}  // namespace ks2::server::accounts
