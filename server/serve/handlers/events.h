// The world's events served on the stored record, shared with the item use's row
// (items.cpp) and the program that seats a character: a container, a Revude Ticket, a
// Rumor Scroll, an Honor Fragment or the Honor Flag used from the bag, and what the entry
// into the world tells of the rumours.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "server/serve/context.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

inline constexpr std::string_view NO_GAMBLER_HERE = "Nobody here takes a stake.";
inline constexpr std::string_view ONLY_THE_MESSENGER = "Only the Messenger spreads a rumour.";
inline constexpr std::string_view ONLY_THE_DEIFIC_NPC =
    "Only the giver of the Deific quest takes the Honor Flag and its fragments.";
inline constexpr std::string_view HONOR_FRAGMENTS_MISSING = "The four Honor Fragments make the Honor Flag.";
inline constexpr std::string_view NO_TRIP_HERE = "Nobody here takes you there.";
inline constexpr std::string_view TRIP_UNDER_WAY = "You are on that trip already.";
inline constexpr std::string_view TRIP_TOO_LOW = "You are not strong enough for that trip yet.";
inline constexpr std::string_view TRIP_NOT_NOW = "That trip cannot be made now.";

// The NPC the character talks to while it stands in reach (the talk alone with the gate off).
std::optional<std::int64_t> talking_to(const Session& s, const Context& ctx);
// A System line in the chat window.
Answer system_line(std::string_view text);

// Whether a use of an item of `type` is this family's: the God's Chest, the Sealed Box, a
// Gold Box, the Revude Ticket, a Rumor Scroll, an Honor Fragment, the Honor Flag.
bool event_item(std::int64_t type);
// The use of such an item in `slot` (the request's target: the chest's pick, the NPC a
// scroll or the flag is given to); its answers go to `ctx.out`.
void event_use(Session& s, Context& ctx, std::int64_t slot, std::int64_t type, std::int64_t target);
// What the entry into the world tells: the rumours the character may hear and its own.
void events_entry(Session& s, Context& ctx);
// Strikes the unbelieved rumours whose hour is over: each spreader in play is told its
// rumour died down (CODE_EXPIRED with its lists) and everyone else in play is pushed its
// lists as they then stand; nothing is told when none lapsed. Takes the loop itself.
void rumor_sweep(Context& ctx);
// Tells everyone in play the calendar's lines due ahead of an opening after `looked` (the
// moment of the last look; nothing: the first look, which tells nothing) up to the clock's
// now, and answers now: the caller keeps it for its next look, so that each line is told
// once however many connections look. Takes the loop itself.
double event_heralds(Context& ctx, std::optional<double> looked);
// Tells everyone in play the events' state (0x03/0x70) when an event opened or closed since
// the last look, that is when the events live now (answered for the caller's next look)
// differ from `told`; the first look (nothing) tells nothing. Takes the loop itself.
std::vector<std::int64_t> event_turns(Context& ctx, const std::optional<std::vector<std::int64_t>>& told);

}  // namespace ks2::server::serve
