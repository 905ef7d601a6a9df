// The page, the battle pet and the follow pet, hatching and releasing, and the upkeep.
#include "server/accounts/pets/pets.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "proto/codes.h"
#include "rules/bank.h"
#include "rules/defiler/defiler.h"
#include "rules/guilds/resistance_rows.h"
#include "rules/pets/life.h"
#include "rules/pets/names.h"
#include "rules/pets/pets.h"
#include "rules/pets/record.h"
#include "rules/stats/stats.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/pets/internal.h"
#include "server/accounts/pets/selectors.h"

namespace ks2::server::accounts {

namespace pets_detail {

std::string name_or_default(const Json& pet) {
  const Json* n = field(pet, "name");
  // A missing, null or empty name is one case. A name of another type is not caught here and goes
  // through text_field.
  if (!n || n->is_null() || (n->is_string() && n->get<std::string>().empty()))
    return std::string(rules::pets::YOUR_PET);
  return text_field(pet, "name");
}

std::int64_t pet_int(const Json& pet, std::string_view key, std::int64_t fallback) {
  const Json* v = field(pet, key);
  if (!v || v->is_null()) return fallback;
  return integer_of(*v).value_or(fallback);
}

Json zero_allocation() {
  Json a = Json::object();
  // Each attribute gets its own 0, so a reader finds all the keys even before a point is spent.
  for (std::string_view k : rules::stats::ATTRS) a[std::string(k)] = 0;
  return a;
}

void refill(CharacterStore& store, Json& pet) {
  // The maxima come from the pet as it is now, so callers must finish changing its level,
  // allocation and growth before they refill.
  const Maxima full = store.services().pet_stats(pet);
  pet["hp"] = full.max_hp;
  pet["mp"] = full.max_mp;
}

double base_growth(const Json& pet) {
  // A stored 0 is read as "not set", the same as a missing or non-numeric growth. A species the
  // rules do not know is passed on as an empty object, so growth_range still answers.
  if (const Json* g = field(pet, "growth"); g && g->is_number() && g->get<double>() != 0.0)
    return g->get<double>();
  const auto spec = rules::pets::species(pet_int(pet, "species"));
  return rules::pets::growth_range(spec ? *spec : Json::object()).first;
}

}  // namespace pets_detail

using namespace pets_detail;

namespace {

bool is_retired(const Json& pet) {
  // A pet without a readable life span reads as 0 and so counts as retired.
  return pet_int(pet, "lifespan") <= 0;
}

// Absent, null and unreadable all become an empty optional, which equals no uid; callers can
// compare the result with a uid directly.
std::optional<std::int64_t> uid_field(const Json& character, std::string_view key) {
  const Json* v = field(character, key);
  if (!v || v->is_null()) return std::nullopt;
  return integer_of(*v);
}

}  // namespace

// Hands out a copy, so edits to it do not reach the record. A missing character and a `pets`
// member that is not an array both give an empty array.
Json pets_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.peek(identity_hex, char_id);
  if (!c) return Json::array();
  const Json* pets = field(*c, "pets");
  return pets && pets->is_array() ? *pets : Json::array();
}

std::optional<Json> active_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.peek(identity_hex, char_id);
  if (!c) return std::nullopt;
  const auto uid = uid_field(*c, "active_pet");
  if (!uid) return std::nullopt;
  const Json* pet = pet_by_uid(*c, *uid);
  // The place may still name a pet that is gone or whose life has run out; both read as no battle
  // pet, and the record is left as it is.
  if (!pet || is_retired(*pet)) return std::nullopt;
  return *pet;
}

std::optional<Json> follow_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.record(identity_hex, char_id);
  // The one-argument overload does the lookup and answers a pointer into the record; this one
  // copies the pet so that the caller may keep it.
  const Json* pet = c ? follow_pet(*c) : nullptr;
  if (!pet) return std::nullopt;
  return *pet;
}

// The pointer leads into `character` and lasts only until its pets are changed. A retired pet is
// still answered, unlike in active_pet.
const Json* follow_pet(const Json& character) {
  const auto uid = uid_field(character, "follow_pet");
  return uid ? pet_by_uid(character, *uid) : nullptr;
}

