// Growing and ageing between fights, deaths, and the loyalty and life-span stones.
#include "rules/pets/life.h"

#include <algorithm>

#include "rules/pets/names.h"
#include "rules/pets/pets.h"
#include "server/accounts/pets/internal.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

using namespace pets_detail;
namespace pr = rules::pets;

namespace {

bool is_battle_pet(const Json& character, std::int64_t uid) {
  const Json* v = field(character, "active_pet");
  // integer_of answers an optional, and an empty one equals no uid, so an unreadable active_pet
  // counts as no battle pet.
  return v && !v->is_null() && integer_of(*v) == uid;
}

}  // namespace

std::int64_t pet_level_ceiling(CharacterStore& store, const Json& character, const Json& pet) {
  // The ceiling is asked of the store's services, so nothing here needs to know how character and
  // pet set it.
  return store.services().pet_level_ceiling(character, pet);
}

std::optional<Json> spend_pet_lifespan(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid, std::int64_t amount) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  // A negative amount counts as 0, so ageing cannot lengthen a life, and the result stops at 0: a
  // span of 5 less 8 gives 0.
  const std::int64_t span = std::max<std::int64_t>(
      0, saturating_add(pet_int(*h.pet, "lifespan"), -std::max<std::int64_t>(amount, 0)));
  (*h.pet)["lifespan"] = span;
  // A pet whose span runs out loses the battle place but stays among the character's pets, and its
  // follow place is not touched.
  if (span == 0 && is_battle_pet(*h.character, uid)) {
    (*h.character)["active_pet"] = nullptr;
    logger()->info("spend_pet_lifespan: char={} pet {} retired", char_id, quoted_name(*h.pet));
  }
  Json out = *h.pet;
  store.save(identity_hex);
  return out;
}

std::optional<Json> grant_pet_intimacy(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid,
                                       std::optional<std::int64_t> amount) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  // split_bond runs before intimacy is read, as it does before loyalty in pet_died and
  // restore_pet_loyalty; new code that reads either field here should keep that order.
  pr::split_bond(*h.pet);
  const std::int64_t have = pr::intimacy_of(*h.pet);
  // No amount means a full bond, and a negative amount counts as 0. The target is then capped, yet
  // a pet already above the cap is not lowered: with a cap of 100, 40 plus 15 gives 55, 95 plus 15
  // gives 100, and 120 stays 120.
  const std::int64_t want =
      amount ? saturating_add(have, std::max<std::int64_t>(*amount, 0)) : pr::MAX_INTIMACY;
  (*h.pet)["intimacy"] = std::max(have, std::min(want, pr::MAX_INTIMACY));
  Json out = *h.pet;
  store.save(identity_hex);
  return out;
}

std::optional<Json> pet_died(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t uid, std::int64_t deaths, bool stand_down) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  deaths = std::max<std::int64_t>(0, deaths);
  // With no deaths the pet comes back unchanged and unsaved, and keeps its battle place even when
  // `stand_down` is set.
  if (deaths == 0) return *h.pet;
  // The deaths of one fight are few; a damaged count is held where the products still fit.
  deaths = std::min<std::int64_t>(deaths, 1'000'000'000);
  pr::split_bond(*h.pet);
  // The loss is charged per death and stops at 0: at 5 a death, three deaths take a loyalty of 12
  // to 0 and one of 40 to 25.
  const std::int64_t loyalty =
      std::max<std::int64_t>(0, pr::loyalty_of(*h.pet) - pr::LOYALTY_PER_DEATH * deaths);
  const std::int64_t span = std::max<std::int64_t>(
      0, saturating_add(pet_int(*h.pet, "lifespan"), -pr::LIFESPAN_PER_DEATH * deaths));
  (*h.pet)["loyalty"] = loyalty;
  (*h.pet)["lifespan"] = span;
  bool stood_down = false;
  // Either the caller's wish or a spent life empties the battle place, but only when this pet
  // holds it; another pet standing there is left alone.
  if ((stand_down || span <= 0) && is_battle_pet(*h.character, uid)) {
    (*h.character)["active_pet"] = nullptr;
    stood_down = true;
  }
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("pet_died: char={} pet {} (uid {}) fell {} time(s) -> loyalty {}, life span {}{}", char_id,
                 quoted_name(out), uid, deaths, loyalty, span, stood_down ? "; stood down from Battle" : "");
  return out;
}

PetAnswer restore_pet_loyalty(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t uid) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.character) return {std::string(REFUSE_NO_PET_AT_ALL), std::nullopt};
  if (!h.pet) return {std::string(REFUSE_NO_BATTLE_PET), std::nullopt};
  pr::split_bond(*h.pet);
  // A pet at full loyalty is refused, not quietly accepted, because use_loyalty_stone spends the
  // stone on any answer without a refusal.
  if (pr::loyalty_of(*h.pet) >= pr::MAX_LOYALTY)
    return {name_or_default(*h.pet) + std::string(REFUSE_FULLY_LOYAL), *h.pet};
  (*h.pet)["loyalty"] = pr::MAX_LOYALTY;
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("restore_pet_loyalty: char={} pet {} (uid {}) -> {}", char_id, quoted_name(out), uid,
                 pr::MAX_LOYALTY);
  return {std::nullopt, std::move(out)};
}

SpanAnswer grant_pet_lifespan(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t uid, std::string_view kind, rules::rng::Source* rng) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.character) return {std::string(REFUSE_NO_PET_AT_ALL), std::nullopt, 0};
  if (!h.pet) return {std::string(REFUSE_NO_BATTLE_PET), std::nullopt, 0};
  // A negative or missing span counts as 0. Each refusal below reports this figure, so the caller
  // can show the span as unchanged.
  const std::int64_t have = std::max<std::int64_t>(0, pet_int(*h.pet, "lifespan"));
  std::int64_t span = have;
  if (kind == "phoenix") {
    auto [refusal, after] = pr::phoenix_span(have, name_or_default(*h.pet), rng);
    if (refusal) return {std::move(refusal), *h.pet, have};
    span = after;
  } else if (kind == "super") {
    // The super kind draws a new span from its range and does not build on `have`, unlike the
    // phoenix kind, which starts from it and can refuse.
    span = rules::rng::or_default(rng).randint(pr::SUPER_PHOENIX_SPAN.first, pr::SUPER_PHOENIX_SPAN.second);
  } else {
    // An unknown kind returns before the write and the save.
    return {std::string(pr::DOES_NOTHING), *h.pet, have};
  }
  (*h.pet)["lifespan"] = span;
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("grant_pet_lifespan: char={} pet {} (uid {}) {}: {} -> {}", char_id, quoted_name(out), uid,
                 log_safe(kind), have, span);
  return {std::nullopt, std::move(out), span};
}

}  // namespace ks2::server::accounts
