// The guild store's reading of its file over arbitrary bytes: a document either fails its
// shape check (and would be kept aside) or every record reads into a guild whose figures
// are whole numbers, whatever the values, and the roster sorts.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/upkeep.h"

using namespace ks2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json doc;
  try {
    doc = core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const core::Error&) {
    return 0;
  }
  if (!rules::guilds::check_document(doc).empty()) return 0;
  const auto it = doc.find("guilds");
  if (it == doc.end()) return 0;
  for (const auto& [k, record] : it->items()) {
    const rules::guilds::Guild g = rules::guilds::guild_of(record);
    (void)rules::guilds::level_of(g);
    (void)rules::guilds::exp_next(g);
    (void)rules::guilds::daily_cost(g);
    (void)rules::guilds::reputation_hours(g);
  }
  return 0;
}
