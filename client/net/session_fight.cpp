// The fight family (0x0c): every accepted push becomes one entry of fight_events, in
// arrival order, for the battle scene.
#include "client/net/session_families.h"

namespace ks2::client::net::session {

namespace {

// Builds one event per frame and reaches push_capped after the switch; an early return leaves the
// queue untouched. The answer is true even for unknown subops and short bodies, so those count as
// handled.
bool on_fight(Session& s, const QKFrame& f) {
  FightEvent e;
  switch (f.subop) {
    case SUB_FIGHT_START:
      e.kind = "start";
      e.members = parse_fight_members(f.body);
      break;
    case SUB_FIGHT_ROUND:
      e.kind = "round";
      // The round body is kept as raw bytes; nothing here decodes it.
      e.round = f.body;
      break;
    case SUB_FIGHT_END:
      e.kind = "end";
      e.end = parse_fight_end(f.body);  // a body under 28 bytes throws: the frame is dropped
      // An empty holder is made once: a second end frame keeps the spoils already held. It comes
      // after the parse, so a body that throws does not open a holder.
      if (s.hold_spoils && !s.held_spoils) s.held_spoils.emplace();
      break;
    case SUB_FIGHT_JOIN:
      e.kind = "join";
      e.members = parse_fight_members(f.body);
      break;
    case SUB_FIGHT_AWAY:
    case SUB_FIGHT_FACE:
      // Two 32-bit words are read below, hence the 8 bytes.
      if (f.body.size() < 8) return true;
      e.kind = f.subop == SUB_FIGHT_AWAY ? "away" : "face";
      e.unit = {core::load_u32(f.body.data()), core::load_u32(f.body.data() + 4)};
      break;
    case SUB_FIGHT_WATCH:
      if (f.body.size() < 4) return true;
      e.kind = "watch";
      e.watch = core::load_u32(f.body.data()) != 0;
      break;
    case SUB_FIGHT_WATCHERS:
      e.kind = "watchers";
      e.watchers = parse_watchers(f.body);
      break;
    case SUB_FIGHT_REFUSE: {
      const auto refused = parse_fight_refuse(f.body);
      if (!refused) return true;
      e.kind = "refused";
      e.refused = *refused;
      break;
    }
    default:
      return true;
  }
  push_capped(s.fight_events, std::move(e));
  return true;
}

}  // namespace

// The whole family goes to one handler, which is why on_fight sorts the subops itself.
void register_fight_frames(Session& s) {
  s.register_family(OP_ACTION, on_fight);
}

}  // namespace ks2::client::net::session
