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
#include "rules/account/wire.h"

namespace ks2::client::net::session {

// The identity blob and the short string are shared with the server's account rules.
using rules::account::DEV_IDENTITY;
using rules::account::derive_identity;
using rules::account::Identity;
using rules::account::IDENTITY_LEN;
using rules::account::IDENTITY_MAGIC;
using rules::account::pack_str;
using rules::account::put_str;
using rules::account::SHORT_STR_MAX;
using rules::account::utf8_lossy;

// The hello body: u16 1, u16 49.
inline constexpr std::array<std::uint8_t, 4> HELLO_BODY = {0x01, 0x00, 0x31, 0x00};

// A u8 length and that many bytes of UTF-8 text from the reader's position; a length
// that runs past the end takes only the bytes that are there. Throws core::DecodeError
// when not even the length byte is there.
std::string read_short_text(core::ByteReader& r);

}  // namespace ks2::client::net::session
