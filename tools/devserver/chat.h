// The development server's chat: every SAY comes back to its sender on its channel, as
// the game server would echo it (the bubble flag on Local and Party, the sender's links
// as resolved tokens). A whisper goes to the character of its target's name when that one
// is in play and takes the sender's messages (it neither blocks the sender nor refuses
// messages in its friend settings): the receiver gets the line with its next pushes, and
// the scripted second player (visitor.h) answers at once. A whisper to nobody in play, to
// oneself or to a receiver who does not take it is refused with the game server's "not
// online" System line, so that a block does not show, and nothing is delivered. A whisper
// without a target name gets the line that tells how to set one, and a System line from a
// player the game server's refusal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

class ServerCore;

inline constexpr std::string_view VISITOR_ANSWER = "Got your whisper! Meet me by the well #05";

struct Speaker {
  std::uint32_t id = 0;
  std::string name;
};

// One line on the System channel, from the server.
Reply system_line(std::string_view text);

class FriendBook;
// An announcement: one System line to every character in play, delivered with each one's
// next pushes. Runs on the core's loop thread, as the friend book does.
void announce(FriendBook& book, std::string_view text);

// The pushes that answer one SAY body of the character `who`; nothing for a body that does
// not parse. A delivered whisper waits in the server core's friend book for its receiver.
std::vector<Reply> answer_say(core::ByteView body, const Speaker& who, ServerCore& server);

}  // namespace ks2::devserver
