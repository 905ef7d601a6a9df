// A practice bout the character only watches: Recruit Ada, a stored character of the
// development world whom the server plays, against the world's Scarecrow fight, fought by
// the battle engine in the server's registry of fights (server/world/fights:
// `Fights::start_bout`). The guard's "Let me watch a bout." is the request layer's fight row
// (server/serve/handlers/fight.cpp), which asks the world for the bout (`watched_bout`) and
// seats the character as one of its watchers as on the duel's watch path (`Fights::watch`).
// Its rounds go at the pace of the watchers' acknowledgements, which are the fight rows'
// too; its end is the engine's settlement of Ada, the watcher told the end and paid
// nothing. A bout of Ada's still running is watched rather than a second one started.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/devserver/core.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

// The fight the guard offers to let the character watch.
inline constexpr std::uint32_t WATCH_FIGHT = 2;
// Recruit Ada, stored under this id with her own identity, and the level she fights at.
inline constexpr std::uint32_t ADA_ID = 700001;
inline constexpr std::string_view ADA_NAME = "Recruit Ada";
inline constexpr std::int64_t ADA_LEVEL = 12;
// The world's authored fight (encounters.json) she is matched against: one Scarecrow.
inline constexpr std::int64_t WATCH_PACK = 9201;

// Ada as a stored character, made on first use (her script brings her to her level and her
// full bars before each bout). On the loop's thread.
StoredCharacter bout_fighter(server::accounts::CharacterStore& store);

// Ada's bout for a watcher: the one running, or one started now, its first round a moment
// after `now` (once the client's entry dissolve has played), each later one on the
// watchers' acknowledgements or `wait` after the round before; nothing when it could not
// start. On the loop's thread.
std::optional<std::int64_t> watched_bout(ServerCore& core, Clock::time_point now, Clock::duration wait);

}  // namespace ks2::devserver