std::optional<Json> add_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            std::int64_t species_id, std::int64_t level, bool roll_points, bool max_growth,
                            rules::rng::Source* rng) {
  Json* c = store.record(identity_hex, char_id);
  const auto spec = rules::pets::species(species_id);
  if (!c || !spec) return std::nullopt;
  Json& pets = (*c)["pets"];
  // A missing or malformed `pets` member is replaced by an empty array before it is counted.
  if (!pets.is_array()) pets = Json::array();
  const auto count = static_cast<std::int64_t>(pets.size());
  if (count >= MAX_PETS) {
    logger()->warn("add_pet: id={} already has {} pets", char_id, count);
    return std::nullopt;
  }
  // This must be read before the append: a pet hatched onto an empty page takes the battle place,
  // and afterwards the page is no longer empty.
  const bool first = pets.empty();
  // The uid is reckoned while the new pet is not yet on the page, and the counter then moves one
  // past it: uid 8 leaves next_pet_uid at 9.
  const std::int64_t uid = next_pet_uid(*c);
  Json pet = rules::pets::new_pet(uid, *spec, level, roll_points, max_growth, rng);
  // The store's own bars: the maxima it reads everywhere else.
  const Maxima full = store.services().pet_stats(pet);
  pet["hp"] = full.max_hp;
  pet["mp"] = full.max_mp;
  // The pet is copied in, not moved, because the log line and the return value still need it.
  pets.push_back(pet);
  // Set after the append: a member written into the record may move `pets`.
  (*c)["next_pet_uid"] = uid + 1;
  if (first) (*c)["active_pet"] = uid;
  store.save(identity_hex);
  logger()->info("add_pet: char={} hatched {} (species={} uid={})", char_id, quoted_name(pet), species_id,
                 uid);
  return pet;
}

bool hand_starting_pets(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                        const std::vector<Json>& pets, std::optional<std::int64_t> battle) {
  // mark_once comes first, so the gift is settled before any pet is looked at; a null answer ends
  // the call with nothing handed out.
  Json* c = mark_once(store, identity_hex, char_id, STARTING_PETS_FIELD);
  if (!c) return false;
  // A character who already has pets keeps them and gets none of these. The save still runs, so
  // that the mark is stored although the page did not change.
  if (const Json* page = field(*c, "pets"); page && page->is_array() && !page->empty()) {
    store.save(identity_hex);
    return false;
  }
  // The new page is built apart from the record and moved in whole at the end, so a pet left out
  // never touches the character.
  Json page = Json::array();
  const auto on_page = [&page](std::int64_t uid) {
    return std::ranges::any_of(page, [uid](const Json& p) { return pet_int(p, "uid", 0) == uid; });
  };
  for (const Json& given : pets) {
    // Something that is not an object reads as uid 0 and falls to the test below, as a pet without
    // a uid does.
    const std::int64_t uid = given.is_object() ? pet_int(given, "uid", 0) : 0;
    // The first pet with a uid wins: uids 3, 3 and 5 leave the first 3 and the 5. Pets past
    // MAX_PETS are left out too, and cmp_greater_equal compares the unsigned size with the limit
    // without a sign conversion.
    if (uid < 1 || on_page(uid) || std::cmp_greater_equal(page.size(), MAX_PETS)) {
      logger()->warn("hand_starting_pets: char={} leaves out the pet {}", char_id, log_safe(given.dump()));
      continue;
    }
    Json pet = given;
    // A pet of today's shape, as a hatched one is: the store's back-fill of old records
    // leaves it as it is.
    if (!pet.contains("growth_remap")) pet["growth_remap"] = std::string(rules::pets::GROWTH_REMAP_TAG);
    if (!pet.contains("reborn")) pet["reborn"] = 0;
    // Any hp and mp the given pet carried are overwritten with its full bars.
    refill(store, pet);
    page.push_back(std::move(pet));
  }
  // This is settled before the page is moved away, since `on_page` looks through it by reference.
  // A battle uid whose pet was left out gives no battle pet. The counter below is reckoned after
  // the move, so it passes each uid just placed.
  const bool fights = battle && on_page(*battle);
  // Each member is written afresh: one added to the record moves the others.
  (*c)["pets"] = std::move(page);
  (*c)["next_pet_uid"] = next_pet_uid(*c);
  (*c)["active_pet"] = fights ? Json(*battle) : Json(nullptr);
  (*c)["follow_pet"] = nullptr;
  store.save(identity_hex);
  logger()->info("hand_starting_pets: char={} starts with {} pet(s)", char_id, (*c)["pets"].size());
  return true;
}

