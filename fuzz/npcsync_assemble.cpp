// The content-sync receiving side over arbitrary frames: the input is a series of
// bodies, each prefixed by a u16 length; each goes through split_file as a FILE body and
// to an Assembler as a DATA body. Nothing may crash, hang or hold more than the caps.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/bytes.h"
#include "rules/npcsync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules::npcsync;
  Assembler npc;
  Assembler named;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t len = std::min<std::size_t>(ks2::core::load_u16(data + at), size - at - 2);
    const ks2::core::ByteView body(data + at + 2, len);
    at += 2 + len;
    if (auto r = npc.feed(body); r && r->kind == Assembler::Result::Kind::File) {
      if (digest(r->value).size() != 64) std::abort();
      if (npc.take_refusal()) std::abort();  // a file is no refusal
    }
    // A dropped set says why, once.
    if (auto why = npc.take_refusal(); (why && why->empty()) || npc.take_refusal()) std::abort();
    auto [name, rest] = split_file(body);
    if (!name.empty()) {
      if (!served(name)) std::abort();
      (void)named.feed(rest);
    }
    (void)parse_have_file(body);
    (void)parse_have(body);
    if (npc.held_bytes() > MAX_PACKED || named.held_parts() > MAX_PARTS) std::abort();
  }
  return 0;
}
