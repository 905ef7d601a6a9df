// The mailbox's four messages of the world family (0x03), one builder and one reader each,
// so that client and server read one layout; and the text cleaner that the composer and
// the server's reader both apply.
//
//   0xC6 LIST     server -> client   box_body     / parse_box
//   0xC7 REQUEST  client -> server   request_body / parse_request
//   0xC8 SEND     client -> server   send_body    / parse_send
//   0xC9 RESULT   server -> client   result_body  / parse_result
//
// Little-endian throughout. A name is the 16-byte GBK name field (rules/charnames); a text
// is a u16 byte count and that many UTF-8 bytes, at most 2000 (read back with bad sequences
// replaced). Builders throw core::ValueError for a figure outside 0 to 2^32 - 1 or a letter
// record that lacks a key; readers throw core::DecodeError when a fixed field lies past the
// end of the body.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "core/seam.h"
#include "proto/messages.h"
#include "rules/postbox.h"

namespace ks2::rules::postbox {

// The numbers are the protocol's (proto/messages.def).
using proto::SUB_POST_LIST;
using proto::SUB_POST_REQUEST;
using proto::SUB_POST_RESULT;
using proto::SUB_POST_SEND;
// The most UTF-8 bytes one text field carries.
inline constexpr std::size_t TEXT_FIELD_MAX = 2000;
// SEND's item slot when no stack is attached.
inline constexpr std::uint32_t NO_STACK = 0xFFFFFFFF;
// The most body bytes one frame carries (its 16-bit length less the 8 header bytes behind it).
inline constexpr std::size_t FRAME_BODY_MAX = 65535 - 8;
// SEND's fixed part before its texts: the shortest body the protocol's table gives the pair.
KS2_TEST_SEAM inline constexpr std::size_t SEND_FIXED = 36;

struct ListedAttachment {
  std::uint32_t kind = 0;
  std::uint32_t type = 0;
  std::uint32_t qty = 0;
  friend bool operator==(const ListedAttachment&, const ListedAttachment&) = default;
};
// A letter as the client keeps it (the session's postbox).
struct ListedLetter {
  std::uint32_t id = 0;
  std::uint32_t from_id = 0;
  std::uint32_t sent = 0;
  std::uint32_t opened = 0;
  std::string from_name;
  std::string subject;
  std::string text;
  std::vector<ListedAttachment> attachments;
  friend bool operator==(const ListedLetter&, const ListedLetter&) = default;
};
struct Listing {
  bool fresh = false;
  std::vector<ListedLetter> letters;
};
struct BoxRequest {
  std::uint32_t action = 0;
  std::uint32_t letter_id = 0;
  std::uint32_t index = 0;
};
struct Sent {
  std::uint32_t mail_slot = 0;
  std::uint32_t to_id = 0;
  std::string to_name;
  std::optional<std::uint32_t> item_slot;
  std::uint32_t gold = 0;
  std::string subject;
  std::string text;
};

// The composer's and the server's one cleaner: white-space runs become single spaces, none
// at either end, then the first `limit` characters (code points).
std::string clean_text(std::string_view text, std::size_t limit);

// LIST: u32 fresh (1 or 0), u32 count, then per letter u32 id, from id, sent, opened, the
// sender's name field, subject and text as stored, u32 row count and per row u32 kind, type,
// qty (no item entry). Letters go in the order given (the rules' box: newest first) and stop
// before the one that would take the body past FRAME_BODY_MAX, so a box always fits one
// frame; the count says how many went.
core::Bytes box_body(const std::vector<core::Json>& letters, bool fresh = false);
Listing parse_box(core::ByteView body);

// REQUEST: u32 action, u32 letter id, u32 attachment index (for a TAKE).
core::Bytes request_body(std::int64_t action, std::int64_t letter_id, std::int64_t index = 0);
BoxRequest parse_request(core::ByteView body);

// SEND: u32 mail slot, u32 to id (0: by name), the to-name field, u32 item slot (NO_STACK
// when none), u32 gold, then subject and text cleaned to SUBJECT_MAX and TEXT_MAX.
core::Bytes send_body(std::int64_t mail_slot, std::optional<std::int64_t> to_id, std::string_view to_name,
                      std::optional<std::int64_t> item_slot, std::int64_t gold, std::string_view subject,
                      std::string_view text);
// The to-name trimmed, subject and text cleaned again whatever the sender did.
Sent parse_send(core::ByteView body);

// RESULT: u32 ok (1 or 0), then the line as a text field.
core::Bytes result_body(bool ok, std::string_view line);
std::pair<bool, std::string> parse_result(core::ByteView body);

}  // namespace ks2::rules::postbox
