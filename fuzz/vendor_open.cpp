// The vendor shop's open request as the server reads it (rules/vendor_wire.h's read_open)
// over arbitrary bytes: it never throws, reads no more listings than the body holds, gives
// a shop or a refusal code, and what it reads builds again into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "proto/codes.h"
#include "rules/vendor_wire.h"

using namespace ks2;
namespace rv = ks2::rules::vendor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const rv::OpenRead read = rv::read_open(body);
  if (!read.open) {
    check(read.code == proto::VENDOR_EMPTY || read.code == proto::VENDOR_BAD_LISTING);
    check((read.code == proto::VENDOR_EMPTY) == (size < rv::OPEN_HEAD));
    return 0;
  }
  const rv::Open& open = *read.open;
  check(read.code == 0 && size >= rv::OPEN_HEAD);
  check(open.items.size() <= proto::VENDOR_MAX_ITEMS);
  check((open.items.size() + open.pets.size()) * 8 <= size - rv::OPEN_HEAD);
  check(core::text::valid_utf8(open.name));
  const rv::OpenRead again = rv::read_open(core::ByteView(rv::open_body(open)));
  check(again.open && again.open->items == open.items && again.open->pets == open.pets);
  return 0;
}
