// The Guild War's steps on the stores: the war's own store (rules/guildwar, placed by the
// program), the guild store and the character store, with its lines told to the players in
// play. On the stores' loop thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "server/accounts/store.h"
#include "server/world/players.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::world {

// What a war request is answered when the war's store cannot be read or written now.
inline constexpr std::string_view WAR_STORE_FAILED =
    "The Guild War's rolls cannot be read now. Try again later.";

// The war's steps due by `now` (the war's clock), each taken once: the first round drawn at
// the registration's close (no war for fewer than two guilds); each later round formed from
// the one before an hour before it opens; every live match of a round whose battle time is
// over settled (points, the first point, then the seed) with its result line told to every
// character in play; the pairing lines of each formed round told from an hour before it
// until it ends; once the Finals are over, their winner crowned champion and the champion's
// titles brought in line (`mark_war_champions`). Throws core::Error when the war's store
// cannot be read or written.
void catch_up_war(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds, Players& players,
                  double now);

// The champion's titles in line with the reigning guild on every stored character: its
// members hold them, every other character loses them.
void mark_war_champions(accounts::CharacterStore& characters, rules::guilds::GuildStore& guilds);

// The character's guild registered for the week's war (its head alone, inside the week's
// window): whether it was, and the confirmation or the refusal. Throws core::Error as
// `catch_up_war` does.
struct WarRegistration {
  bool done = false;
  std::string text;
};
WarRegistration register_for_war(rules::guilds::GuildStore& guilds, std::int64_t char_id);

}  // namespace ks2::server::world