std::optional<Json> set_active_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::optional<std::int64_t> uid) {
  // Sets or clears the battle place and answers a copy of the whole character, not of the pet. No
  // uid empties the place.
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  if (!uid) {
    (*c)["active_pet"] = nullptr;
  } else {
    const Json* pet = find_pet(*c, *uid);
    // An unknown or retired pet is refused before the write, so the pet already in the battle
    // place keeps it.
    if (!pet || is_retired(*pet)) return std::nullopt;
    (*c)["active_pet"] = *uid;
  }
  Json out = *c;
  store.save(identity_hex);
  return out;
}

std::optional<Json> set_follow_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::optional<std::int64_t> uid) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  if (!uid) {
    (*c)["follow_pet"] = nullptr;
  } else {
    // Only the pet's presence is tested: a retired pet may not fight but may still follow.
    if (!find_pet(*c, *uid)) return std::nullopt;
    (*c)["follow_pet"] = *uid;
  }
  Json out = *c;
  store.save(identity_hex);
  return out;
}

std::optional<Json> release_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                std::int64_t uid) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  // The lock is tested here and not in take_pet_record, so other callers of that function must
  // make the test themselves.
  if (rules::pets::is_locked(h.pet)) {
    logger()->info("release_pet: char={} pet {} is locked -- refused", char_id, uid);
    return std::nullopt;
  }
  // The name is read now because `h.pet` must not be used once the pet has been taken out of the
  // array.
  const std::string name = quoted_name(*h.pet);
  take_pet_record(*h.character, uid);
  Json out = *h.character;
  store.save(identity_hex);
  logger()->info("release_pet: char={} released {} (uid={})", char_id, name, uid);
  return out;
}

std::int64_t next_pet_uid(const Json& character) {
  // Starts from the counter, at least 1, and goes past the highest uid held: a counter of 3 with
  // pets 2 and 7 gives 8. The saturating add keeps a uid at the top of the range from overflowing.
  std::int64_t uid = std::max<std::int64_t>(pet_int(character, "next_pet_uid", 1), 1);
  if (const Json* pets = field(character, "pets"); pets && pets->is_array())
    for (const Json& held : *pets)
      if (held.is_object()) uid = std::max(uid, saturating_add(pet_int(held, "uid"), 1));
  return uid;
}

std::optional<Json> take_pet_record(Json& character, std::int64_t uid) {
  // `found` points at an element of the array walked below. Comparing addresses, not uids, turns
  // it into the iterator erase needs and removes exactly the pet that find_pet chose.
  const Json* found = find_pet(character, uid);
  if (!found) return std::nullopt;
  Json& pets = character["pets"];
  std::optional<Json> pet;
  for (auto it = pets.begin(); it != pets.end(); ++it) {
    if (&*it != found) continue;
    // The pet is moved out before the erase destroys its element, and the loop stops at once
    // because the erase invalidates `it`.
    pet = std::move(*it);
    pets.erase(it);
    break;
  }
  // Both places are cleared when they name this uid, so neither is left pointing at a pet that is
  // gone. One pet may hold both.
  for (const char* place : {"active_pet", "follow_pet"})
    if (uid_field(character, place) == uid) character[place] = nullptr;
  return pet;
}

std::optional<Json> set_pet_lock(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                 std::int64_t uid, bool locked, std::optional<std::string_view> pin) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  // Only unlocking asks for the bank PIN; anyone acting for the character may lock a pet without
  // it.
  if (!locked && !rules::bank::check_pin(*h.character, pin)) {
    logger()->warn("set_pet_lock: char={} pet {} wrong bank PIN -- refused", char_id, uid);
    return std::nullopt;
  }
  // An unlocked pet has no `locked` member at all, rather than one set to false.
  if (locked)
    (*h.pet)["locked"] = true;
  else
    h.pet->erase("locked");
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("set_pet_lock: char={} pet {} {}", char_id, uid, locked ? "locked" : "unlocked");
  return out;
}

