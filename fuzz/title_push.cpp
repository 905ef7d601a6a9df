// The titles push (0x05/0x21) as the status windows read it, from any bytes: nothing worn
// and nothing held for a body shorter than its head, else at most as many held ids as the
// body carries whole, each read where the head says the list starts.
#include <cstddef>
#include <cstdint>

#include "client/ui/panels/status/status.h"
#include "core/bytes.h"
#include "fuzz/check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [worn, held] = ks2::client::ui::panels::read_titles({data, size});
  if (size < 8) {
    check(worn == 0 && held.empty());
    return 0;
  }
  check(worn == ks2::core::load_u32(data));
  check(held.size() <= ks2::core::load_u32(data + 4));
  check(8 + 4 * held.size() <= size);
  for (std::size_t i = 0; i < held.size(); ++i) check(held[i] == ks2::core::load_u32(data + 8 + 4 * i));
  return 0;
}
