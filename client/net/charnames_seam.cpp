/*
 * Writes and reads a fixed-width GBK name field: encode fills it one character at a time and pads
 * it with NUL, and decode stops at the first NUL.
 */
#include "client/net/charnames_seam.h"

#include <algorithm>
#include <optional>

#include "core/codec.h"
#include "core/text.h"

namespace ks2::client::net::charnames_seam {

core::Bytes encode(std::string_view name, std::size_t width, bool nul) {
  // With width 16 and nul on, room is 15: seven two-byte characters fit, leaving two NULs. The
  // width test keeps 0 - 1 from wrapping.
  const std::size_t room = nul && width > 0 ? width - 1 : width;
  core::Bytes out;
  out.reserve(width);
  for (const char32_t c : core::text::to_u32(name)) {
    const std::string coded = core::codec::try_to_gbk(core::text::from_code_point(c)).value_or("?");
    if (out.size() + coded.size() > room) break;
    out.insert(out.end(), coded.begin(), coded.end());
  }
  out.resize(width, 0);
  return out;
}

std::string decode(core::ByteView raw) {
  const auto end = std::find(raw.begin(), raw.end(), std::uint8_t{0});
  const auto text = raw.first(static_cast<std::size_t>(end - raw.begin()));
  return core::codec::from_gbk(core::as_chars(text), core::codec::Errors::Replace);
}

}  // namespace ks2::client::net::charnames_seam
