// The timed events' spawns of the development world: the board is the world's one board of
// spawns (server/world/spawns.h), which the server core keeps in its state folder
// (event_spawns.json) and the request layer's spawn row and look serve; its names are used
// here as the development server's. What stays here is the development world's Assistant,
// whose hint tells where Zuvevad Uvura hides.
#pragma once

#include <cstdint>
#include <vector>

#include "server/world/spawns.h"
#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

using server::world::ClaimAnswer;
using server::world::EVENT_SPAWNS_FILE;
using server::world::EventSpawns;
using server::world::FIRST_SPAWN_ID;
using server::world::has_spawns;
using server::world::place_hidden;
using server::world::RAID_DAMAGE_DEFAULT;
using server::world::RaidState;
using server::world::SPAWN_BUSY;
using server::world::SPAWN_CLOSED;
using server::world::SPAWN_ELSEWHERE;
using server::world::SPAWN_GONE;
using server::world::SPAWN_HIDDEN;
using server::world::SPAWN_LOW_LEVEL;
using server::world::SPAWN_NO_BAND;
using server::world::SPAWN_NO_EVENT;
using server::world::SPAWN_NO_FIGHT;
using server::world::SPAWN_OUT_OF_ORDER;
using server::world::SPAWN_OUT_OF_REACH;
using server::world::SpawnClaim;
using server::world::StandingSpawn;

// The Assistant's hint of where Zuvevad Uvura hides (0x03/0xA5) for character `char_id`:
// found by it already in this opening, seen (the part of his map, named beside a decoy map
// in a random order), or nobody has seen him. Nothing when the world has no such event.
std::vector<Reply> zadud_hint(ServerCore& core, std::int64_t char_id);

}  // namespace ks2::devserver
