// The fight family (0x0c): every accepted push becomes one entry of fight_events, in
// arrival order, for the battle scene; the fight, heal and duel requests.
#include <utility>

#include "client/net/session/families.h"
#include "proto/requests/vitals.h"

namespace ks2::client::net::session {

namespace {

// The fight start's head: the background and the member count.
constexpr std::size_t FIGHT_START_MIN = 8;

// A request whose body is one u32, sent while connected.
bool send_u32(Session& s, std::uint16_t opcode, std::uint16_t subop, std::uint32_t value) {
  if (!s.client.connected()) return false;
  core::ByteWriter w;
  w.u32(value);
  return s._send(opcode, subop, w.take());
}

bool on_fight(Session& s, const QKFrame& f) {
  FightEntry e;
  switch (f.subop) {
    case SUB_FIGHT_START:
      // A start too short for its background and count would open an empty field.
      if (f.body.size() < FIGHT_START_MIN) return true;
      e.kind = "start";
      e.members = parse_fight_members(f.body);
      s.watch_asked = false;  // the start answers what was asked
      break;
    case SUB_FIGHT_ROUND:
      e.kind = "round";
      e.round = parse_fight_round(f.body);
      break;
    case SUB_FIGHT_END:
      e.kind = "end";
      e.end = parse_fight_end(f.body);  // a body under 28 bytes throws: the frame is dropped
      if (s.hold_spoils && !s.held_spoils) s.held_spoils.emplace();
      break;
    case SUB_FIGHT_JOIN:
      e.kind = "join";
      e.members = parse_fight_members(f.body);
      break;
    case SUB_FIGHT_AWAY:
    case SUB_FIGHT_FACE:
      if (f.body.size() < 8) return true;
      e.kind = f.subop == SUB_FIGHT_AWAY ? "away" : "face";
      e.unit = {core::load_u32(f.body.data()), core::load_u32(f.body.data() + 4)};
      break;
    case SUB_FIGHT_WATCH:
      if (f.body.size() < 4) return true;
      e.kind = "watch";
      e.watch = core::load_u32(f.body.data()) != 0;
      if (e.watch) e.asked = std::exchange(s.watch_asked, false);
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

void register_fight_frames(Session& s) {
  s.register_family(OP_ACTION, on_fight);
}

bool Session::request_fight(std::uint32_t monster_id) {
  // An NPC's fight may be one the character only watches.
  const bool sent = send_u32(*this, OP_ACTION, SUB_FIGHT_REQUEST, monster_id);
  if (sent) watch_asked = true;
  return sent;
}

bool Session::send_fight_action(const FightAction& a) {
  if (!client.connected()) return false;
  core::ByteWriter w;
  w.u32(a.cmd).u32(a.target_id).u32(a.pet_cmd).u32(a.pet_target_id);
  w.u32(a.skill_id).u32(a.pet_skill_id).u32(a.item_slot).u32(a.pet_item_slot);
  if (a.flags != 0) w.u32(a.flags);
  return _send(OP_ACTION, SUB_FIGHT_ACTION, w.take());
}

bool Session::send_fight_ack(std::uint32_t round_no, std::optional<std::uint32_t> segment) {
  if (!client.connected()) return false;
  core::ByteWriter w;
  w.u32(round_no);
  if (segment) w.u32(*segment);
  return _send(OP_ACTION, SUB_FIGHT_ACK, w.take());
}

bool Session::challenge(std::uint32_t char_id) {
  return send_u32(*this, OP_WORLD, SUB_PVP_CHALLENGE, char_id);
}

bool Session::watch(std::uint32_t char_id) {
  const bool sent = send_u32(*this, OP_WORLD, SUB_PVP_WATCH, char_id);
  if (sent && char_id != 0) watch_asked = true;
  return sent;
}

bool Session::set_allow_challenge(bool allow) {
  return send_u32(*this, OP_WORLD, SUB_PVP_SETTING, allow ? 1 : 0);
}

bool Session::request_heal(bool party) {
  if (!client.connected()) return false;
  return _send(OP_VITALS, SUB_VITALS_HEAL, proto::requests::heal_body({party}));
}

}  // namespace ks2::client::net::session
