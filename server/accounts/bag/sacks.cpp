/*
 * Moves items between a stored bag and the rows nested in a sack's own entry, one direction per
 * function. Both resolve the record, check the slots, hold the asked count to what is there and
 * edit a copy of the rows, which is written back once the move is certain. Putting may first set
 * one sack apart from a stack, so it keeps a copy of the bag to restore on refusal. Taking settles
 * the bag's room before changing anything.
 */
#include "server/accounts/bag/sacks.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "rules/items/sacks.h"
#include "rules/items/seam.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/moves.h"

namespace ks2::server::accounts {

namespace items = rules::items;
namespace seam = rules::items_seam;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Tells entries that must keep a row of their own from plain stacks: merging a piece or an entry
// with state into a bare type and count would drop its other fields. Both directions branch on
// this.
bool moves_whole(const Json& entry) {
  return !seam::is_stackable(number_at(entry, "type")) || seam::has_state(entry);
}

}  // namespace

// Returned by value, so callers can edit the rows freely and a refusal leaves the stored entry as
// it was. A null entry is accepted, so a failed lookup can be passed straight in.
Json sack_rows(const Json* entry) {
  if (!entry || !entry->is_object()) return Json::object();
  const Json* rows = field(*entry, "sack");
  if (!rows || !rows->is_object()) return Json::object();
  return *rows;
}

// With three sacks in slot 5 and slot 2 the lowest free, slot 5 keeps two, slot 2 gets one and 2
// is returned. The new entry holds only type and count, so it starts without rows.
std::optional<std::int64_t> _split_sack(CharacterStore& store, Json& character, std::int64_t slot) {
  Json* entry = bag_entry(character, slot);
  if (!entry) return slot;
  const std::int64_t qty = shown_qty(*entry);
  if (qty <= 1) return slot;
  const auto free = _first_empty_slot(character["inventory"], open_slots(store, &character));
  if (!free) return std::nullopt;
  const std::int64_t type = number_at(*entry, "type");
  (*entry)["qty"] = qty - 1;
  character["inventory"][std::to_string(*free)] = Json{{"type", type}, {"qty", 1}};
  return free;
}

SackPut sack_put(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                 std::int64_t sack_slot, std::int64_t bag_slot, std::int64_t qty) {
  SackPut out{items::SACK_NOT_A_SACK, sack_slot, {}};
  Json* c = store.record(identity_hex, char_id);
  if (!c) return out;
  const Json* sack = bag_entry(*c, sack_slot);
  const Json* source = bag_entry(*c, bag_slot);
  // Equal slots are refused here, which keeps a sack from being put into itself.
  if (!sack || !items::is_sack(number_at(*sack, "type")) || !source || sack_slot == bag_slot) return out;
  const std::int64_t item_type = number_at(*source, "type");
  const bool whole = moves_whole(*source);
  // A stored stack of no count has nothing to put.
  if (!whole && shown_qty(*source) < 1) return out;
  if (!items::sack_accepts(number_at(*sack, "type"), item_type))
    return {items::SACK_NOT_ACCEPTED, sack_slot, {}};
  // A sack set apart from a stack stays apart only when the put goes through: a refusal
  // after the split gives the bag back as it was.
  const Json bag_before = (*c)["inventory"];
  const auto used = _split_sack(store, *c, sack_slot);
  // The split gives up before it touches the bag, so this refusal has nothing to restore.
  if (!used) return {items::SACK_NO_SPLIT, sack_slot, {}};
  const auto full = [&] {
    (*c)["inventory"] = bag_before;
    return SackPut{items::SACK_FULL, sack_slot, {}};
  };
  out.sack_slot = *used;
  Json rows = sack_rows(bag_entry(*c, *used));
  const std::int64_t capacity = items::sack_capacity(number_at(*bag_entry(*c, *used), "type"));
  Json moving = *bag_entry(*c, bag_slot);
  std::int64_t moved = 0;
  if (whole) {
    const auto key = lowest_free_key(rows, capacity);
    if (!key) return full();
    // The row at the count the bag showed it with (a damaged count moves as shown).
    rows[*key] = sound_row(moving);
    moved = shown_qty(moving);
    (*c)["inventory"].erase(std::to_string(bag_slot));
  } else {
    const std::int64_t have = shown_qty(moving);
    // With 20 held, asking for 50 takes 20 and asking for 0 takes 1. The sack may accept fewer: if
    // 10 are asked for and 6 fit, 6 move and 14 stay in the bag.
    const std::int64_t take = std::max<std::int64_t>(1, std::min(qty, have));
    moved = stack_into(rows, item_type, take, capacity);
    if (moved <= 0) return full();
    Json& src = (*c)["inventory"][std::to_string(bag_slot)];
    if (have - moved <= 0) {
      (*c)["inventory"].erase(std::to_string(bag_slot));
    } else {
      src["qty"] = have - moved;
    }
  }
  // Counted before the move below hands the rows over, as the log still needs the number.
  const std::size_t held = rows.size();
  (*c)["inventory"][std::to_string(*used)]["sack"] = std::move(rows);
  store.save(identity_hex);
  logger()->info("sack_put: id={} {} x {} into the sack in slot {} ({}/{})", char_id, moved, item_type, *used,
                 held, capacity);
  out.code = items::SACK_OK;
  out.slots = {bag_slot, *used};
  // After a split the original stack has one sack fewer, so its slot changed too.
  if (*used != sack_slot) out.slots.push_back(sack_slot);
  return out;
}