// Takes no PIN and tests none, so the caller must have settled the right to unlock beforehand. It
// logs under set_pet_lock, so both ways of unlocking read alike.
std::optional<Json> unlock_checked_pet(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  h.pet->erase("locked");
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("set_pet_lock: char={} pet {} unlocked", char_id, uid);
  return out;
}

PetAnswer rename_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                     std::int64_t uid, std::string_view name) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return {std::string(REFUSE_NO_SUCH_PET), std::nullopt};
  const std::string species = rules::pets::species_name(*h.pet);
  if (auto refusal = rules::pets::nickname_refusal(name, species)) return {std::move(refusal), *h.pet};
  const std::string old_name = text_field(*h.pet, "name");
  // The name is cut to NAME_LIMIT characters, and the cut form is what gets stored and compared.
  const std::string new_name = rules::pets::first_chars(name, rules::pets::NAME_LIMIT);
  (*h.pet)["name"] = new_name;
  // `nick` marks a name that differs from the species' own. The species name is cut in the same
  // way first: with a limit of 10, "Silver Dra" on a "Silver Dragon" counts as the species name
  // and drops the mark.
  if (new_name == rules::pets::first_chars(species, rules::pets::NAME_LIMIT))
    h.pet->erase("nick");
  else
    (*h.pet)["nick"] = true;
  Json out = *h.pet;
  store.save(identity_hex);
  logger()->info("rename_pet: char={} pet {} ({}) {} -> {}", char_id, uid, log_safe(species), repr(old_name),
                 repr(new_name));
  return {std::nullopt, std::move(out)};
}

PetAnswer set_pet_defile(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t uid, std::int64_t slot, std::int64_t row, std::int64_t part) {
  namespace defiler = rules::defiler;
  // A uid of 0 stands for the battle pet. With none in place it stays 0 and goes through the same
  // lookup as any other uid.
  if (uid == 0)
    if (const std::optional<Json> battle = active_pet(store, identity_hex, char_id))
      uid = pet_int(*battle, "uid");
  Held h = hold(store, identity_hex, char_id, uid);
  // Any part other than PART_DMG is read as PART_RATE, so the name lookup below has just these two
  // indices.
  const std::int64_t part_no = part == defiler::PART_DMG ? defiler::PART_DMG : defiler::PART_RATE;
  const auto spec = h.pet ? rules::pets::species(pet_int(*h.pet, "species")) : nullptr;
  // One call judges species, pet, slot, row and part, with null standing for a missing pet or
  // species. The code below uses `h.pet` and indexes by slot and row unchecked, so it relies on
  // this test staying ahead of it.
  if (auto refusal = defiler::refusal(spec.get(), h.pet, slot, row, part_no)) {
    PetAnswer out{std::string(*refusal), std::nullopt};
    if (h.pet) out.pet = *h.pet;
    return out;
  }
  const std::int64_t purse = int_field(*h.character, "gold");
  // A purse exactly equal to the price is enough. The gold is taken only after the other refusals,
  // so a refused request costs nothing.
  if (purse < defiler::GOLD) return {std::string(defiler::REFUSE_GOLD), *h.pet};
  (*h.character)["gold"] = purse - defiler::GOLD;
  const auto& r = rules::guilds::ROWS[static_cast<std::size_t>(row)];
  Json pick = Json::object();
  pick["row"] = std::string(r.key);
  // The part is stored only for a row that has two of them; other rows keep just their key.
  if (defiler::is_pair(row))
    pick["part"] = std::string(defiler::PART_NAMES[static_cast<std::size_t>(part_no)]);
  // The present picks are taken over and one slot is replaced, so the choices in the other slots
  // stay.
  Json picks = defiler::picks_of(h.pet);
  const std::string slot_name(defiler::SLOT_NAMES[static_cast<std::size_t>(slot)]);
  picks[slot_name] = pick;
  (*h.pet)["defiled"] = std::move(picks);
  Json out = *h.pet;
  store.save(identity_hex);
  // The text opens a brace that the doubled one in the log format closes, giving {'row': 'x',
  // 'part': 'y'}.
  std::string text = "{'row': " + repr(std::string(r.key));
  if (pick.contains("part")) text += ", 'part': " + repr(pick["part"].get<std::string>());
  logger()->info("set_pet_defile: char={} pet {} {} = {}}}", char_id, uid, slot_name, text);
  return {std::nullopt, std::move(out)};
}

