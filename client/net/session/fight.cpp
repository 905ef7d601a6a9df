// The fight family (0x0c): every accepted push becomes one entry of fight_events, in
// arrival order, for the battle scene; the fight, heal and duel requests.
#include <optional>
#include <ostream>
#include <utility>

#include "client/net/session/families.h"
#include "core/log.h"
#include "proto/requests/battle.h"
#include "proto/requests/vitals.h"
#include "proto/requests/world.h"

namespace ks2::client::net::session {

namespace rq = proto::requests;

std::string_view fight_kind_name(FightKind kind) noexcept {
  switch (kind) {
    case FightKind::Start:
      return "start";
    case FightKind::Round:
      return "round";
    case FightKind::End:
      return "end";
    case FightKind::Join:
      return "join";
    case FightKind::Away:
      return "away";
    case FightKind::Face:
      return "face";
    case FightKind::Watch:
      return "watch";
    case FightKind::Watchers:
      return "watchers";
    case FightKind::Refused:
      return "refused";
  }
  return "?";
}

std::ostream& operator<<(std::ostream& out, FightKind kind) {
  return out << fight_kind_name(kind);
}

namespace {

// The fight start's head: the background and the member count.
constexpr std::size_t FIGHT_START_MIN = 8;

}  // namespace

namespace fight_frames {

namespace {

// Appends the entry of one accepted push. A flood between two polls never pushes out a
// fight's start, its end or a watch mark: the other messages stop at FIGHT_EVENTS_RESERVE
// short of the caps (the newest of them dropped, said once a poll), and the reserve is
// theirs alone.
bool add(Session& s, FightEntry e) {
  const bool bounds_a_fight =
      e.kind == FightKind::Start || e.kind == FightKind::End || e.kind == FightKind::Watch;
  const std::size_t cost = entry_bytes(e);
  if (!bounds_a_fight &&
      !s.fight_events.fits(1 + FIGHT_EVENTS_RESERVE, cost + FIGHT_EVENTS_RESERVE * sizeof(FightEntry))) {
    if (!std::exchange(s.fight_flood_told, true))
      core::log::get("ks2.session")
          ->warn(
              "the server sent more fight messages than wait for a frame ({} held); the newest rounds "
              "and notices are dropped, fight starts and ends kept",
              s.fight_events.size());
    return true;
  }
  push_capped(s.fight_events, std::move(e));
  return true;
}

// A start or a join: its head and fighters.
bool members(Session& s, const QKFrame& f, FightKind kind) {
  FightEntry e{.kind = kind};
  e.members = parse_fight_members(f.body);
  return add(s, std::move(e));
}

// A unit stepping away or turning: (unit id, flag or face).
bool unit(Session& s, const QKFrame& f, FightKind kind) {
  if (f.body.size() < 8) return true;
  FightEntry e{.kind = kind};
  e.unit = {core::load_u32(f.body.data()), core::load_u32(f.body.data() + 4)};
  return add(s, std::move(e));
}

}  // namespace

bool on_start(Session& s, const QKFrame& f) {
  // A start too short for its background and count would open an empty field.
  if (f.body.size() < FIGHT_START_MIN) return true;
  FightEntry e{.kind = FightKind::Start};
  e.members = parse_fight_members(f.body);
  s.watch_asked.reset();  // the start answers what was asked
  return add(s, std::move(e));
}

bool on_round(Session& s, const QKFrame& f) {
  FightEntry e{.kind = FightKind::Round};
  e.round = parse_fight_round(f.body);
  return add(s, std::move(e));
}

bool on_end(Session& s, const QKFrame& f) {
  FightEntry e{.kind = FightKind::End};
  e.end = parse_fight_end(f.body);  // a body under 28 bytes throws: the frame is dropped
  if (s.hold_spoils && !s.held_spoils) s.held_spoils.emplace();
  return add(s, std::move(e));
}

bool on_join(Session& s, const QKFrame& f) {
  return members(s, f, FightKind::Join);
}

bool on_away(Session& s, const QKFrame& f) {
  return unit(s, f, FightKind::Away);
}

bool on_face(Session& s, const QKFrame& f) {
  return unit(s, f, FightKind::Face);
}

bool on_watch(Session& s, const QKFrame& f) {
  if (f.body.size() < 4) return true;
  FightEntry e{.kind = FightKind::Watch};
  e.watch = core::load_u32(f.body.data()) != 0;
  if (e.watch) {
    // An ask older than the bound went unanswered: the server refused it without a word.
    const std::optional<double> at = std::exchange(s.watch_asked, std::nullopt);
    e.asked = at && s.clock() - *at <= WATCH_ASK_SECONDS;
  }
  return add(s, std::move(e));
}

bool on_watchers(Session& s, const QKFrame& f) {
  FightEntry e{.kind = FightKind::Watchers};
  e.watchers = parse_watchers(f.body);
  return add(s, std::move(e));
}

bool on_refuse(Session& s, const QKFrame& f) {
  const auto refused = parse_fight_refuse(f.body);
  if (!refused) return true;
  FightEntry e{.kind = FightKind::Refused};
  e.refused = *refused;
  return add(s, std::move(e));
}

}  // namespace fight_frames

bool Session::request_fight(std::uint32_t monster_id) {
  // An NPC's fight may be one the character only watches.
  const bool sent =
      client.connected() && _send(OP_ACTION, SUB_FIGHT_REQUEST, requests::fight_ask_body({monster_id}));
  if (sent) watch_asked = clock();
  return sent;
}

bool Session::send_fight_action(const FightAction& a) {
  if (!client.connected()) return false;
  requests::FightOrder order{.words = {a.cmd, a.target_id, a.pet_cmd, a.pet_target_id, a.skill_id,
                                       a.pet_skill_id, a.item_slot, a.pet_item_slot}};
  if (a.flags != 0) order.flags = a.flags;
  return _send(OP_ACTION, SUB_FIGHT_ACTION, requests::fight_order_body(order));
}

bool Session::send_fight_ack(std::uint32_t round_no, std::optional<std::uint32_t> segment) {
  if (!client.connected()) return false;
  return _send(OP_ACTION, SUB_FIGHT_ACK, requests::fight_ack_body({round_no, segment}));
}

bool Session::challenge(std::uint32_t char_id) {
  return client.connected() && _send(OP_WORLD, SUB_PVP_CHALLENGE, rq::pvp_challenge_body({char_id}));
}

bool Session::watch(std::uint32_t char_id) {
  const bool sent = client.connected() && _send(OP_WORLD, SUB_PVP_WATCH, rq::pvp_watch_body({char_id}));
  // A leave withdraws whatever watch was asked and not yet seated.
  if (sent) watch_asked = char_id != 0 ? std::optional(clock()) : std::nullopt;
  return sent;
}

bool Session::set_allow_challenge(bool allow) {
  return client.connected() && _send(OP_WORLD, SUB_PVP_SETTING, rq::pvp_setting_body({allow}));
}

bool Session::request_heal(bool party) {
  if (!client.connected()) return false;
  return _send(OP_VITALS, SUB_VITALS_HEAL, proto::requests::heal_body({party}));
}

}  // namespace ks2::client::net::session
