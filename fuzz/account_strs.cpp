// Short strings read from any account message body: no crash, no hang; what reads back is
// the count asked for, each a valid UTF-8 text no longer than its field allows.
#include <cstddef>
#include <cstdint>

#include "core/text.h"
#include "fuzz/check.h"
#include "rules/account/wire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t count = data[0] % 8;
  const ks2::core::ByteView body(data + 1, size - 1);
  const auto got = ks2::rules::account::unpack_strs(body, count);
  if (!got) return 0;
  check(got->size() == count);
  std::size_t used = 0;
  for (const std::string& s : *got) {
    check(ks2::core::text::valid_utf8(s));
    check(s.size() <= 255 * 3);  // each replaced byte grows to three at most
    used += 1;
  }
  check(used <= body.size());
  return 0;
}
