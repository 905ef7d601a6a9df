// The timed events' requests (0x03/0x72 enter, open or close; 0x03/0x73 fight a spawn),
// the Survival Test's request (0x03/0x74) and its state push (0x03/0x75).
#include "client/net/session/families.h"
#include "client/net/session/social.h"
#include "rules/survival/wire.h"

namespace ks2::client::net::session {

// The sends and the registration below use the unqualified names, while the bodies are parsed and
// built by rules::survival. If one side's number or record size changed alone, frames and bodies
// would no longer match, so the build stops here instead.
static_assert(SUB_SURVIVAL_REQUEST == rules::survival::SUB_SURVIVAL_REQUEST &&
              SUB_SURVIVAL_STATE == rules::survival::SUB_SURVIVAL_STATE &&
              SURVIVAL_STATE_RECORD == rules::survival::STATE_SIZE && OP_WORLD == rules::survival::OP_WORLD);

namespace {

bool on_survival(Session& s, const QKFrame& f) {
  // A body that does not parse leaves both the held state and the list as they were, and the frame
  // still counts as taken.
  const std::optional<rules::survival::State> state = rules::survival::parse_state(f.body);
  if (!state) return true;
  s.survival = *state;
  // s.survival is overwritten by each push, while this capped list also keeps earlier states for a
  // reader that must see the steps between.
  push_capped(s.survival_states, *state);
  return true;
}

core::Bytes pair_body(std::int64_t a, std::string_view what_a, std::int64_t b, std::string_view what_b) {
  return core::ByteWriter().u32(exact_u32(a, what_a)).u32(exact_u32(b, what_b)).take();
}

}  // namespace

void register_event_frames(Session& s) {
  s.register_branch(OP_WORLD, SUB_SURVIVAL_STATE, on_survival, SURVIVAL_STATE_RECORD);
}

bool Session::event_request(std::int64_t event_id, std::int64_t action) {
  return _request("the event request", OP_WORLD, SUB_EVENT_REQUEST,
                  [&] { return pair_body(event_id, "event id", action, "action"); });
}

bool Session::event_fight(std::int64_t event_id, std::int64_t spawn_id) {
  return _request("the event fight", OP_WORLD, SUB_EVENT_FIGHT,
                  [&] { return pair_body(event_id, "event id", spawn_id, "spawn id"); });
}

bool Session::survival_request(std::int64_t action, std::int64_t npc_id) {
  // Both numbers go on as 64-bit values, without exact_u32 here, so narrowing them is left to
  // request_body.
  return _request("the Survival request", OP_WORLD, SUB_SURVIVAL_REQUEST,
                  [&] { return rules::survival::request_body(action, npc_id); });
}

}  // namespace ks2::client::net::session
