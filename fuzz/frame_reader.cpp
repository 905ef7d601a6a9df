// The reader's cut over arbitrary bytes fed in reads of fuzzer-chosen sizes: it cuts the
// same frames as parse_frames over the whole, or fails as it does, and the frames stay
// whole after the reader is gone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "proto/qkframe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::proto;
  if (size < 1) return 0;
  // The first byte picks the read sizes: small trickles up to reads of many kilobytes.
  const std::size_t step = 1 + static_cast<std::size_t>(data[0]) * static_cast<std::size_t>(data[0]);
  const ks2::core::ByteView stream(data + 1, size - 1);
  bool whole_failed = false;
  std::vector<QKFrame> whole;
  try {
    whole = parse_frames(stream).frames;
  } catch (const ks2::core::DecodeError&) {
    whole_failed = true;
  }
  std::vector<QKFrame> got;
  bool failed = false;
  {
    FrameReader reader;
    try {
      for (std::size_t at = 0; at < stream.size();) {
        const std::size_t n = std::min(step, stream.size() - at);
        std::memcpy(reader.space().data(), stream.data() + at, n);
        reader.commit(n, got);
        at += n;
      }
    } catch (const ks2::core::DecodeError&) {
      failed = true;
    }
  }
  if (failed != whole_failed) std::abort();
  if (!failed && got != whole) std::abort();
  return 0;
}
