// The development server's part of the world's events: the Daily Blessings' store kept in
// the server's state folder (carried there once from the development world's data folder),
// the timed events' state push at the world entry, and the weekly boards (the duel points
// board and the Deific board) told at the entry from their stores in the state folder.
// The redeems, the chests and boxes, the gamblers, the Revude Ticket and the rumours are the
// request layer's rows on the stored record (server/serve/handlers/events.cpp); the
// dragon-ball hunt is too (handlers/hunt.cpp), on its store kept in the state folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

class ServerCore;

// The weekly boards' stores in the server's state folder.
inline constexpr std::string_view PVP_BOARD_FILE = "pvp_board.json";
inline constexpr std::string_view DEIFIC_BOARD_FILE = "deific_board.json";

// The timed events' state push (0x03/0x70) at `now` (epoch seconds; nothing: the clock), as
// the event rules read the world's events table (rules/events/timed.h).
Reply event_state(std::optional<double> now = std::nullopt);

// The Daily Blessings' store of the server's state folder.
inline constexpr std::string_view BLESSINGS_FILE = "daily_blessings.json";
// Keeps the Daily Blessings' store in the state folder `state`. A store the data folder
// of the development world `world` held before (and the state folder has none yet) is
// carried into it first, the old file renamed aside with MIGRATED_SUFFIX so that it is
// read once; a carry that fails is logged and the old file stays in use, so that no claim
// is lost. An empty `world` carries nothing.
void keep_blessings_in(const std::filesystem::path& state, const std::filesystem::path& world);

// The dragon-ball hunt's store of the server's state folder: the seven standing balls.
inline constexpr std::string_view DRAGONBALLS_FILE = "dragonballs.json";
// Keeps the hunt's store in the state folder `state` (KS2_DRAGONBALLS_PATH still wins).
void keep_hunt_in(const std::filesystem::path& state);

// The two weekly boards as they stand for the character, told at its world entry; none when
// a board's store does not read (logged).
std::vector<Reply> weekly_boards(ServerCore& core, const StoredCharacter& who);

}  // namespace ks2::devserver
