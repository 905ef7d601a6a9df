// The pool table's reader, the redeem request's reader and the titles body's reader from
// any bytes: the table either
// fails whole or holds only plain ASCII names, each with an object; the request gives a
// valid UTF-8 name and never fails.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/text.h"
#include "fuzz/check.h"
#include "rules/mentor/pact.h"
#include "rules/mentor/pools.h"
#include "rules/mentor/titles.h"

namespace mentor = ks2::rules::mentor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const mentor::Pools pools =
        mentor::parse_pools(std::string_view(reinterpret_cast<const char*>(data), size));
    check(pools.names.size() == pools.by_name.size());
    for (const auto& [name, spec] : pools.by_name) {
      check(spec.is_object());
      for (const char c : name) check(static_cast<unsigned char>(c) < 0x80);
    }
  } catch (const std::exception&) {
  }
  const auto [name, amount] = mentor::parse_redeem_request({data, size});
  check(ks2::core::text::valid_utf8(name));
  if (size < 20) check(amount == 0);
  const auto [worn, held] = mentor::parse_titles({data, size});
  check(held.size() <= size / 4);
  if (size < 8) check(worn == 0 && held.empty());
  return 0;
}
