/*
 * Rearranges and fills stored bags. The drag, the split and the Sort edit the store's own record
 * in place and save only after their last check, so a refusal leaves the bag as it was.
 * `mergeable` gives all three the same answer to which entries may be joined or cut.
 * `restock_slot` is built on `move_slot` and `set_slot`, and `sort_bag` on `_sorted_layout`, which
 * works on copies. `lowest_free_key` and `stack_into` take a bare slots object and save nothing,
 * so a caller that changes a record through them has to save it.
 */
#include "server/accounts/bag/moves.h"

#include <algorithm>
#include <limits>
#include <map>
#include <utility>

#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/items/seam.h"
#include "rules/items/sort.h"
#include "server/accounts/bag/bag.h"

namespace ks2::server::accounts {

namespace seam = rules::items_seam;
namespace tv = rules::table_value;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

constexpr std::int64_t TOTAL = seam::TOTAL_SLOTS;

bool in_bag(std::int64_t slot) {
  return slot >= 0 && slot < TOTAL;
}

// What a bag slot holds, whatever it is (a move carries even a malformed value along), or
// null for an empty slot or one outside the bag.
Json* occupied_slot(Json& character, std::int64_t slot) {
  Json* inv = field(character, "inventory");
  if (!inv || !inv->is_object() || !in_bag(slot)) return nullptr;
  const auto it = inv->find(std::to_string(slot));
  if (it == inv->end() || it->is_null()) return nullptr;
  return &*it;
}

// Merged and re-cut by the Sort and by a drag: a plain entry of a stackable type.
bool mergeable(const Json& entry) {
  // An entry with state must stay whole: a merge keeps only the target's entry and the Sort
  // rebuilds plain stacks from type and count, so the state would be lost.
  return entry.is_object() && seam::is_stackable(number_at(entry, "type")) && !seam::has_state(entry);
}

// Overflow-free sum of counts; nothing when it leaves the 64-bit range.
std::optional<std::int64_t> add_counts(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

}  // namespace

// Brings a slot to at least `qty` of a type. Enough of it there already is a success that writes
// nothing, so 7 held for 5 asked stays 7. Another item in the slot is first moved to the lowest
// free slot, and with none free the slot keeps it and the answer is false.
bool restock_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot, std::int64_t item_type, std::int64_t qty) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c || !in_bag(slot)) return false;
  const Json* entry = bag_entry(*c, slot);
  if (entry && number_at(*entry, "type") == item_type && stack_qty(*entry) >= qty) return true;
  if (entry && number_at(*entry, "type") != item_type) {
    const Json* inv = field(*c, "inventory");
    const auto free = inv ? lowest_free_key(*inv, TOTAL) : std::nullopt;
    if (!free) {
      logger()->warn("restock_slot: id={} slot {} keeps its item {}: the bag has no free slot to move it to",
                     char_id, slot, number_at(*entry, "type"));
      return false;
    }
    // The move must come before `set_slot`, which is to fill this slot. Its target is free, so
    // `move_slot` neither merges nor swaps here.
    if (!move_slot(store, identity_hex, char_id, slot, std::stoll(*free))) return false;
  }
  return set_slot(store, identity_hex, char_id, slot, item_type, qty).has_value();
}

