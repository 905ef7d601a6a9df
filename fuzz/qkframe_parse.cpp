// parse_frames over arbitrary bytes: every outcome is frames plus a leftover, or a
// DecodeError; the frames rebuild exactly the bytes consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/error.h"
#include "proto/qkframe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::proto;
  const ks2::core::ByteView buf(data, size);
  try {
    const ParsedFrames r = parse_frames(buf);
    ks2::core::Bytes again;
    for (const QKFrame& f : r.frames) {
      const ks2::core::Bytes b = f.to_bytes();
      again.insert(again.end(), b.begin(), b.end());
    }
    again.insert(again.end(), r.leftover.begin(), r.leftover.end());
    if (again.size() != size || !std::equal(again.begin(), again.end(), data)) std::abort();
  } catch (const ks2::core::DecodeError&) {
  }
  return 0;
}
