// One unit's turn: a character's or a pet's row order, a monster's choice, and the clock of
// the statuses around it (the disables and the fuse at the turn's start, damage over time
// and mana drain as it begins, every other count at its end). Every pass over a unit's
// statuses walks a copy taken as the pass begins and reads each status afresh before it
// changes it, so a status taken off or replaced by an earlier step is never acted on stale.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "core/arith.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"

namespace ks2::server::combat {

namespace sk = rules::skills;

namespace {

std::uint32_t skill_field(std::int64_t id) {
  // Clamping before the cast keeps an id outside the field from wrapping: -1 becomes 0 rather than
  // 4294967295.
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(id, 0, 0xFFFFFFFFLL));
}

using detail::has_skill;
std::string named(const std::string& name) {
  return detail::quoted(name);
}

}  // namespace

bool detail::has_skill(const Unit& u, std::int64_t id) {
  return std::any_of(u.skills.begin(), u.skills.end(), [&](const auto& p) { return p.first == id; });
}

std::string detail::quoted(const std::string& name) {
  std::string out = "'";
  for (char c : name) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// ---- The default hooks

bool TurnHooks::use_item(Battle& b, Unit& unit, Member& owner, std::int64_t slot, std::uint32_t target_id,
                         std::vector<EventRecord>& events) const {
  return b.item_turn(unit, owner, slot, target_id, events);
}
void TurnHooks::recall_pet(Battle& b, Member& m, std::vector<EventRecord>& events) const {
  b.recall_turn(m, events);
}
void TurnHooks::change_pet(Battle& b, Member& m, Unit& actor, std::uint32_t row, std::uint32_t uid,
                           std::vector<EventRecord>& events) const {
  b.change_turn(m, actor, row, uid, events);
}
EventRecord TurnHooks::capture(Battle& b, Unit& tgt, Member* member, Unit&) const {
  return b.capture_turn(tgt, member);
}

namespace {
const TurnHooks& default_hooks() {
  static const TurnHooks hooks;
  return hooks;
}
}  // namespace

// The pointer is stored without taking ownership, so the hooks must outlive their use by this
// battle. Null brings back the shared default hooks.
void Battle::set_hooks(const TurnHooks* hooks) {
  hooks_ = hooks;
}
bool Battle::_use_item(Unit& unit, Member& owner, std::int64_t slot, std::uint32_t target_id,
                       std::vector<EventRecord>& events) {
  return (hooks_ ? *hooks_ : default_hooks()).use_item(*this, unit, owner, slot, target_id, events);
}
void Battle::_recall_pet(Member& m, std::vector<EventRecord>& events) {
  (hooks_ ? *hooks_ : default_hooks()).recall_pet(*this, m, events);
}
void Battle::_change_pet(Member& m, Unit& actor, std::uint32_t row, std::uint32_t uid,
                         std::vector<EventRecord>& events) {
  (hooks_ ? *hooks_ : default_hooks()).change_pet(*this, m, actor, row, uid, events);
}
EventRecord Battle::_capture_event(Unit& tgt, Member* member, Unit& actor) {
  return (hooks_ ? *hooks_ : default_hooks()).capture(*this, tgt, member, actor);
}

// ---- A character's or a pet's turn

void Battle::_ally_turn(Unit& unit, std::uint32_t cmd, std::uint32_t target_id, std::uint32_t skill_id,
                        std::uint32_t fallback_target, std::vector<EventRecord>& events,
                        std::uint32_t item_slot) {
  // These commands, and the pet commands below, are settled before the confusion check, so a
  // confused unit still carries them out. Here just the event is pushed; a defender without a ward
  // found names itself as the target.
  if (cmd == CMD_DEFEND || cmd == CMD_DODGE) {
    const Unit* ward = cmd == CMD_DEFEND ? _unit_with_id(unit.guarding) : nullptr;
    events.push_back(_event(unit, ward ? *ward : unit, cmd));
    return;
  }
  if (cmd == CMD_RECALL || cmd == CMD_CHANGE) {
    Member* owner = _member_of(&unit);
    if (owner == nullptr) return;
    const bool is_pet = owner->pet == &unit;
    if (cmd == CMD_RECALL) {
      // A recall does something when the acting unit is the pet itself; from the owner's own row
      // the turn passes without an event.
      if (is_pet) _recall_pet(*owner, events);
    } else {
      _change_pet(*owner, unit, is_pet ? ROW_PET : ROW_PLAYER, target_id, events);
    }
    return;
  }
  if (unit.confused()) {
    // Confusion overrides whatever command is left: the victim is drawn from both sides, the unit
    // itself excluded. With nobody targetable the turn is spent silently.
    if (Unit* victim = _pick_anyone(&unit)) _attack_event(unit, *victim, &events);
    return;
  }
  const std::uint32_t aim = target_id != 0 ? target_id : fallback_target;
  auto swing = [&](std::uint32_t id) {
    // An id that matches no targetable foe does not waste the swing, since _pick_target falls back
    // to the first targetable one.
    if (Unit* t = _pick_target(id, &unit)) _attack_event(unit, *t, &events);
  };
  if (cmd == CMD_ITEM) {
    Member* owner = _member_of(&unit);
    // The item gets target_id as it was sent, with 0 left as 0; `aim` serves the swing that
    // replaces a failed use.
    if (owner != nullptr && _use_item(unit, *owner, item_slot, target_id, events)) return;
    detail::logger()->warn("bag slot {} no longer holds a restorative for {}; swinging", item_slot,
                           named(unit.name));
    swing(aim);
    return;
  }
  if (cmd == CMD_SKILL) {
    const sk::SkillEntry skill = sk::get(std::int64_t{skill_id});
    if (skill && has_skill(unit, skill_id)) {
      const bool reaches = sk::reaches_stoned(*skill);
      Unit* primary = nullptr;
      if (sk::detail::member_text(*skill, "target", sk::SIDE_ENEMY) == sk::SIDE_ENEMY) {
        primary = _pick_target(aim, &unit, reaches);
      } else {
        // An ally skill also takes the raw target_id, so the fallback target is not used for it. A
        // heal may name a fallen player. No match leaves `primary` null, and _cast is called all
        // the same.
        primary = _pick_named_ally(target_id, sk::kind_of(*skill) == sk::K_HEAL, reaches, &unit);
      }
      _cast(unit, *skill, primary, events);
      return;
    }
    detail::logger()->warn("skill {} vanished mid-fight for {}; swinging", skill_id, named(unit.name));
    swing(aim);
    return;
  }
  // In PvP a capture command falls through to the swing at the end.
  if (cmd == CMD_CAPTURE && !pvp_) {
    if (Unit* t = _pick_target(target_id, &unit))
      events.push_back(_capture_event(*t, _member_of(&unit), unit));
    return;
  }
  if (cmd == CMD_ATTACK && target_id != 0) {
    Unit* ward = _pick_named_ally(target_id, false, false, &unit);
    // Attacking an ally becomes a nudge. A unit that names itself goes on to the ordinary swing,
    // which looks for its target among the foes.
    if (ward != nullptr && ward != &unit) {
      _nudge(unit, *ward, events);
      return;
    }
  }
  swing(aim);
}

void Battle::_nudge(Unit& unit, Unit& ward, std::vector<EventRecord>& events) {
  // A nudge cannot kill: at 1 hp it takes 0. The wake call below still passes 1, so the ward is
  // treated as struck even then.
  const std::int32_t hurt = ward.hp > 1 ? 1 : 0;
  ward.hp -= hurt;
  events.push_back(_event(unit, ward, CMD_ATTACK, hurt, 0));
  _wake(ward, 1, events);
}

// ---- A monster's turn

void Battle::_monster_turn(Unit& unit, std::vector<EventRecord>& events) {
  if (unit.confused()) {
    if (Unit* victim = _pick_anyone(&unit)) _attack_event(unit, *victim, &events);
    return;
  }
  if (const std::shared_ptr<const Json> skill = _monster_skill(unit)) {
    Unit* primary = nullptr;
    // `primary` stays null for a skill aimed elsewhere, and also when _pick_ally finds nobody
    // targetable; the cast goes ahead in both cases.
    if (sk::detail::member_text(*skill, "target", sk::SIDE_ENEMY) == sk::SIDE_ENEMY) primary = _pick_ally();
    _cast(unit, *skill, primary, events);
    return;
  }
  if (Unit* victim = _pick_ally()) _attack_event(unit, *victim, &events);
}

std::shared_ptr<const Json> Battle::_monster_skill(Unit& unit) {
  if (unit.skills.empty()) return nullptr;
  // A monster without skills has left before this draw. Failing it answers null, which
  // _monster_turn takes as a basic attack.
  if (rng_->random() >= unit.skill_chance) return nullptr;
  // This asks for alive, not targetable, so stoned foes keep enemy skills in the pool although the
  // pick that follows may find no target.
  const bool foe_standing = each_of_side(&unit, true, [](Unit* u) { return u->alive(); });
  std::vector<sk::SkillEntry> usable;
  for (const auto& [id, level] : unit.skills) {
    sk::SkillEntry rec = sk::get(id);
    if (!rec) continue;
    if (sk::detail::member_text(*rec, "target", sk::SIDE_ENEMY) == sk::SIDE_ENEMY && !foe_standing) continue;
    usable.push_back(std::move(rec));
  }
  if (usable.empty()) return nullptr;
  if (unit.skill_weights && !unit.skill_weights->empty()) {
    std::vector<double> weights;
    weights.reserve(usable.size());
    bool any = false;
    for (const sk::SkillEntry& rec : usable) {
      const std::int64_t id = sk::detail::member_int(*rec, "id", 0);
      // A skill the weights do not list weighs 1, and the first entry for an id wins. With skills
      // 7 and 9 and a single weight of 3 for skill 7, the weights are 3 and 1.
      double w = 1.0;
      for (const auto& [wid, weight] : *unit.skill_weights) {
        if (wid == id) {
          w = weight;
          break;
        }
      }
      if (!(w > 0.0)) w = 0.0;  // zero, negative and not-a-number weigh nothing
      any = any || w > 0.0;
      weights.push_back(w);
    }
    // The warning is given once per unit, remembered by address; the draw below still takes place
    // each time.
    if (!any && std::find(weights_warned_.begin(), weights_warned_.end(), &unit) == weights_warned_.end()) {
      weights_warned_.push_back(&unit);
      detail::logger()->warn("the skill weights of {} add up to nothing; its skills are picked evenly",
                             named(unit.name));
    }
    return usable[rng_->weighted_index_or_even(weights)];
  }
  return usable[rng_->index(usable.size())];
}

// ---- The clock of the statuses

namespace {
// One turn off every status whose behaviour `counted` names, in the order they were laid,
// over a copy; one that reaches 0 comes off with its wear-off event, one that still runs
// keeps its place.
// `off(unit, status)`: the wear-off event of a status that leaves.
template <class Counted, class Off>
void count_down(Unit& unit, std::vector<EventRecord>& events, Counted&& counted, Off off) {
  const std::vector<Status> copy = unit.statuses();
  for (const Status& was : copy) {
    const Status* now = unit.find(was.id);
    if (now == nullptr || !counted(std::string_view(now->behaviour))) continue;
    // The status is copied because remove and apply change the vector `now` points into. Counting
    // works on the copy: 3 becomes 2 and is filed back in place, while 1 or less becomes 0 and
    // leaves.
    Status s = *now;
    s.rounds = s.rounds <= 1 ? 0 : s.rounds - 1;
    if (s.rounds <= 0) {
      if (auto gone = unit.remove(s.id)) events.push_back(off(unit, *gone));
    } else {
      unit.apply(std::move(s));
    }
  }
}
}  // namespace

void Battle::_wear_off_disables(Unit& unit, std::vector<EventRecord>& events) {
  count_down(
      unit, events, [](std::string_view b) { return sk::DISABLES.contains(b); }, &Battle::_status_off);
}

void Battle::_turn_start(Unit& unit, std::vector<EventRecord>& events) {
  // Disables are counted before the copy below is taken, so one that ends now is gone before the
  // other statuses act.
  _wear_off_disables(unit, events);
  const std::vector<Status> copy = unit.statuses();
  for (const Status& was : copy) {
    const Status* now = unit.find(was.id);
    if (now == nullptr) continue;
    const Status s = *now;
    const std::string_view b = s.behaviour;
    // While the unit is stoned, damage over time and mana drain are passed over, but the doom fuse
    // below keeps burning. Stoning is asked afresh for each status, since an earlier step may have
    // changed it.
    if (unit.stoned() && (b == sk::B_DOT || b == sk::B_MP_DRAIN)) continue;
    const std::uint32_t skill = skill_field(s.skill_id);
    bool fired = true;
    if (b == sk::B_DOT) {
      // A tick takes at least 1 and at most the hp left: magnitude 0 takes 1, and magnitude 50
      // against 30 hp takes and reports 30.
      const std::int64_t hurt = std::min<std::int64_t>(unit.hp, std::max<std::int64_t>(1, s.magnitude));
      unit.hp = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{unit.hp} - hurt));
      const std::uint32_t flags = unit.alive() ? 0 : FLAG_DIED;
      events.push_back(
          _event(unit, unit, CMD_STATUS, detail::held_damage(hurt), flags, skill, s.id, s.rounds));
      _wake(unit, hurt, events);
    } else if (b == sk::B_MP_DRAIN) {
      const std::int64_t quarter = std::max<std::int64_t>(1, core::floor_div<std::int64_t>(unit.max_mp, 4));
      // The loss is a quarter of max_mp rounded down, at least 1, but no more than the unit has:
      // max_mp 50 drains 12, or 5 when 5 are left.
      const std::int64_t lost = std::max<std::int64_t>(0, std::min<std::int64_t>(unit.mp, quarter));
      unit.mp = static_cast<std::int32_t>(std::int64_t{unit.mp} - lost);
      events.push_back(
          _event(unit, unit, CMD_STATUS, detail::held_damage(lost), FLAG_MANA, skill, s.id, s.rounds));
    } else if (b == sk::B_DOOM) {
      Status left = s;
      // The fuse is counted here and left out of _turn_end, which would otherwise burn two rounds
      // a turn. At 2 it reports 1 and stays; at 1 it comes off and sets hp to 0, whatever hp was
      // left.
      left.rounds = left.rounds <= 1 ? 0 : left.rounds - 1;
      if (left.rounds <= 0) {
        unit.remove(s.id);
        unit.hp = 0;
        events.push_back(_event(unit, unit, CMD_STATUS, 0, FLAG_DIED | FLAG_STATUS_OFF, skill, s.id, 0));
      } else {
        // The event reads left.rounds, so it has to be built before `left` is moved into the
        // store.
        events.push_back(_event(unit, unit, CMD_STATUS, 0, 0, skill, s.id, left.rounds));
        unit.apply(std::move(left));
      }
    } else {
      fired = false;
    }
    // Death ends the pass: later statuses do not act and no countdown events follow. The check
    // applies to statuses that did something, so the others never end the pass themselves.
    if (fired && !unit.alive()) return;
  }
  if (!marks_.countdowns) return;
  // A second copy is needed because the pass above may have removed statuses or lowered the fuse;
  // the countdowns then show the figures as they stand now.
  const std::vector<Status> now = unit.statuses();
  for (const Status& s : now) {
    const std::string_view b = s.behaviour;
    if (std::find(COUNTED_ELSEWHERE.begin(), COUNTED_ELSEWHERE.end(), b) != COUNTED_ELSEWHERE.end() ||
        s.rounds <= 0) {
      continue;
    }
    events.push_back(
        _event(unit, unit, CMD_STATUS, 0, FLAG_COUNTDOWN, skill_field(s.skill_id), s.id, s.rounds));
  }
}

void Battle::_turn_end(Unit& unit, std::vector<EventRecord>& events) {
  count_down(
      unit, events,
      [](std::string_view b) { return b != sk::B_STANCE && b != sk::B_DOOM && !sk::DISABLES.contains(b); },
      &Battle::_status_off);
}

}  // namespace ks2::server::combat
