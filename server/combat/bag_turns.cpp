// The order checks of an action frame, and the turns that reach the bag and the pet page:
// drinking a restorative, recalling a pet, changing pets and the capture net. The store is
// read and written through BattleServices::store(); without one no slot holds an item, no
// pet can come out and no capture hatches.
#include <spdlog/spdlog.h>

#include <algorithm>

#include "rules/items/catalog.h"
#include "rules/items/restore.h"
#include "rules/pets/record.h"
#include "rules/skills/skills.h"
#include "rules/skills/values.h"
#include "server/accounts/store/record.h"
#include "server/combat/battle.h"
#include "server/combat/detail.h"
#include "server/combat/encounters.h"

namespace ks2::server::combat {

namespace sk = rules::skills;

namespace {

// Reads a number as an integer, cutting any fraction toward zero (7.9 gives 7). Anything that is
// not a number gives 0, so a record with an unreadable uid compares as uid 0.
std::int64_t whole(const Json& record, const char* key) {
  const Json& v = core::member(record, key);
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number()) return static_cast<std::int64_t>(v.get<double>());
  return 0;
}

void clear_statuses(Unit& u) {
  // The loop walks a copy, because remove() alters the unit's own statuses meanwhile.
  const std::vector<Status> copy = u.statuses();
  for (const Status& s : copy) u.remove(s.id);
}

std::string item_name(std::int64_t type) {
  const rules::items::EntryPtr e = rules::items::get(type);
  return e ? e->name : "item " + std::to_string(type);
}

}  // namespace

// ---- The order checks

bool Battle::_pet_out(const Member& m) {
  // A fallen pet counts as not out, which is what lets the player's row call another in its place.
  return m.pet != nullptr && m.pet->alive();
}

// Shared by the order check and by the item turn itself, so both apply the same rule: a filled
// slot whose item has a restore block. Nothing is taken from the bag here.
std::optional<BagEntry> Battle::_restorative(const Member& m, std::int64_t slot) const {
  BattleStore* store = services_->store();
  if (store == nullptr) return std::nullopt;
  std::optional<BagEntry> entry = store->bag_entry(m.identity_hex, m.char_id, slot);
  if (!entry || entry->type == 0 || entry->qty <= 0) return std::nullopt;
  // A broken restore block in the item data is logged and treated as no restorative, so one bad
  // entry refuses an order instead of ending the battle with an exception.
  try {
    if (!rules::items::restore(entry->type)) return std::nullopt;
  } catch (const std::exception& e) {
    detail::logger()->error(
        "item {} in bag slot {} of character {} has a restore block that does not read: {}", entry->type,
        slot, m.char_id, e.what());
    return std::nullopt;
  }
  return entry;
}

bool Battle::_item_ok(const Member& m, std::int64_t slot, std::int64_t already) const {
  const std::optional<BagEntry> entry = _restorative(m, slot);
  // `already` counts the uses of this slot promised earlier in the same frame. With 1 in the slot
  // the first use passes (1 > 0) and the second fails (1 > 1).
  return entry && entry->qty > already;
}

// Used when the order arrives and again when its turn comes, since the pet may have fallen or left
// the store in between. Returns the pet's record, which change_turn() hands to bring_pet().
std::optional<Json> Battle::_change_ok(const Member& m, std::uint32_t row, std::int64_t uid) const {
  const bool out = _pet_out(m);
  // Just one row may change pets at a time: the pet's own while it is out, the player's while none
  // is. The test refuses both wrong pairings, a player's order with a pet out and a pet's order
  // with none.
  if ((row == ROW_PLAYER) == out) return std::nullopt;
  BattleStore* store = services_->store();
  if (store == nullptr || store->peek_character(m.identity_hex, m.char_id) == nullptr) return std::nullopt;
  std::optional<Json> pet = store->find_pet(m.identity_hex, m.char_id, uid);
  if (!pet || !pet->is_object() || rules::pets::is_retired(*pet)) return std::nullopt;
  const std::int64_t id = whole(*pet, "uid");
  if (out && m.pet_def && whole(*m.pet_def, "uid") == id) return std::nullopt;
  // A pet that fell earlier in this battle cannot be brought back by a change.
  for (const FoughtPet& f : m.fought) {
    if (f.uid == id && f.unit != nullptr && !f.unit->alive()) return std::nullopt;
  }
  return pet;
}

