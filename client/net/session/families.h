// The registration of the mirror's families into the session's dispatch table, one
// function per family file (bag.cpp, status.cpp, ...). Internal to the session.
#pragma once

#include <vector>

#include "client/net/session.h"
#include "core/peer_log.h"

namespace ks2::client::net::session {

// The log of the frames the session drops (a body that does not read, too many of a
// kind): what the server sent is escaped, and a flood of them is paced.
const core::log::PeerLog& dropped_frames();

void register_bag_frames(Session& s);       // 0x07, 0x0a
void register_status_frames(Session& s);    // 0x05, 0x0d
void register_quest_frames(Session& s);     // 0x04
void register_guild_frames(Session& s);     // 0x06
void register_world_frames(Session& s);     // 0x03: events and the social world
void register_fight_frames(Session& s);     // 0x0c
void register_chat_frames(Session& s);      // 0x0f
void register_presence_frames(Session& s);  // 0x03: other players
void register_party_frames(Session& s);     // 0x03: the party
void register_trade_frames(Session& s);     // 0x03: trades
void register_event_frames(Session& s);     // 0x03: the Survival Test (world.cpp)
void register_friend_frames(Session& s);    // 0x03: friends, marriage, fireworks (design: _friend_frame)

}  // namespace ks2::client::net::session
