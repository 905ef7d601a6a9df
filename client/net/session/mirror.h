// The session's mirror of the game: everything the server pushes after the roster, one
// plain field per thing the server says, a `_version` counter beside the fields that
// windows redraw on, and poll lists of one-shot answers that a poll operation hands out
// whole (leaving an empty list).
//
// Every push is kept as a typed record: bodies whose layout belongs to a rules module
// (gems, holy sets, pets, skills, guilds, friends, marriage, the mailbox, quests) are read
// by that module's reader, the others by the session's own (bodies.h, social.h,
// pushes.h).
//
// Every list that grows from server pushes is capped: a hostile server cannot make the
// client hold more than a fixed number of unread answers (mirror/caps.h, with the poll
// list and its helpers).
//
// Each family's records and fields are a header of mirror/: bag.h (bag, items and shops),
// status.h (status, pets, skills and titles), quests.h (quests, forging, mentors, rumours,
// mute), guild.h (guild and guild war), events.h (events, season, survival, the clock and
// chat), world.h (the social world), friends.h (friends and marriage) and fight.h. This
// header gathers them into the one mirror the session holds.
#pragma once

#include <chrono>
#include <functional>

#include "client/net/session/mirror/bag.h"
#include "client/net/session/mirror/caps.h"
#include "client/net/session/mirror/events.h"
#include "client/net/session/mirror/fight.h"
#include "client/net/session/mirror/friends.h"
#include "client/net/session/mirror/guild.h"
#include "client/net/session/mirror/quests.h"
#include "client/net/session/mirror/status.h"
#include "client/net/session/mirror/world.h"

namespace ks2::client::net::session {

// ---- The whole mirror -------------------------------------------------------------------------

struct MirrorState : BagState,
                     StatusState,
                     QuestFamilyState,
                     GuildState,
                     EventState,
                     WorldState,
                     FriendState,
                     FightState {
  // The session's monotonic clock in seconds; tests may replace it.
  std::function<double()> clock = [] {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  };
};

}  // namespace ks2::client::net::session
