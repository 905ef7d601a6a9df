/*
 * Sums and removes stored items by type, and hands gifts from a bag to an NPC. Counting and
 * removal by `want` both turn it into a set first, so a bad member throws before the record is
 * touched, and both read quantities through qty_of. remove_items edits the JSON it is given and
 * leaves saving to its caller, while take_bag_items, note_npc_gift and give_to_npc look the record
 * up in the store and save it after a change.
 */
#include "server/accounts/bag/counts.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "proto/codes.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace {

// Booleans are tested apart from integer_of, so true and false are rejected whatever number they
// might read as.
std::int64_t as_type(const Json& v) {
  const std::optional<std::int64_t> n = integer_of(v);
  if (!n || v.is_boolean())
    throw core::ValueError("an item type is not a whole number: " + log_safe(v.dump()));
  return *n;
}

// A list of 5, "5" and 7 gives the set {5, 7}; an empty list gives an empty set, which matches
// nothing.
std::set<std::int64_t> wanted_set(const Json& want) {
  std::set<std::int64_t> out;
  if (want.is_array()) {
    for (const Json& v : want) out.insert(as_type(v));
  } else {
    out.insert(as_type(want));
  }
  return out;
}

// An entry whose type is missing or unreadable reads as type 0, so it matches only when 0 itself
// is wanted.
std::int64_t type_of(const Json& entry) {
  const Json* t = field(entry, "type");
  return t ? integer_of(*t).value_or(0) : 0;
}

// An entry's count as every service reads it (stack_qty): one stored without its count, read
// as none, would count for nothing and a removal reaching it would drop it untaken; one below
// none would cancel what the other stacks hold.
std::int64_t qty_of(const Json& entry) {
  return stack_qty(entry);
}

// The sum saturates instead of overflowing, and a record without an inventory object sums to 0.
std::int64_t bag_sum(const Json& character, const std::set<std::int64_t>& types) {
  std::int64_t total = 0;
  if (const Json* bag = field(character, "inventory"); bag && bag->is_object())
    for (const auto& [slot, entry] : bag->items())
      if (types.contains(type_of(entry))) total = saturating_add(total, qty_of(entry));
  return total;
}

}  // namespace

// Null is answered before wanted_set sees it. Each worn piece adds one: bag stacks of 3 and 4 plus
// one worn piece make 8.
std::int64_t count_items(const Json& character, const Json& want) {
  if (want.is_null()) return 0;
  const std::set<std::int64_t> types = wanted_set(want);
  std::int64_t total = bag_sum(character, types);
  if (const Json* worn = field(character, "equipment"); worn && worn->is_object())
    for (const auto& [slot, type] : worn->items())
      if (const std::optional<std::int64_t> n = integer_of(type);
          n && !type.is_boolean() && types.contains(*n))
        total = saturating_add(total, 1);
  return total;
}

std::int64_t count_items_bag(const Json& character, std::int64_t item_type) {
  return bag_sum(character, {item_type});
}

// With stacks of 5, 2 and 9 and a count of 12, the 9 goes whole, 3 come off the 5 and the 2 is not
// reached; the answer is 12.
std::int64_t remove_items(Json& character, const Json& want, std::int64_t count) {
  const std::set<std::int64_t> types = wanted_set(want);
  Json* bag = field(character, "inventory");
  if (!bag || !bag->is_object() || count <= 0) return 0;
  struct Stack {
    std::string slot;
    std::int64_t qty;
  };
  // The matching slots are listed first because erasing from the bag while iterating over it would
  // invalidate the loop.
  std::vector<Stack> stacks;
  for (const auto& [slot, entry] : bag->items())
    if (types.contains(type_of(entry))) stacks.push_back({slot, qty_of(entry)});
  std::stable_sort(stacks.begin(), stacks.end(),
                   [](const Stack& a, const Stack& b) { return a.qty > b.qty; });
  std::int64_t left = count;
  for (const Stack& s : stacks) {
    if (left <= 0) break;
    const std::int64_t take = std::clamp<std::int64_t>(s.qty, 0, left);
    const std::int64_t after = s.qty - take;
    left -= take;
    if (after <= 0)
      bag->erase(s.slot);
    else
      (*bag)[s.slot]["qty"] = after;
  }
  // What is still owed is subtracted, so a bag that runs short answers with less than `count`.
  return count - left;
}

// A short bag is still emptied of the wanted items and saved, so a caller that needs the full
// count has to compare the answer with it.
std::int64_t take_bag_items(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                            const Json& want, std::int64_t count) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return 0;
  const std::int64_t taken = remove_items(*c, want, count);
  if (taken > 0) store.save(identity_hex);
  return taken;
}

bool npc_gift_given(const Json& character, std::int64_t npc_id) {
  const std::vector<std::int64_t> gifts = int_list(character, "npc_gifts");
  return std::find(gifts.begin(), gifts.end(), npc_id) != gifts.end();
}

void note_npc_gift(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t npc_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || npc_gift_given(*c, npc_id)) return;
  // The list is written anew from the integers int_list reads, with the new id at the end.
  Json list = Json::array();
  for (const std::int64_t id : int_list(*c, "npc_gifts")) list.push_back(id);
  list.push_back(npc_id);
  (*c)["npc_gifts"] = std::move(list);
  store.save(identity_hex);
}

NpcGift give_to_npc(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    const std::vector<std::pair<std::int64_t, std::int64_t>>& gifts,
                    const std::function<bool(std::int64_t type)>& takes) {
  NpcGift out{proto::GIVE_REFUSED};
  Json* c = store.record(identity_hex, char_id);
  if (!c) return out;
  for (const auto& [slot, asked] : gifts) {
    if (slot == proto::GIFT_EMPTY) continue;
    Json* e = bag_entry(*c, slot);
    if (!e) continue;
    const std::int64_t type = number_at(*e, "type"), held = stack_qty(*e);
    // Keeps the first nonzero type met, so that a refusal can name it.
    if (out.type == 0) out.type = type;
    // The held test has to come before the clamp below, whose bounds would be reversed for a stack
    // under 1.
    if (held < 1 || !takes(type)) continue;
    // From a stack of 5, asking for 0 takes 1 and asking for 9 takes 5.
    const std::int64_t take = std::clamp<std::int64_t>(asked, 1, held);
    if (take == held) {
      (*c)["inventory"].erase(std::to_string(slot));
    } else {
      (*e)["qty"] = held - take;
    }
    store.save(identity_hex);
    // Returning here leaves the later pairs untouched: one call gives from one stack at most.
    return {proto::GIVE_ACCEPTED, type, take};
  }
  return out;
}

}  // namespace ks2::server::accounts
