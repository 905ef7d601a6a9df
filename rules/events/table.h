// The timed world events: the event table read from data/events.json (read again whenever
// the file's stamp moves), lookups by key and by numeric id, the flags of one entry, the
// line told before an opening and the question a click on an event's spawn asks first.
//
// Every rule of the events module works on one entry of this table (a JSON object whose
// `key` is the event's name) and reads its own keys from it afresh at every call, so an
// edited file takes effect at the next call. The table is handed out shared and never
// changed in place; a reload replaces it whole under the table's lock.
//
// Faults of the table that have no fallback (an id that is no integer, a `min_level` that
// is no integer, an `announce_before` that is not an object ...) throw events::TableError,
// a core::ValueError; callers on the client catch it and log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/error.h"
#include "core/json.h"

namespace ks2::rules::events {

namespace fs = std::filesystem;

// A fault of one entry of events.json that the asking rule cannot work around.
KS2_DECLARE_ERROR(TableError, core::ValueError);

// An event entry: a JSON object, the file's object with `key` set to the event's name.
using Entry = core::Json;
// The event table: an object from event key to entry, in the file's order.
using Table = core::Json;

// The logger of the events module.
inline constexpr const char* LOGGER = "ks2.events";

// The event file: KS2_EVENTS_PATH when set and not empty, else events.json in the data
// folder; fixed at the first call.
fs::path events_path();

// The event table of a file's bytes. Throws core::Error (TableError, DecodeError) for bytes
// that are no event table: not JSON, a top level or `events` that is not an object, or an
// entry that is none of an object, a list of [name, value] pairs, [] or "".
Table parse_events(std::string_view bytes);
// The event table as the file stands: empty for a missing file (nothing logged). A file that
// does not parse (a single bad entry is enough) is logged once per stamp ("events.json
// unreadable") and leaves the table read before in use, so that a damaged or half-written
// file never closes every event; the empty table when none was read. Never null.
std::shared_ptr<const Table> events();
// The entry under `name`, or nothing.
std::optional<Entry> event(std::string_view name);
// The first entry, in table order, whose `id` (0 when absent) read as an integer equals
// `event_id` read as an integer; nothing when none does. Throws TableError when the walk
// reaches an entry whose id, or when `event_id` itself, does not read as an integer.
std::optional<Entry> event_by_id(const core::Json& event_id);

// Set and unset: absent, null, false, 0, "", [] and {} are unset.
bool is_set(const core::Json& entry, std::string_view key);
// Integer reading: an integer unchanged, true and false as 1 and 0, a finite real cut
// toward zero, decimal integer text (blanks around allowed); all within the 64-bit range.
// Nothing for null, other text, lists, objects, NaN, infinities and values out of range.
std::optional<std::int64_t> read_int(const core::Json& v);
// Real reading: a finite number, decimal text, true and false as 1 and 0.
std::optional<double> read_real(const core::Json& v);
// The text form of a value: a text as it is, anything else written out ("5").
std::string text_of(const core::Json& v);
// A value written as a quoted literal for the warnings: text in single quotes, anything
// else written out.
std::string literal(const core::Json& v);

// Throws TableError for a null entry.
bool is_standing(const Entry& spec);
// False for a null entry.
bool is_prize(const Entry& spec);
bool is_on_demand(const Entry& spec);
// `min_level` read as an integer, 0 when unset; throws TableError when it does not read
// or for a null entry.
std::int64_t min_level(const Entry& spec);
// (seconds ahead, line) when `minutes` reads above 0 and `line` is not empty; throws
// TableError when `announce_before` is set but not an object.
std::optional<std::pair<double, std::string>> announce_before(const Entry& spec);

// The question a click on the spawn of the event with that id asks first, or nothing.
std::optional<std::string> challenge_line(const core::Json& event_id);
// Its two answers, accepting first ("Yes", "No" unless the event has its own).
std::pair<std::string, std::string> challenge_choices(const core::Json& event_id);

namespace testing {
// Forgets the path fixed at the first call and the table held.
void reset();
}  // namespace testing

}  // namespace ks2::rules::events
