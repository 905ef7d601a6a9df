// The chat of the players in play: a SAY answered to its sender on its channel (the bubble
// flag on Local and Party, the sender's links resolved), and a whisper delivered to the
// player in play of its target's whole name (`Players::named`) who takes the sender's
// messages (the friend store: no block, no refusal in its settings), its echo to the sender
// naming the target. A whisper to nobody in play, to oneself or to one who does not take it
// is refused with the "not online" System line, so that a block does not show, and reaches
// nobody. Delivery to the other players of a channel is not here yet. On the stores' loop
// thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/friends/store.h"
#include "server/world/players.h"

namespace ks2::server::world::chat {

// One System line from the server.
Push system_line(std::string_view text);

// What answers the SAY `body` of the character `me` (named `my_name`); nothing for a body
// that does not read or a text that cleans to nothing. A whisper delivered waits in
// `players` for its receiver; `friends` (may be null: no one blocks) says who takes it.
std::vector<Push> say(Players& players, rules::friends::FriendStore* friends, std::int64_t me,
                      std::string_view my_name, core::ByteView body);

}  // namespace ks2::server::world::chat
