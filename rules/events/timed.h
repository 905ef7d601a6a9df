// The timed events' state push (0x03/0x70) as the calendar has it at a moment: a row for
// every event of the table that has a calendar (an anchored schedule or weekly rows), live
// with the seconds until it closes and its closing time, or the seconds until its next
// opening and that opening's time. An event whose calendar does not read is left out
// (logged); a table that does not read gives no rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"

namespace ks2::rules::events {

// The rows {id, map, key, live, seconds, label} at `at` (epoch seconds).
core::Json timed_rows(double at);
// Their 0x70 body.
core::Bytes timed_state_body(double at);
// The ids of the rows live at `at`, in table order: what an opening or a closing changes.
std::vector<std::int64_t> live_ids(double at);

// A line the world is told ahead of a calendar opening (the entry's `announce_before`).
struct Herald {
  std::string key;     // the event's
  double start = 0.0;  // the opening it tells of
  std::string line;
  friend bool operator==(const Herald&, const Herald&) = default;
};
// The lines whose moment (their opening's start less the entry's seconds ahead) lies after
// `from` and at or before `to`, in table order: a caller that looks again from where it
// last looked tells each opening once. An entry whose calendar or `announce_before` does
// not read is left out (logged).
std::vector<Herald> heralds_due(double from, double to);

}  // namespace ks2::rules::events
