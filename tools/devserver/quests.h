// The development world's part of a character's quests: the quest a new character starts
// under way, and a win of the world's own dialogue fights marked on the stored log. The
// requests themselves (the table, an accept and what it rolls, an advance) are the request
// layer's (server/serve/handlers/quests.cpp) on the stored log.
#pragma once

#include <cstdint>

#include "server/accounts/quest_log.h"
#include "tools/devserver/core.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t RIGHT_ANSWER = 1;  // the pick the development world's answer key takes
using server::accounts::FIRST_QUEST;

// A character's first entry: the first quest is under way. On the core's loop thread.
void seed_first_quest(server::accounts::CharacterStore& store, const StoredCharacter& who);

// The development world's dialogue fight `fight` won by `who`: marked on its stored quest
// log (server/accounts/quest_desk), for the advance the win lets on.
void dialogue_fight_won(ServerCore& core, const StoredCharacter& who, std::int64_t fight);

}  // namespace ks2::devserver
