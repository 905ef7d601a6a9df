// data/unimplemented_items.json as any bytes, read through the item catalog's table file:
// any input gives a set of item types (empty for a file that does not read), and every
// lookup answers.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "rules/common/data_dir.h"
#include "rules/items/catalog.h"

namespace items = ks2::rules::items;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = fuzz_scratch() / "items";
  static const bool once = [&] {
    ks2::rules::data_dir::set(folder);
    return true;
  }();
  (void)once;
  fuzz_put(folder / std::string(items::UNIMPLEMENTED_FILE),
           std::string_view(reinterpret_cast<const char*>(data), size));
  items::testing::reset();  // a file rewritten within one clock tick still reads anew
  const auto ids = items::unimplemented_ids();
  check(ids != nullptr);
  for (items::ItemType type : *ids) check(!items::is_implemented(type));
  for (items::ItemType type : {0L, 1L, 20001L, -1L})
    check(items::is_implemented(type) == !ids->contains(type));
  return 0;
}
