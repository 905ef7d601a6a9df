// Frames cut from arbitrary bytes by the bounded reader, in reads of fuzzer-chosen sizes,
// each looked up in the table of the protocol's messages: a pair the table holds answers
// its own row (the same one a scan of the table finds), one it does not hold answers
// nothing, and the log's name of the pair agrees with the row.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/error.h"
#include "proto/messages.h"
#include "proto/qkframe.h"

namespace {

const ks2::proto::Message* scan(std::uint16_t op, std::uint16_t sub) {
  for (const ks2::proto::Message& m : ks2::proto::messages()) {
    if (m.op == op && m.sub == sub) return &m;
  }
  return nullptr;
}

void check(const ks2::proto::QKFrame& f) {
  using namespace ks2::proto;
  const Message* m = find_message(f.opcode, f.subop);
  if (m != scan(f.opcode, f.subop)) std::abort();
  if (m == nullptr) {
    if (!message_name(f.opcode, f.subop).empty()) std::abort();
    return;
  }
  if (m->op != f.opcode || m->sub != f.subop || operation_name(m->op).empty()) std::abort();
  if (m->min_body > MAX_BODY) std::abort();
  if (describe_pair(f.opcode, f.subop).find(m->name) == std::string::npos) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::proto;
  if (size < 1) return 0;
  // The first byte picks the read sizes, the rest is the stream.
  const std::size_t step = 1 + static_cast<std::size_t>(data[0]) * static_cast<std::size_t>(data[0]);
  FrameReader reader;
  std::vector<QKFrame> frames;
  try {
    for (std::size_t at = 1; at < size;) {
      const std::size_t n = std::min(step, size - at);
      std::memcpy(reader.space().data(), data + at, n);
      reader.commit(n, frames);
      at += n;
      for (const QKFrame& f : frames) check(f);
      frames.clear();
    }
  } catch (const ks2::core::DecodeError&) {
  }
  return 0;
}
