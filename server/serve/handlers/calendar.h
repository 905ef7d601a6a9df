// What the server tells a character by the clock rather than on request: at its entry into
// the world the time record (0x0f/0x03, built for that receiver), the timed effects still
// running (0x07/0x46, the seconds left of each stored end), a System line for what a
// grant queued or lost while the bag was full and the achievement titles its counts earned;
// the time record again on the hour; the online time reported tick by tick, with the status
// page again when it pays reputation and the System line of what a grant in play queued or
// lost since the last look; and at log-off the timed effects that end with the session
// struck and the online time left reported. The guild's share of each (its member seen at
// entry, the online time of its Reputation, the upkeep and the Titan week at entry) is
// guild_life.h's. The Deific board's week is closed at an entry and on the hour, as the
// guilds' days are.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "server/serve/context.h"
#include "server/serve/session.h"

namespace ks2::server::serve {

// The time record, the timers, the owed-item note (when a grant queued or lost anything) and the
// stored note taken, and the achievement titles the counts earned handed over (the titles
// told again when any was): what the entry into the world tells by the clock.
void calendar_entry(Session& s, Context& ctx);
// The Deific board's week closed when it turned: the titles moved on the stored
// characters, every titled told to everyone in play, the prizes of the titled in play
// handed over (each told of its prize, its purse, bag and titles), and the board sent
// again to everyone in play. The characters whose titles changed. Takes the loop itself.
std::vector<std::int64_t> deific_week(Context& ctx);
// The time record alone, as the entry sends it.
void time_told(Session& s, Context& ctx);
// The top of the hour: the server-time System line, then the time record behind it.
void hour_told(Session& s, Context& ctx);
// Seconds from now to the next top of the hour on the server's clock (1 to 3600).
double seconds_to_time_record();
// The seconds between online reports: the store's reputation hour, at most a minute.
std::int64_t online_report_seconds(Context& ctx);
// Banks `seconds` online for the session's character; the status page goes out again
// when the report paid reputation. What grants queued or lost since the last look is told
// here too (the owed-item note taken).
void online_report(Session& s, Context& ctx, std::int64_t seconds);
// A character leaving play: the timed effects that end at log-off struck and its last
// `online_seconds` reported, both on the stored record.
void logged_off(Context& ctx, std::string_view identity_hex, std::int64_t char_id,
                std::int64_t online_seconds);

}  // namespace ks2::server::serve
