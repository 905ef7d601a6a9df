// The uses of bag items on a pet: each reads the slot the request named, tests that its
// item has the use effect asked for, applies the change and spends one item only when the
// change went through. Should the spend fail after all, the record goes back as it was.
#include <fmt/format.h>

#include <algorithm>
#include <type_traits>

#include "core/error.h"
#include "rules/items/effects.h"
#include "rules/pets/crystals.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/pets/internal.h"
#include "server/accounts/pets/pets.h"

namespace ks2::server::accounts {

using namespace pets_detail;
namespace items = rules::items;

namespace {

// The bag entry in `slot`, when it holds a count above 0.
const Json* slot_entry(const Json& character, std::int64_t slot) {
  // A stack whose count is 0 or less is answered as null too, so callers test for one kind of
  // empty slot.
  const Json* entry = bag_entry(character, slot);
  return entry && stack_qty(*entry) > 0 ? entry : nullptr;
}

// The tests every use makes before its change: the character, the pet (when the use has
// one), the slot and the item's use effect. Fills `answer` with the refusal, or answers
// the item type and its use effect.
struct Item {
  std::int64_t type = 0;
  items::UseEffectPtr effect;
  // This is a copy of the bag entry, so it can still be read once the change starts rewriting the
  // live record.
  Json entry;
};
// `Answer` needs no more than optional `refusal` and `pet` members, which lets roll_crystal pass a
// small struct of its own. The checks write to the answer and leave the record alone.
template <class Answer>
std::optional<Item> check_item(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                               std::optional<std::int64_t> uid, std::int64_t slot, std::string_view effect,
                               Answer& answer) {
  // A use without a pet still goes through hold for the character. Its lookup ran with uid 0, so
  // the pet is dropped afterwards; otherwise a pet stored under 0 would slip into the answer.
  Held h = hold(store, identity_hex, char_id, uid.value_or(0));
  if (!uid) h.pet = nullptr;
  if (!h.character) {
    answer.refusal = std::string(REFUSE_NO_PET_AT_ALL);
    return std::nullopt;
  }
  if (uid && !h.pet) {
    answer.refusal = std::string(REFUSE_NO_BATTLE_PET);
    return std::nullopt;
  }
  // The pet is copied into the answer before the slot is tested, so the refusals below still carry
  // its present state.
  if (h.pet) answer.pet = *h.pet;
  const Json* entry = slot_entry(*h.character, slot);
  if (!entry) {
    logger()->warn("pet item use: char={} slot {} is empty -- refused", char_id, slot);
    answer.refusal = std::string(REFUSE_EMPTY_SLOT);
    return std::nullopt;
  }
  Item item{pet_int(*entry, "type"), nullptr, *entry};
  item.effect = items::use_effect(item.type);
  // The item in the slot decides, not the request: without this test, asking for a loyalty use on
  // a growth item's slot would restore loyalty and spend the growth item.
  if (item.effect->effect != effect) {
    logger()->warn("pet item use: char={} slot {} holds type {}, not a {} item -- refused", char_id, slot,
                   item.type, effect);
    answer.refusal = std::string(REFUSE_NOT_THAT_ITEM);
    return std::nullopt;
  }
  return item;
}

// Applies `change` and spends the item when it went through.
template <class Answer, class Change>
Answer spend_on_success(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                        std::int64_t char_id, std::int64_t slot, const Item& item, Change&& change) {
  // The change writes to the live record before the item is spent, so the whole character is
  // copied first for the undo. The record is dereferenced unchecked, which means check_item must
  // have found the character already.
  const Json before = *store.record(identity_hex, char_id);
  Answer out = change();
  // A refused change returns before consume_item is reached, so the item stays in the bag.
  if (out.refusal) return out;
  // The type goes along with the slot, so the spend is asked for the same item that was checked; a
  // false answer leads to the undo below.
  if (bag.consume_item(identity_hex, char_id, slot, item.type, 1)) return out;
  *store.record(identity_hex, char_id) = before;
  logger()->warn("pet item use: char={} slot {} no longer holds type {} -- undone", char_id, slot, item.type);
  // A fresh answer is built because `out` holds the pet as changed, which no longer matches the
  // restored record.
  Answer refused;
  refused.refusal = std::string(REFUSE_EMPTY_SLOT);
  return refused;
}

// A use whose effect names the kind of change in its amount (a reset stone's "moon", a
// growth item's "eye"): `apply(kind)` makes the change.
template <class Answer, class Apply>
Answer use_of_kind(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                   std::int64_t char_id, std::int64_t uid, std::int64_t slot, std::string_view effect,
                   Apply&& apply) {
  Answer out;
  const auto item = check_item(store, identity_hex, char_id, uid, slot, effect, out);
  // `span` is touched for SpanAnswer alone, so the other answer types need no such member. It is
  // filled before the item test, so a refusal over the slot still reports the pet's present span,
  // with a negative one shown as 0.
  if constexpr (std::is_same_v<Answer, SpanAnswer>)
    if (out.pet) out.span = std::max<std::int64_t>(0, pet_int(*out.pet, "lifespan"));
  if (!item) return out;
  // The amount can hold text or a number, and get_if answers null when it is not text. Judging the
  // kind is left to `apply`, whose refusal keeps the item.
  const std::string* amount = std::get_if<std::string>(&item->effect->amount);
  const std::string kind = amount ? *amount : "";
  return spend_on_success<Answer>(store, bag, identity_hex, char_id, slot, *item,
                                  [&] { return apply(kind); });
}

namespace pr = rules::petres;

// Each pet item's use effect kind, and the action its answer names.
constexpr std::pair<std::string_view, std::uint32_t> PET_ACTIONS[] = {
    {items::EFFECT_PET_CRYSTAL, pr::ACTION_ROLL},      {items::EFFECT_PET_STONE, pr::ACTION_USE},
    {items::EFFECT_PET_GROWTH, pr::ACTION_GROWTH},     {items::EFFECT_PET_RESET, pr::ACTION_RESET},
    {items::EFFECT_PET_LIFESPAN, pr::ACTION_LIFESPAN}, {items::EFFECT_PET_LOYALTY, pr::ACTION_LOYALTY},
};

}  // namespace

// Answers nothing both for a type without a use effect and for one whose effect is not in
// PET_ACTIONS, so a caller can tell pet items from other usable items.
std::optional<std::uint32_t> pet_action(std::int64_t item_type) {
  const auto use = items::use_effect(item_type);
  if (!use) return std::nullopt;
  for (const auto& [effect, action] : PET_ACTIONS)
    if (use->effect == effect) return action;
  return std::nullopt;
}

std::string pet_action_line(std::uint32_t action, const Json& pet) {
  const std::string name = name_or_default(pet);
  switch (action) {
    case pr::ACTION_USE:
      return name + " takes the stone's lines.";
    case pr::ACTION_GROWTH: {
      // A pet that is not an object takes end() as well, so it shares the sentence without a
      // figure with a pet whose growth is missing or not a number.
      const auto growth = pet.is_object() ? pet.find("growth") : pet.end();
      if (growth == pet.end() || !growth->is_number()) return name + "'s growth rises.";
      // Three decimals match the precision the growth is stored with: 1.25 reads as 1.250.
      return fmt::format("{}'s growth rises to {:.3f}.", name, growth->get<double>());
    }
    case pr::ACTION_RESET:
      return name + " is reset.";
    case pr::ACTION_LIFESPAN:
      return fmt::format("{}'s life span is now {}.", name, pet_int(pet, "lifespan"));
    case pr::ACTION_LOYALTY:
      return name + "'s loyalty is restored.";
    // ACTION_ROLL has no sentence here, so it gets empty text just as an unknown action does.
    default:
      return {};
  }
}

PetAnswer use_reset_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                          std::int64_t char_id, std::int64_t uid, std::int64_t slot,
                          rules::rng::Source* rng) {
  // The lambda captures by reference, which holds because use_of_kind calls it before returning
  // and does not keep it.
  return use_of_kind<PetAnswer>(
      store, bag, identity_hex, char_id, uid, slot, items::EFFECT_PET_RESET,
      [&](const std::string& kind) { return reset_pet(store, identity_hex, char_id, uid, kind, rng); });
}

