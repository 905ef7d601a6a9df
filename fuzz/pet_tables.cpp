// The pet tables from any bytes: the species table (a table or a plain error), the crystal
// rules laid over their defaults (always rules, whose ranges keep 1 <= low <= high), and the
// crystal roll messages (a message or nothing), and the stone tail of a pet row and the
// bag-stones block (stones that write back as they were read).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "rules/pets/crystals.h"
#include "rules/pets/pets.h"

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
        const auto [low, high] = rules::petres::value_range(key, grade, r);
        if (low < 1 || low > high) std::abort();
      }
    }
  } catch (const core::Error&) {
  }
  const core::ByteView bytes(data, size);
  (void)rules::petres::parse_roll(bytes);
  (void)rules::petres::parse_ack(bytes);
  (void)rules::petres::parse_choice(bytes);

  // The stone tail and the bag-stones block: what is read writes back and reads the same.
  for (std::size_t off : {std::size_t{0}, std::size_t{1}, size}) {
    const auto stones = rules::petres::unpack_pet_stones(bytes, off);
    if (stones.size() > static_cast<std::size_t>(rules::petres::MAX_STONES)) std::abort();
    const core::Json pet{{"stones", stones}};
    const core::Bytes tail = rules::petres::pack_pet_stones(&pet);
    if (tail.size() != rules::petres::STONES_TAIL || rules::petres::unpack_pet_stones(tail, 0) != stones)
      std::abort();
  }
  const auto rows = rules::petres::read_stone_rows(bytes);
  if (rows.size() * rules::petres::STONE_ROW > size) std::abort();
  std::vector<std::pair<std::uint32_t, rules::petres::StoneRow>> listed(rows.begin(), rows.end());
  if (rules::petres::read_stone_rows(core::ByteView(rules::petres::stone_rows_body(listed))) != rows)
    std::abort();
  const auto saved = rules::petres::parse_stones(bytes);
  core::Json inv = core::Json::object();
  for (const auto& [slot, stone] : saved) inv[std::to_string(slot)] = core::Json{{"stone", stone}};
  const auto again = rules::petres::parse_stones(rules::petres::stones_body(inv));
  for (const auto& [slot, stone] : saved) {
    // A stone with nothing in it is no saved stone and is not written back.
    if (!core::truthy(stone)) continue;
    if (again.at(slot) != stone) std::abort();
  }
  return 0;
}
