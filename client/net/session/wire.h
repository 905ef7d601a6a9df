// The byte-level pieces the session puts into its requests and reads out of answers:
// the short string field, the 68-byte login identity blob, the hello body, the bounded
// readers of the texts inside answer bodies, and the argument rules every request applies
// to the figures it puts into its fields. No state, no connection.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "proto/requests/hello.h"
#include "rules/account/wire.h"

namespace ks2::client::net::session {

// The identity blob and the short string are shared with the server's account rules.
using rules::account::derive_identity;
using rules::account::DEV_IDENTITY;
using rules::account::Identity;
using rules::account::IDENTITY_LEN;
using rules::account::IDENTITY_MAGIC;
using rules::account::pack_str;
using rules::account::put_str;
using rules::account::SHORT_STR_MAX;
using rules::account::utf8_lossy;

// The hello body: u16 1, u16 49.
inline constexpr std::array<std::uint8_t, 4> HELLO_BODY = proto::requests::hello_bytes();

// A u8 length and that many bytes of UTF-8 text from the reader's position; a length
// that runs past the end takes only the bytes that are there. Throws core::DecodeError
// when not even the length byte is there.
std::string read_short_text(core::ByteReader& r);

// ---- Request arguments ---------------------------------------------------------------------
// The three ways a request treats a figure that does not fit its field. A refusal throws
// core::ValueError naming `what` and the value; Session::_request turns it into a logged
// false, with nothing sent.

// Clamps: truncates toward zero and holds the result in 0..65535 (a position tick). A
// value that is not a number at all reads as 0.
std::uint16_t clamp_u16(double v);
// Raises to 0 when negative, truncates toward zero, and refuses a value that is not
// finite or passes 4294967295 (a location save or teleport).
std::uint32_t floor_u32(double v, std::string_view what);
// Refuses anything outside 0..4294967295 (ids, verdicts, slots: sent unchanged).
std::uint32_t exact_u32(std::int64_t v, std::string_view what);

}  // namespace ks2::client::net::session