PetAnswer use_loyalty_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                            std::int64_t char_id, std::int64_t uid, std::int64_t slot) {
  PetAnswer out;
  // A loyalty stone has no kind to pass on, so the check and the spend are called directly instead
  // of through use_of_kind.
  const auto item = check_item(store, identity_hex, char_id, uid, slot, items::EFFECT_PET_LOYALTY, out);
  if (!item) return out;
  return spend_on_success<PetAnswer>(store, bag, identity_hex, char_id, slot, *item,
                                     [&] { return restore_pet_loyalty(store, identity_hex, char_id, uid); });
}

SpanAnswer use_lifespan_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                              std::int64_t char_id, std::int64_t uid, std::int64_t slot,
                              rules::rng::Source* rng) {
  // grant_pet_lifespan refuses a kind it does not know, and through spend_on_success that refusal
  // leaves the stone in the bag.
  return use_of_kind<SpanAnswer>(store, bag, identity_hex, char_id, uid, slot, items::EFFECT_PET_LIFESPAN,
                                 [&](const std::string& kind) {
                                   return grant_pet_lifespan(store, identity_hex, char_id, uid, kind, rng);
                                 });
}

PetAnswer use_growth_item(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                          std::int64_t char_id, std::int64_t uid, std::int64_t slot) {
  return use_of_kind<PetAnswer>(
      store, bag, identity_hex, char_id, uid, slot, items::EFFECT_PET_GROWTH,
      [&](const std::string& kind) { return grant_pet_growth(store, identity_hex, char_id, uid, kind); });
}

