// The duel notice's reader (rules/pvp/wire.h) over arbitrary bytes: it never throws, reads
// nothing under its head, a name only from a body that holds its field, and what it read
// builds again into a body that reads the same figures.
#include <cstdint>

#include "core/bytes.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/pvp/wire.h"

using namespace ks2;
namespace rp = ks2::rules::pvp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto n = rp::read_notice(core::ByteView(data, size));
  check(!n == (size < rp::NOTICE_HEAD));
  if (!n) return 0;
  if (size < rp::NOTICE_BODY) check(n->name.empty());
  check(core::text::valid_utf8(n->name));
  const auto again = rp::read_notice(core::ByteView(rp::notice_body(*n)));
  check(again && again->code == n->code && again->value == n->value);
  return 0;
}
