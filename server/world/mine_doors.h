// The guild mines' doors and the Secretary's line on the stores: the mine rules (rules/mines)
// read on the guild store, the character's record and the Mine War's store, after the Guild
// War has caught up with its clock (its champion crowned once its Finals are over:
// guild_war.h). Whether a Mine War runs is the Mine War's document's to say: one runs while
// it holds a live war. On the stores' loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store.h"
#include "server/world/players.h"

namespace ks2::rules::guilds {
class GuildStore;
}

namespace ks2::server::world {

// Whether the Mine War's document holds a war that runs now. Throws core::IoError when the
// store cannot be read for a moment.
bool mine_war_live();

// The Secretary's line on which of the two guild mines the character's guild holds: told
// (true, the line), or (false, WAR_STORE_FAILED) when a store cannot be read now.
std::pair<bool, std::string> guild_mines_line(accounts::CharacterStore& characters,
                                              rules::guilds::GuildStore& guilds, Players& players,
                                              std::string_view identity, std::int64_t char_id, double now);

// The refusal of a door into map `map_no` for the character, or nothing (a map that is no
// mine, a mine it may enter). A store that cannot be read shuts the mine's door
// (WAR_STORE_FAILED).
std::optional<std::string> mine_door_refusal(accounts::CharacterStore& characters,
                                             rules::guilds::GuildStore& guilds, Players& players,
                                             std::string_view identity, std::int64_t char_id,
                                             std::int64_t map_no, double now);

}  // namespace ks2::server::world
