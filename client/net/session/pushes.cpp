/*
 * Turns the raw bodies of pushes into the session's own records. Some readers hand the body to a
 * rules parser and then adapt what it returns, while the event, spawn and mentor readers walk the
 * bytes here with a running 64-bit offset. The small helpers at the top split the work: left and
 * clip cope with offsets past the end, but u32_at does not check, so a caller must first make sure
 * that four bytes are there. Pet names in stalls pass through the installed naming hook when there
 * is one.
 */
#include "client/net/session/pushes.h"

#include <algorithm>

#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "client/net/session/readers.h"
#include "core/error.h"
#include "core/json.h"
#include "core/text.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/common/servertime.h"
#include "rules/events/wire.h"
#include "rules/mentor/titles.h"
#include "rules/quests/wire.h"
#include "rules/vendor_wire.h"

namespace ks2::client::net::session {

namespace {

std::string_view chars(core::ByteView b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// The bytes [off, off + n) that lie inside the body.
core::ByteView clip(core::ByteView body, std::uint64_t off, std::uint64_t n) {
  // This test also keeps the subtraction below from wrapping round when the offset lies past the
  // end.
  if (off >= body.size()) return {};
  return body.subspan(static_cast<std::size_t>(off),
                      static_cast<std::size_t>(std::min<std::uint64_t>(n, body.size() - off)));
}

std::uint32_t u32_at(core::ByteView body, std::uint64_t off) {
  return core::load_u32(body.data() + static_cast<std::size_t>(off));
}

// Whole bytes left from `off` (0 past the end).
std::uint64_t left(core::ByteView body, std::uint64_t off) {
  return off >= body.size() ? 0 : body.size() - off;
}

// The deepest nesting of arrays and objects in JSON text, counted outside strings; stops
// counting once it passes `cap`.
std::size_t json_depth(std::string_view text, std::size_t cap) {
  // A single pass with no recursion, so deeply nested text cannot exhaust the stack here. It only
  // counts brackets and does not check that they match; malformed text is left to the JSON parser.
  // For [{"a":"]"}] the result is 2, as the bracket inside the string is skipped.
  std::size_t depth = 0, deepest = 0;
  bool in_string = false, escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is passed over whatever it is, so an escaped quote does
      // not end the string.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      // The first level past the cap settles the matter: with a cap of 32 the scan ends at the
      // 33rd open bracket and returns 33.
      if (deepest > cap) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

// ---- Vendor stalls ---------------------------------------------------------------------------

std::optional<VendorStall> parse_vendor_stall(core::ByteView body) {
  std::optional<rules::vendor::StallRead> read = rules::vendor::read_stall(body);
  if (!read) return std::nullopt;
  VendorStall out;
  out.seller = read->stall.seller;
  out.name = std::move(read->stall.name);
  for (const rules::vendor::StallItem& i : read->stall.items)
    out.items.emplace_back(i.slot, i.type, i.qty, i.price);
  const auto& named = readers().named;
  for (auto& [pet, price] : read->stall.pets) {
    if (named) pet.name = named("pets", pet.name);
    out.pets.emplace_back(std::move(pet), price);
  }
  // The piece tail is read from the original body at the offset where the stall reader stopped,
  // not from the parsed stall.
  out.pieces = parse_piece_tail(body, read->tail_at);
  return out;
}

// ---- Quests --------------------------------------------------------------------------------------

QuestLog parse_quest_state(core::ByteView body) {
  QuestLog out;
  for (const auto& [quest, record] : rules::quests::parse_snapshot(body)) {
    // Filtering here means the cast below yields only states that have a name in the table.
    if (!lookup(QUEST_STATE_NAMES, record.state)) continue;  // no state the log knows
    QuestEntry e;
    e.state = static_cast<QuestState>(record.state);
    // One wire field serves two purposes: for an active quest it is the stage, for the others it
    // is the round. A round of 0 is left unset, so a reader can tell that none was given.
    if (e.state == QuestState::Active) {
      e.stage = record.stage;
    } else if (record.stage != 0) {
      e.round = record.stage;
    }
    out[quest] = e;
  }
  return out;
}

std::optional<QuestReward> parse_quest_reward(core::ByteView body) {
  return rules::quests::parse_reward(body);
}

std::map<std::uint32_t, QuestRecord> parse_quest_records(core::ByteView body) {
  std::map<std::uint32_t, QuestRecord> out;
  for (auto& [quest, rec] : rules::quests::parse_records(body))
    out[quest] = {rec.best, std::move(rec.name), rec.own};
  return out;
}

std::map<std::uint32_t, QuestPick> parse_quest_picks(core::ByteView body) {
  return rules::quests::parse_picks(body);
}

std::map<std::uint32_t, TreasureSpot> parse_quest_treasure(core::ByteView body) {
  return rules::quests::parse_treasure(body);
}

std::pair<std::string, std::uint64_t> _pstr(core::ByteView body, std::uint64_t off) {
  if (off >= body.size()) throw core::DecodeError("a short string starts past the end of the body");
  const std::uint64_t n = body[static_cast<std::size_t>(off)];
  // The text is clipped but the returned offset is not: it counts the stated length. In a 10-byte
  // body with a length byte of 9 at offset 6, the text comes from bytes 7 to 9 and the offset
  // returned is 16. Callers can therefore see that the string ran past the end.
  return {core::text::drop_invalid_utf8(chars(clip(body, off + 1, n))), off + 1 + n};
}

// ---- Timed events --------------------------------------------------------------------------------

EventTable parse_event_state(core::ByteView body, double received) {
  EventTable out;
  if (body.size() < 4) return out;
  const std::uint64_t count = u32_at(body, 0);
  std::uint64_t off = 4;
  // The smallest record is 18 bytes: four u32 values and the length bytes of two empty strings.
  // Passing this test does not ensure the label is there. With exactly 18 bytes left and a key
  // length of 2, the label would start at byte 19, so _pstr throws and the whole table is lost,
  // not just this record.
  for (std::uint64_t i = 0; i < count && left(body, off) >= 18; ++i) {
    EventRecord rec{
        u32_at(body, off), u32_at(body, off + 4) != 0, u32_at(body, off + 8), u32_at(body, off + 12), {},
        received};
    auto [key, next] = _pstr(body, off + 16);
    auto [label, after] = _pstr(body, next);
    rec.label = std::move(label);
    off = after;
    // If a key comes twice, the later record replaces the earlier one.
    out.insert_or_assign(std::move(key), std::move(rec));
  }
  return out;
}

std::optional<EventSpawns> parse_event_spawns(core::ByteView body) {
  using rules::events::SPAWN_RECORD;
  using rules::events::SPAWNS_HEADER;
  if (body.size() < SPAWNS_HEADER) return std::nullopt;
  EventSpawns out{u32_at(body, 0), u32_at(body, 4), {}};
  // The count is cut to the whole records that fit, so a stated 5 with room for 2 reads 2. The
  // size test above keeps the subtraction from wrapping.
  const std::uint64_t n =
      std::min<std::uint64_t>(u32_at(body, 8), (body.size() - SPAWNS_HEADER) / SPAWN_RECORD);
  for (std::uint64_t i = 0; i < n; ++i) {
    const std::uint64_t at = SPAWNS_HEADER + SPAWN_RECORD * i;
    out.spawns.push_back(
        {u32_at(body, at), u32_at(body, at + 4), u32_at(body, at + 8), u32_at(body, at + 12), {}});
  }
  // The names stand together behind the records, in the same order, each with its own length byte.
  // The start follows from the reduced n, not from the stated count. When the body runs out, the
  // remaining spawns keep empty names.
  std::uint64_t off = SPAWNS_HEADER + SPAWN_RECORD * n;
  for (SpawnRecord& spawn : out.spawns) {
    if (off >= body.size()) break;
    const std::uint64_t len = body[static_cast<std::size_t>(off)];
    spawn.name = core::text::to_valid_utf8(chars(clip(body, off + 1, len)));
    off += 1 + len;
  }
  return out;
}

// ---- Chat ------------------------------------------------------------------------------------------

std::optional<ChatLine> parse_chat_line(core::ByteView body) {
  std::optional<rules::chat::Line> read = rules::chat::parse_line(body);
  if (!read) return std::nullopt;
  return ChatLine{.channel = read->channel,
                  .from_id = read->from_id,
                  .from_name = std::move(read->from_name),
                  .to_id = read->to_id,
                  .stamp = read->stamp,
                  .flags = read->flags,
                  .text = std::move(read->text)};
}

std::optional<std::pair<std::uint32_t, ChatLinkSnapshot>> parse_chat_link(core::ByteView body) {
  const auto link = rules::chat::parse_link(body);
  if (!link) return std::nullopt;
  ChatLinkSnapshot snap;
  if (link->kind == rules::chat::LINK_ITEM) {
    // Both checks come before parsing, so the parser is never given text nested deeper than the
    // cap.
    const std::string_view text = chars(link->payload);
    if (!core::text::valid_utf8(text) || json_depth(text, CHAT_LINK_DEPTH) > CHAT_LINK_DEPTH)
      return std::nullopt;
    try {
      snap.item = core::parse_json(text);
    } catch (const core::DecodeError&) {
      return std::nullopt;
    }
    snap.kind = LinkKind::Item;
  } else if (link->kind == rules::chat::LINK_PET) {
    // The link carries a bare pet record, while parse_pet_list expects a list. Putting the words 0
    // and 1 in front lets the same reader serve both. An empty result means that the payload held
    // no usable record.
    core::ByteWriter w;
    w.u32(0).u32(1).bytes(link->payload);
    auto pets = parse_pet_list(w.data()).second;
    if (pets.empty()) return std::nullopt;
    snap.kind = LinkKind::Pet;
    snap.pet = std::move(pets.front());
  } else {
    return std::nullopt;
  }
  return std::pair{link->link_id, std::move(snap)};
}

std::optional<ServerTime> parse_server_time(core::ByteView body, double received) {
  auto record = rules::servertime::parse_record(body);
  if (!record) return std::nullopt;
  ServerTime out;
  // Assigning through the base reference fills just the part that came off the wire; received
  // belongs to ServerTime itself and is set separately.
  static_cast<rules::servertime::TimeRecord&>(out) = std::move(*record);
  out.received = received;
  return out;
}

// ---- Mentors and titles ----------------------------------------------------------------------------

MentorState parse_mentor_state(core::ByteView body) {
  MentorState out;
  // The fixed part is 28 bytes: points at 0, master id at 4, a 16-byte name at 8 and the disciple
  // count at 24.
  if (body.size() < 28) return out;
  out.redeem_points = u32_at(body, 0);
  out.master_id = u32_at(body, 4);
  out.master_name = rules::charnames::decode(body.subspan(8, 16));
  const std::uint64_t count = u32_at(body, 24);
  std::uint64_t off = 28, read = 0;
  // read counts whole records only, and the test after the loop depends on it: with a count of 3
  // and bytes for 2, it stops at 2 and the contribution keeps its default.
  for (; read < count && left(body, off) >= MENTOR_RECORD; ++read, off += MENTOR_RECORD) {
    out.disciples.push_back({u32_at(body, off), u32_at(body, off + 4), u32_at(body, off + 8),
                             u32_at(body, off + 12), u32_at(body, off + 16),
                             rules::charnames::decode(body.subspan(static_cast<std::size_t>(off) + 20, 16))});
  }
  // The balance stands behind every record the count promised: a body cut inside its
  // records has none, and the bytes after the last whole record are not read as one.
  if (read == count && left(body, off) >= 4) out.contribution = u32_at(body, off);
  return out;
}

std::pair<std::uint32_t, std::vector<std::uint32_t>> parse_titles(core::ByteView body) {
  return rules::mentor::parse_titles(body);
}

}  // namespace ks2::client::net::session