// A drag ends in one of three ways: two plain stacks of one type merge, an empty target takes the
// entry, and any other pair swaps places. Nothing is answered, and nothing saved, for a missing
// character, an empty source, a bad pair of slots or counts that overflow.
std::optional<Json> move_slot(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                              std::int64_t src, std::int64_t dst) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  if (src == dst || !in_bag(src) || !in_bag(dst)) {
    logger()->warn("move_slot: id={} from {} to {} refused: two different bag slots 0..{} are needed",
                   char_id, src, dst, TOTAL - 1);
    return std::nullopt;
  }
  Json* from = occupied_slot(*c, src);
  if (!from) return std::nullopt;
  // Safe to index only now: `occupied_slot` has shown that the inventory is an object.
  Json& inv = (*c)["inventory"];
  const std::string src_key = std::to_string(src);
  const std::string dst_key = std::to_string(dst);
  Json* onto = occupied_slot(*c, dst);
  if (onto && mergeable(*from) && mergeable(*onto) && number_at(*onto, "type") == number_at(*from, "type")) {
    const std::int64_t type = number_at(*from, "type");
    // At least 1, so that a type whose table gives no positive stack size still holds one to a
    // slot.
    const std::int64_t cap = std::max<std::int64_t>(1, seam::max_stack(type));
    const std::int64_t have = stack_qty(*onto);
    const auto total = add_counts(have, stack_qty(*from));
    if (!total) {
      logger()->warn("move_slot: id={} from {} to {} refused: the counts do not add up", char_id, src, dst);
      return std::nullopt;
    }
    // With a cap of 20, 12 dragged onto 15 make 27: the target gets 20 and the source keeps 7. A
    // target stored above the cap is cut to it and the excess goes to the source, so the sum stays
    // the same.
    const std::int64_t now = std::min(cap, *total);
    (*onto)["qty"] = now;
    const std::int64_t leftover = *total - now;
    if (leftover > 0) {
      (*from)["qty"] = leftover;
    } else {
      // The key goes rather than staying with a count of zero, so the slot reads as empty.
      inv.erase(src_key);
    }
  } else if (!onto) {
    // Moved out before the erase, which ends the entry `from` points at.
    Json moving = std::move(*from);
    inv.erase(src_key);
    inv[dst_key] = std::move(moving);
  } else {
    // Swaps the values under their keys, which also carries entries with state and malformed ones
    // across whole.
    std::swap(*from, *onto);
  }
  store.save(identity_hex);
  return *c;
}

// Cuts `qty` off a plain stack into a slot of its own and answers which slot took it. `item_type`
// must match what the slot holds now, so a request made for an item that has since moved is
// refused instead of splitting another.
Split split_stack(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                  std::int64_t slot, std::int64_t qty, std::int64_t item_type) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {std::nullopt, std::string(NO_CHARACTER), std::nullopt};
  auto refuse = [&](std::string_view why) { return Split{*c, std::string(why), std::nullopt}; };
  Json* entry = occupied_slot(*c, slot);
  if (!entry || !entry->is_object() || number_at(*entry, "type") != item_type)
    return refuse(REFUSE_SPLIT_GONE);
  if (!mergeable(*entry)) return refuse(REFUSE_SPLIT_ITEM);
  const std::int64_t held = stack_qty(*entry);
  if (held <= 1) return refuse(REFUSE_SPLIT_SINGLE);
  // Both halves must hold at least one: a stack of 10 can give up 1 to 9.
  if (qty <= 0 || qty >= held) return refuse(REFUSE_SPLIT_QTY);
  const Json& inv = (*c)["inventory"];
  const std::int64_t limit = open_slots(store, c);
  // The first slot of the bag page the stack lies in, so the new stack lands near the old one if
  // it can. Were a page 24 slots, slot 30 would give 24 and the search would run from 24 to 47, or
  // end earlier at `limit`.
  const std::int64_t first = slot - slot % seam::SLOTS_PER_BAG;
  std::optional<std::int64_t> fresh;
  for (std::int64_t s = first; s < std::min(first + seam::SLOTS_PER_BAG, limit) && !fresh; ++s) {
    const auto it = inv.find(std::to_string(s));
    if (it == inv.end() || it->is_null()) fresh = s;
  }
  // The page is full, so any slot below `limit` will do. This is settled before the count is
  // lowered; otherwise a full bag would cost the player the part cut off.
  if (!fresh) fresh = _first_empty_slot(inv, limit);
  if (!fresh) return refuse(seam::BAG_FULL);
  (*entry)["qty"] = held - qty;
  (*c)["inventory"][std::to_string(*fresh)] = Json{{"type", item_type}, {"qty", qty}};
  store.save(identity_hex);
  return {*c, std::nullopt, fresh};
}

