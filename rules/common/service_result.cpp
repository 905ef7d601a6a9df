/*
 * Builds and reads one answer layout from both ends: four u32 fields at offsets 0, 4, 8 and 12,
 * then the text from 16, so a change to the write order in one function must be matched in the
 * other.
 */
#include "rules/common/service_result.h"

#include <cstring>

#include "core/codec.h"
#include "core/error.h"

namespace ks2::rules::service_result {

void check_fits(std::size_t size, std::string_view what) {
  if (size > FRAME_BODY_MAX)
    throw core::ValueError(std::string(what) + ": " + std::to_string(size) + " bytes do not fit one frame");
}

core::Bytes body(std::int64_t code, std::int64_t service, std::int64_t item_type, std::int64_t detail,
                 std::string_view text) {
  const std::string ascii = core::codec::to_ascii(text);
  // 17 is the four u32 fields plus the closing 0, which leaves 65527 - 17 = 65510 bytes for the
  // text, counted after conversion because that can change its length.
  check_fits(17 + ascii.size(), "a service result");
  core::ByteWriter w;
  w.u32(core::checked_u32(code, "result code"));
  w.u32(core::checked_u32(service, "service"));
  w.u32(static_cast<std::uint32_t>(item_type));
  w.u32(static_cast<std::uint32_t>(detail));
  w.bytes(core::as_bytes(ascii));
  w.u8(0);
  return w.take();
}

std::optional<Result> parse(core::ByteView body) {
  // One less than the 17 bytes an empty text builds to, so a body ending right after its fields
  // still reads, with empty text.
  if (body.size() < 16) return std::nullopt;
  Result out;
  out.code = core::load_u32(body.data());
  out.service = core::load_u32(body.data() + 4);
  out.item = core::load_u32(body.data() + 8);
  out.detail = core::load_u32(body.data() + 12);
  const core::ByteView rest = body.subspan(16);
  std::size_t n = rest.size();
  if (!rest.empty()) {
    if (const void* nul = std::memchr(rest.data(), 0, rest.size()))
      n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - rest.data());
  }
  out.text = core::codec::from_ascii(core::as_chars(rest.first(n)));
  return out;
}

}  // namespace ks2::rules::service_result
