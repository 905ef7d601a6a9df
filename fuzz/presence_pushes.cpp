// The presence record's reader (rules/presence_wire.h) over arbitrary bytes: it never
// throws, reads nothing under the fixed part, sets a tail field only when the body holds it
// whole, and what it read builds again into a body that reads the same.
#include <cstdint>

#include "core/bytes.h"
#include "core/text.h"
#include "fuzz/check.h"
#include "rules/presence_wire.h"

using namespace ks2;
namespace rp = ks2::rules::presence;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto p = rp::read_record(core::ByteView(data, size));
  check(!p == (size < rp::RECORD));
  if (!p) return 0;
  if (size < 68) check(p->skill_total == 0);
  if (size < rp::FULL) check(p->shop.empty());
  for (const auto* text : {&p->name, &p->guild, &p->pet_name, &p->spouse, &p->shop})
    check(core::text::valid_utf8(*text));
  const auto again = rp::read_record(core::ByteView(rp::record_body(*p)));
  check(again && again->id == p->id && again->x == p->x && again->y == p->y && again->flags == p->flags &&
        again->title == p->title && again->guild == p->guild && again->shop == p->shop);
  return 0;
}
