// The byte-level pieces the session puts into its requests and reads out of answers:
// the short string field, the 68-byte login identity blob, the hello body, and the
// bounded readers of the texts inside answer bodies. No state, no connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace ks2::client::net::session {

inline constexpr std::size_t IDENTITY_LEN = 68;
using Identity = std::array<std::uint8_t, IDENTITY_LEN>;

// The magic after the identity blob's four zero bytes.
inline constexpr std::string_view IDENTITY_MAGIC = "KS2CLNT0";

// The fixed development identity: the default of a new session and the blob of a blank
// account name. Four zero bytes, the magic, "plain-harness-pad-marker-7342-ab", 24 zeros.
extern const Identity DEV_IDENTITY;

// The hello body: u16 1, u16 49.
inline constexpr std::array<std::uint8_t, 4> HELLO_BODY = {0x01, 0x00, 0x31, 0x00};

// The longest text a short string field carries, in bytes.
inline constexpr std::size_t SHORT_STR_MAX = 255;

// One short string field: a length byte and the text's UTF-8 bytes, cut to at most 255
// bytes without ever splitting a character. Nothing and the empty text give one 0 byte.
core::Bytes pack_str(std::optional<std::string_view> s);
// Appends pack_str(s) to `out`.
void put_str(core::ByteWriter& out, std::optional<std::string_view> s);

// The 68-byte identity blob of an account name: the name trimmed and lower-cased, the
// first 56 lower-case hex digits of its SHA-256 as the tail; DEV_IDENTITY for a blank name.
Identity derive_identity(std::optional<std::string_view> account);

// UTF-8 bytes as text, every ill-formed sequence replaced by U+FFFD.
std::string utf8_lossy(core::ByteView bytes);

// A u8 length and that many bytes of UTF-8 text from the reader's position; a length
// that runs past the end takes only the bytes that are there. Throws core::DecodeError
// when not even the length byte is there.
std::string read_short_text(core::ByteReader& r);

}  // namespace ks2::client::net::session
