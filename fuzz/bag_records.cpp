// The bag's record readers (rules/items/bag.h) and the sack state's (sacks.h) over arbitrary bytes: they
// never throw and read no more records than the body holds whole, however large its count.
#include <cstdint>

#include "core/bytes.h"
#include "fuzz/check.h"
#include "rules/items/bag.h"
#include "rules/items/sacks.h"

using namespace ks2;
namespace ri = ks2::rules::items;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  const std::size_t held = size < 4 ? 0 : size - 4;
  check(ri::read_slot_records(body).size() * ri::SLOT_RECORD_SIZE <= held);
  check(ri::read_shop_stock(body).size() * ri::SLOT_RECORD_SIZE <= held);
  check(ri::read_equipment(body).size() * 8 <= held);
  const auto sack = ri::read_sack(body);
  check(!sack == (size < ri::SACK_HEAD));
  if (sack) check(sack->rows.size() * 12 <= size - ri::SACK_HEAD);
  return 0;
}
