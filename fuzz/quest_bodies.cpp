// The quest definitions loader and the quest-state readers over arbitrary bytes: the
// loader refuses with a decode or value error only, the errand rolls over what it loads end
// (their loops are bounded by the checked counts), the readers never throw nor read past a
// body, and what they read builds again.
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/error.h"
#include "fuzz/check.h"
#include "rules/quests/definitions.h"
#include "rules/quests/errands.h"
#include "rules/quests/wire.h"

using namespace ks2;
using namespace ks2::rules;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView body(data, size);
  try {
    const quests::Defs defs = quests::parse_defs(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& [id, def] : defs) {
      check(def.is_object());
      try {
        const auto route = quests::roll_route(def);
        std::vector<std::int64_t> parcels = quests::roll_parcels(def);
        check(!route || route->size() <= static_cast<std::size_t>(quests::MAX_ERRAND_STOPS));
        check(parcels.size() <= static_cast<std::size_t>(quests::MAX_ERRAND_STOPS));
        std::vector<std::int64_t> stops = route.value_or(std::vector<std::int64_t>{});
        quests::roll_errand_fights(def, stops, parcels);
        quests::roll_stone(def, core::Json{{"route", stops}});
        quests::roll_delivery(def);
      } catch (const core::ValueError&) {
      }
    }
  } catch (const core::DecodeError&) {
  } catch (const core::ValueError&) {
  }

  const auto snapshot = quests::parse_snapshot(body);
  check(snapshot.size() * quests::RECORD + 4 <= std::max<std::size_t>(size, 4));
  core::Json table = core::Json::object();
  for (const auto& [id, rec] : snapshot) {
    table[std::to_string(id)] = {{"state", rec.state == quests::STATE_ACTIVE ? "active" : "done"},
                                 {rec.state == quests::STATE_ACTIVE ? "stage" : "round", rec.stage}};
  }
  check(quests::parse_snapshot(core::ByteView(quests::snapshot_body(table))) == snapshot);

  const auto picks = quests::parse_picks(body);
  std::size_t bytes = 4;
  for (const auto& [id, pick] : picks) bytes += 12 + 4 * pick.suspects.size();
  check(picks.empty() || bytes <= size);
  quests::parse_treasure(body);
  if (const auto r = quests::parse_reward(body)) check(quests::REWARD_HEAD + 8 * r->items.size() <= size);
  return 0;
}
