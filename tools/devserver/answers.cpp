#include "tools/devserver/answers.h"

#include <algorithm>
#include <cstdint>

#include "core/bytes.h"
#include "proto/wire.h"
#include "rules/mentor/pact.h"
#include "tools/devserver/events.h"

namespace ks2::devserver {

namespace {

namespace ns = proto;

}  // namespace

Reply NpcAnswers::mentor() const {
  if (mentor_state) {
    if (auto stored = mentor_state()) return std::move(*stored);
  }
  return {ns::OP_QUEST, ns::SUB_MENTOR_STATE, rules::mentor::state_body(core::Json::object(), {})};
}

std::vector<Reply> NpcAnswers::entry_pushes() const {
  std::vector<Reply> out{mentor()};
  // The timed events as the calendar has them now (events.h); their spawns follow from
  // the event rules' board (event_spawns.h).
  out.push_back(event_state());
  return out;
}

}  // namespace ks2::devserver
