// The round driver: opening a round (its number, the orders it uses, every stance, the turn
// order by speed), walking the turn order one unit at a time, pausing before a per-unit
// window's units, and packing the round frames.
#include <algorithm>
#include <limits>

#include "core/error.h"
#include "rules/fight_wire.h"
#include "server/combat/battle.h"

namespace ks2::server::combat {

// The round's end is kept as the end value the round step hands on.
static_assert(static_cast<std::uint32_t>(RoundEnd::victory) == END_VICTORY &&
              static_cast<std::uint32_t>(RoundEnd::defeat) == END_DEFEAT);

// Each fighter's order goes into force, then the stances are set, then the turn order is fixed.
// Speed is read once here, so a later change of speed does not reorder the open round.
void Battle::begin_round() {
  round_ += 1;
  round_state_.open();
  for (Member* m : fighters()) {
    // The order filed for this round wins, then the last one used, then the default. A member who
    // files nothing in round 5 repeats what they did in round 4.
    const Order o = m->order ? *m->order : m->latest ? *m->latest : DEFAULT_ORDER;
    round_state_.set_order(m->char_id, o);
    if (m->order) m->latest = m->order;
    // Clearing the filed order keeps it from passing for a new one next round; `latest` still
    // holds it for repeating.
    m->order.reset();
  }
  for (Member* m : fighters()) {
    if (m->out()) continue;
    const Order* in_force = round_state_.order_for(m->char_id);
    const Order o = in_force != nullptr ? *in_force : Order{};
    _set_stance(*m->unit, o[O_CMD], o[O_TARGET]);
    if (m->pet) _set_stance(*m->pet, o[O_PET_CMD], o[O_PET_TARGET]);
  }
  for (Unit* u : _monsters) _set_stance(*u, 0);

  UnitList queue = allies();
  for (Unit* u : enemies()) queue.push_back(u);
  // Allies were queued first and the sort is stable, so an ally at speed 50 acts before an enemy
  // at speed 50.
  std::stable_sort(queue.begin(), queue.end(),
                   [](const Unit* a, const Unit* b) { return a->effective_spd() > b->effective_spd(); });
  round_state_.line_up(std::move(queue));
}

// Gives the member whose window holds the round before `unit`, which may be their fighter or their
// pet. A monster has no member, and a member who is out, away or without a seat is not waited for.
Member* Battle::_pauses_for(const Unit* unit) const {
  Member* m = _member_of(unit);
  if (m == nullptr || !m->per_unit || m->out() || m->away || !windows_.seated(m->char_id)) return nullptr;
  return m;
}

core::Bytes Battle::_segment_body(const std::vector<EventRecord>& events, std::uint32_t phase,
                                  std::uint32_t unit_id) {
  constexpr auto top = std::numeric_limits<std::uint32_t>::max();
  // Both numbers are checked before the casts to 32 bits, which would wrap silently.
  if (round_ < 0 || round_ > top)
    throw core::ValueError("the round does not fit a round frame: " + std::to_string(round_));
  const std::int64_t segment = round_state_.segment();
  if (segment < 0 || segment > top) {
    throw core::ValueError("the segment does not fit a round frame: " + std::to_string(segment));
  }
  core::Bytes body = rules::fight::round_body(static_cast<std::uint32_t>(round_), events, phase, unit_id,
                                              static_cast<std::uint32_t>(segment));
  // The segment advances only after its body is built, so a throw above leaves the number unused.
  round_state_.next_segment();
  return body;
}

void Battle::member_turn(Unit& unit, Member& m, std::vector<EventRecord>& events) {
  const Order* in_force = round_state_.order_for(m.char_id);
  // A per-unit member acts on `latest` at the moment of the turn, not on the order fixed when the
  // round opened; that is also why their stance is set again below.
  const Order o = m.per_unit && m.latest ? *m.latest : in_force != nullptr ? *in_force : DEFAULT_ORDER;
  const bool is_pet = &unit != m.unit;
  if (!is_pet) {
    if (m.per_unit) _set_stance(unit, o[O_CMD], o[O_TARGET]);
    _ally_turn(unit, o[O_CMD], o[O_TARGET], o[O_SKILL], 0, events, o[O_ITEM_SLOT]);
    return;
  }
  if (m.per_unit) _set_stance(unit, o[O_PET_CMD] == 0 ? CMD_ATTACK : o[O_PET_CMD], o[O_PET_TARGET]);
  std::uint32_t cmd = o[O_PET_CMD] == 0 ? CMD_ATTACK : o[O_PET_CMD];
  std::uint32_t target = o[O_PET_TARGET];
  std::uint32_t skill = o[O_PET_SKILL];
  std::uint32_t slot = o[O_PET_ITEM_SLOT];
  std::uint32_t fallback = o[O_TARGET];
  // Recall and change are tested first, so those commands never reach the obedience check.
  if (cmd != CMD_RECALL && cmd != CMD_CHANGE && _disobeys(unit)) {
    events.push_back(_event(unit, unit, CMD_STATUS, 0, FLAG_DISOBEY));
    _set_stance(unit, CMD_ATTACK);
    cmd = CMD_ATTACK;
    skill = 0;
    slot = 0;
    // A disobeying pet loses its skill and item, and both target and fallback become the same
    // random enemy, so the owner's choice has no part left in the turn.
    target = fallback = _random_enemy_id(&unit);
  }
  _ally_turn(unit, cmd, target, skill, fallback, events, slot);
}

// Runs until a unit must be waited for or the queue is used up. `waiting` in the returned step
// tells the two apart; the caller must release that unit before calling again, or the round pauses
// before it once more.
RoundStep Battle::continue_round() {
  if (!round_state_.in_round()) throw core::Error("continue_round with no round open");
  std::vector<EventRecord>& events = round_state_.events();
  std::uint32_t end = static_cast<std::uint32_t>(round_state_.round_end());
  UnitList& queue = round_state_.queue();
  // The end check, kept as the round's end.
  const auto ended = [&] {
    const std::uint32_t e = _check_end();
    round_state_.set_end(RoundEnd{e});
    return e;
  };
  // The queue is taken from its head; `next` is the head's place, so that every unit is
  // looked at once and the call ends within one pass.
  std::size_t next = 0;
  while (next < queue.size()) {
    Unit* unit = queue[next];
    Member* m = _member_of(unit);
    // Passed over: down, the fight over, its member out, or no longer on the field at all.
    if (!unit->alive() || end != 0 || (m != nullptr && m->out()) || !on_field(unit)) {
      ++next;
      continue;
    }
    if (!unit->held_this_turn() && unit != round_state_.released() && _pauses_for(unit) != nullptr) {
      // Units already dealt with leave the queue, so the paused unit is at its head when the next
      // call starts again from 0. Pausing at place 3 of 8 leaves 5 units.
      queue.erase(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(next));
      // The pause must come before the frame is built: it records the current segment, and
      // building the frame moves the number on.
      round_state_.pause(unit);
      RoundStep step{_segment_body(events, TURN_WAIT, unit->id), 0, unit};
      round_state_.clear_events();
      return step;
    }
    ++next;
    round_state_.take_turn();
    _turn_start(*unit, events);
    _note_falls();
    // The start of a turn can leave the unit down. It then neither acts nor ends its turn, but the
    // fight's end is still checked.
    if (!unit->alive()) {
      end = ended();
      continue;
    }
    if (unit->suppressed()) {
      events.push_back(_event(*unit, *unit, CMD_STATUS, 0, FLAG_SUPPRESSED));
    } else if (m != nullptr) {
      member_turn(*unit, *m, events);
    } else {
      _monster_turn(*unit, events);
    }
    _turn_end(*unit, events);
    _note_falls();
    end = ended();
  }
  // This destroys the list that `queue` refers to, so `queue` must not be used from here on.
  round_state_.close();
  RoundStep step{_segment_body(events, TURN_DONE, 0), end, nullptr};
  round_state_.clear_events();
  return step;
}

RoundStep Battle::resolve_orders() {
  begin_round();
  RoundStep step = continue_round();
  // Nobody's GO is waited for: each paused unit is released at once. Only the last step is
  // returned, so the frames of earlier pauses are dropped.
  while (step.waiting != nullptr) {
    release(step.waiting);
    step = continue_round();
  }
  return step;
}

RoundStep Battle::resolve_round(std::uint32_t player_cmd, std::uint32_t target_id, std::uint32_t pet_cmd,
                                std::uint32_t pet_target_id, std::uint32_t skill_id,
                                std::uint32_t pet_skill_id, std::uint32_t item_slot,
                                std::uint32_t pet_item_slot) {
  // Only the leader's order is replaced; other members use what they filed, or their usual
  // fallback.
  leader().order =
      Order{player_cmd, target_id, pet_cmd, pet_target_id, skill_id, pet_skill_id, item_slot, pet_item_slot};
  return resolve_orders();
}

}  // namespace ks2::server::combat
