/*
 * Changes bag entries in place on the character's stored record and saves once per successful use.
 * Both functions fetch the record from the store, return an empty result before any save when
 * there is nothing to work on, and otherwise edit the inventory object directly, so the caller
 * learns the outcome from the returned struct alone.
 */
#include "server/accounts/trackers.h"

#include "core/log.h"
#include "rules/dragonballs/constants.h"
#include "rules/dragonballs/dragonballs.h"
#include "rules/items/grants.h"
#include "server/accounts/bag.h"
#include "server/accounts/bag_counts.h"

namespace ks2::server::accounts {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.accounts");
}

}  // namespace

Mounted mount_dragon_ball(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || !(*c)["inventory"].is_object()) return {};
  Json& inv = (*c)["inventory"];
  std::optional<std::string> chosen;
  int best = -1;
  for (const auto& [key, entry] : inv.items()) {
    if (!entry.is_object()) continue;
    // The strict comparison with `best` keeps the first of equal trackers, and the upper bound
    // leaves out a full one, which the unchecked next_tracker below relies on.
    const int n = rules::dragonballs::mounted(number_at(entry, "type"));
    if (n >= 0 && n < static_cast<int>(rules::dragonballs::BALLS) && n > best) {
      best = n;
      chosen = key;
    }
  }
  if (!chosen) return {};
  Json& entry = inv[*chosen];
  const std::int64_t before = number_at(entry, "type");
  const std::int64_t after = *rules::dragonballs::next_tracker(before);
  std::int64_t slot = *integer_of(Json(*chosen));
  if (int_field(entry, "qty", 1) > 1) {
    // The free slot is found before anything changes, so a full bag leaves the stack whole. With 3
    // trackers in slot 4 and slot 7 free, slot 4 keeps 2 and the advanced one lies in slot 7,
    // which is the slot returned.
    const auto free = _first_empty_slot(inv, open_slots(store, c));
    if (!free) return {};
    entry["qty"] = int_field(entry, "qty", 1) - 1;
    inv[std::to_string(*free)] = Json{{"type", after}, {"qty", 1}};
    slot = *free;
  } else {
    entry["type"] = after;
  }
  store.save(identity_hex);
  logger()->info("mount_dragon_ball: id={} tracker {} -> {} in slot {}", char_id, before, after, slot);
  return {slot, before, after};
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
  // With 5 charges and "used" at 3, this use stores 4 and returns 1 left; the next reaches 5,
  // counts as spent and returns the full 5 with `spent` true, not 0.
  const std::int64_t used = number_at(*it, "used") + 1;
  const bool spent = used >= charges;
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
