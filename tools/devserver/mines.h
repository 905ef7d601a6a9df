// The mines' doors and the Secretary's line on the development server, worked by the mine
// rules on the Guild War's store and the Mine War's (mine_war.json in the server's state
// folder, placed with the war's: guild_war.h). The Secretary tells a guild which of the two
// guild mines it holds (the guild request ACTION_MINES, answered by the guild result
// carrying the line), and every door into a mine map by choice asks the mine rule first.
// Whether a Mine War runs is the Mine War's document's to say: one runs while it holds a
// live war. Both ask after the Guild War has caught up with its clock (its champion crowned
// once its Finals are over).
//
// What is done inside a mine (the Pickaxe handed and taken back by map, its swings, Gem
// Sack mining) is the request layer's (server/serve/handlers/mines.cpp) on the character
// store's mine operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "rules/guilds/wire.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// Whether the Mine War's document holds a war that runs now. Throws core::IoError when the
// store cannot be read for a moment.
bool mine_war_live();

// The answer to the guild mines request of the character: the guild result with the line.
std::vector<Reply> mines_answer(ServerCore& core, const StoredCharacter& who,
                                const rules::guilds::Request& request);

// The refusal of a door into the map for the character, or nothing (a map that is no mine,
// a mine it may enter). A store that cannot be read refuses the mine's door.
std::optional<std::string> mine_door_refusal(ServerCore& core, const StoredCharacter& who,
                                             std::int64_t map_no);

}  // namespace ks2::devserver