std::optional<Refusal> Battle::validate(const Order& o, const Member* member,
                                        std::map<std::int64_t, std::int64_t>* item_types) const {
  const Member& m = member != nullptr ? *member : leader();
  // Counted over both rows, since player and pet drink from one bag. If both name slot 3 and it
  // holds one item, the player's row passes and the pet's is refused with REFUSE_BAD_ITEM.
  std::map<std::int64_t, std::int64_t> taken;
  struct Row {
    const Unit* who;
    std::uint32_t row, cmd, skill, target, slot;
  };
  const Row rows[] = {{m.unit, ROW_PLAYER, o[O_CMD], o[O_SKILL], o[O_TARGET], o[O_ITEM_SLOT]},
                      {m.pet, ROW_PET, o[O_PET_CMD], o[O_PET_SKILL], o[O_PET_TARGET], o[O_PET_ITEM_SLOT]}};
  for (const Row& r : rows) {
    // The row of a missing or fallen unit is skipped whatever it holds, so stale fields there
    // never refuse the frame.
    if (r.who == nullptr || !r.who->alive()) continue;
    if (r.cmd == CMD_ITEM) {
      std::int64_t& already = taken[r.slot];
      if (!_item_ok(m, r.slot, already)) return Refusal{REFUSE_BAD_ITEM, r.row, r.cmd, 0};
      ++already;
      // Remembers which item the order meant, so that item_turn() can notice when the slot holds
      // another by then. The lookup is known to succeed, as _item_ok() has just made the same one.
      if (item_types != nullptr) (*item_types)[r.slot] = _restorative(m, r.slot)->type;
      continue;
    }
    if (r.cmd == CMD_CAPTURE) {
      if (pvp_) return Refusal{REFUSE_NO_TARGET, r.row, r.cmd, 0};
      continue;
    }
    if (r.cmd == CMD_CHANGE) {
      if (!_change_ok(m, r.row, r.target)) return Refusal{REFUSE_BAD_PET, r.row, r.cmd, 0};
      continue;
    }
    // Every other command passes without a check of its fields.
    if (r.cmd != CMD_SKILL) continue;
    const sk::SkillEntry skill = sk::get(std::int64_t{r.skill});
    if (!skill || !detail::has_skill(*r.who, r.skill))
      return Refusal{REFUSE_UNKNOWN_SKILL, r.row, r.cmd, r.skill};
    // A skill whose data names no target side counts as aimed at the enemy.
    const bool at_enemy = sk::detail::member_text(*skill, "target", sk::SIDE_ENEMY) == sk::SIDE_ENEMY;
    if (at_enemy && !each_of_side(r.who, true, [](Unit* u) { return u->alive(); })) {
      return Refusal{REFUSE_NO_TARGET, r.row, r.cmd, r.skill};
    }
  }
  return std::nullopt;
}

// ---- The item turn

bool Battle::item_turn(Unit& unit, Member& owner, std::int64_t slot, std::uint32_t target_id,
                       std::vector<EventRecord>& events) {
  // Looked up afresh, because the slot may have been emptied or refilled since the order was
  // checked. False means that no item was used and no bar or event was touched.
  const std::optional<BagEntry> entry = _restorative(owner, slot);
  if (!entry) return false;
  // A slot with no filed type is let through; only a type that differs from the filed one stops
  // the turn.
  if (auto filed = owner.item_types.find(slot);
      filed != owner.item_types.end() && filed->second != entry->type) {
    detail::logger()->warn("bag slot {} of character {} holds item {} now, not the item {} the order named",
                           slot, owner.char_id, entry->type, filed->second);
    return false;
  }
  const std::optional<rules::items::RestoreBlock> block = rules::items::restore(entry->type);
  if (!block) return false;
  Unit* target = _pick_named_ally(target_id, true, true, &unit);
  if (target == nullptr) target = &unit;
  // Taken before the bars are filled, as afterwards a revived target looks like one that never
  // fell.
  const bool was_down = !target->alive();
  // The item is paid for before any bar moves, so a store that refuses leaves the battle
  // unchanged. Passing the type keeps the request tied to the item checked above.
  if (!services_->store()->consume_item(owner.identity_hex, owner.char_id, slot, 1, entry->type)) {
    detail::logger()->warn("bag slot {} of character {} could not give up item {}", slot, owner.char_id,
                           entry->type);
    return false;
  }
  used_items_.emplace_back(owner.char_id, slot);
  const std::uint32_t type =
      static_cast<std::uint32_t>(std::clamp<std::int64_t>(entry->type, 0, 0xFFFFFFFFLL));
  bool moved = false;
  auto fill = [&](std::int32_t& bar, std::int32_t cap, std::int64_t points, std::int64_t pct,
                  std::uint32_t flags) {
    // Percent is of the full bar, not of what is missing. With a cap of 250, 30 points and 10
    // percent the gain is 30 + 25 = 55; a bar at 220 stops at 250 and the event reports 30, the
    // amount really gained. The product is taken in 64 bits, since a large cap times the percent
    // could overflow 32.
    const std::int64_t gain = points + std::int64_t{cap} * pct / 100;
    if (gain <= 0 || cap <= 0) return;
    const std::int64_t before = std::clamp<std::int64_t>(bar, 0, cap);
    const std::int64_t after = std::min<std::int64_t>(cap, before + gain);
    bar = static_cast<std::int32_t>(after);
    if (after > before) {
      moved = true;
      events.push_back(_event(unit, *target, CMD_ITEM, detail::held_damage(after - before), flags, type));
    }
  };
  fill(target->hp, target->max_hp, block->hp, block->hp_pct, FLAG_HEAL);
  fill(target->mp, target->max_mp, block->mp, block->mp_pct, FLAG_HEAL | FLAG_MANA);
  // The item is spent even when both bars were full, so the turn still sends one event, with an
  // amount of 0.
  if (!moved) events.push_back(_event(unit, *target, CMD_ITEM, 0, FLAG_HEAL, type));
  // Comes after the heal event, so the events show the heal first and the revival after it.
  if (was_down && target->alive()) _revived(*target, events);
  detail::logger()->info("item: {} used {} (slot {}) on {} -> hp {}/{} mp {}/{}", detail::quoted(unit.name),
                         detail::quoted(item_name(entry->type)), slot, detail::quoted(target->name),
                         target->hp, target->max_hp, target->mp, target->max_mp);
  return true;
}

