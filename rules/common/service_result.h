// The answer body the crafting services share (the gem and Holy-set services' 0x07/0x4c,
// the forge's 0x04/0x41): u32 code, u32 service, u32 item type, u32 detail, then the text
// as ASCII (one "?" for each other character) and one 0 byte.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace ks2::rules::service_result {

// The most body bytes one frame carries (the frame's 16-bit length less its 8 header bytes).
inline constexpr std::size_t FRAME_BODY_MAX = 65535 - 8;

struct Result {
  std::uint32_t code = 0;
  std::uint32_t service = 0;
  std::uint32_t item = 0;
  std::uint32_t detail = 0;
  std::string text;
  friend bool operator==(const Result&, const Result&) = default;
};

// `code` and `service` must fit a u32 (core::ValueError otherwise); `item_type` and
// `detail` are reduced modulo 2^32, so -1 travels as 0xFFFFFFFF. A text that would take
// the body past FRAME_BODY_MAX throws core::ValueError.
core::Bytes body(std::int64_t code, std::int64_t service, std::int64_t item_type, std::int64_t detail,
                 std::string_view text);
// Nothing for a body under 16 bytes; the text ends at the first 0 byte or the body's end,
// each byte above 0x7F read as U+FFFD. Never throws.
std::optional<Result> parse(core::ByteView body);

// Throws core::ValueError when a built body would not fit one frame.
void check_fits(std::size_t size, std::string_view what);

}  // namespace ks2::rules::service_result
