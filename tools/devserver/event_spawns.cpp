#include "tools/devserver/event_spawns.h"

#include <algorithm>
#include <string>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/common/rng.h"
#include "rules/events/table.h"
#include "rules/events/wire.h"
#include "rules/events/zadud.h"

namespace ks2::devserver {

namespace {

namespace ev = rules::events;
namespace ns = proto;

auto logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

// ---- The Assistant's hint

std::vector<Reply> zadud_hint(ServerCore& core, std::int64_t char_id) {
  return core.call([&]() -> std::vector<Reply> {
    try {
      const std::optional<ev::Entry> spec = ev::event("duzarar_zadud");
      if (!spec || !has_spawns(*spec)) return {};
      auto& board = core.event_spawns();
      board.refresh();
      std::uint32_t state = ev::HINT_NONE;
      std::string line;
      const std::vector<std::int64_t> found = board.finders("duzarar_zadud");
      const std::vector<StandingSpawn> spawns = board.all_spawns("duzarar_zadud");
      if (std::ranges::find(found, char_id) != found.end()) {
        state = ev::HINT_FOUND;
        line = ev::zadud_hint_line(state);
      } else if (!spawns.empty()) {
        const StandingSpawn& him = spawns.front();
        rules::rng::Source& rng = rules::rng::or_default(nullptr);
        state = ev::HINT_SEEN;
        line = ev::zadud_hint_line(state, him.map, ev::zadud_decoy(*spec, him.map, &rng),
                                   ev::zadud_part(him.map, him.x, him.y), rng.random() < 0.5);
      } else {
        line = ev::zadud_hint_line(state);
      }
      return {{ns::OP_WORLD, ev::SUB_ZADUD_HINT, ev::zadud_hint_body(state, line)}};
    } catch (const core::Error& e) {
      logger()->error("char {}: the Assistant's hint could not be made: {}", char_id, e.what());
      return {};
    }
  });
}

}  // namespace ks2::devserver