SackTake sack_take(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                   std::int64_t sack_slot, std::int64_t inner_slot, std::int64_t qty) {
  Json* c = store.record(identity_hex, char_id);
  if (!c) return {items::SACK_NOT_A_SACK, {}};
  const Json* sack = bag_entry(*c, sack_slot);
  if (!sack || !items::is_sack(number_at(*sack, "type"))) return {items::SACK_NOT_A_SACK, {}};
  Json rows = sack_rows(sack);
  const std::string inner = std::to_string(inner_slot);
  const auto it = rows.find(inner);
  if (it == rows.end() || !it->is_object()) return {items::SACK_NOT_A_SACK, {}};
  // A copy, because erasing the row invalidates the iterator while its fields are still needed for
  // the bag.
  const Json row = *it;
  const std::int64_t type = number_at(row, "type");
  const std::int64_t have = shown_qty(row);
  // A stored row of no count has nothing to give.
  if (have < 1) return {items::SACK_NOT_A_SACK, {}};
  const std::int64_t take = std::max<std::int64_t>(1, std::min(qty, have));
  const bool leaves_whole = have - take <= 0;
  // Only a row that leaves completely and cannot be merged is carried over as an entry. Anything
  // else is added to the bag by type and count.
  const bool unchanged = leaves_whole && moves_whole(row);
  const Json empty = Json::object();
  const Json* inv = field(*c, "inventory");
  const Json& bag = inv && inv->is_object() ? *inv : empty;
  const std::int64_t limit = open_slots(store, c);
  if (!bag_room(bag, type, take, limit)) return {items::SACK_BAG_FULL, {}};
  std::optional<std::int64_t> free;
  if (unchanged) {
    // A row carried over as an entry needs an empty slot of its own, so one is found before the
    // sack is changed.
    free = _first_empty_slot(bag, limit);
    if (!free) return {items::SACK_BAG_FULL, {}};
  }
  if (leaves_whole) {
    rows.erase(inner);
  } else {
    rows[inner]["qty"] = have - take;
  }
  (*c)["inventory"][std::to_string(sack_slot)]["sack"] = std::move(rows);
  std::vector<std::int64_t> slots;
  if (unchanged) {
    (*c)["inventory"][std::to_string(*free)] = sound_row(row);
    slots.push_back(*free);
  } else {
    store.save(identity_hex);
    if (const auto added = add_item(store, identity_hex, char_id, type, take)) slots = added->changed_slots;
  }
  store.save(identity_hex);
  logger()->info("sack_take: id={} {} x {} out of the sack in slot {}", char_id, take, type, sack_slot);
  return {items::SACK_OK, slots};
}

}  // namespace ks2::server::accounts
