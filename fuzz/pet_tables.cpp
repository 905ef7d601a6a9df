// The pet tables from any bytes: the species table (a table or a plain error), the crystal
// rules laid over their defaults (always rules, whose ranges keep 1 <= low <= high), and the
// crystal roll messages (a message or nothing).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "rules/petres.h"
#include "rules/pets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto table = rules::pets::SpeciesTable::parse(text);
    for (const auto& entry : table.entries()) {
      try {
        const auto [low, high] = rules::pets::growth_range(*entry);
        if (low > high) std::abort();
      } catch (const core::ValueError&) {
      }
    }
  } catch (const core::Error&) {
  }
  try {
    const core::Json doc = core::parse_json(text);
    std::vector<std::string> problems;
    const auto r = rules::petres::Rules::from_document(doc, problems);
    for (std::string_view key : rules::petres::LINE_KEYS) {
      for (rules::petres::Int grade : {-1L, 1L, 5L, 9L, 40L}) {
        const auto [low, high] = rules::petres::value_range(r, key, grade);
        if (low < 1 || low > high) std::abort();
      }
    }
  } catch (const core::Error&) {
  }
  const core::ByteView bytes(data, size);
  (void)rules::petres::parse_roll(bytes);
  (void)rules::petres::parse_ack(bytes);
  (void)rules::petres::parse_choice(bytes);
  return 0;
}
