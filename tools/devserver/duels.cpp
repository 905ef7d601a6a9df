#include "tools/devserver/duels.h"

#include <utility>

#include "core/log.h"
#include "tools/devserver/core.h"

namespace ks2::devserver {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

}  // namespace

DuelDesk::DuelDesk(ServerCore& core, StoredCharacter who, std::string name)
    : core_(core), who_(std::move(who)) {
  core_.call([&] {
    prizes_ = core_.duels().enter(core_.characters(), {who_.identity, who_.id}, std::move(name));
  });
}

DuelDesk::~DuelDesk() {
  try {
    // A fight of the registry the character fights goes on away: the conversation's log-off
    // drops it (server/serve/conversation).
    core_.call([&] { core_.duels().leave(who_.id); });
  } catch (const std::exception& e) {
    logger()->error("char {} could not leave the duel hall: {}", who_.id, e.what());
  }
}

}  // namespace ks2::devserver
