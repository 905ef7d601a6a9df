// The bank, shared by the game server and the client: its constants, the request and
// answer codes with the line shown for each, the two bodies of the bank family in the item
// frame family 0x07 (the request 0x57 and the state push 0x58), and the stored bank (a
// character's Vault, saved gold and PIN; a guild's Guild Bank of the same shape with its
// log). The client uses the constants, the codes, `line`, the request builder and the state
// reader; the stored-bank operations and `state_body` serve the game server.
//
// PINs: a PIN is 4 to 6 ASCII digits. It is stored only as a PBKDF2-HMAC-SHA256 hash under
// a random salt, compared in constant time, and never logged or put in an error message.
//
// Pure functions of their arguments (and, for `make_pin`, the secure random source): safe
// from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/json.h"
#include "proto/messages.h"

namespace ks2::rules::bank {

inline constexpr std::array<std::int64_t, 4> TELLERS{216, 329, 463, 464};
inline constexpr std::array<std::int64_t, 1> GUILD_BANKERS{486};
inline constexpr std::int64_t VAULT_TABS = 2;
inline constexpr std::int64_t VAULT_SLOTS = VAULT_TABS * 36;
inline constexpr std::size_t PIN_MIN = 4;
inline constexpr std::size_t PIN_MAX = 6;
inline constexpr int PIN_ITERATIONS = 100000;
inline constexpr std::size_t PIN_SALT_BYTES = 16;
inline constexpr std::size_t PIN_KEY_BYTES = 32;
inline constexpr std::int64_t MAX_FAILURES = 5;
inline constexpr std::int64_t VISIT_SECONDS = 900;
inline constexpr std::int64_t GUILD_VISIT_SECONDS = 300;
inline constexpr std::int64_t LOG_MAX = 100;
inline constexpr std::int64_t LOG_SHOWN = 20;
inline constexpr std::uint32_t REQ_GUILD = 1;
inline constexpr std::int64_t PURSE_MAX = 0xFFFFFFFFLL;
// The numbers are the protocol's (proto/messages.def).
using proto::OP_STATUS;
inline constexpr auto SUBOP_REQUEST = proto::SUB_BANK_REQUEST;
inline constexpr auto SUBOP_STATE = proto::SUB_BANK_STATE;

// The request's first word.
inline constexpr std::uint32_t ACTION_UNLOCK = 1;
inline constexpr std::uint32_t ACTION_CLOSE = 2;
inline constexpr std::uint32_t ACTION_PUT = 3;
inline constexpr std::uint32_t ACTION_TAKE = 4;
inline constexpr std::uint32_t ACTION_DEPOSIT = 5;
inline constexpr std::uint32_t ACTION_WITHDRAW = 6;
inline constexpr std::uint32_t ACTION_SET_PIN = 7;
inline constexpr std::uint32_t ACTION_CHANGE_PIN = 8;
inline constexpr std::uint32_t ACTION_PET_LOCK = 9;
inline constexpr std::uint32_t ACTION_PET_UNLOCK = 10;
inline constexpr std::uint32_t ACTION_CLEAR_PIN = 11;
inline constexpr std::uint32_t ACTION_LOG = 12;
inline constexpr std::uint32_t ACTION_SORT = 13;

// The answer codes (the state push's first word).
inline constexpr std::uint32_t CODE_OK = 0;
inline constexpr std::uint32_t CODE_NEED_PIN = 1;
inline constexpr std::uint32_t CODE_WRONG_PIN = 2;
inline constexpr std::uint32_t CODE_LOCKED = 3;
inline constexpr std::uint32_t CODE_CLOSED = 4;
inline constexpr std::uint32_t CODE_NOT_TELLER = 5;
inline constexpr std::uint32_t CODE_IN_BATTLE = 6;
inline constexpr std::uint32_t CODE_VAULT_FULL = 7;
inline constexpr std::uint32_t CODE_BAG_FULL = 8;
inline constexpr std::uint32_t CODE_NOT_ACCEPTED = 9;
inline constexpr std::uint32_t CODE_NO_GOLD = 10;
inline constexpr std::uint32_t CODE_NO_SAVINGS = 11;
inline constexpr std::uint32_t CODE_BAD_PIN = 12;
inline constexpr std::uint32_t CODE_HAS_PIN = 13;
inline constexpr std::uint32_t CODE_NO_PIN = 14;
inline constexpr std::uint32_t CODE_PIN_SET = 15;
inline constexpr std::uint32_t CODE_PURSE_FULL = 16;
inline constexpr std::uint32_t CODE_NOTHING = 17;
inline constexpr std::uint32_t CODE_PET_LOCKED = 18;
inline constexpr std::uint32_t CODE_PET_UNLOCKED = 19;
inline constexpr std::uint32_t CODE_PET_NO_PIN = 20;
inline constexpr std::uint32_t CODE_NO_PET = 21;
inline constexpr std::uint32_t CODE_NOT_MEMBER = 22;
inline constexpr std::uint32_t CODE_NOT_HEAD = 23;
inline constexpr std::uint32_t CODE_IN_USE = 24;
inline constexpr std::uint32_t CODE_GUILD_PIN_SET = 25;
inline constexpr std::uint32_t CODE_GUILD_PIN_CLEARED = 26;
inline constexpr std::uint32_t CODE_GUILD_FULL = 27;
inline constexpr std::uint32_t CODE_NOT_GUILD_BANKER = 28;
inline constexpr std::uint32_t CODE_LOG_EMPTY = 29;

// The state push's second word.
inline constexpr std::uint32_t FLAG_HAS_PIN = 1;
inline constexpr std::uint32_t FLAG_OPEN = 2;
inline constexpr std::uint32_t FLAG_GUILD = 4;

// The line shown for each code that has one (28 entries; CODE_OK and CODE_NEED_PIN have
// none: the client acts on them).
extern const std::array<std::pair<std::uint32_t, std::string_view>, 28> LINES;
// The line of `code`, or nothing.
std::optional<std::string_view> line(std::int64_t code);

// ---- the request 0x07/0x57

// A request as the server reads it. The PINs are secrets: never log them.
struct Request {
  std::uint32_t action = 0;
  std::uint32_t a = 0;
  std::uint32_t b = 0;
  std::uint32_t c = 0;  // REQ_GUILD for the Guild Bank
  std::string pin;
  std::string new_pin;
  bool guild() const { return c == REQ_GUILD; }
};

// u32 action (written unchanged: core::ValueError when it does not fit a u32), u32 a and
// u32 b (reduced to their low 32 bits), u32 c (REQ_GUILD when `guild`, else 0), then the PIN
// and the new PIN each as a u8 byte count and that many UTF-8 bytes, cut to 255.
core::Bytes request_body(std::int64_t action, std::int64_t a = 0, std::int64_t b = 0,
                         std::string_view pin = {}, std::string_view new_pin = {}, bool guild = false);
// The request read back. Throws core::DecodeError when the 16-byte head is short or a text
// runs past the end; a text whose count byte is missing reads as empty.
Request parse_request(core::ByteView body);

// ---- the state push 0x07/0x58

inline constexpr std::size_t STATE_HEAD = 24;
inline constexpr std::size_t STATE_ROW = 12;

struct State {
  std::uint32_t code = 0;
  std::uint32_t flags = 0;
  std::uint64_t gold = 0;
  std::uint32_t capacity = 0;
  // Vault slot -> (item type, quantity); a slot met twice keeps the later row.
  std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> rows;
  // Where the tail begins: behind the rows read. The session's tail reader takes the
  // sockets, Holy lines and saved-stones bodies of the Vault's pieces from there.
  std::size_t tail_at = STATE_HEAD;

