// Shared inside the events module: the warn-once registry that the table's reload clears.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "rules/events/table.h"

namespace ks2::rules::events::detail {

// True the first time `warning` is asked for since the event file was last read; so a
// warning about one entry is logged once per change of the file.
bool first_time(const std::string& warning);
// Forgets the warnings given (a new file was read).
void forget_warnings();
// "event 'k': a <kind> entry is unreadable: <element>", logged once per file change.
void warn_unreadable(const Entry& spec, std::string_view kind, const core::Json& element);
// The member `key` of an element read as an integer: `fallback` when absent (a member
// present as null does not read); nothing when it does not read.
std::optional<std::int64_t> member_int(const core::Json& element, std::string_view key,
                                       std::int64_t fallback);
// The pieces of a comma-separated switch that are all decimal digits once blanks are
// trimmed, in order ("30, x,20" -> 30, 20).
std::vector<std::int64_t> digit_list(std::string_view text);
// "Map" and the map number in at least three digits: "Map009", "Map1234".
std::string map_stem(std::int64_t map_no);
// "event 'k'" for messages.
std::string where(const Entry& spec);
// The event's `spawn` block: an empty object when unset; throws TableError when set but
// not an object.
const core::Json& spawn_block(const Entry& spec);

}  // namespace ks2::rules::events::detail
