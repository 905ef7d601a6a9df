/*
 * Builds the frames that tell a client the timed events' state and the two weekly boards. Nothing
 * is sent or kept here: the caller gets finished replies, and each board is opened from its file
 * in the state folder at every call.
 */
#include "tools/devserver/events.h"

#include <chrono>
#include <filesystem>

#include "core/error.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/deific/board.h"
#include "rules/events/timed.h"
#include "rules/events/wire.h"
#include "rules/pvpboard/board.h"
#include "tools/devserver/core.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace fs = std::filesystem;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

Reply event_state(std::optional<double> now) {
  const double at = now.value_or(
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
  return {ns::OP_WORLD, ns::SUB_EVENT_STATE, rules::events::timed_state_body(at)};
}

// Gives both frames or none: an error from the second board also drops the first one, already
// pushed, and the character's entry goes on without them.
std::vector<Reply> weekly_boards(ServerCore& core, const StoredCharacter& who) {
  std::vector<Reply> out;
  const fs::path& state = core.state();
  try {
    // On the loop's thread, as every store of the server: one conversation at a time.
    core.call([&] {
      out.push_back(
          {ns::OP_WORLD, ns::SUB_PVP_BOARD, rules::pvpboard::Board(state / PVP_BOARD_FILE).body(who.id)});
      out.push_back(
          {ns::OP_WORLD, ns::SUB_DEIFIC_BOARD, rules::deific::Board(state / DEIFIC_BOARD_FILE).body(who.id)});
    });
  } catch (const core::Error& e) {
    logger()->error("the weekly boards are not told at the entry of character {}: {}", who.id, e.what());
    out.clear();
  }
  return out;
}

}  // namespace ks2::devserver