  bool has_pin() const { return (flags & FLAG_HAS_PIN) != 0; }
  bool open() const { return (flags & FLAG_OPEN) != 0; }
  bool guild() const { return (flags & FLAG_GUILD) != 0; }
};

// The push read: nothing for a body under 24 bytes; rows as far as whole rows go (the
// smaller of the count and what the body holds).
std::optional<State> parse_state(core::ByteView body);

// The push body (server side): code, flags, saved gold (0 when negative), VAULT_SLOTS, the
// entry count, one row per entry in ascending numeric slot order (type and quantity 0 when
// the entry lacks them), then the three tail bodies, each behind its u32 length: the seated
// gems (rules/gems/wire), the Holy lines (rules/holy/wire) and the saved pet stones
// (rules/pets/crystals) of the Vault's pieces, by Vault slot. `items` is
// a Vault's items (slot as decimal text -> bag entry). Throws core::ValueError for a slot
// that is not a whole number or a figure that does not fit its field.
core::Bytes state_body(std::uint32_t code, std::uint32_t flags, std::int64_t gold, const core::Json& items);

// ---- the stored bank: PINs, the Vault and the Guild Bank log

// Whether `pin` is a PIN: 4 to 6 ASCII digits (leading zeros count). Nothing is not a PIN.
bool valid_pin(std::optional<std::string_view> pin);
// PBKDF2-HMAC-SHA256 of the PIN's bytes under `salt`, PIN_ITERATIONS rounds, 32 bytes, as
// 64 lower-case hexadecimal digits.
std::string hash_pin(std::string_view pin, std::string_view salt);
// A stored PIN record (design name: PinRecord) {"salt": 32 hex digits, "hash": 64 hex
// digits} over 16 fresh bytes of
// the secure random source. Throws core::ValueError (without the PIN in its text) when
// `pin` is not a PIN: such a record could never be opened.
core::Json make_pin(std::string_view pin);

// `holder` is the record that holds the bank under "bank": a character, or a guild for its
// Guild Bank; null or a non-object reads as a holder with no bank.
bool has_pin(const core::Json& holder);
// The one PIN test: true when the bank has no PIN (whatever the candidate); otherwise false
// for a candidate that is not a PIN (no derivation), for a record without a readable salt,
// and for a wrong PIN; the derived key is compared with the stored hash in constant time.
bool check_pin(const core::Json& holder, std::optional<std::string_view> candidate);
// A copy of the Vault's items (slot text -> entry); an empty object when there are none.
core::Json vault_of(const core::Json& holder);
// The saved gold; 0 when absent or unreadable.
std::int64_t saved_gold(const core::Json& holder);
// Whether the type may go into a Vault: anything but a quest item (the quest-item list or
// the catalog's mark).
bool accepts(std::int64_t item_type);
// One Guild Bank log entry as a line: "MM/DD HH:MM name verb ..." in the server's time.
std::string log_line(const core::Json& entry);
// The newest `n` (at least 1) entries of a Guild Bank record's log as lines, oldest first.
std::vector<std::string> log_lines(const core::Json& guild_bank, std::int64_t n = LOG_SHOWN);

}  // namespace ks2::rules::bank
