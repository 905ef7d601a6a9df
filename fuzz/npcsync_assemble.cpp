// The content-sync receiving side over arbitrary frames: the input is a series of
// bodies, each prefixed by a u16 length; each goes through split_file as a FILE body and
// to an Assembler as a DATA body, the two sharing one budget as a connection's do.
// Nothing may crash, hang, hold more than the caps or inflate more than MAX_OUTPUT.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "core/bytes.h"
#include "rules/npcsync.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules::npcsync;
  auto budget = std::make_shared<SharedBudget>();
  Assembler npc(budget);
  Assembler named(budget);
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::size_t len = std::min<std::size_t>(ks2::core::load_u16(data + at), size - at - 2);
    const ks2::core::ByteView body(data + at + 2, len);
    at += 2 + len;
    if (auto r = npc.feed(body); r && r->kind == Assembler::Result::Kind::File) {
      if (digest(r->value).size() != 64 || r->value.size() > MAX_FILE) std::abort();
      if (npc.take_refusal()) std::abort();  // a file is no refusal
    }
    // A dropped set says why, once.
    if (auto why = npc.take_refusal(); (why && why->empty()) || npc.take_refusal()) std::abort();
    auto [name, rest] = split_file(body);
    if (!name.empty()) {
      if (!served(name)) std::abort();
      if (auto r = named.feed(rest);
          r && r->kind == Assembler::Result::Kind::File && r->value.size() > MAX_FILE)
        std::abort();
    }
    (void)parse_have_file(body);
    (void)parse_have(body);
    if (budget->held > MAX_PACKED || named.held_parts() > MAX_PARTS) std::abort();
    if (budget->inflated > MAX_OUTPUT) std::abort();
  }
  return 0;
}
