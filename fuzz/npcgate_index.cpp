// The server gate's reader of the NPC file: any bytes give an index or a plain error, never
// a crash or a hang (a dialogue that loops through an advance included); every record's
// tables are consistent with what the queries answer.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "fuzz/check.h"
#include "rules/npcgate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::rules::npcgate;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const Index idx = build_index(text);
    check(idx.at.size() == idx.npcs.size());
    for (const auto& [id, record] : idx.npcs) {
      check(idx.npc(id) == &record);
      for (const auto& [key, entry] : record.advances) check(!entry.plain.empty() || !entry.fights.empty());
      for (const Offer& offer : record.offers) check(offer.args().size() <= Offer::MAX_ARGS);
      for (const auto& [fight, quests] : record.wins) check(!quests.empty());
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
