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
  for (std::size_t off = 0; off + defiler::TAIL <= size && off < 8; ++off) {
    const ks2::core::Json picks = defiler::unpack({data[off], data[off + 1], data[off + 2], data[off + 3]});
    if (picks.size() > 2) std::abort();
    for (const auto& [slot, pick] : picks.items()) {
      if (!defiler::row_index(pick["row"].get<std::string>())) std::abort();
    }
    // What was read packs back to the same rows.
    const ks2::core::Json pet{{"defiled", picks}};
    if (defiler::unpack(defiler::pack(&pet)) != picks) std::abort();
  }
  return 0;
}
