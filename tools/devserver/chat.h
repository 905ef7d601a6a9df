// The development server's chat: every SAY comes back to its sender on its channel, as
// the game server would echo it (the bubble flag on Local and Party, the sender's links
// as resolved tokens), and a whisper to the scripted second player (visitor.h) gets her
// answer. A whisper to anybody else, or a System line from a player, is refused with the
// game server's System line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::string_view VISITOR_ANSWER = "Got your whisper! Meet me by the well #05";

struct Speaker {
  std::uint32_t id = 0;
  std::string name;
};

// One line on the System channel, from the server.
Reply system_line(std::string_view text);

// The pushes that answer one SAY body; nothing for a body that does not parse.
std::vector<Reply> answer_say(core::ByteView body, const Speaker& who);

}  // namespace ks2::devserver
