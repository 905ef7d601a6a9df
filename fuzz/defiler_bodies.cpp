// The defile request and the pet row's picks tail from any bytes: the request reads only a
// body of 16 bytes or more, and the tail gives at most the two slots, each naming a row.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rules/defiler/defiler.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules;
  const ks2::core::ByteView bytes(data, size);
  const auto request = defiler::parse_request(bytes);
  if (request.has_value() != (size >= defiler::REQUEST_SIZE)) std::abort();
  for (std::size_t off = 0; off <= size + 1 && off < 8; ++off) {
    const ks2::core::Json picks = defiler::unpack(bytes, off);
    if (picks.size() > 2) std::abort();
    if (off + defiler::TAIL > size && !picks.empty()) std::abort();
    for (const auto& [slot, pick] : picks.items()) {
      if (!defiler::row_index(pick["row"].get<std::string>())) std::abort();
    }
    // What was read packs back to the same rows.
    const auto tail = defiler::pack(ks2::core::Json{{"defiled", picks}});
    if (defiler::unpack(tail) != picks) std::abort();
  }
  return 0;
}
