#include "tools/devserver/events.h"

#include <chrono>

#include "core/error.h"
#include "core/files.h"
#include "core/log.h"
#include "proto/wire.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/deific/board.h"
#include "rules/dragonballs/dragonballs.h"
#include "rules/events/timed.h"
#include "rules/events/wire.h"
#include "rules/pvpboard/board.h"
#include "tools/devserver/accounts.h"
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

void keep_blessings_in(const fs::path& state, const fs::path& world) {
  const fs::path file = state / BLESSINGS_FILE;
  const fs::path old = world / "data" / BLESSINGS_FILE;
  std::error_code ec;
  if (!world.empty() && !fs::exists(file, ec) && fs::exists(old, ec)) {
    try {
      core::write_atomic(file, core::read_file(old));
    } catch (const core::Error& e) {
      logger()->error(
          "the Daily Blessings' store {} could not be carried into {} ({}); it stays in use there",
          old.string(), state.string(), e.what());
      return;
    }
    const fs::path kept(old.string() + std::string(MIGRATED_SUFFIX));
    fs::rename(old, kept, ec);
    if (ec) {
      logger()->warn("the Daily Blessings' store {} is carried into {} but could not be renamed aside: {}",
                     old.string(), state.string(), ec.message());
    } else {
      logger()->info("the Daily Blessings' store {} is carried into {} (the old one kept as {})",
                     old.string(), file.string(), kept.string());
    }
  }
  rules::dailyblessing::place_store(file);
}

void keep_hunt_in(const fs::path& state) {
  rules::dragonballs::place_store(state / DRAGONBALLS_FILE);
}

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
