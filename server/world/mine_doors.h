// The guild mines' doors and the Secretary's line on the stores: the mine rules (rules/mines)
// read on the guild store, the character's record and the Mine War's store, after the Guild
// War has caught up with its clock (its champion crowned once its Finals are over:
// guild_war.h). Whether a Mine War runs is the Mine War's document's to say: one runs while
// it holds a live war, which the war's run (`mine_war_look`) begins and settles by the event
// calendar. On the stores' loop thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "server/accounts/store/store.h"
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

// The Mine War run on its store, by the event calendar's WAR_EVENT entry (none: no war),
// on the war's clock (`now`): the war begins with the entry's opening ("live": its start and
// no scores yet); while it runs, the guild in the lead is told to every character in play
// once every LEAD_SECONDS of it (`mine_war_lead`); the opening's end settles it, the leader
// becoming the champion that holds the Contested Mine (`mine_war_win`), or nobody when no
// guild scored (`mine_war_none`, no champion). Each step is taken once and saved. Throws
// core::Error when the store cannot be read or written now.
void mine_war_look(Players& players, double now);

// A kill counted in the Mine War running now, for the guild of the killing character
// (its count up one, reached at `now`): the killer's notice (KILL_LINE, or NO_GUILD_KILL
// for one of no guild); nothing while no war runs. Throws as `mine_war_look`.
std::optional<std::string> mine_war_kill(rules::guilds::GuildStore& guilds, std::int64_t char_id, double now);

// A fight won against a spawn of event `event`: one of the mines' Miners (the Mine War's
// own event, WAR_EVENT) brought down counts as a kill in the war running now
// (`mine_war_kill`, reached at `now`), its notice left for the killer in play. Anything
// else counts nothing. A store that cannot be written is logged and counts nothing.
void miner_beaten(rules::guilds::GuildStore& guilds, Players& players, std::int64_t char_id,
                  std::string_view event, double now);

}  // namespace ks2::server::world
