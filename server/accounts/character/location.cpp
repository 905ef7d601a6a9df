/*
 * Reads and writes the one `location` member of a stored character, the write saving the
 * identity's records at once.
 */
#include "server/accounts/character/location.h"

#include <algorithm>

namespace ks2::server::accounts {

std::optional<Json> location_for(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id) {
  const Json* c = store.record(identity_hex, char_id);
  if (!c) return std::nullopt;
  const Json* spot = field(*c, "location");
  // A null or empty `location` counts as no spot, just as a missing one does.
  if (!spot || spot->is_null() || spot->empty()) return std::nullopt;
  return *spot;
}

const Json* set_location(CharacterStore& store, std::string_view identity_hex, std::int64_t char_id,
                         std::int64_t map_no, std::int64_t x, std::int64_t y) {
  Json* c = store.record(identity_hex, char_id);
  if (!c || map_no <= 0) return nullptr;
  Json spot = Json::object();
  spot["map"] = map_no;
  // Clamped, not refused: an x of -5 is stored as 0.
  spot["x"] = std::clamp<std::int64_t>(x, 0, MAX_COORD);
  spot["y"] = std::clamp<std::int64_t>(y, 0, MAX_COORD);
  (*c)["location"] = std::move(spot);
  store.save(identity_hex);
  return c;
}

}  // namespace ks2::server::accounts
