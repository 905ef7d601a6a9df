// The development world's part of the chat (a SAY itself is the request layer's row,
// server/serve/handlers/chat.cpp, on server/world/chat): a System line from the server, an
// announcement to everyone in play, and the scripted second player's (visitor.h) answer to
// a whisper that reached her.
#pragma once

#include <string_view>
#include <vector>

#include "proto/qkframe.h"
#include "tools/devserver/reply.h"

namespace ks2::devserver {

inline constexpr std::string_view VISITOR_ANSWER = "Got your whisper! Meet me by the well #05";

// One line on the System channel, from the server.
Reply system_line(std::string_view text);

class FriendBook;
// An announcement: one System line to every character in play, delivered with each one's
// next pushes. Runs on the core's loop thread, as the friend book does.
void announce(FriendBook& book, std::string_view text);

// The request layer's answer to `f`, with Sable's answer after it when `f` is a whisper
// the answer shows delivered to her.
std::vector<Reply> with_visitor_answer(const proto::QKFrame& f, std::vector<Reply> answered);

}  // namespace ks2::devserver