std::optional<Json> allocate_pet_point(CharacterStore& store, std::string_view identity_hex,
                                       std::int64_t char_id, std::int64_t uid, std::string_view stat,
                                       std::int64_t count) {
  const auto& attrs = rules::stats::ATTRS;
  // The stat becomes a key in `allocated` further down, so an unknown one would otherwise add a
  // member there and swallow points.
  if (std::find(attrs.begin(), attrs.end(), stat) == attrs.end()) {
    logger()->warn("allocate_pet_point: unknown stat {}", repr(stat));
    return std::nullopt;
  }
  // A count below 1 would move points the wrong way and mint unspent ones.
  if (count < 1) return std::nullopt;
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  const std::int64_t unspent = pet_int(*h.pet, "unspent_points");
  // A pool that is too small refuses the whole count; nothing is allocated in part.
  if (unspent < count) return std::nullopt;
  Json* allocated = field(*h.pet, "allocated");
  if (!allocated || !allocated->is_object()) (*h.pet)["allocated"] = zero_allocation();
  Json& a = (*h.pet)["allocated"];
  const std::string key(stat);
  // Points only change sides: with 5 unspent and a count of 3, an attribute at 10 goes to 13 and 2
  // stay unspent. A missing or unreadable attribute starts from 0.
  a[key] = saturating_add(a.contains(key) ? integer_of(a[key]).value_or(0) : 0, count);
  (*h.pet)["unspent_points"] = unspent - count;
  Json out = *h.pet;
  store.save(identity_hex);
  return out;
}

PetAnswer spend_pet_points(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                           std::int64_t uid, const std::array<std::int64_t, 4>& counts) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return {std::string(REFUSE_NO_SUCH_PET), std::nullopt};
  std::int64_t sum = 0;
  for (const std::int64_t n : counts) {
    // A count below 0 would move points the wrong way and mint unspent ones.
    if (n < 0) return {std::string(REFUSE_NO_PET_POINTS), *h.pet};
    // The saturating sum keeps huge counts from wrapping round to a small total that would pass
    // the pool test.
    sum = saturating_add(sum, n);
  }
  // Read once before the allocations reduce the stored figure, so `unspent - sum` in the last log
  // line gives what is left.
  const std::int64_t unspent = pet_int(*h.pet, "unspent_points");
  if (sum == 0) return {std::string(REFUSE_NO_PET_POINTS), *h.pet};
  // All or none: the pool is checked for the whole buy before any point moves.
  if (sum > unspent) {
    logger()->info("spend_pet_points: char={} pet {} asks {} points, {} free -- refused", char_id, uid, sum,
                   unspent);
    return {std::string(REFUSE_POINTS_SHORT), *h.pet};
  }
  // Each attribute's share as one allocation: the pool holds the whole buy, so none refuses.
  std::optional<Json> out = *h.pet;
  // counts[i] belongs to PET_POINT_ORDER[i], and each non-zero count is one allocation with its
  // own save. With 5 unspent, counts of 2, 0, 1 and 0 make two allocations and leave 2.
  for (std::size_t i = 0; i < PET_POINT_ORDER.size(); ++i)
    if (counts[i] != 0)
      out = allocate_pet_point(store, identity_hex, char_id, uid, PET_POINT_ORDER[i], counts[i]);
  if (!out) return {std::string(REFUSE_POINTS_SHORT), *h.pet};
  logger()->info("spend_pet_points: char={} pet {} spends {} points ({} left)", char_id, uid, sum,
                 unspent - sum);
  return {std::nullopt, std::move(*out)};
}

