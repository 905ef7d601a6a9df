/*
 * Draws a hint on the loop's thread from the event spawns and the server's random source, and
 * returns it as one reply, or none when there is no hint.
 */
#include "tools/devserver/event_spawns.h"

#include <optional>
#include <utility>

#include "core/error.h"
#include "core/log.h"
#include "server/world/spawns.h"

namespace ks2::devserver {

namespace {

auto logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

// ---- The Assistant's hint (the board's own, drawn with the server's random source)

std::vector<Reply> zadud_hint(ServerCore& core, std::int64_t char_id) {
  return core.call([&]() -> std::vector<Reply> {
    try {
      std::optional<server::world::Push> hint =
          server::world::zadud_hint(core.event_spawns(), char_id, core.random());
      if (!hint) return {};
      return {{hint->op, hint->sub, std::move(hint->body)}};
    } catch (const core::Error& e) {
      // A core error is logged and ends as no reply; any other exception travels through the call
      // to the caller.
      logger()->error("char {}: the Assistant's hint could not be made: {}", char_id, e.what());
      return {};
    }
  });
}

}  // namespace ks2::devserver
