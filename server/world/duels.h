// Duels between two players in play, fought in the fights registry (fights.h): the judging
// of a challenge from what the server holds (the players in play, the stored records, the
// guild store), its start, and what its end runs once the registry's settlement is in (the
// Kung Fu board's points of a counted duel, a player kill's toll, kill and sentence, and on
// the battleground the loser's fall in the Guild War, guild_war.h's `war_fell`).
//
// Nothing of the challenge body is trusted beyond the target's id. A challenge is refused
// with the duel rules' notice (0x03/0xA1) and nothing changes when the challenger serves a
// sentence or stands in a fight, the target is not in play (or is the challenger), stands
// on another map, in another match's copy of the battleground or out of reach, serves a
// sentence, stands in a fight, is of the challenger's own guild, or allows no challenges
// (unless the challenge is a player kill: under the Devil's Blood on a wild map); a player in play that is
// not stored (a scripted character of the world) refuses every challenge.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rules/common/rng.h"
#include "server/accounts/store.h"
#include "server/world/fights.h"
#include "server/world/players.h"

namespace ks2::rules::guilds {
class GuildStore;
}
namespace ks2::rules::pvpboard {
class Board;
}

namespace ks2::server::world {

// The Devil's Blood's timed effect on a character record.
inline constexpr std::string_view BLOOD_EFFECT = "encounter_boost_until";
// Where the loser of a player kill wakes: the duel square of the home town.
inline constexpr std::pair<std::int64_t, std::int64_t> HOME_SPOT{400, 300};
// Who sent down a killer whose sentence the dice granted, as its jail record says.
inline constexpr std::string_view JAILED_FOR_KILLS = "pk";

// The duel notice body (0x03/0xA1): u32 code, u32 value, the 16-byte name field.
Push duel_notice(std::int64_t code, std::uint32_t value, std::string_view name = {});

// What a duel reaches: all of it lives as long as the server (the end runs after the
// challenging request is answered). `guilds` and `board` may be empty (no guild check, no
// points).
struct DuelHall {
  accounts::CharacterStore& chars;
  Players& players;
  Fights& fights;
  rules::rng::Source& random;
  rules::guilds::GuildStore* guilds = nullptr;
  rules::pvpboard::Board* board = nullptr;
};

// A challenge of `from` (stored under `identity`) to `target`: the refusal notice, or the
// duel's opening for the challenger (the challenged side's is left for it in play). Its
// rounds wait `wait` for orders. Loop thread only.
std::vector<Push> challenge(const DuelHall& hall, std::string_view identity, std::int64_t from,
                            std::int64_t target, FightClock::time_point now, FightClock::duration wait);

}  // namespace ks2::server::world