PetAnswer command_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t uid, std::uint32_t command) {
  namespace ns = proto;
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return {std::string(REFUSE_NO_SUCH_PET), std::nullopt};
  // A copy is kept so that a refusal, and a release after which the stored pet is gone, can still
  // answer with the pet.
  const Json pet = *h.pet;
  const auto refuse = [&](std::string_view why) {
    logger()->info("command_pet: char={} pet {} command {} -- refused: {}", char_id, uid, command, why);
    return PetAnswer{std::string(why), pet};
  };
  const auto answer = [&]() -> PetAnswer {
    // The pet is looked up again after the command, so the answer shows the record as it now
    // stands and uses no pointer from before the change.
    Held now = hold(store, identity_hex, char_id, uid);
    return {std::nullopt, now.pet ? std::optional(*now.pet) : std::nullopt};
  };
  switch (command) {
    case ns::PET_CMD_BATTLE:
      // set_active_pet refuses a retired pet too, but its empty answer would be reported as a
      // missing pet; testing here gives the player the right reason.
      if (is_retired(pet)) return refuse(REFUSE_RETIRED);
      if (!set_active_pet(store, identity_hex, char_id, uid)) return refuse(REFUSE_NO_SUCH_PET);
      return answer();
    case ns::PET_CMD_FOLLOW:
      if (!set_follow_pet(store, identity_hex, char_id, uid)) return refuse(REFUSE_NO_SUCH_PET);
      return answer();
    case ns::PET_CMD_STAND_DOWN:
    case ns::PET_CMD_UNFOLLOW: {
      const bool battle = command == ns::PET_CMD_STAND_DOWN;
      // Only the pet that holds the place may leave it. Without this test, standing down pet 4
      // while pet 7 fights would send pet 7 out of battle.
      if (uid_field(*h.character, battle ? "active_pet" : "follow_pet") != uid)
        return refuse(REFUSE_NOT_IN_PLACE);
      (battle ? set_active_pet : set_follow_pet)(store, identity_hex, char_id, std::nullopt);
      return answer();
    }
    case ns::PET_CMD_RELEASE:
      // Tested ahead of release_pet for its own wording, since that function answers a locked and
      // a missing pet alike.
      if (rules::pets::is_locked(&pet)) return refuse(REFUSE_LOCKED);
      if (!release_pet(store, identity_hex, char_id, uid)) return refuse(REFUSE_NO_SUCH_PET);
      return {std::nullopt, pet};
    default:
      return refuse(REFUSE_NO_SUCH_COMMAND);
  }
}

std::optional<Json> named_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t uid) {
  // Asked for by 0, a retired battle pet is not found; asked for by its own uid, it is, because
  // that path does not look at the life span.
  if (uid == 0) return active_pet(store, identity_hex, char_id);
  const Json* c = store.peek(identity_hex, char_id);
  const Json* pet = c ? pet_by_uid(*c, uid) : nullptr;
  if (!pet) return std::nullopt;
  return *pet;
}

std::optional<Json> set_pet_vitals(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                                   std::int64_t uid, std::optional<std::int64_t> hp,
                                   std::optional<std::int64_t> mp) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  const Maxima full = store.services().pet_stats(*h.pet);
  // Each bar is set only when a value is given and is held between 0 and its maximum: with a
  // maximum of 120, 150 becomes 120 and -5 becomes 0. The upper bound is kept at 0 or more because
  // clamp needs its bounds in order.
  if (hp) (*h.pet)["hp"] = std::clamp<std::int64_t>(*hp, 0, std::max<std::int64_t>(full.max_hp, 0));
  if (mp) (*h.pet)["mp"] = std::clamp<std::int64_t>(*mp, 0, std::max<std::int64_t>(full.max_mp, 0));
  Json out = *h.pet;
  store.save(identity_hex);
  return out;
}

std::optional<Json> heal_pet(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                             std::int64_t uid) {
  Held h = hold(store, identity_hex, char_id, uid);
  if (!h.pet) return std::nullopt;
  // Fills both bars without looking at the life span, so a retired pet is healed too and stays
  // retired.
  refill(store, *h.pet);
  Json out = *h.pet;
  store.save(identity_hex);
  return out;
}

}  // namespace ks2::server::accounts
