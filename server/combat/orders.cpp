// Order filing, the order barrier, the per-unit pauses, the acknowledgement gates and
// leaving the field. Nothing here sends, waits or keeps time: the connection handlers call
// these and send what they answer.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <limits>

#include "core/error.h"
#include "proto/requests/battle.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"

namespace ks2::server::combat {

namespace {

// Commands that go_away does not leave standing for an absent member: it rewrites a row holding
// one of them to CMD_ATTACK.
bool is_one_off(std::uint32_t cmd) {
  return cmd == CMD_ITEM || cmd == CMD_FLEE || cmd == CMD_CAPTURE || cmd == CMD_RECALL || cmd == CMD_CHANGE;
}

// A spectator whose socket can answer: it has a connection that is not closing.
template <std::size_t N>
bool one_of(const std::array<std::uint32_t, N>& list, std::uint32_t cmd) {
  return std::find(list.begin(), list.end(), cmd) != list.end();
}

}  // namespace

Order order_of(std::span<const std::uint32_t> words) {
  Order out{};
  // The smaller length bounds the copy, so neither side is overrun: five words fill O_CMD to
  // O_SKILL and leave the last three zero, ten lose their last two.
  std::copy_n(words.begin(), std::min(words.size(), out.size()), out.begin());
  return out;
}

// An unreadable body gives the default frame, whose `fields` of 0 makes words() an empty span. A
// body without a flag word leaves per_unit false.
ActionFrame read_action(core::ByteView body) {
  ActionFrame out;
  const std::optional<proto::requests::FightOrder> read = proto::requests::read_fight_order(body);
  if (!read) return out;
  out.order = read->words;
  out.fields = read->fields;
  out.per_unit = read->flags && (*read->flags & Battle::PER_UNIT) != 0;
  return out;
}

std::optional<AckFrame> read_ack(core::ByteView body) {
  return proto::requests::read_fight_ack(body);
}

// ---- Filing

bool Battle::_knows_unit(std::uint32_t id) const {
  // fighters() also lists members who have left, and no test here asks whether a unit is alive, so
  // the id of a fallen or departed unit is still known.
  for (Member* m : fighters()) {
    if (m->unit->id == id) return true;
    // Pets that have fought stay valid targets after another pet has taken their place as the
    // member's current one.
    for (const FoughtPet& f : m->fought) {
      if (f.unit->id == id) return true;
    }
    if (m->pet && m->pet->id == id) return true;
  }
  return std::any_of(monster_units_.begin(), monster_units_.end(),
                     [&](const std::unique_ptr<Unit>& u) { return u->id == id; });
}

// A row's target names a unit of this battle or none; a CHANGE's target field carries the
// stored uid of the pet to bring out instead, which the order checks judge.
bool Battle::_target_ok(std::uint32_t cmd, std::uint32_t target) const {
  return cmd == CMD_CHANGE || target == 0 || _knows_unit(target);
}

// The character row is judged first, so when both rows are bad the refusal names ROW_PLAYER.
std::optional<Refusal> Battle::check_rows(const Order& o) const {
  const std::uint32_t cmd = o[O_CMD];
  if (!one_of(PLAYER_COMMANDS, cmd) || !_target_ok(cmd, o[O_TARGET]))
    return Refusal{REFUSE_NO_TARGET, ROW_PLAYER, cmd, 0};
  const std::uint32_t pet_cmd = o[O_PET_CMD];
  // Without a pet command the pet's target is not looked at, so a stray id in O_PET_TARGET refuses
  // nothing.
  if (pet_cmd == 0) return std::nullopt;
  if (!one_of(PET_COMMANDS, pet_cmd) || !_target_ok(pet_cmd, o[O_PET_TARGET])) {
    return Refusal{REFUSE_NO_TARGET, ROW_PET, pet_cmd, 0};
  }
  return std::nullopt;
}

// Nothing here is written to the member until check_rows and validate have both passed, so a
// refused frame leaves the earlier order, per_unit and item_types in place. A sender who is not in
// the fight gets a Filing with neither `filed` nor `refused` set.
Filing Battle::file_action(std::int64_t char_id, std::span<const std::uint32_t> words, bool per_unit_frame) {
  Filing out;
  Member* m = member_for(char_id);
  if (m == nullptr || m->out()) {
    detail::logger()->info("an order from character {} files nothing: {}", char_id,
                           m == nullptr ? "it does not fight here" : "it has left the fight");
    return out;
  }
  const Order order = order_of(words);
  // Filled by validate and moved into the member only once the order is accepted.
  std::map<std::int64_t, std::int64_t> item_types;
  out.refused = check_rows(order);
  if (!out.refused) out.refused = validate(order, m, &item_types);
  if (out.refused) {
    detail::logger()->info("an order from character {} is refused (reason {}): row {} command {}", char_id,
                           out.refused->reason, out.refused->row, out.refused->cmd);
    return out;
  }
  // An away member keeps the false that go_away set, whatever its frame asks for.
  if (!m->away) m->per_unit = per_unit_frame;
  m->item_types = std::move(item_types);
  out.filed = true;
  // During a round only `latest` changes, so the `order` the member filed for that round stays as
  // it was. Between rounds submit writes both.
  if (in_round()) {
    refile(char_id, words);
    // _member_of matches the character and its current pet, so a frame from the owner releases the
    // pause whichever of the two is being waited for.
    if (Unit* waiting = round_state_.waiting(); waiting != nullptr && _member_of(waiting) == m) {
      round_state_.go();
      out.go = true;
    }
  } else {
    out.ready = submit(char_id, words);
  }
  return out;
}

// Returns whether the barrier is now open: with three active members present, the first two orders
// give false and the third gives true. An unknown id files nothing and gives false.
bool Battle::submit(std::int64_t id, std::span<const std::uint32_t> words) {
  Member* m = member_for(id);
  if (m == nullptr) return false;
  m->order = order_of(words);
  m->latest = m->order;
  return ready();
}

void Battle::refile(std::int64_t id, std::span<const std::uint32_t> words) {
  if (Member* m = member_for(id)) m->latest = order_of(words);
}

// ---- The barrier and the gates

bool Battle::ready() const {
  return waiting_on().empty();
}

// Covers both sides, so in a player fight the foes hold the barrier as well. Members who are away
// or no longer active never hold it, and with nobody left to wait for ready() is true.
std::vector<std::int64_t> Battle::waiting_on() const {
  std::vector<std::int64_t> out;
  for (Member* m : fighters()) {
    if (m->active() && !m->order && !m->away) out.push_back(m->char_id);
  }
  return out;
}

// The members whose acknowledgements count. Leaving out those who have left, are away or have no
// seat in windows_ keeps a vanished client from holding up a gate.
std::vector<Member*> Battle::_live() const {
  std::vector<Member*> out;
  for (Member* m : fighters()) {
    if (!m->out() && !m->away && windows_.seated(m->char_id)) out.push_back(m);
  }
  return out;
}

bool Battle::pause_played() const {
  Unit* waiting = round_state_.waiting();
  const Member* owner = waiting ? _member_of(waiting) : nullptr;
  const SegMark mark{round_, round_state_.pause_seg()};
  for (const Member* m : _live()) {
    // The owner of the waited unit is skipped because its answer is tracked by go_ready() instead,
    // and members not playing unit by unit have no pause to acknowledge.
    if (m->per_unit && m != owner && m->seg_played < mark) return false;
  }
  return windows_.played_to(mark);
}

bool Battle::all_played() const {
  return waiting_ack().empty();
}

std::vector<std::int64_t> Battle::waiting_ack() const {
  std::vector<std::int64_t> out;
  for (const Member* m : _live()) {
    // With round_ at 4, a member at 3 is still waited for and one at 4 is not.
    if (m->acked < round_) out.push_back(m->char_id);
  }
  windows_.not_acked(round_, out);
  return out;
}

// Unlike waiting_ack, this names only the fighters who play unit by unit; those who take the round
// whole are left out.
std::vector<std::int64_t> Battle::end_waiting() const {
  std::vector<std::int64_t> out;
  for (const Member* m : _live()) {
    if (m->per_unit && m->acked < round_) out.push_back(m->char_id);
  }
  windows_.not_acked(round_, out);
  return out;
}

std::vector<std::int64_t> Battle::give_up_acks() {
  // The list has to be taken before the marks are raised, or it would come back empty.
  std::vector<std::int64_t> out = waiting_ack();
  for (Member* m : _live()) m->acked = std::max(m->acked, round_);
  windows_.give_up_acks(round_);
  return out;
}

bool Battle::ack_round(std::int64_t id, std::int64_t round_no) {
  if (Member* m = member_for(id)) {
    // Taking the larger value means a late or repeated acknowledgement of an older round cannot
    // move the member back.
    m->acked = std::max(m->acked, round_no);
    return true;
  }
  return windows_.ack_round(id, round_no);
}

bool Battle::ack_pause(std::int64_t id, std::int64_t round_no, std::int64_t seg) {
  const SegMark played{round_no, seg};
  if (Member* m = member_for(id)) {
    m->seg_played = std::max(m->seg_played, played);
    // Only the exact current pause counts as the owner's GO. An acknowledgement of an earlier
    // segment updates seg_played at most and leaves the unit waiting.
    if (Unit* waiting = round_state_.waiting();
        waiting != nullptr && _member_of(waiting) == m && played == SegMark{round_, round_state_.pause_seg()})
      round_state_.go();
  } else {
    windows_.ack_pause(id, played);
  }
  // True once the pause can end: a unit is being waited for, its GO is in and the others have
  // played up to it.
  return round_state_.waiting() != nullptr && round_state_.go_ready() && pause_played();
}

// ---- Leaving the field

void Battle::go_away(Member& m) {
  m.away = true;
  m.per_unit = false;
  // The filed order comes first, then the latest one, then DEFAULT_ORDER for a member who never
  // sent any.
  Order o = m.order ? *m.order : m.latest ? *m.latest : DEFAULT_ORDER;
  // Each row is rewritten on its own: CMD_ITEM with target 7 and slot 3 becomes CMD_ATTACK with
  // target, skill and slot 0, while the pet row keeps its words.
  if (is_one_off(o[O_CMD])) {
    o[O_CMD] = CMD_ATTACK;
    o[O_TARGET] = o[O_SKILL] = o[O_ITEM_SLOT] = 0;
  }
  if (is_one_off(o[O_PET_CMD])) {
    o[O_PET_CMD] = CMD_ATTACK;
    o[O_PET_TARGET] = o[O_PET_SKILL] = o[O_PET_ITEM_SLOT] = 0;
  }
  m.latest = o;
}

core::Bytes Battle::flee(Member& m) {
  // The frame carries round_ + 1 as a u32, so 4294967294 is the last round that fits. The throw
  // comes before any change, leaving the member in the fight.
  if (round_ < 0 || round_ >= std::numeric_limits<std::uint32_t>::max()) {
    throw core::ValueError("the round does not fit a round frame: " + std::to_string(round_));
  }
  const EventRecord ev = _event(*m.unit, *m.unit, CMD_FLEE);
  core::ByteWriter w;
  w.u32(static_cast<std::uint32_t>(round_ + 1)).u32(1).bytes(ev);
  m.fled = true;
  m.order.reset();
  round_state_.queue_event(ev);
  return w.take();
}

// Each path hands `done` on or calls it once: directly when there is nothing to save or no store,
// otherwise from the save callback.
void Battle::finish_one(Member& m, std::uint32_t end_mode,
                        std::function<void(std::optional<core::Bytes>)> done) {
  if (m.settled) {
    done(std::nullopt);
    return;
  }
  std::optional<core::Bytes> body;
  try {
    body = pvp_ ? (marks_.war || marks_.pk ? _war_end(m, end_mode) : _pvp_end(m, end_mode))
                : _finish_member(m, end_mode, 0);
  } catch (const std::exception& e) {
    detail::logger()->error("char {}: the settlement of its leaving failed: {}", m.char_id, e.what());
  }
  // Copied before the body is moved into the callback, so it stays in settled_bodies_ even when
  // the save reports an error.
  if (body) settled_bodies_[m.char_id] = *body;
  BattleStore* store = services_->store();
  if (!body || store == nullptr) {
    done(std::move(body));
    return;
  }
  const std::int64_t id = m.char_id;
  // The callback holds the id and body by value and no reference to the member or the battle, so
  // it does not depend on either when it runs. On an error the caller receives nothing instead of
  // a body that is not yet stored.
  store->save_then(
      [id, body = std::move(body), done = std::move(done)](std::optional<std::string> error) mutable {
        if (error) {
          detail::logger()->error("char {}: its fight's end is not on disk yet: {}", id, *error);
          body.reset();
        }
        done(std::move(body));
      });
}

std::optional<core::Bytes> Battle::_war_end(Member& m, std::uint32_t end_mode) {
  return services_->finish_member(*this, m, EndKind::war, end_mode, 0);
}
std::optional<core::Bytes> Battle::_pvp_end(Member& m, std::uint32_t end_mode) {
  return services_->finish_member(*this, m, EndKind::pvp, end_mode, 0);
}
std::optional<core::Bytes> Battle::_finish_member(Member& m, std::uint32_t end_mode, std::int64_t base_exp) {
  return services_->finish_member(*this, m, EndKind::monsters, end_mode, base_exp);
}

}  // namespace ks2::server::combat
