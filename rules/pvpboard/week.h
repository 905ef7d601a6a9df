// The board's day and week in server time: the day turns at midnight on the server's wall
// clock (not at the 5 AM daily reset), the week runs from Sunday 00:00 to the next Sunday
// 00:00. Moments are UTC epoch seconds, nothing for the present. The Deific board keeps its
// week by these too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ks2::rules::pvpboard {

// UTC epoch seconds of the Sunday 00:00 (server time) that starts the moment's week.
std::int64_t week_start(std::optional<double> epoch = std::nullopt);
// The server-zone date of the moment, "YYYY-MM-DD".
std::string day_key(std::optional<double> epoch = std::nullopt);
// The date of the week's Sunday, "YYYY-MM-DD".
std::string week_key(std::optional<double> epoch = std::nullopt);
// Whole seconds until the next Sunday 00:00 server time (a real local midnight, so a week
// with a clock change is an hour shorter or longer); never negative.
std::int64_t seconds_left(std::optional<double> epoch = std::nullopt);

}  // namespace ks2::rules::pvpboard
