// The timed events' spawns of the development world: the board is the world's one board of
// spawns (server/world/spawns.h), which the server core keeps in its state folder
// (event_spawns.json) and the request layer's spawn row and look serve. What stays here is
// the development world's Assistant, whose hint tells where Zuvevad Uvura hides.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/devserver/core.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

// The Assistant's hint of where Zuvevad Uvura hides (0x03/0xA5) for character `char_id`:
// found by it already in this opening, seen (the part of his map, named beside a decoy map
// in a random order), or nobody has seen him. Nothing when the world has no such event.
std::vector<Reply> zadud_hint(ServerCore& core, std::int64_t char_id);

}  // namespace ks2::devserver
