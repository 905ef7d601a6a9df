#include "tools/devserver/duels.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/log.h"
#include "proto/wire.h"
#include "server/world/prison.h"
#include "tools/devserver/chat.h"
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

void DuelDesk::tell(const DuelStanding& st) {
  if (told_ == st) return;
  told_ = st;
  core_.duels().stand(who_.id, st);
}

std::vector<Reply> DuelDesk::tick(const DuelStanding& st, Clock::time_point now) {
  std::vector<Reply> out;
  for (const std::string& line : prizes_) out.push_back(system_line(line));
  prizes_.clear();
  std::ranges::move(core_.call([&] {
    tell(st);
    std::vector<Reply> got;
    const double at = std::chrono::duration<double>(now.time_since_epoch()).count();
    for (server::world::Push& p :
         server::world::serve_sentence(core_.characters(), core_.players(), who_.identity, who_.id, at))
      got.push_back({p.op, p.sub, std::move(p.body)});
    return got;
  }),
                    std::back_inserter(out));
  return out;
}

std::optional<Clock::time_point> DuelDesk::due() const {
  if (prizes_.empty()) return std::nullopt;
  return Clock::now();
}

}  // namespace ks2::devserver
