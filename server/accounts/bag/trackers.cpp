/*
 * Advances bag entries that carry progress: trackers by replacing their type, charged items by
 * raising a use count. Mounting picks a tracker, moves it one type on and saves. A wish takes the
 * full tracker back to the empty type and adds a prize, tried on a copy of the bag first. In a
 * stack of trackers only one changes, so it needs a free slot of its own.
 */
#include "server/accounts/bag/trackers.h"

#include <algorithm>

#include "core/log.h"
#include "rules/items/grants.h"
#include "rules/starorbs/constants.h"
#include "rules/starorbs/starorbs.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/bag/item_uses.h"
#include "server/accounts/prizes/pools.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

// Gives the number of balls on a tracker that can take another, or -1 for a full one or any other
// entry. Zero is a valid answer, an empty tracker, so callers test for 0 or more.
int room_left(const Json& entry) {
  const int n = entry.is_object() ? rules::starorbs::mounted(number_at(entry, "type")) : -1;
  return n >= 0 && n < static_cast<int>(rules::starorbs::BALLS) ? n : -1;
}

}  // namespace

// Uses the same test as the mounting choice, so the two agree on which trackers qualify.
bool tracker_with_room(const Json& character) {
  const auto it = character.find("inventory");
  if (it == character.end() || !it->is_object()) return false;
  return std::ranges::any_of(it->items(), [](const auto& kv) { return room_left(kv.value()) >= 0; });
}

Mounted mount_star_orb(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !(*c)["inventory"].is_object()) return {};
  Json& inv = (*c)["inventory"];
  std::optional<std::string> chosen;
  int best = -1;
  for (const auto& [key, entry] : inv.items()) {
    const int n = room_left(entry);
    // The strict comparison keeps the first among equals: with trackers of 3, 5 and 5 balls in
    // stored order, the first 5 is chosen.
    if (n >= 0 && n > best) {
      best = n;
      chosen = key;
    }
  }
  if (!chosen) return {};
  Json& entry = inv[*chosen];
  const std::int64_t before = number_at(entry, "type");
  const std::int64_t after = *rules::starorbs::next_tracker(before);
  std::int64_t slot = *integer_of(Json(*chosen));
  // An entry without a count is treated as one item and changes in place. A stack of three keeps
  // two at the old type, and the third goes to a free slot at the new type.
  if (int_field(entry, "qty", 1) > 1) {
    const auto free = _first_empty_slot(inv, open_slots(store, c));
    // Returns before the stack is reduced, so a full bag leaves the record as it was.
    if (!free) return {};
    entry["qty"] = int_field(entry, "qty", 1) - 1;
    inv[std::to_string(*free)] = Json{{"type", after}, {"qty", 1}};
    slot = *free;
  } else {
    entry["type"] = after;
  }
  store.save(identity_hex);
  logger()->info("mount_star_orb: id={} tracker {} -> {} in slot {}", char_id, before, after, slot);
  return {slot, before, after};
}

Wish grant_wish(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id, std::int64_t slot,
                std::int64_t pick, rules::rng::Source* rng) {
  namespace orbs = rules::starorbs;
  Json* c = store.record(identity_hex, char_id);
  const Json* held = c ? bag_entry(*c, slot) : nullptr;
  if (!held || number_at(*held, "type") != orbs::TRACKERS.back())
    return {std::string(REFUSE_NO_FULL_TRACKER)};
  if (pick != orbs::WISH_ARMOR && pick != orbs::WISH_EGG) return {std::string(REFUSE_NO_SUCH_WISH)};
  // The prize is drawn before room is judged, because the room needed depends on which item it is.
  const auto prize = orbs::wish_prize(
      *c, pick, [](const Json& who, const Json& pool) { return redeem_pool_items(who, pool); }, rng);
  if (!prize) {
    logger()->info("grant_wish: id={} wish {}: no prize of that kind for this character", char_id, pick);
    return {std::string(REFUSE_WISH_EMPTY)};
  }
  // The tracker emptied and the prize placed, on a copy first: a bag without room for
  // both changes nothing.
  const std::int64_t open = open_slots(store, c);
  Json inv = (*c)["inventory"];
  Json& tracker = inv[std::to_string(slot)];
  const std::int64_t qty = int_field(tracker, "qty", 1);
  if (qty > 1) {
    tracker["qty"] = qty - 1;
    // The emptied tracker is placed before the prize's room is checked, so one free slot is not
    // counted for both.
    const auto free = _first_empty_slot(inv, open);
    if (!free) return {std::string(REFUSE_NO_ROOM)};
    inv[std::to_string(*free)] = Json{{"type", orbs::TRACKERS.front()}, {"qty", 1}};
  } else {
    tracker["type"] = orbs::TRACKERS.front();
  }
  if (!bag_room(inv, prize->first, 1, open)) return {std::string(REFUSE_NO_ROOM)};
  (*c)["inventory"] = std::move(inv);
  if (!handed(add_item(store, identity_hex, char_id, prize->first, 1))) store.save(identity_hex);
  logger()->info("grant_wish: id={} wish {} from slot {}: {} ({})", char_id, pick, slot, prize->first,
                 prize->second);
  return {std::nullopt, prize->first, prize->second};
}

Charge spend_charge(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                    std::int64_t slot) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !(*c)["inventory"].is_object()) return {};
  Json& inv = (*c)["inventory"];
  const auto it = inv.find(std::to_string(slot));
  if (it == inv.end() || !it->is_object()) return {};
  const std::int64_t type = number_at(*it, "type");
  const auto& charges_of = rules::items::CHARGES();
  const auto ch = charges_of.find(type);
  if (ch == charges_of.end()) return {};
  const std::int64_t charges = ch->second;
  // With 3 charges, the first use leaves 2 and the second leaves 1. The third is the last: it
  // reports spent, with the full 3 as what is left.
  const std::int64_t used = number_at(*it, "used") + 1;
  const bool spent = used >= charges;
  // The count is reset before the removal, since removing the item may erase the entry the
  // iterator points to.
  if (spent) {
    (*it)["used"] = 0;
    remove_items(*c, Json(type), 1);
  } else {
    (*it)["used"] = used;
  }
  store.save(identity_hex);
  return spent ? Charge{charges, true} : Charge{charges - used, false};
}

}  // namespace ks2::server::accounts
