// The world's events served on the stored record, shared with the item use's row
// (items.cpp) and the program that seats a character: a container, a Revude Ticket or a
// Rumor Scroll used from the bag, and what the entry into the world tells of the rumours.
#pragma once

#include <cstdint>
#include <string_view>

#include "server/serve/context.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

inline constexpr std::string_view NO_GAMBLER_HERE = "Nobody here takes a stake.";
inline constexpr std::string_view ONLY_THE_MESSENGER = "Only the Messenger spreads a rumour.";

// Whether a use of an item of `type` is this family's: the God's Chest, the Sealed Box, a
// Gold Box, the Revude Ticket, a Rumor Scroll.
bool event_item(std::int64_t type);
// The use of such an item in `slot` (the request's target: the chest's pick, the NPC a
// scroll is given to); its answers go to `ctx.out`.
void event_use(Session& s, Context& ctx, std::int64_t slot, std::int64_t type, std::int64_t target);
// What the entry into the world tells: the rumours the character may hear and its own.
void events_entry(Session& s, Context& ctx);

}  // namespace ks2::server::serve
