// The development world's part of a character's quests: what it fixes of a quest's accept
// and the quest a new character starts under way. The requests themselves (the table, an
// accept, an advance) are the request layer's (server/serve/handlers/quests.cpp) on the
// stored log.
//
// What a quest rolls at its accept is handed to the store fixed, so a run of the
// development world shows the same names: a pick quest's suspects (its second the target),
// a fetch quest's first job, a hunt's first map, a treasure chart's spot and an errand's
// route (Elder Maren, then Gossip Lin) with the first parcel it buys and a question stop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "server/accounts/quest_log.h"
#include "tools/devserver/core.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::uint32_t ERRAND_QUESTION = 1'000'000;  // the first question of the questions file
inline constexpr std::uint32_t RIGHT_ANSWER = 1;  // the pick the development world's answer key takes
inline constexpr std::int64_t FIRST_QUEST = 1;

// The fixed rolls of each quest of the development install at `dir` (data/quests.json),
// read once; none for a quest it lacks or when the file does not read (logged).
std::function<server::accounts::AcceptArgs(std::int64_t quest)> dev_quest_rolls(
    const std::filesystem::path& dir);

// A character's first entry: the first quest is under way. On the core's loop thread.
void seed_first_quest(server::accounts::CharacterStore& store, const StoredCharacter& who);

// The development world's dialogue fight `fight` won by `who`: marked on its stored quest
// log (server/accounts/quest_desk), for the advance the win lets on.
void dialogue_fight_won(ServerCore& core, const StoredCharacter& who, std::int64_t fight);

}  // namespace ks2::devserver
