// The host's frame buffer over arbitrary bytes fed in reads of fuzzer-chosen sizes and cut a
// fuzzer-chosen few frames at a time (as the I/O threads hand them over while a connection's
// reading holds): it cuts the same frames as parse_frames over the whole, in order, or fails
// as it does, and what it holds is the rest of the stream.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/error.h"
#include "proto/qkframe.h"
#include "server/host/link.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::proto;
  if (size < 2) return 0;
  // The first byte picks the read sizes, the second how many frames a cut takes (0: all).
  const std::size_t step = 1 + static_cast<std::size_t>(data[0]) * static_cast<std::size_t>(data[0]);
  const std::size_t most = data[1] == 0 ? static_cast<std::size_t>(-1) : data[1] % 16 + 1;
  const ks2::core::ByteView stream(data + 2, size - 2);
  bool whole_failed = false;
  ParsedFrames whole;
  try {
    whole = parse_frames(stream);
  } catch (const ks2::core::DecodeError&) {
    whole_failed = true;
  }
  std::vector<QKFrame> got;
  bool failed = false;
  ks2::host::FrameBuffer buffer;
  try {
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t n = std::min(step, stream.size() - at);
      for (auto f = buffer.feed(stream.subspan(at, n), most); !f.empty(); f = buffer.feed({}, most)) {
        if (f.size() > most) std::abort();
        for (QKFrame& one : f) got.push_back(std::move(one));
      }
      at += n;
    }
  } catch (const ks2::core::DecodeError&) {
    failed = true;
  }
  if (failed != whole_failed) std::abort();
  if (!failed && (got != whole.frames || buffer.held() != whole.leftover.size())) std::abort();
  return 0;
}
