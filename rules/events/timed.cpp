/*
 * Answers for a given moment which timed events are open or next, and which lines told ahead fall
 * due in a span of time. Both walks take the entries with an `anchor` or `weekly` key and catch
 * faults per event, so one bad entry is logged and left out while the rest go on. The push body
 * and the live ids are both built from timed_rows, so they agree for the same moment and table.
 */
#include "rules/events/timed.h"

#include "core/error.h"
#include "core/log.h"
#include "rules/common/table_value.h"
#include "rules/events/calendar.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"

namespace ks2::rules::events {

core::Json timed_rows(double at) {
  core::Json rows = core::Json::array();
  const auto table = events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    const core::Json& spec = it.value();
    if (!spec.is_object() || (!spec.contains("anchor") && !spec.contains("weekly"))) continue;
    try {
      core::Json row{{"id", table_value::stored_member(spec, "id")},
                     {"map", table_value::stored_member(spec, "map")},
                     {"key", it.key()}};
      // An open window counts down to its close, otherwise the row counts down to the next start:
      // at 1000, a window closing at 1600 gives 600 seconds. With neither, the row carries no
      // `live`, `seconds` or `label`.
      if (const auto open = window(spec, at)) {
        row["live"] = true;
        row["seconds"] = open->second - at;
        row["label"] = when_label(open->second, at);
      } else if (const auto next = next_start(spec, at)) {
        row["seconds"] = *next - at;
        row["label"] = when_label(*next, at);
      }
      // Each row is encoded alone and the result discarded; a throw here costs that row only,
      // where in timed_state_body it would cost the whole push.
      state_body(core::Json::array({row}));  // a row the push cannot carry is left out here
      rows.push_back(std::move(row));
    } catch (const core::Error& e) {
      core::log::get("ks2.rules")
          ->error("the event \"{}\" is left out of the state push: {}", it.key(), e.what());
    }
  }
  return rows;
}

core::Bytes timed_state_body(double at) {
  return state_body(timed_rows(at));
}

std::vector<std::int64_t> live_ids(double at) {
  std::vector<std::int64_t> out;
  // Rows without `live` count as not open.
  for (const core::Json& row : timed_rows(at))
    if (row.value("live", false)) out.push_back(row["id"].get<std::int64_t>());
  return out;
}

std::vector<Herald> heralds_due(double from, double to) {
  std::vector<Herald> out;
  // An empty or backward span tells nothing.
  if (!(to > from)) return out;
  const auto table = events();
  for (auto it = table->begin(); it != table->end(); ++it) {
    const core::Json& spec = it.value();
    if (!spec.is_object() || (!spec.contains("anchor") && !spec.contains("weekly"))) continue;
    try {
      const auto ahead = announce_before(spec);
      if (!ahead) continue;
      // The first opening after from + ahead is the one whose moment comes next.
      const auto start = next_start(spec, from + ahead->first);
      // With from 1000, to 1060 and 300 seconds ahead, starts after 1300 and up to 1360 are due.
      // Passing each `to` as the next `from` leaves no gap and no overlap. At most one opening per
      // event is told in a call, so a long span can pass over later ones.
      if (start && *start <= to + ahead->first) out.push_back({it.key(), *start, ahead->second});
    } catch (const core::Error& e) {
      core::log::get("ks2.rules")->error("the event \"{}\" tells no line ahead: {}", it.key(), e.what());
    }
  }
  return out;
}

}  // namespace ks2::rules::events
