// The development server's part of the world's events: the names of the weekly boards'
// stores (the duel points board and the Deific board) in the state folder, which the server
// library tells at the entry (server/serve/entry.h). The stores (the Daily Blessings', carried
// once from the development world's data folder, and the dragon-ball hunt's) are the
// server library's (server/accounts/world_stores.h).
// The redeems, the chests and boxes, the gamblers, the Revude Ticket and the rumours are the
// request layer's rows on the stored record (server/serve/handlers/events.cpp); the
// dragon-ball hunt is too (handlers/hunt.cpp), on its store kept in the state folder.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "rules/deific/board.h"
#include "server/accounts/world_stores.h"
#include "tools/devserver/reply.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {

class ServerCore;

// The weekly boards' stores in the server's state folder.
using server::accounts::PVP_BOARD_FILE;
inline constexpr std::string_view DEIFIC_BOARD_FILE = rules::deific::FILE_NAME;

}  // namespace ks2::devserver
