// The guild family's wire bodies that the client reads and writes, and the guild figures
// the windows show: the action codes of a guild request and its body, the rank ladder
// and its names, the list of guilds open to join, and the text of an Offline box.
//
//   0x06/0x13 REQUEST  client -> server   request_body / parse_request
//   0x06/0x15 LIST     server -> client   parse_list / list_body
//
// (The state, roster and result are rules/guilds/records.h.) Little-endian throughout. A
// name is the 16-byte GBK name field (rules/charnames). No body grows past the frame's
// limit: a request's or result's text is cut at a whole character, the list stops after
// the last whole guild that fits (logged). Pure: no state, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/record.h"

namespace ks2::rules::guilds {

// The numbers are the protocol's (proto/messages.def).
using proto::OP_GUILD;
using proto::SUB_GUILD_INFO;
using proto::SUB_GUILD_LIST;
using proto::SUB_GUILD_REQUEST;
using proto::SUB_GUILD_RESULT;
using proto::SUB_GUILD_ROSTER;
using proto::SUB_GUILD_STATE;

// A guild result's code (there is no code 1).
inline constexpr std::uint32_t OK = 0;
inline constexpr std::uint32_t REFUSED = 2;

// Actions of the guild request, and what each carries as its argument.
inline constexpr std::uint32_t ACTION_FOUND = 1;     // the NPC's id; text: the new guild's name
inline constexpr std::uint32_t ACTION_APPLY = 2;     // the guild's id
inline constexpr std::uint32_t ACTION_ACCEPT = 3;    // the applicant's character id
inline constexpr std::uint32_t ACTION_REJECT = 4;    // the applicant's character id
inline constexpr std::uint32_t ACTION_PROMOTE = 5;   // the member's character id
inline constexpr std::uint32_t ACTION_DEMOTE = 6;    // the member's character id
inline constexpr std::uint32_t ACTION_REMOVE = 7;    // the member's character id
inline constexpr std::uint32_t ACTION_QUIT = 8;      // 0
inline constexpr std::uint32_t ACTION_TRANSFER = 9;  // the new head's character id
inline constexpr std::uint32_t ACTION_LIST = 10;     // 0; answered by the list push
inline constexpr std::uint32_t ACTION_ENTER_HQ = 11;
inline constexpr std::uint32_t ACTION_DONATE = 12;  // the amount of gold
inline constexpr std::uint32_t ACTION_RAISE_LEVEL = 13;
inline constexpr std::uint32_t ACTION_QUEST_ASSIGN = 14;
inline constexpr std::uint32_t ACTION_QUEST_DROP = 15;
inline constexpr std::uint32_t ACTION_SWEEP = 16;
inline constexpr std::uint32_t ACTION_CHALLENGE = 17;  // the chosen god's index + 1; 0 for no god
inline constexpr std::uint32_t ACTION_GOD_FIGHT = 18;  // the god's index; 65535 for no god
inline constexpr std::uint32_t ACTION_BLESS = 19;      // slot << 16 | row (NO_ROW for no row)
inline constexpr std::uint32_t ACTION_WAR_REGISTER = 20;
inline constexpr std::uint32_t ACTION_WAR_ENTER = 21;
inline constexpr std::uint32_t ACTION_WAR_ARENA = 22;
inline constexpr std::uint32_t ACTION_WAR_LEAVE = 23;
inline constexpr std::uint32_t ACTION_WAR_STATUE = 24;  // the war's number of the clicked statue
inline constexpr std::uint32_t ACTION_WAR_GM = 25;
inline constexpr std::uint32_t ACTION_MINES = 26;

// Each action code with its lower-case key, by code.
inline constexpr std::array<std::pair<std::uint32_t, std::string_view>, 26> ACTION_NAMES{{
    {1, "found"},      {2, "apply"},      {3, "accept"},       {4, "reject"},        {5, "promote"},
    {6, "demote"},     {7, "remove"},     {8, "quit"},         {9, "transfer"},      {10, "list"},
    {11, "enter_hq"},  {12, "donate"},    {13, "raise_level"}, {14, "quest_assign"}, {15, "quest_drop"},
    {16, "sweep"},     {17, "challenge"}, {18, "god_fight"},   {19, "bless"},        {20, "war_register"},
    {21, "war_enter"}, {22, "war_arena"}, {23, "war_leave"},   {24, "war_statue"},   {25, "war_gm"},
    {26, "mines"},
}};
// The guild war's actions.
inline constexpr std::array<std::uint32_t, 6> WAR_ACTIONS{20, 21, 22, 23, 24, 25};
// The key of an action code; empty for none.
std::string_view action_name(std::uint32_t action);

// `text` made valid UTF-8 and cut, at a whole character, to at most `max_bytes` bytes.
std::string fitted_text(std::string_view text, std::size_t max_bytes);

// The request body: u32 action, u32 argument, the text as UTF-8 (bad sequences replaced),
// one NUL byte; 9 bytes with an empty text.
core::Bytes request_body(std::uint32_t action, std::uint32_t arg, std::string_view text = {});

// A guild request as the server reads it: the action, its argument and the text (up to
// its NUL, or the body's end; bad sequences replaced). Nothing for a body under 8 bytes.
struct Request {
  std::uint32_t action = 0;
  std::uint32_t arg = 0;
  std::string text;
  friend bool operator==(const Request&, const Request&) = default;
};
std::optional<Request> parse_request(core::ByteView body);

// One guild of the list push.
struct ListedGuild {
  std::uint32_t id = 0;
  std::uint32_t level = 0;
  std::uint32_t members = 0;
  bool applied = false;  // the viewing character has an application pending there
  std::string name;
  std::string leader;
  std::string message;
  friend bool operator==(const ListedGuild&, const ListedGuild&) = default;
};

inline constexpr std::size_t LIST_HEAD = 4;    // the count
inline constexpr std::size_t GUILD_HEAD = 48;  // a guild's fixed part before its message
// The name field of every guild body: written charnames::encode(name, NAME_FIELD) (design
// name: _name_bytes), read charnames::decode (_name_of).
inline constexpr std::size_t NAME_FIELD = 16;

// The list push: nothing under 4 bytes; else u32 count, then per guild its 48-byte head
// (u32 id, u32 level, u32 members, u32 applied, the guild's name field, the leader's name
// field) and its message as UTF-8 up to a NUL (to the end of the body without one; bad
// sequences replaced). Reading stops at the count or when fewer than 48 bytes remain, so
// a count larger than the body holds costs nothing.
std::optional<std::vector<ListedGuild>> parse_list(core::ByteView body);
// The list push of `guilds`, as many as a frame holds.
core::Bytes list_body(const std::vector<ListedGuild>& guilds);
// The list push of stored guilds, in the order given, as the viewer sees them (`applied`:
// the viewer's application waits there).
core::Bytes list_body(const std::vector<Guild>& guilds, std::int64_t viewer_id);
ListedGuild listed(const Guild& guild, std::int64_t viewer_id);

// An Offline box: "Online" at 0 or less, else minutes (at least 1) " min", hours " h" or
// days " d".
std::string offline_label(std::int64_t seconds);

}  // namespace ks2::rules::guilds
