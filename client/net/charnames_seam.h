// A stand-in for the fixed character-name field codec of the chat and character-name
// rules (rules::charnames), which is built elsewhere: the session's roster, create and
// rename messages call only these two functions, so the stand-in is swapped for the
// rules module's encode/decode in one place.
//
// The field is GBK text padded with NUL bytes to a fixed width; a character is never cut
// in half.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace ks2::client::net::charnames_seam {

// Exactly `width` bytes: the name's characters in GBK one by one ("?" for one GBK cannot
// hold) while they fit in width - 1 bytes (`nul` on: the last byte is always NUL) or
// width bytes (`nul` off); the first character that does not fit ends the text; NUL
// padding fills the rest.
core::Bytes encode(std::string_view name, std::size_t width, bool nul = true);

// The text of a fixed name field: the bytes before the first NUL (all when there is
// none), decoded from GBK with U+FFFD for what does not decode. Never fails.
std::string decode(core::ByteView raw);

}  // namespace ks2::client::net::charnames_seam
