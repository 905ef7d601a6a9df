// The timed events' state push (0x03/0x70) as the calendar has it at a moment: a row for
// every event of the table that has a calendar (an anchored schedule or weekly rows), live
// with the seconds until it closes and its closing time, or the seconds until its next
// opening and that opening's time. An event whose calendar does not read is left out
// (logged); a table that does not read gives no rows.
#pragma once

#include "core/bytes.h"
#include "core/json.h"

namespace ks2::rules::events {

// The rows {id, map, key, live, seconds, label} at `at` (epoch seconds).
core::Json timed_rows(double at);
// Their 0x70 body.
core::Bytes timed_state_body(double at);

}  // namespace ks2::rules::events
