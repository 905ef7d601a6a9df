// Shared inside the events module: the warn-once registry that the table's reload clears.
#pragma once

#include <string>

namespace ks2::rules::events::detail {

// True the first time `warning` is asked for since the event file was last read; so a
// warning about one entry is logged once per change of the file.
bool first_time(const std::string& warning);
// Forgets the warnings given (a new file was read).
void forget_warnings();

}  // namespace ks2::rules::events::detail