PetAnswer use_saved_stone(CharacterStore& store, ItemConsumer& bag, std::string_view identity_hex,
                          std::int64_t char_id, std::int64_t uid, std::int64_t slot) {
  PetAnswer out;
  const auto item = check_item(store, identity_hex, char_id, uid, slot, items::EFFECT_PET_STONE, out);
  if (!item) return out;
  const Json* pair = field(item->entry, "stone");
  // A stone with no lines written on it is refused before the change starts, so it is not spent.
  if (!pair || !pair->is_object() || pair->empty()) {
    out.refusal = std::string(rules::petres::REFUSE_EMPTY_STONE);
    return out;
  }
  const Json stone = *pair;
  return spend_on_success<PetAnswer>(store, bag, identity_hex, char_id, slot, *item, [&] {
    // The lines come off a saved stone and not straight off a crystal, hence `false`.
    return place_stone(store, identity_hex, char_id, uid, stone, false);
  });
}

// Rolls first, spends the crystal second and keeps the result last. A crystal the rules cannot
// roll therefore stays in the bag, and a failed spend leaves no pair held for the character.
CrystalRolled roll_crystal(CharacterStore& store, ItemConsumer& bag, CrystalRolls& rolls,
                           std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                           rules::rng::Source* rng) {
  // This gives check_item something to fill. No uid is passed, so `pet` stays empty and only the
  // refusal is read.
  struct Answer {
    std::optional<std::string> refusal;
    std::optional<Json> pet;
  } out;
  const auto item =
      check_item(store, identity_hex, char_id, std::nullopt, slot, items::EFFECT_PET_CRYSTAL, out);
  if (!item) return {out.refusal, std::nullopt};
  const std::int64_t* grade = std::get_if<std::int64_t>(&item->effect->amount);
  rules::petres::Roll roll;
  try {
    // A crystal whose amount is not a number is rolled as grade 1.
    roll = rules::petres::roll(grade ? *grade : 1, rng);
  } catch (const core::ValueError& e) {
    logger()->warn("roll_crystal: char={} slot {}: {}", char_id, slot, e.what());
    return {std::string(rules::petres::REFUSE_NOTHING), std::nullopt};
  }
  if (!bag.consume_item(identity_hex, char_id, slot, item->type, 1))
    return {std::string(REFUSE_EMPTY_SLOT), std::nullopt};
  Json pair = roll.to_json();
  // The pair is handed over before the return moves it away; swapping the two would hold an
  // emptied value.
  rolls.hold(char_id, pair);
  logger()->info("roll_crystal: char={} crystal {} -> {}{}", char_id, roll.grade,
                 rules::petres::lines_text(roll.lines), roll.perfect ? " PERFECT" : "");
  return {std::nullopt, std::move(pair)};
}

}  // namespace ks2::server::accounts
