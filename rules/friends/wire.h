// The friends family's wire bodies as the client reads and writes them (family 0x03):
//
//   0xB2 LIST            server -> client   parse_list
//   0xB3 NOTICE          server -> client   parse_notice
//   0xB4 SEND            client -> server   send_body / parse_send
//   0xB5 MAIL            server -> client   parse_mail
//   0xB8 INFO            server -> client   parse_info / info_body
//   0xB9 SETTING         client -> server   settings_body
//   0xBA BLOCK           client -> server   block_body
//   0xC4 SEARCH          client -> server   search_body / parse_search
//   0xC5 SEARCH_RESULT   server -> client   parse_result / result_body
//   0xCC HISTORY_REQUEST client -> server   history_request_body
//   0xCD HISTORY         server -> client   parse_history / history_body
//
// Little-endian; a name is the 16-byte name field of rules/charnames. Readers take rows
// only while whole ones remain, and a count never makes them read past the body or set
// room aside; a body too short for the fixed head it must have throws core::DecodeError.
// Message texts decode as UTF-8 with ill-formed bytes dropped. Pure: any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::rules::friends {

inline constexpr std::size_t NAME_WIDTH = 16;
inline constexpr std::size_t ROW = 28;           // one LIST row
inline constexpr std::size_t MAIL_HEAD = 30;     // a MAIL entry before its text
inline constexpr std::size_t HISTORY_HEAD = 24;  // id, name, count
inline constexpr std::size_t HISTORY_ROW = 10;   // a HISTORY row before its text
inline constexpr std::size_t INFO_RECORD = 40;   // the ten numbers of a Status check record
inline constexpr std::size_t MESSAGE_MAX = 120;  // characters of a message text

// The tab a LIST row stands in.
inline constexpr std::uint32_t KIND_BUDDY = 1;
inline constexpr std::uint32_t KIND_GUEST = 2;
inline constexpr std::uint32_t KIND_BLOCKED = 4;

// The numbers of a Status check record, in wire order (the members of Info of those names).
KS2_BY_DESIGN inline constexpr std::array<std::string_view, 10> INFO_FIELDS{
    "id", "level", "reborn", "cls", "gender", "title", "points", "friendship", "relation", "online"};

struct Entry {
  std::uint32_t id = 0;
  std::string name;
  bool online = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};

struct Lists {
  std::uint32_t server = 1;
  std::vector<Entry> buddies;
  std::vector<Entry> guests;
  std::vector<Entry> blocked;
  friend bool operator==(const Lists&, const Lists&) = default;
};

struct Notice {
  std::uint32_t code = 0;
  std::uint32_t other_id = 0;
  std::string name;
  friend bool operator==(const Notice&, const Notice&) = default;
};

struct Message {
  std::uint32_t id = 0;
  std::uint32_t from = 0;
  std::uint32_t time = 0;
  std::string name;
  std::string text;
  friend bool operator==(const Message&, const Message&) = default;
};

struct Info {
  std::uint32_t id = 0, level = 0, reborn = 0, cls = 0, gender = 0, title = 0, points = 0, friendship = 0,
                relation = 0, online = 0;
  std::string name, guild, spouse;
  friend bool operator==(const Info&, const Info&) = default;
};

struct HistoryRow {
  std::uint32_t from = 0;
  std::uint32_t time = 0;
  std::string text;
  friend bool operator==(const HistoryRow&, const HistoryRow&) = default;
};

struct History {
  std::uint32_t id = 0;
  std::string name;
  std::vector<HistoryRow> rows;
  friend bool operator==(const History&, const History&) = default;
};

// Runs of white space become one blank, the ends are stripped, and the text is cut to
// MESSAGE_MAX characters.
std::string clean_text(std::string_view text);

// ---- Readers ----------------------------------------------------------------------------
// Throws core::DecodeError under 8 bytes. Rows of a kind other than 1, 2 and 4 stand in no tab.
Lists parse_list(core::ByteView body);
// Throws under 8 bytes; the name is empty under 24.
Notice parse_notice(core::ByteView body);
// Throws under 4 bytes. A text cut by the body's end is kept as far as it goes and ends the list.
std::vector<Message> parse_mail(core::ByteView body);
// Throws under 40 bytes; the name from the bytes there are of 40..55, the guild only with
// 72 bytes, the spouse only with 88.
Info parse_info(core::ByteView body);
// Throws under 4 bytes; nothing unless the found word is not 0 and 60 bytes are there.
std::optional<Info> parse_result(core::ByteView body);
// Throws under 24 bytes.
History parse_history(core::ByteView body);
// The server's readers of the client's requests. Throw under 4 bytes. SEND: the recipient
// and the text after it, cleaned again; SEARCH: the id and the name field (from the bytes
// there are of 4..19) without blanks at its ends.
std::pair<std::uint32_t, std::string> parse_send(core::ByteView body);
std::pair<std::uint32_t, std::string> parse_search(core::ByteView body);

// ---- Builders (ids and flags as u32); the settings, the block and the history request are
// written by their codecs in proto/requests/world.h, which the server reads them by -----------
core::Bytes send_body(std::uint32_t to_id, std::string_view text);
core::Bytes search_body(std::uint32_t char_id, std::string_view name);
KS2_TEST_SEAM core::Bytes settings_body(bool allow_add, bool refuse_msg);
KS2_TEST_SEAM core::Bytes block_body(std::uint32_t char_id, bool on);
KS2_TEST_SEAM core::Bytes history_request_body(std::uint32_t char_id);

// Builders of the server's pushes, for the development server and the tests.
core::Bytes list_body(const Lists& lists);
core::Bytes notice_body(const Notice& notice);
core::Bytes mail_body(const std::vector<Message>& box);
core::Bytes history_body(std::uint32_t other_id, std::string_view other_name,
                         const std::vector<HistoryRow>& rows);
// The 88-byte Status check record.
core::Bytes info_body(const Info& info);
// u32 1 and the record; u32 0 alone for nothing or an empty record.
core::Bytes result_body(const std::optional<Info>& info);

}  // namespace ks2::rules::friends
