/*
 * Seats, combines and converts gems in a character's bag, settling the outcome with the gem rules
 * before spending. Slots are checked first, then the gems are taken by slot and the record is
 * saved; a made gem or diamond is handed over by add_item after that save. Combining and
 * converting share helpers that count units per slot, because a combine may name one stack twice.
 * A spend can move the bag's entries, so types are copied out beforehand and entry pointers are
 * not used after it.
 */
#include "server/accounts/crafting/gem_services.h"

#include <map>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/gems/combine.h"
#include "rules/gems/sockets.h"
#include "rules/gems/table.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace gems = rules::gems;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

GemAnswer not_there(const Json& c) {
  return {c, std::string(REFUSE_NOT_IN_BAG), 0, 0};
}

// Whether one of a made item has somewhere to go once `freed` slots of the bag are spent
// empty: a free open slot, or the owed-item queue.
bool can_hand(CharacterStore& store, const Json& c, const Json& inv, std::int64_t freed) {
  // `freed` comes from emptied(): a slot the spend clears can take the result even when the bag is
  // full.
  if (freed > 0 || _first_empty_slot(inv, open_slots(store, &c))) return true;
  // With no slot to use, the queue's length decides; a missing or non-array queue counts as empty.
  const Json* owed = field(c, "owed_items");
  return !owed || !owed->is_array() || static_cast<std::int64_t>(owed->size()) < OWED_MAX;
}

// How many of each slot of `slots` (each spent by one) a spend takes.
std::map<std::int64_t, std::int64_t> uses_of(std::initializer_list<std::int64_t> slots) {
  // Naming slots 3, 3 and 7 gives 2 for slot 3 and 1 for slot 7.
  std::map<std::int64_t, std::int64_t> spent;
  for (const std::int64_t s : slots) ++spent[s];
  return spent;
}

// How many of `slots` (each spent by one) a spend leaves empty.
std::int64_t emptied(const Json& c, std::initializer_list<std::int64_t> slots) {
  // Compares a stack with its whole use. With 2 in slot 3 and 5 in slot 7, spending 3, 3 and 7
  // empties slot 3 alone and the answer is 1; testing unit by unit would miss it.
  std::int64_t n = 0;
  for (const auto& [s, k] : uses_of(slots))
    if (const Json* e = bag_entry(c, s); e && stack_qty(*e) <= k) ++n;
  return n;
}

// Whether each of `slots` holds one for every time it is named: asked before anything
// changes, so that no spend is refused half-way.
bool spendable(const Json& c, std::initializer_list<std::int64_t> slots) {
  // A stack of 1 named twice fails here, though either unit alone would pass.
  for (const auto& [s, k] : uses_of(slots)) {
    const Json* e = bag_entry(c, s);
    if (!e || stack_qty(*e) < k) return false;
  }
  return true;
}

// One of `slot`'s stack out of the bag (the slot goes at 0); whether it was spent.
bool take(Json& c, std::int64_t slot) {
  const Json* e = bag_entry(c, slot);
  return e && !take_from_slot(c["inventory"], slot, tv::stored_member(*e, "type"), 1).refusal;
}

}  // namespace

GemAnswer imbue_gem(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t piece_slot, std::int64_t gem_slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  Json& inv = (*c)["inventory"];
  const Json* piece = bag_entry(*c, piece_slot);
  const Json* gem = bag_entry(*c, gem_slot);
  // One slot cannot be both the piece and the gem, even if it holds a stack.
  if (!piece || !gem || piece_slot == gem_slot) return not_there(*c);
  const std::int64_t gem_type = tv::stored_member(*gem, "type");
  const std::int64_t piece_type = tv::stored_member(*piece, "type");
  // Worked out from the sockets as they are, before the gem is taken, so a refusal costs nothing.
  const gems::Imbued got =
      gems::imbue(core::member(*piece, "gems"), gem_type, piece_type, core::member(*piece, "holy"));
  if (got.refusal) return {*c, std::string(*got.refusal), gem_type, 0};
  if (!take(*c, gem_slot)) return not_there(*c);
  // Looked up afresh by slot key, because taking the gem may have moved the entry that `piece`
  // points at.
  inv[std::to_string(piece_slot)]["gems"] = Json(got.sockets);
  store.save(identity_hex);
  logger()->info("imbue_gem: id={} gem {} into slot {} ({}){}", char_id, gem_type, piece_slot, piece_type,
                 got.replaced ? ", pushing out " + std::to_string(*got.replaced) : std::string());
  // Success answers with the piece's type as the item, while a refusal by the rules carries the
  // gem's type.
  return {*c, std::nullopt, piece_type, got.replaced.value_or(0)};
}

