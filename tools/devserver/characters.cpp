/*
 * Turns stored character records into Hero values and writes a character's spot back. A record is
 * read field by field into a Hero, which is then moved to its saved spot when the store has one.
 * CharacterDesk does both for one identity, inside the core's loop call. The dev_ functions build
 * a short-lived desk for the development account, finding its identity in one loop call and using
 * the store in the next.
 */
#include "tools/devserver/characters.h"

#include <algorithm>

#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/location.h"
#include "server/auth/passwords.h"

namespace ks2::devserver {

namespace {

namespace store = server::accounts;
using core::Json;

// A stored whole number held to 0..cap; `fallback` when it does not read.
std::int64_t held(const Json& record, std::string_view key, std::int64_t fallback, std::int64_t cap) {
  try {
    // The bounds apply to what was read: with a cap of 65535, a stored 70000 gives 65535 and -5
    // gives 0.
    return std::clamp<std::int64_t>(store::int_field(record, key, fallback), 0, cap);
  } catch (const std::exception&) {
    return fallback;
  }
}

// `h` set down at the saved spot `spot` (a map of 0: where it stands already).
void place_at(Hero& h, const Json& spot) {
  const std::int64_t map = held(spot, "map", 0, 0xFFFFFFFF);
  // A missing, unreadable or negative map also reads as 0, and then the saved x and y are ignored
  // too.
  if (map <= 0) return;
  h.map = static_cast<std::uint32_t>(map);
  // Each coordinate falls back alone, so a spot with a map and no x keeps its y and takes the
  // spawn's x.
  h.x = static_cast<std::uint32_t>(held(spot, "x", SPAWN_X, store::MAX_COORD));
  h.y = static_cast<std::uint32_t>(held(spot, "y", SPAWN_Y, store::MAX_COORD));
}

// A stored record as the conversations read it, at the spawn; nothing for a record without
// an id or a name.
std::optional<Hero> hero_of_record(const Json& record) {
  if (!record.is_object()) return std::nullopt;
  Hero h;
  h.id = static_cast<std::uint32_t>(held(record, "id", 0, 0xFFFFFFFF));
  const Json* name = store::field(record, "name");
  // `held` answers 0 for a missing, unreadable or negative id, so this one test covers them all.
  if (h.id == 0 || !name || !name->is_string()) return std::nullopt;
  h.name = name->get<std::string>();
  // Held first, then wrapped: class 5 reads as 1, while 300 is held to 255 and reads as 3.
  h.cls = static_cast<int>(held(record, "class", 0, 255)) % 4;
  h.gender = static_cast<int>(held(record, "gender", 0, 255)) % 2;
  h.level = static_cast<int>(std::max<std::int64_t>(1, held(record, "level", 1, 0xFFFF)));
  const Json* spare = store::field(record, SPARE_FIELD);
  h.spare = spare && spare->is_boolean() && spare->get<bool>();
  return h;
}

}  // namespace

std::string dev_identity(ServerCore& core) {
  const auto record = server::auth::get(core.accounts(), DEV_ACCOUNT);
  return record ? server::auth::roster_key(*record) : std::string();
}

bool development_identity(ServerCore& core, std::string_view identity) {
  // An account without a record gives an empty identity in dev_identity, which must not pass for a
  // development one.
  if (identity.empty()) return false;
  for (const std::string_view name : {DEV_ACCOUNT, SECOND_ACCOUNT}) {
    const auto record = server::auth::get(core.accounts(), name);
    if (record && server::auth::roster_key(*record) == identity) return true;
  }
  return false;
}

std::optional<Hero> stored_hero(store::CharacterStore& characters, std::string_view identity,
                                const Json& record) {
  std::optional<Hero> h = hero_of_record(record);
  if (!h) return h;
  if (const auto spot = store::location_for(characters, identity, h->id)) place_at(*h, *spot);
  return h;
}

std::vector<Hero> CharacterDesk::heroes() {
  return core_.call([&] {
    std::vector<Hero> out;
    for (const Json& rec : core_.characters().characters_for(identity_)) {
      // A record that does not read is left out, so the list may be shorter than the roster.
      if (auto h = stored_hero(core_.characters(), identity_, rec)) out.push_back(std::move(*h));
    }
    return out;
  });
}

std::optional<Hero> CharacterDesk::hero(std::uint32_t id) {
  // The record, with the spot it re-enters the world at as the store saved it.
  return core_.call([&]() -> std::optional<Hero> {
    const auto rec = core_.characters().find_character(identity_, id);
    return rec ? stored_hero(core_.characters(), identity_, *rec) : std::nullopt;
  });
}

bool CharacterDesk::save_spot(std::uint32_t id, std::int64_t map, std::int64_t x, std::int64_t y) {
  // The store's pointer is tested inside the loop call, and only the bool leaves it.
  return core_.call(
      [&] { return store::set_location(core_.characters(), identity_, id, map, x, y) != nullptr; });
}

std::optional<Hero> dev_character(ServerCore& core, std::uint32_t id) {
  return CharacterDesk(core, core.call([&] { return dev_identity(core); })).hero(id);
}

std::vector<Hero> dev_characters(ServerCore& core) {
  return CharacterDesk(core, core.call([&] { return dev_identity(core); })).heroes();
}

bool place_dev_character(ServerCore& core, std::uint32_t id, std::uint32_t map, std::uint32_t x,
                         std::uint32_t y) {
  return CharacterDesk(core, core.call([&] { return dev_identity(core); })).save_spot(id, map, x, y);
}

}  // namespace ks2::devserver