// Lays the bag out in Sort order without touching `slots`; an entry's index in the answer is its
// new slot. Entries that cannot merge are copied whole, plain stacks are totalled by type and cut
// again into full stacks. Nothing is answered when an entry is no object, a count overflows, the
// result needs more than `capacity` slots or the totals by type differ from before.
std::optional<std::vector<Json>> _sorted_layout(const Json& slots, std::int64_t capacity) {
  // A negative capacity would turn into a huge unsigned one in the cast below.
  if (capacity < 0) return std::nullopt;
  const auto room = static_cast<std::size_t>(capacity);
  // The entries in ascending numeric slot order; a key that is no number after them, in
  // stored order, so that the Sort never drops what such a key holds.
  std::vector<std::pair<std::int64_t, const Json*>> numbered;
  std::vector<const Json*> others;
  if (slots.is_object()) {
    for (auto it = slots.begin(); it != slots.end(); ++it) {
      if (it.value().is_null()) continue;
      if (!it.value().is_object()) return std::nullopt;  // nothing the Sort can rebuild
      if (const auto n = tv::integer_text(it.key())) {
        numbered.emplace_back(*n, &it.value());
      } else {
        others.push_back(&it.value());
      }
    }
  } else if (!slots.is_null()) {
    return std::nullopt;
  }
  // By number, as the keys' text order would put "10" before "2".
  std::stable_sort(numbered.begin(), numbered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<const Json*> walk;
  for (const auto& n : numbered) walk.push_back(n.second);
  walk.insert(walk.end(), others.begin(), others.end());

  std::vector<Json> layout;
  std::vector<std::pair<std::int64_t, std::int64_t>> plain;  // type, running total, first met first
  // Counts every entry, with state or without, as the yardstick for the check against `after`.
  std::map<std::int64_t, std::int64_t> before;               // type -> total over the map
  for (const Json* e : walk) {
    const std::int64_t type = number_at(*e, "type");
    const std::int64_t qty = stack_qty(*e);
    const auto sum = add_counts(before[type], qty);
    if (!sum) return std::nullopt;
    before[type] = *sum;
    if (!mergeable(*e)) {
      if (layout.size() >= room) return std::nullopt;
      layout.push_back(*e);
      continue;
    }
    auto it = std::find_if(plain.begin(), plain.end(), [&](const auto& p) { return p.first == type; });
    if (it == plain.end()) {
      plain.emplace_back(type, 0);
      it = plain.end() - 1;
    }
    const auto running = add_counts(it->second, qty);
    if (!running) return std::nullopt;
    it->second = *running;
  }
  // At this point `layout` holds only the entries copied whole; the plain stacks are added to
  // `after` as they are cut.
  std::map<std::int64_t, std::int64_t> after;
  for (const Json& e : layout) {
    const auto sum = add_counts(after[number_at(e, "type")], stack_qty(e));
    if (!sum) return std::nullopt;
    after[number_at(e, "type")] = *sum;
  }
  for (auto [type, total] : plain) {
    const std::int64_t cap = std::max<std::int64_t>(1, seam::max_stack(type));
    while (total > 0) {
      // Stops as soon as the layout passes the capacity: a stored count of 2^40 never
      // builds ten billion entries.
      if (layout.size() >= room) return std::nullopt;
      // A total of 45 with a cap of 20 is cut into 20, 20 and 5.
      const std::int64_t n = std::min(cap, total);
      layout.push_back(Json{{"type", type}, {"qty", n}});
      after[type] += n;
      total -= n;
    }
  }
  // The last guard against a Sort that makes or loses items: each type must total what it did
  // before.
  if (after != before) return std::nullopt;
  std::vector<rules::items::SortKey> keys;
  // Indices are sorted in place of the entries, so each key is worked out once and each entry
  // moved once. The stable sort keeps entries with equal keys in layout order.
  std::vector<std::size_t> order(layout.size());
  keys.reserve(layout.size());
  for (std::size_t i = 0; i < layout.size(); ++i) {
    keys.push_back(rules::items::sort_key(number_at(layout[i], "type"), stack_qty(layout[i])));
    order[i] = i;
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
  std::vector<Json> sorted;
  sorted.reserve(layout.size());
  for (const std::size_t i : order) sorted.push_back(std::move(layout[i]));
  return sorted;
}

// A key that holds null counts as free, as it does in `occupied_slot`.
std::optional<std::string> lowest_free_key(const Json& slots, std::int64_t capacity) {
  for (std::int64_t s = 0; s < capacity; ++s) {
    const std::string key = std::to_string(s);
    const auto it = slots.find(key);
    if (it == slots.end() || it->is_null()) return key;
  }
  return std::nullopt;
}

// Puts up to `take` of a type into the bag and answers how many fitted: stacks already there are
// topped up first, then new ones open in the lowest free slots. With a cap of 20, 15 held in slot
// 0 and one free slot, a `take` of 30 adds 5 and 20 and answers 25. What went in stays in on a
// shortfall, so a caller that wants all or nothing should pass a copy. `capacity` bounds only the
// new stacks; a top-up reaches any slot.
std::int64_t stack_into(Json& slots, std::int64_t type, std::int64_t take, std::int64_t capacity) {
  if (!slots.is_object()) slots = Json::object();
  const std::int64_t cap = std::max<std::int64_t>(1, seam::max_stack(type));
  std::vector<std::pair<std::int64_t, std::string>> keys;
  for (auto it = slots.begin(); it != slots.end(); ++it)
    if (const auto n = tv::integer_text(it.key()); n && it.value().is_object())
      keys.emplace_back(*n, it.key());
  std::sort(keys.begin(), keys.end());
  // An entry a damaged file keeps under a key that is no number is topped up too, last.
  for (auto it = slots.begin(); it != slots.end(); ++it)
    if (!tv::integer_text(it.key()) && it.value().is_object()) keys.emplace_back(0, it.key());
  std::int64_t remaining = take;
  for (const auto& [n, key] : keys) {
    if (remaining <= 0) break;
    Json& held = slots[key];
    if (number_at(held, "type") != type || seam::has_state(held)) continue;
    // A row stored without its count holds one (stack_qty); read as none, the top-up would
    // write over the one it held.
    const std::int64_t room = cap - stack_qty(held);
    // A stack stored above the cap gives a negative room and is passed over, not cut down.
    if (room <= 0) continue;
    const std::int64_t add = std::min(room, remaining);
    held["qty"] = stack_qty(held) + add;
    remaining -= add;
  }
  while (remaining > 0) {
    const auto key = lowest_free_key(slots, capacity);
    // The bag is full; the rest shows in the answer as a smaller count.
    if (!key) break;
    const std::int64_t n = std::min(cap, remaining);
    slots[*key] = Json{{"type", type}, {"qty", n}};
    remaining -= n;
  }
  return take - remaining;
}

// Only a missing character answers nothing. When no layout can be made, the record comes back
// unchanged and unsaved, so a caller cannot tell that case from the answer's presence.
std::optional<Json> sort_bag(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const Json* inv = field(*c, "inventory");
  const Json empty = Json::object();
  const Json& bag = inv && inv->is_object() ? *inv : empty;
  const auto layout = _sorted_layout(bag, TOTAL);
  if (!layout) {
    logger()->warn("sort_bag: id={} the counts would change -- nothing moved", char_id);
    return *c;
  }
  // Taken now because `bag` may refer into the record, whose inventory is replaced below.
  const std::size_t was = bag.size();
  // Built from empty, so the entries stand in slots 0 upward without gaps and old keys that were
  // no slot numbers are gone.
  Json sorted = Json::object();
  for (std::size_t k = 0; k < layout->size(); ++k) sorted[std::to_string(k)] = (*layout)[k];
  (*c)["inventory"] = std::move(sorted);
  store.save(identity_hex);
  logger()->info("sort_bag: id={} {} entries in {} slots", char_id, was, layout->size());
  return *c;
}

}  // namespace ks2::server::accounts
