// The guild family's wire bodies that the client reads and writes, and the guild figures
// the windows show: the action codes of a guild request and its body, the rank ladder
// and its names, the list of guilds open to join, and the text of an Offline box.
//
//   0x06/0x13 REQUEST  client -> server   request_body
//   0x06/0x15 LIST     server -> client   parse_list / list_body
//
// Little-endian throughout. A name is the 16-byte GBK name field (rules/charnames). Pure:
// no state, any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/guilds/ranks.h"

namespace ks2::rules::guilds {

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
inline constexpr std::uint32_t ACTION_DONATE = 12;   // the amount of gold
inline constexpr std::uint32_t ACTION_RAISE_LEVEL = 13;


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

inline constexpr std::size_t LIST_HEAD = 4;   // the count
inline constexpr std::size_t GUILD_HEAD = 48;  // a guild's fixed part before its message
inline constexpr std::size_t NAME_FIELD = 16;

// The list push: nothing under 4 bytes; else u32 count, then per guild its 48-byte head
// (u32 id, u32 level, u32 members, u32 applied, the guild's name field, the leader's name
// field) and its message as UTF-8 up to a NUL (to the end of the body without one; bad
// sequences replaced). Reading stops at the count or when fewer than 48 bytes remain, so
// a count larger than the body holds costs nothing.
std::optional<std::vector<ListedGuild>> parse_list(core::ByteView body);
// The list push of `guilds` (the development server and the tests write it).
core::Bytes list_body(const std::vector<ListedGuild>& guilds);

// An Offline box: "Online" at 0 or less, else minutes (at least 1) " min", hours " h" or
// days " d".
std::string offline_label(std::int64_t seconds);

}  // namespace ks2::rules::guilds
