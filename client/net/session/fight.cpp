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

// What a fight's end counts for in the queue: the room a start keeps for it.
std::size_t end_cost() {
  return entry_bytes(FightEntry{.kind = FightKind::End});
}

// Says once, on the first refused start of a stretch, that a fight is given up.
void give_up(Session& s, std::size_t cost) {
  if (std::exchange(s.fight_given_up, true)) return;
  ++s.fights_given_up;
  core::log::get("ks2.session")
      ->warn(
          "the server sent a fight start ({} bytes) that does not fit beside the {} fight messages ({} "
          "bytes) waiting for a frame; that fight is given up, and what it sends up to its end is dropped",
          cost, s.fight_events.size(), s.fight_events.bytes());
}

// Appends the entry of one accepted push. The queue never drops its oldest: a flood between
// two polls stops short instead. A start is taken only with room for it and its end, and
// that room is kept for the end; a start that does not fit gives its fight up (said once),
// and that fight's messages and its end are dropped. A watch mark behind two others takes
// their place. Rounds and notices stop at FIGHT_EVENTS_RESERVE short of the caps (the newest
// of them dropped, said once a poll), so starts, ends and marks still find room.
bool add(Session& s, FightEntry e) {
  const std::size_t cost = entry_bytes(e);
  auto& q = s.fight_events;
  switch (e.kind) {
    case FightKind::Start:
      if (!q.fits(2, cost + end_cost())) {
        give_up(s, cost);
        s.fight_end_owed = false;  // the fight before is overtaken all the same
        return true;
      }
      s.fight_given_up = false;
      s.fight_end_owed = true;
      q.push(std::move(e));
      return true;
    case FightKind::End:
      if (std::exchange(s.fight_given_up, false)) return true;  // the end of a fight given up
      // Ours was kept room for; an end of no start we hold needs room of its own.
      if (!std::exchange(s.fight_end_owed, false) && !q.fits(1, cost)) return true;
      q.push(std::move(e));
      return true;
    default:
      break;
  }
  if (s.fight_given_up) return true;
  const std::size_t owed = s.fight_end_owed ? 1 : 0;
  const std::size_t n = q.size();
  if (e.kind == FightKind::Watch && n > 1 && q[n - 1].kind == FightKind::Watch &&
      q[n - 2].kind == FightKind::Watch) {
    // Two marks in a row hold what any more do for a frame: the newest decides what comes next,
    // and a mark of false before it ends a watched scene. A mark of true between them only
    // leaves what the next one overwrites. Of the same size: nothing is dropped.
    if (!q[n - 1].watch) q.set(n - 2, q[n - 1]);
    q.set(n - 1, std::move(e));
    return true;
  }
  const bool room = e.kind == FightKind::Watch
                        ? q.fits(1 + owed, cost + owed * end_cost())
                        : q.fits(1 + FIGHT_EVENTS_RESERVE, cost + FIGHT_EVENTS_RESERVE * sizeof(FightEntry));
  if (!room) {
    if (!std::exchange(s.fight_flood_told, true))
      core::log::get("ks2.session")
          ->warn(
              "the server sent more fight messages than wait for a frame ({} held); the newest rounds "
              "and notices are dropped, fight starts and ends kept",
              q.size());
    return true;
  }
  q.push(std::move(e));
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
