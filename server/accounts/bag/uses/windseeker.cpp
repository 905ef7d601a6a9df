/*
 * Sends a character to a numbered Hurricane spot for a charge. The prison, target and door tests
 * come before spend_charge, so a refusal from them leaves the charges as they were.
 */
#include "rules/events/levels.h"
#include "rules/events/table.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/trackers.h"
#include "server/accounts/bag/uses/uses.h"
#include "server/accounts/character/sentences.h"

namespace ks2::server::accounts::uses {

namespace {

// The Hurricane a Windseeker names (level * 100 + spot): its map and the spot's place.
std::optional<Place> hurricane_place(std::int64_t target) {
  const auto record = rules::events::event("hurricane");
  if (!record) return std::nullopt;
  // A target of 1203 splits into level 12 (1203 / 100) and spot 3 (1203 % 100).
  const auto level = rules::events::level_of(*record, Json(target / 100));
  if (!level) return std::nullopt;
  const auto spots = rules::events::hurricane_spots(Json(level->map));
  const std::int64_t spot = target % 100;
  // Spots count from 1, so spot 3 reads index 2. A target of 1200 gives spot 0 and is refused, as
  // is a negative remainder or a spot past the end of the list.
  if (spot < 1 || spot > static_cast<std::int64_t>(spots.size())) return std::nullopt;
  const auto& [x, y] = spots[static_cast<std::size_t>(spot - 1)];
  return Place{level->map, x, y};
}

}  // namespace

ItemUse windseeker(const UseCall& call) {
  // A prisoner keeps to his cell, and the charge with it.
  if (jail_of(call.store.record(call.identity_hex, call.char_id)) != nullptr)
    return refused(call, rules::prison::NO_TELEPORT);
  const auto place = hurricane_place(call.target);
  if (!place) return refused(call, REFUSE_NO_HURRICANE);
  if (const auto no = door_refusal(call, place->map)) return refused(call, *no);
  const Charge charge = spend_charge(call.store, call.identity_hex, call.char_id, call.slot);
  ItemUse out;
  out.place = place;
  out.charges_left = charge.left;
  out.spent = charge.spent;
  if (const Json* after = call.store.record(call.identity_hex, call.char_id)) out.record = *after;
  return out;
}

}  // namespace ks2::server::accounts::uses
