// The NPC table's readers (the client's and the server gate's index) and the title table's
// readers: any bytes give records or a plain error, never a crash; the lookups answer for any id.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/world/npc.h"
#include "core/error.h"
#include "rules/npcgate.h"
#include "rules/titles.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    for (const auto& d : client::world::npc::_parse(text)) (void)d->rel();
  } catch (const core::Error&) {
  }
  try {
    const rules::npcgate::Index idx = rules::npcgate::build_index(text);
    for (const auto& [id, record] : idx.npcs) (void)record.obtains.size();
  } catch (const core::Error&) {
  }
  try {
    rules::titles::Table t = rules::titles::parse(text);
    for (const auto& [id, entry] : t.by_id) (void)entry.contains("guild_rank");
  } catch (const core::Error&) {
  }
  return 0;
}