GemAnswer combine_gems(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                       std::int64_t slot_a, std::int64_t slot_b, std::optional<std::int64_t> stardust_slot,
                       bool rookie, const GemForce& force) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  Json& inv = (*c)["inventory"];
  const Json* a = bag_entry(*c, slot_a);
  const Json* b = bag_entry(*c, slot_b);
  if (!a || !b) return not_there(*c);
  // Both gems may come from one stack, which must then hold at least 2.
  if (slot_a == slot_b && stack_qty(*a) < 2) return not_there(*c);
  const Json* dust = nullptr;
  if (stardust_slot) {
    dust = bag_entry(*c, *stardust_slot);
    // The stardust needs a slot of its own, apart from both gems.
    if (!dust || *stardust_slot == slot_a || *stardust_slot == slot_b) return not_there(*c);
  }
  const std::int64_t a_type = tv::stored_member(*a, "type");
  const std::int64_t b_type = tv::stored_member(*b, "type");
  const std::optional<std::int64_t> dust_type =
      dust ? std::optional<std::int64_t>(tv::stored_member(*dust, "type")) : std::nullopt;
  if (const auto refusal = gems::combine_check(a_type, b_type, dust_type, rookie))
    return {*c, std::string(*refusal), a_type, 0};
  const auto info = gems::gem_info(a_type);
  const bool takes_dust = info && gems::needs_stardust(info->grade);
  // If the check passes with a stardust named for a grade that takes none, the stardust stays in
  // the bag and is left out of the counts below.
  const bool spends_dust = dust && takes_dust;
  const bool all_there =
      spends_dust ? spendable(*c, {slot_a, slot_b, *stardust_slot}) : spendable(*c, {slot_a, slot_b});
  if (!all_there) return not_there(*c);
  // The made gem needs somewhere to go: checked before anything is spent.
  const std::int64_t freed =
      spends_dust ? emptied(*c, {slot_a, slot_b, *stardust_slot}) : emptied(*c, {slot_a, slot_b});
  // Two single gems in slots 4 and 5 free 2 slots, so a full bag passes. Two stacks of 5 free
  // none, and then the owed-item queue must have room.
  if (!can_hand(store, *c, inv, freed)) return {*c, std::string(REFUSE_BAG_FULL), a_type, 0};

  // A plain bool is passed on for any grade, but the function is called only when the grade takes
  // a stardust. Both wait until the checks are over, so a refused combine does not use up the
  // function's answer.
  std::optional<bool> fixed;
  if (const bool* v = std::get_if<bool>(&force)) fixed = *v;
  if (const auto* f = std::get_if<std::function<bool()>>(&force); f && *f && takes_dust) fixed = (*f)();
  const gems::Outcome rolled = gems::combine(a_type, b_type, dust_type, rookie, store.services().rng, fixed);
  if (rolled.refusal) return {*c, std::string(*rolled.refusal), a_type, 0};
  // The second gem and any stardust due are lost on success and failure alike; the first gem is
  // taken only when a gem was made, so a failed combine leaves it in the bag.
  take(*c, slot_b);
  if (spends_dust) take(*c, *stardust_slot);
  if (!rolled.item) {
    store.save(identity_hex);
    logger()->info("combine_gems: id={} {} + {} failed", char_id, a_type, b_type);
    return {*c, std::nullopt, a_type, 0};
  }
  take(*c, slot_a);
  store.save(identity_hex);
  // Handed over after the spend, so that a slot just emptied is free to receive it.
  add_item(store, identity_hex, char_id, *rolled.item, 1);
  logger()->info("combine_gems: id={} {} + {} -> {}", char_id, a_type, b_type, *rolled.item);
  // The record is fetched again so that the answer shows the bag with the new gem in it.
  const Json* after = store.record(identity_hex, char_id);
  return {after ? std::optional<Json>(*after) : std::nullopt, std::nullopt, *rolled.item, 1};
}

GemAnswer convert_gem(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                      std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), 0, 0};
  Json& inv = (*c)["inventory"];
  const Json* gem = bag_entry(*c, slot);
  if (!gem) return not_there(*c);
  const std::int64_t gem_type = tv::stored_member(*gem, "type");
  // A single gem frees its own slot for the diamond; one out of a larger stack needs another open
  // slot or room in the queue.
  if (!can_hand(store, *c, inv, emptied(*c, {slot}))) {
    // Asked first only so that a gem with no diamond still answers the rules' refusal.
    const gems::Outcome check = gems::convert(gem_type, nullptr);
    return {*c, std::string(check.refusal ? *check.refusal : REFUSE_BAG_FULL), gem_type, 0};
  }
  const gems::Outcome got = gems::convert(gem_type, store.services().rng);
  // A result with neither a refusal nor an item is answered as having no diamond, before the gem
  // is spent.
  if (got.refusal || !got.item)
    return {*c, std::string(got.refusal.value_or(gems::REFUSE_NO_DIAMOND)), gem_type, 0};
  if (!take(*c, slot)) return not_there(*c);
  store.save(identity_hex);
  add_item(store, identity_hex, char_id, *got.item, 1);
  logger()->info("convert_gem: id={} {} -> {}", char_id, gem_type, *got.item);
  const Json* after = store.record(identity_hex, char_id);
  return {after ? std::optional<Json>(*after) : std::nullopt, std::nullopt, *got.item, gem_type};
}

}  // namespace ks2::server::accounts
