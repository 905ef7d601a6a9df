// The development world's guilds, on the server's guild store (guilds.json in its state
// folder, reached through ServerCore::call). A store that holds no guild is seated once:
// "Amberwatch", headed by the development account's first character, with four members
// and one applicant waiting, War EXP that opens the Guild Shop's first rows and Service Rate
// for its head to spend there, and two guilds open to join, headed by townsfolk; each purse
// holds its head's donation, well over the daily upkeep's floor. From then
// on the store is the one truth: every request changes it and a restart keeps it.
//
// The guild desks' requests and the guild information are the request layer's
// (server/serve/handlers/guilds.cpp, on accounts/guild_desk), as are the Guild War's
// requests and the mines' line (world/guild_war, world/mine_doors); every other member in
// play is sent the Guild Bank as it stands after a member's move in it (store_bag.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

inline constexpr std::string_view DEV_GUILD_NAME = "Amberwatch";
// What the development guilds are seated with: each purse (its head's donation), and
// Amberwatch's War EXP and its head's Service Rate, for the Guild Shop.
inline constexpr std::int64_t DEV_GUILD_PURSE = 2'000'000;
inline constexpr std::int64_t DEV_GUILD_WAR_EXP = 100;
inline constexpr std::int64_t DEV_HEAD_SERVICE = 300;

// Seats the development guilds with `head` at the head of Amberwatch when the guild store
// holds no guild; whether it did.
bool seat_dev_guilds(ServerCore& core, const Hero& head);

}  // namespace ks2::devserver