// ---- Recall and change

void Battle::recall_turn(Member& m, std::vector<EventRecord>& events) {
  // Kept in a local because the log line below still needs the unit after recall_pet(), which
  // therefore must not destroy it.
  Unit* pet = m.pet;
  if (pet == nullptr) return;
  events.push_back(_event(*pet, *pet, CMD_RECALL));
  clear_statuses(*pet);
  m.recall_pet();
  detail::logger()->info("char {} recalled {}", m.char_id, detail::quoted(pet->name));
}

void Battle::change_turn(Member& m, Unit& actor, std::uint32_t row, std::int64_t uid,
                         std::vector<EventRecord>& events) {
  const std::optional<Json> pet = _change_ok(m, row, uid);
  // The fallback when the change cannot happen: the actor makes a plain attack instead of losing
  // its turn, or does nothing if there is no target.
  auto swing = [&] {
    if (Unit* t = _pick_target(0, &actor)) _attack_event(actor, *t, &events);
  };
  if (!pet) {
    detail::logger()->warn("char {}: CHANGE to pet {} no longer possible", m.char_id, uid);
    swing();
    return;
  }
  Unit* old = m.pet;
  // The name is copied now, before bring_pet() puts another pet in the old one's place.
  const std::string old_name = old != nullptr ? detail::quoted(old->name) : "no pet";
  if (old != nullptr && old->alive()) clear_statuses(*old);
  Unit* fresh = bring_pet(m, *pet);
  if (fresh == nullptr) {
    swing();
    return;
  }
  // The store learns of the new active pet only once it stands in the battle, so a failed change
  // leaves the saved choice as it was.
  services_->store()->set_active_pet(m.identity_hex, m.char_id, whole(*pet, "uid"));
  events.push_back(_event(actor, *fresh, CMD_CHANGE));
  detail::logger()->info("char {} changed {} for {}", m.char_id, old_name, detail::quoted(fresh->name));
}

// ---- The capture net

EventRecord Battle::capture_turn(Unit& tgt, Member* member) {
  Member& m = member != nullptr ? *member : leader();
  const auto def_it = enemy_def_of_.find(tgt.id);
  // A target without a definition gets an empty one, so the lookups below still have an object to
  // read.
  const Json def = def_it != enemy_def_of_.end() ? def_it->second : Json::object();
  const Json& species = core::member(def, "catch_pet");
  BattleStore* store = services_->store();
  std::uint32_t flags = 0;
  std::int64_t uid = 0;
  if (species.is_null()) {
    // The three refusals are told apart by flag: this one depends on the target alone and is
    // tested first, so an uncatchable target is reported as such even when the player has no room
    // for a pet.
    flags = FLAG_UNCATCHABLE;
  } else if (store == nullptr || store->pet_count(m.identity_hex, m.char_id) >= accounts::MAX_PETS) {
    flags = FLAG_PETS_FULL;
  } else {
    const Json& rate_v = core::member(def, "catch_rate");
    const double rate = rate_v.is_number() ? rate_v.get<double>() : 1.0;
    // Drawn only once the target is catchable and there is room, so a hopeless throw uses up no
    // random number. A missing catch_rate counts as 1.0.
    const double draw = rng_->random();
    if (draw < catch_chance(tgt.level, m.unit->level, rate)) {
      const std::int64_t kind = species.is_number() ? static_cast<std::int64_t>(species.get<double>()) : 0;
      const std::optional<Json> hatched = store->add_pet(m.identity_hex, m.char_id, kind, tgt.level, true);
      // The store has the last word: if it adds no pet, the target stays in the fight although the
      // draw succeeded.
      if (!hatched) {
        flags = FLAG_PETS_FULL;
      } else {
        uid = whole(*hatched, "uid");
        flags = FLAG_CAPTURED;
        captured_.push_back(uid);
        // Done only after the pet is stored, so a monster never leaves the battle without becoming
        // someone's pet. This drops the pointer from the list, not the unit, which is still read
        // below.
        std::erase(_monsters, &tgt);
        store->note_feat(m.identity_hex, m.char_id, "pets_caught");
        detail::logger()->info("capture: char={} caught {} (lvl {}) as pet uid={}", m.char_id,
                               detail::quoted(tgt.name), tgt.level, uid);
      }
    }
  }
  // On a capture the amount field carries the new pet's uid instead of damage. An amount of 0 with
  // no flags means that the net was thrown and missed.
  return _event(*m.unit, tgt, CMD_CAPTURE, detail::held_damage(uid), flags);
}

}  // namespace ks2::server::combat
