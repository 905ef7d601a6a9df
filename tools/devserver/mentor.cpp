/*
 * Reads a character's pact state from the store and, after a level change, settles graduations and
 * tells both sides. Both hear through the friend book, even the character whose level changed, so
 * level_changed returns nothing.
 */
#include "tools/devserver/mentor.h"

#include <utility>

#include "core/log.h"
#include "proto/wire.h"
#include "rules/mentor/pact.h"
#include "server/accounts/mentors.h"
#include "tools/devserver/titles.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;
namespace mentor = rules::mentor;
namespace sa = server::accounts;

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.devserver");
}

// On the loop's thread: what a pact move tells a side, its state and titles.
std::vector<Reply> moved(ServerCore& core, const StoredCharacter& who) {
  // State goes before titles; whichever the store cannot give is left out.
  std::vector<Reply> out;
  if (auto s = mentor_state(core, who)) out.push_back(std::move(*s));
  if (auto t = stored_titles(core.characters(), who)) out.push_back(std::move(*t));
  return out;
}

void tell(ServerCore& core, const StoredCharacter& who) {
  for (Reply& r : moved(core, who)) core.friends().push(who.id, std::move(r));
}

}  // namespace

std::optional<Reply> mentor_state(ServerCore& core, const StoredCharacter& who) {
  auto body = sa::mentor_state_body(core.characters(), who.identity, who.id);
  if (!body) return std::nullopt;
  return Reply{ns::OP_QUEST, ns::SUB_MENTOR_STATE, std::move(*body)};
}

Reply MentorDesk::state() {
  return core_.call([&] {
    // A character the store lacks still gets a push, built from an empty record, so callers need
    // not handle a missing one.
    return mentor_state(core_, who_)
        .value_or(Reply{ns::OP_QUEST, ns::SUB_MENTOR_STATE, mentor::state_body(core::Json::object(), {})});
  });
}

void MentorDesk::level_changed() {
  core_.call([&] {
    // The graduations are worked out before the loop body runs, so both tells read the stored
    // result. With none due, nothing is sent.
    for (const sa::Graduation& g : sa::mentor_graduations(core_.characters(), who_.identity, who_.id)) {
      logger()->info("character {} graduates from Master {}", who_.id, g.master_id);
      tell(core_, who_);
      tell(core_, {g.master_identity, g.master_id});
    }
  });
}

}  // namespace ks2::devserver
