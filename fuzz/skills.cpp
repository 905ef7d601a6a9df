// The skill catalog's reader and the skill row reader: any bytes give a table (with the
// reason it stopped), rows or a plain error, and every one-line lookup over an entry
// read answers or throws core::Error, never crashes.
#include "rules/skills/skills.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/error.h"
#include "core/json.h"
#include "rules/skills/row.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules::skills;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const Parsed parsed = parse_catalog(text);
  for (const auto& [id, entry] : parsed.table.entries()) {
    const ks2::core::Json& skill = *entry;
    try {
      const Int rank = rank_of(skill);
      (void)status_of(skill);
      (void)element_of(skill);
      for (Int level : {-1L, 1L, 10L, 11L}) (void)targets_for(rank, level, skill);
      (void)_class_gate(skill, 3, 1);
      (void)reaches_stoned(skill);
      (void)player_damage_factor(skill);
      (void)status_magnitude(status_of(skill), 5);
      (void)tier_of(skill);
      (void)pet_skill_level(skill);
      (void)pet_skill_slots(skill);
      (void)part_level_talent(skill);
    } catch (const ks2::core::Error&) {
    }
  }
  // The same bytes as a table of rows (a header's worth skipped, as the tables do).
  const ks2::core::ByteView bytes(data, size);
  const std::uint32_t count = size >= 4 ? ks2::core::load_u32(data) : 0;
  for (const SkillRow& row : unpack_rows(bytes, 4, count)) {
    (void)row.title();
    (void)row.reach();
  }
  return 0;
}
