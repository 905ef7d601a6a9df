// The pieces of the account messages that the client and the server both make or read:
// the short string field, the 68-byte login identity blob of an account name and the length
// of an e-mail code.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace ks2::rules::account {

inline constexpr std::size_t IDENTITY_LEN = 68;
using Identity = std::array<std::uint8_t, IDENTITY_LEN>;

// The magic after the identity blob's four zero bytes.
inline constexpr std::string_view IDENTITY_MAGIC = "KS2CLNT0";

// The fixed development identity: the default of a new session and the blob of a blank
// account name. Four zero bytes, the magic, "plain-harness-pad-marker-7342-ab", 24 zeros.
extern const Identity DEV_IDENTITY;

// The 68-byte identity blob of an account name: the name trimmed and lower-cased, the
// first 56 lower-case hex digits of its SHA-256 as the tail; DEV_IDENTITY for a blank name.
Identity derive_identity(std::optional<std::string_view> account);

// The digits of an e-mail code (a verification's, a reset's): what the server draws and
// mails, and what the client's code field takes.
inline constexpr int EMAIL_CODE_DIGITS = 8;

// The longest text a short string field carries, in bytes.
inline constexpr std::size_t SHORT_STR_MAX = 255;

// One short string field: a length byte and the text's UTF-8 bytes, cut to its first 255
// bytes (a character the cut falls inside leaves its leading bytes at the end). Nothing
// and the empty text give one 0 byte.
core::Bytes pack_str(std::optional<std::string_view> s);
// Appends pack_str(s) to `out`.
void put_str(core::ByteWriter& out, std::optional<std::string_view> s);

// UTF-8 bytes as text, every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(core::ByteView bytes);

// `count` short strings read from the front of `body`, each decoded with U+FFFD for a
// malformed sequence; nothing when the body ends before the last one is whole. Bytes after
// the last string are ignored.
std::optional<std::vector<std::string>> unpack_strs(core::ByteView body, std::size_t count);

}  // namespace ks2::rules::account
