// Target picks and the end check. A pick never fails for want of a target: it answers a
// unit or nothing. The random picks draw one index from the battle's source, and only
// when there is a candidate.
#include "server/combat/battle.h"

namespace ks2::server::combat {

Unit* Battle::_pick_target(std::uint32_t target_id, const Unit* actor, bool stoned) const {
  const Side pool = actor == nullptr ? enemies() : _sides_of(actor).second;
  for (Unit* u : pool) {
    if (u->id == target_id && (stoned ? u->alive() : u->targetable())) return u;
  }
  for (Unit* u : pool) {
    if (u->targetable()) return u;
  }
  if (stoned) {
    for (Unit* u : pool) {
      if (u->alive()) return u;
    }
  }
  return nullptr;
}

Unit* Battle::_pick_named_ally(std::uint32_t target_id, bool revive, bool stoned, const Unit* actor) const {
  const Side pool = actor == nullptr ? Side(allies()) : _sides_of(actor).first;
  for (Unit* u : pool) {
    if (u->id != target_id) continue;
    const bool reachable = u->alive() || (revive && u->type == TYPE_PLAYER);
    if (reachable && (stoned || !u->stoned())) return u;
  }
  return nullptr;
}

Unit* Battle::_pick_ally() {
  UnitList pool;
  for (Unit* u : allies()) {
    if (u->targetable()) pool.push_back(u);
  }
  if (pool.empty()) return nullptr;
  return pool[rng_->index(pool.size())];
}

Unit* Battle::_pick_anyone(const Unit* exclude) {
  UnitList pool;
  for (Unit* u : allies()) {
    if (u->targetable() && u != exclude) pool.push_back(u);
  }
  for (Unit* u : enemies()) {
    if (u->targetable() && u != exclude) pool.push_back(u);
  }
  if (pool.empty()) return nullptr;
  return pool[rng_->index(pool.size())];
}

std::uint32_t Battle::_check_end() const {
  bool standing = false;
  for (const auto& m : members) {
    if (!m->out() && m->standing()) standing = true;
  }
  if (!standing) return END_DEFEAT;
  if (!living_enemies().empty()) return 0;
  return END_VICTORY;
}

}  // namespace ks2::server::combat
