/*
 * Turns JSON rows and spawn records into the two event push bodies, and reads such bodies and the
 * client's requests back. The writers draw numbers through field and text through text_field, so a
 * bad record throws before any bytes are returned. The readers take the values in the very order
 * the writers put them down, so a change to one layout has to be made on both sides.
 */
#include "rules/events/wire.h"

#include <algorithm>

#include "core/error.h"
#include "core/text.h"
#include "proto/requests/world.h"
#include "rules/common/table_value.h"

namespace ks2::rules::events {

namespace {

using core::Json;

// A whole-number field of a record: a real is cut toward zero; `fallback` when absent
// (nothing: the field is required).
std::int64_t field(const Json& record, std::string_view key, std::optional<std::int64_t> fallback) {
  if (!record.is_object()) throw core::ValueError("not a record: " + core::dump_json(record, {.indent = -1}));
  const auto it = record.find(std::string(key));
  // The fallback stands in for an absent key alone: a key that is present with null goes on to
  // integer_part.
  if (it == record.end()) {
    if (fallback) return *fallback;
    throw core::ValueError("missing field: " + std::string(key));
  }
  const auto n = table_value::integer_part(*it, {.booleans = true});
  if (!n)
    throw core::ValueError(std::string(key) +
                           ": not a whole number: " + core::dump_json(*it, {.indent = -1}));
  return *n;
}

// A value that is neither null nor a string is sent as its compact JSON text, so a key given as
// the number 7 goes out as "7".
std::string text_field(const Json& record, std::string_view key) {
  const Json& v = core::member(record, key);
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

// Hands back the same reference, so a caller can check the list and take its size in one
// expression. An object has a size too, and would otherwise be counted by its members.
const Json& list_of(const Json& v, std::string_view what) {
  if (!v.is_array()) throw core::ValueError(std::string(what) + " is not a list");
  return v;
}

// A short string as valid UTF-8 (the writer's cut may end inside a character).
std::string short_string(core::ByteReader& r) {
  return core::text::to_valid_utf8(r.str(r.u8()));
}

}  // namespace

core::Bytes _pstr(std::string_view text) {
  // The cap keeps the length byte true: 300 bytes go out as 255 and the first 255 bytes, where a
  // bare cast would write 44.
  const std::size_t n = std::min<std::size_t>(text.size(), 255);
  core::ByteWriter w;
  w.u8(static_cast<std::uint8_t>(n)).bytes(text.substr(0, n));
  return w.take();
}

core::Bytes state_body(const Json& rows) {
  core::ByteWriter w;
  w.u32(core::checked_u32(static_cast<std::int64_t>(list_of(rows, "rows").size()), "count"));
  for (const Json& row : rows) {
    w.u32(core::checked_u32(field(row, "id", std::nullopt), "id"));
    w.u32(core::truthy(core::member(row, "live")) ? 1 : 0);
    // Raised to 0 before the range check, so a moment already past (-5) is sent as 0 and does not
    // throw.
    w.u32(core::checked_u32(std::max<std::int64_t>(0, field(row, "seconds", 0)), "seconds"));
    w.u32(core::checked_u32(field(row, "map", 0), "map"));
    w.bytes(_pstr(text_field(row, "key")));
    w.bytes(_pstr(text_field(row, "label")));
  }
  return w.take();
}

core::Bytes spawns_body(std::int64_t event_id, std::int64_t map_no, std::int64_t file, const Json& spawns) {
  core::ByteWriter w;
  w.u32(core::checked_u32(event_id, "event id"));
  w.u32(core::checked_u32(map_no, "map"));
  w.u32(core::checked_u32(static_cast<std::int64_t>(list_of(spawns, "spawns").size()), "count"));
  for (const Json& s : spawns) {
    w.u32(core::checked_u32(field(s, "id", std::nullopt), "id"));
    // A spawn's file of 0 counts as unset, the same as an absent one, and takes the event's.
    const std::int64_t own = field(s, "file", 0);
    w.u32(core::checked_u32(own != 0 ? own : file, "file"));
    w.u32(core::checked_u32(field(s, "x", std::nullopt), "x"));
    w.u32(core::checked_u32(field(s, "y", std::nullopt), "y"));
  }
  // The names go in a second pass, behind all the records, which keeps the records at a fixed 16
  // bytes each. parse_spawns relies on that to check the count by division.
  for (const Json& s : spawns) w.bytes(_pstr(text_field(s, "name")));
  return w.take();
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_request(core::ByteView body) {
  // Both requests are two u32 values, so one reader serves them; for a fight the second value,
  // named action here, is the spawn's id.
  static_assert(REQUEST_SIZE == proto::requests::EVENT_REQUEST_BODY &&
                REQUEST_SIZE == proto::requests::EVENT_FIGHT_BODY);
  const auto q = proto::requests::read_event_request(body);
  if (!q) return std::nullopt;
  return std::pair{q->event, q->action};
}

std::vector<StateRow> parse_state(core::ByteView body) {
  core::ByteReader r(body);
  const std::uint32_t count = r.u32();
  // Each row takes at least 18 bytes: a count beyond the body is refused before any reserve.
  if (count > r.remaining() / 18) throw core::DecodeError("event state: more rows than bytes");
  std::vector<StateRow> rows;
  rows.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    StateRow row;
    row.id = r.u32();
    row.live = r.u32() != 0;
    row.seconds = r.u32();
    row.map = r.u32();
    row.key = short_string(r);
    row.label = short_string(r);
    rows.push_back(std::move(row));
  }
  return rows;
}

Spawns parse_spawns(core::ByteView body) {
  core::ByteReader r(body);
  Spawns out;
  out.event_id = r.u32();
  out.map = r.u32();
  const std::uint32_t count = r.u32();
  // Counts the fixed records alone, since names may be missing; it has to come before the resize,
  // which allocates by the count.
  if (count > r.remaining() / SPAWN_RECORD) throw core::DecodeError("event spawns: more spawns than bytes");
  out.spawns.resize(count);
  for (Spawn& s : out.spawns) {
    s.id = r.u32();
    s.file = r.u32();
    s.x = r.u32();
    s.y = r.u32();
  }
  for (Spawn& s : out.spawns) {
    if (r.at_end()) break;
    // A name cut short by the body's end keeps the bytes that came.
    const std::size_t n = r.u8();
    s.name = core::text::to_valid_utf8(r.str(std::min(n, r.remaining())));
  }
  return out;
}

}  // namespace ks2::rules::events
