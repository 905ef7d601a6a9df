// Who sees whom: the presence record of a player in play (0x03/0x50), built from its stored
// character and its record in play, and the pushes that keep the other players on its map
// up to date as it enters a map, walks, leaves it or logs off (the gone push, 0x03/0x51).
//
// A player's own client never gets its own record; the other players in play on the same
// map who have it in view (players.h's `in_view`) do, a mover coming into view as an arrival
// (its whole record) and one walking out of it as a departure (the gone push). A player
// entering a map is sent the records of those already there in its view. Players on other
// maps get nothing. On the battleground everyone on a match's copy is told of everyone there,
// and the players of another match's copy (guild_war.h's `same_battleground_copy`) nothing.
//
// On the stores' loop thread, as the stores and the players are.
#pragma once

#include <cstdint>
#include <optional>

#include "core/bytes.h"
#include "core/seam.h"
#include "server/accounts/store/store.h"
#include "server/world/players.h"

namespace ks2::rules::friends {
class FriendStore;
}
namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::world::presence {

// The whole record: the 64-byte base and every tail field the client reads.
KS2_TEST_SEAM inline constexpr std::size_t RECORD_BYTES = 156;

// What the records are read from: the character store, the players in play, and the
// guild store (the guild's name) and friend store (the spouse) where the program keeps them.
struct Reach {
  accounts::CharacterStore& characters;
  Players& players;
  rules::guilds::GuildStore* guilds = nullptr;
  rules::friends::FriendStore* friends = nullptr;
};

// The presence record of `character` (RECORD_BYTES long): its spot in play, its look, level,
// rebirth, class and gender, skill total, worn title, guild, the pet walking beside it,
// spouse, the flags of its fight, its Guild War team and the game master, and the name
// plate of its open vendor stall. Nothing for a
// character out of play or with no stored record.
std::optional<core::Bytes> record(const Reach& r, std::int64_t character);

// `character` stands on a map its presence was not told on yet (the location request
// after its entry, a teleport): the others on the map it was told on last are told it is
// gone, its record goes to the others in its view on the map it stands on, and theirs to it.
// Its client, which forgets them at its next zone load, is shown them again at its
// arrival's location save (`arrived`).
void enter_map(const Reach& r, std::int64_t character);
// A location save of `character` was taken (every zone load of its client ends with one):
// on a map it was not told on, as `enter_map`; else its record to the others, and, once
// after each arrival, the others' records to it.
void arrived(const Reach& r, std::int64_t character);
// The records of the others in its view on its map, sent to `character` alone, who is told
// of those alone from now on (its client forgot the ones before).
void show_map(const Reach& r, std::int64_t character);
// `character` walked, or something the others see of it changed (a stall opened or
// closed): its fresh record goes to the others on its map who see it (on a map it was not
// told on, as `enter_map`).
void walked(const Reach& r, std::int64_t character);
// From now on a player in play who comes to stand in a fight, or stands in one no more,
// has its fresh record told to the others on its map (as `walked`), so that they see it
// fight. The stores and players `r` names must outlive that.
void follow_fights(const Reach& r);
// Every other player on `map` is told `character` is gone.
void left_map(Players& players, std::int64_t character, std::int64_t map);
// `character`, whose presence was told on `map` (`Player::told_map`), logged off: once it
// is out of play (its last connection gone), every player on `map` is told it is gone; on
// the battleground, only those of the copy its war seat `war` (kept from before it left
// play) stood on.
void logged_off(Players& players, std::int64_t character, std::int64_t map,
                const std::optional<WarSeat>& war = std::nullopt);

// The gone push of `character`.
Push gone(std::int64_t character);

}  // namespace ks2::server::world::presence
