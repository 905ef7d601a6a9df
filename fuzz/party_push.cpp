// The party push the HUD's column reads, from any bytes: nothing for a short body, else
// at most as many members and applicants as the body holds whole records for.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "client/screens/hud.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = ks2::client::screens::hud::parse_party({data, size});
  if (size < 16 && p) std::abort();
  if (p && (p->members.size() + p->applicants.size()) * 40 > size) std::abort();
  if (p && p->id == 0 && !p->members.empty()) std::abort();
  return 0;
}
