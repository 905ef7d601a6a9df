// The development world's answer key. A character's quests are the server library's: the
// first quest a new character starts under way (server/accounts/quests/log's
// `start_first_quest`, which the roster's choice runs), a dialogue fight's win marked on the
// stored log (the fight row), and the table, an accept and what it rolls and an advance
// (the request layer's rows, server/serve/handlers/quests.cpp).
#pragma once

#include <cstdint>

#include "server/accounts/quests/log.h"

namespace ks2::devserver {

inline constexpr std::uint32_t RIGHT_ANSWER = 1;  // the pick the development world's answer key takes
using server::accounts::FIRST_QUEST;

}  // namespace ks2::devserver
