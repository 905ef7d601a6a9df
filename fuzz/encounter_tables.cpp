// The reader of encounters.json and monsters.json: any bytes give an index or a plain
// core::Error (or the JSON library's own error for text that is not JSON), never a crash;
// every entry read answers the switch and the roster's monster keys.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "core/error.h"
#include "core/json.h"
#include "rules/encounters/tables.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace enc = ks2::rules::encounters;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> skipped;
  try {
    const enc::EncounterIndex index = enc::parse_encounters(text, &skipped);
    for (const enc::Keyed* kind : {&index.zones, &index.fights}) {
      for (const auto& [id, entry] : kind->entries()) {
        (void)enc::enabled(entry);
        const ks2::core::Json& roster = ks2::core::member(*entry, "monsters");
        if (!roster.is_array()) continue;
        for (const ks2::core::Json& m : roster) (void)enc::monster_key(m);
      }
    }
  } catch (const std::exception&) {
  }
  try {
    const enc::MonsterIndex index = enc::parse_monsters(text, &skipped);
    for (const auto& [species, chief] : index.chiefs) {
      if (!index.monsters.find(chief)) __builtin_trap();
    }
    for (const auto& [id, def] : index.monsters.entries()) {
      if (id <= enc::EMPTY_CELL || id > enc::MAX_MONSTER_ID || index.monsters.find(id) != def)
        __builtin_trap();
    }
  } catch (const std::exception&) {
  }
  return 0;
}
