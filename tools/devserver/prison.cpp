// The prison's side of a conversation's duel desk: the sentence its character serves (told
// at the entry and when a moderator sends it down, counted down while it is in the world,
// the prisoner held in its cell, set down outside it once it is free). A moderator's
// /prison and /release are the chat's (server/world/chat on server/accounts/moderation).
#include "core/log.h"
#include "core/text.h"
#include "proto/wire.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag.h"
#include "server/accounts/sentences.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"
#include "tools/devserver/duels.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace pr = rules::prison;
namespace sa = server::accounts;
using core::Json;
using core::text::replace_all;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

Reply put_at(std::pair<std::int64_t, std::int64_t> spot) {
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(pr::PRISON_MAP))
      .u32(static_cast<std::uint32_t>(spot.first))
      .u32(static_cast<std::uint32_t>(spot.second));
  return {ns::OP_WORLD, ns::SUB_LOCATION_STATE, w.take()};
}

std::string timed(std::string_view words, std::int64_t seconds) {
  return replace_all(words, "{time}", pr::duration_label(static_cast<double>(seconds)));
}

}  // namespace

// On the core's loop thread, at every tick.
std::vector<Reply> DuelDesk::serve(const DuelStanding& st, Clock::time_point now) {
  std::vector<Reply> out;
  auto& chars = core_.characters();
  const Json* jail = sa::jail_of(chars.record(who_.identity, who_.id));
  if (jail == nullptr) {
    if (jail_) {
      // Freed by a moderator (a served sentence is ended here, below).
      out.push_back(system_line(pr::RELEASED_BY_GM));
      if (jail_->at_cell && st.here[0] == pr::PRISON_MAP) out.push_back(put_at(jail_->at_cell->out));
      jail_.reset();
    }
    looked_ = true;
    return out;
  }
  const std::int64_t cell_no = sa::number_at(*jail, "cell");
  const std::int64_t at = sa::number_at(*jail, "at");
  const std::int64_t left = sa::number_at(*jail, "left");
  if (!jail_ || jail_->at != at) {
    // A sentence found at the entry is told as what is left; one handed down since, as it.
    const bool fresh = looked_;
    const bool for_kills = core::member(*jail, "by") == JAILED_FOR_KILLS;
    jail_ = Jail{cell_no, at, now, {}};
    // Without a prison map (none in this world) there is no cell to hold the prisoner in.
    jail_->at_cell = chars.services().prison_cell(cell_no);
    out.push_back(system_line(timed(!fresh      ? pr::TIME_LEFT
                                    : for_kills ? pr::JAILED
                                                : pr::JAILED_BY_GM,
                                    left)));
  }
  looked_ = true;
  const std::optional<pr::Cell> c = jail_->at_cell;
  if (c && !pr::in_cell(cell_no, st.here[0], std::pair<double, double>(st.here[1], st.here[2]))) {
    out.push_back(put_at(c->spot));
  }
  const auto served = std::chrono::duration_cast<std::chrono::seconds>(now - jail_->since).count();
  if (served < 1) return out;
  jail_->since += std::chrono::seconds(served);
  const auto still = sa::serve_jail(chars, who_.identity, who_.id, served);
  if (still && *still <= 0) {
    sa::release_character(chars, who_.identity, who_.id);
    logger()->info("char {}: its prison sentence is served", who_.id);
    out.push_back(system_line(pr::RELEASED));
    if (c) out.push_back(put_at(c->out));
    jail_.reset();
  }
  return out;
}

}  // namespace ks2::devserver
