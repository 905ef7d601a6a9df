// The session's readers of the stall, quest, event, chat, mentor and title pushes.
//
// Each takes the body of one push and builds a fresh record; none keeps state or touches a
// session field. A count in a body is an upper bound: a record is read only when it lies
// wholly inside the body, every offset is worked out in 64 bits and checked against what
// is left, and nothing is reserved from a count the wire states, so a count of 2^32 - 1
// costs nothing. Only the two readers that say so throw core::DecodeError; the dispatcher
// then drops the push and keeps the field as it was.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/net/session/mirror.h"
#include "client/net/session/state.h"
#include "core/bytes.h"

namespace ks2::client::net::session {

// ---- Vendor stalls (0x03/0xD3) ---------------------------------------------------------------
// Another player's stall as a buyer sees it. Nothing under 32 bytes. The pieces' maps stay
// empty unless all three parts of the piece tail came.
std::optional<VendorStall> parse_vendor_stall(core::ByteView body);

// ---- Quests (family 0x04) --------------------------------------------------------------------
// The quest table (0x31): active entries carry their stage, done entries their streak
// round when it is not 0. Any body; empty under 4 bytes.
QuestLog parse_quest_state(core::ByteView body);
// A reward receipt (0x34); nothing under 24 bytes.
std::optional<QuestReward> parse_quest_reward(core::ByteView body);
// The timed-quest records (0x37). Throws core::DecodeError under 4 bytes. A holder's name
// cut by the body's end is kept as far as it goes and ends the table.
std::map<std::uint32_t, QuestRecord> parse_quest_records(core::ByteView body);
// The picks (0x38) and the treasure spots (0x3E); empty under 4 bytes.
std::map<std::uint32_t, QuestPick> parse_quest_picks(core::ByteView body);
std::map<std::uint32_t, TreasureSpot> parse_quest_treasure(core::ByteView body);
// A short string: u8 length n, then n bytes of UTF-8 (ill-formed bytes dropped), clipped at
// the body's end; (text, off + 1 + n), which may lie past the end. Throws
// core::DecodeError when `off` is at or past the end.
std::pair<std::string, std::uint64_t> _pstr(core::ByteView body, std::uint64_t off);

// ---- Timed events (0x03/0x70, 0x71) ------------------------------------------------------------
// The event table by key; every record carries `received`. Empty under 4 bytes. Throws
// core::DecodeError when a record's key leaves no byte for its label's length.
EventTable parse_event_state(core::ByteView body, double received);
// Nothing under 12 bytes; never throws.
std::optional<EventSpawns> parse_event_spawns(core::ByteView body);

// ---- Chat (family 0x0f) ---------------------------------------------------------------------------
// A LINE (0x02): nothing under 36 bytes; the text to the end with ill-formed bytes dropped.
std::optional<ChatLine> parse_chat_line(core::ByteView body);
// Deepest nesting of an item snapshot's JSON; a deeper one reads as no snapshot.
inline constexpr std::size_t CHAT_LINK_DEPTH = 32;
// A LINK (0x05): (link id, snapshot). An item's payload must be well-formed UTF-8 and JSON
// no deeper than CHAT_LINK_DEPTH; a pet's must hold one whole pet record. Nothing
// otherwise, and for any other kind.
std::optional<std::pair<std::uint32_t, ChatLinkSnapshot>> parse_chat_link(core::ByteView body);
// SERVER TIME (0x03): nothing under 52 bytes; `received` is the caller's monotonic clock.
std::optional<ServerTime> parse_server_time(core::ByteView body, double received);

// ---- Mentors and titles ------------------------------------------------------------------------
// The mentor state (0x04/0x3D): the all-zero record under 28 bytes; the contribution only
// when every counted Disciple came whole and 4 more bytes follow.
MentorState parse_mentor_state(core::ByteView body);
// The titles (0x05/0x21): (worn, held). (0, none) under 8 bytes; the held list only when
// all of it fits.
std::pair<std::uint32_t, std::vector<std::uint32_t>> parse_titles(core::ByteView body);

}  // namespace ks2::client::net::session
