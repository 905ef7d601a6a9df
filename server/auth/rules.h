// What an account name, an e-mail address and a password must look like, the refusal codes
// of the account operations with the texts a player reads, and the account constants.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "rules/account/wire.h"

namespace ks2::server::auth {

inline constexpr int ITERATIONS = 600'000;
// The most PBKDF2 iterations a stored record may ask for: a hand-edited count above it is
// refused rather than tying up a hashing thread.
inline constexpr std::int64_t ITERATIONS_CAP = 10'000'000;
inline constexpr std::size_t SALT_BYTES = 16;
// design names: NAME_MIN, NAME_MAX (NAME_MAX is a POSIX macro).
inline constexpr std::size_t NAME_MIN_CHARS = 3, NAME_MAX_CHARS = 16;
inline constexpr std::size_t PASSWORD_MIN = 6, PASSWORD_MAX = 32;
inline constexpr std::size_t EMAIL_MAX = 254;
inline constexpr int MAX_FAILURES = 5;
inline constexpr std::int64_t CODE_TTL = 1800;
inline constexpr std::int64_t RESEND_COOLDOWN = 60;
// Ours: eight digits, so that the guard's pace of strangers' wrong codes at an account (one
// run of delays from every address together, guesses.h: some 66 an hour at most) gives a
// guesser one chance in about 1.5 million an hour at its code.
inline constexpr int CODE_DIGITS = rules::account::EMAIL_CODE_DIGITS;
// The most codes (of both purposes together) mailed to one account within an hour: this
// bounds what anyone who knows the name can mail its owner (a player whose mail is slow
// asks again a few times). Wrong codes are paced by the address that sends them (the
// guard, guesses.h), never by voiding the code the owner holds.
inline constexpr int CODE_MAILS_AN_HOUR = 6;
// Ours: of those, the most that asks from places and devices the account does not know may
// have mailed (anyone who knows the name may ask); the rest are the owner's, asked from a
// place or device he logged in from, so that strangers' asks never use up his.
inline constexpr int CODE_MAILS_STRANGERS = 4;
// Ours: the wrong codes one code takes from one address its account does not know; past
// them it takes no more tries from that address until a new code is drawn, while every
// other address (the owner at a new place among them) still enters it. The entry keeps the
// count of at most CODE_PLACES_KEPT addresses, the newest; one forgotten is paced by the
// guard alone.
inline constexpr int CODE_STRANGER_TRIES = 5;
inline constexpr std::size_t CODE_PLACES_KEPT = 32;
inline constexpr std::int64_t CODE_MAILS_WINDOW = 3600;
// Ours: the asks for a code mail (a reset's, a verification sent again) that a place and
// device the account does not know may make, whether or not the account exists: from one
// address CODE_ASKS_BURST at once and then one every CODE_ASKS_EVERY seconds; from one
// network twice that; from the whole host CODE_ASKS_HOST_BURST at once and then one every
// CODE_ASKS_HOST_EVERY seconds, the last CODE_ASKS_HOST_RESERVE of them a newcomer's
// (ask_budget.h). An ask from a place or device the account knows meets only the account's
// own pace.
inline constexpr double CODE_ASKS_BURST = 6;
inline constexpr double CODE_ASKS_EVERY = 600;
inline constexpr double CODE_ASKS_HOST_BURST = 120;
inline constexpr double CODE_ASKS_HOST_EVERY = 30;
inline constexpr double CODE_ASKS_HOST_RESERVE = CODE_ASKS_HOST_BURST / 4;
inline constexpr std::int64_t TOKEN_TTL = 7'776'000;
inline constexpr std::size_t MAX_TOKENS = 5;
inline constexpr std::size_t BAN_REASON_MAX = 120;
inline constexpr std::size_t DEVICE_MAX = 5;
// The longest text taken from a client before it is looked at or hashed, in bytes: a bound
// far above every valid field, so that no hash ever runs over a hostile megabyte.
inline constexpr std::size_t CLIENT_TEXT_MAX = 1024;

enum Code : int {
  OK = 0,
  REFUSE_NAME = 1,
  REFUSE_TAKEN = 2,
  REFUSE_EMAIL = 3,
  REFUSE_PASSWORD = 4,
  REFUSE_LOGIN = 5,
  REFUSE_UNVERIFIED = 6,
  REFUSE_NO_AUTH = 7,
  REFUSE_ONLINE = 8,
  REFUSE_LOCKED = 9,
  REFUSE_CODE = 10,
  REFUSE_ALREADY = 11,
  REFUSE_COOLDOWN = 12,
  REFUSE_TOKEN = 13,
  REFUSE_VERSION = 14,
  REFUSE_NOT_OPEN = 15,
  REFUSE_BANNED = 16,
};
inline constexpr int CODE_COUNT = 17;

// The download site named at the end of the REFUSE_VERSION text.
inline constexpr std::string_view DOWNLOAD_SITE = "https://kestrun.example.net";

// The text a player reads for each code, OK (the empty text) included.
const std::array<std::string, CODE_COUNT>& reasons();
// reasons()[code], or nothing for a code outside 0 to 16.
std::optional<std::string_view> reason(int code);

// 3 to 16 ASCII letters, digits or underscores, once trimmed.
bool valid_name(std::optional<std::string_view> name);
// Trimmed: at most 254 characters, one "@" with something before it, no white space, and a
// dot after the "@" with characters on both sides of it.
bool valid_email(std::optional<std::string_view> email);
// 6 to 32 characters (code points), untrimmed.
bool valid_password(std::optional<std::string_view> password);

using rules::account::pack_str;
using rules::account::unpack_strs;

}  // namespace ks2::server::auth
