// The quest table's reader over any text: it builds a table or throws the library's error,
// and every definition it builds answers its objective and feature blocks for any stage.
#include <cstdint>
#include <string>

#include "client/world/quests/defs.h"
#include "client/world/quests/log.h"
#include "core/error.h"
#include "fuzz/check.h"

using namespace ks2;
namespace q = ks2::client::world::quests;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  q::QuestTable table;
  try {
    table = q::parse_quests_text(std::string(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  for (const auto& [id, def] : table) {
    check(def.id == id);
    check(!def.extra.contains("id") && !def.extra.contains("stages"));
    for (std::int64_t s = -2; s <= static_cast<std::int64_t>(def.stages.size()) + 1; ++s)
      (void)def.objective(s);
    (void)q::errand_block(def);
  }
  return 0;
}
