// Target picks and the end check. A pick never fails for want of a target: it answers a
// unit or nothing. The random picks draw one index from the battle's source over the
// candidates, and only when there is one. The picks walk the rosters in place.
#include "server/combat/battle.h"

namespace ks2::server::combat {

Unit* Battle::_pick_target(std::uint32_t target_id, const Unit* actor, bool stoned) const {
  Unit* found = nullptr;
  auto first = [&](auto&& keep) {
    return each_of_side(actor, true, [&](Unit* u) { return keep(u) && (found = u); });
  };
  if (first([&](Unit* u) { return u->id == target_id && (stoned ? u->alive() : u->targetable()); }))
    return found;
  if (first([](Unit* u) { return u->targetable(); })) return found;
  if (stoned && first([](Unit* u) { return u->alive(); })) return found;
  return nullptr;
}

Unit* Battle::_pick_named_ally(std::uint32_t target_id, bool revive, bool stoned, const Unit* actor) const {
  Unit* found = nullptr;
  each_of_side(actor, false, [&](Unit* u) {
    if (u->id != target_id) return false;
    const bool reachable = u->alive() || (revive && u->type == TYPE_PLAYER);
    if (reachable && (stoned || !u->stoned())) found = u;
    return found != nullptr;
  });
  return found;
}

namespace {
// One index drawn over the candidates a walk finds, then the candidate at that index.
template <class Walk, class Keep>
Unit* pick_one(rules::rng::Source& rng, Walk&& walk, Keep&& keep) {
  std::size_t n = 0;
  walk([&](Unit* u) { return (n += keep(u) ? 1 : 0), false; });
  if (n == 0) return nullptr;
  std::size_t k = rng.index(n);
  Unit* chosen = nullptr;
  walk([&](Unit* u) {
    if (!keep(u)) return false;
    if (k-- == 0) chosen = u;
    return chosen != nullptr;
  });
  return chosen;
}
}  // namespace

Unit* Battle::_pick_ally() {
  return pick_one(
      *rng_, [&](auto&& f) { each_ally(f); }, [](Unit* u) { return u->targetable(); });
}

Unit* Battle::_pick_anyone(const Unit* exclude) {
  auto walk = [&](auto&& f) { each_ally(f) || each_enemy(f); };
  return pick_one(*rng_, walk, [&](Unit* u) { return u->targetable() && u != exclude; });
}

std::uint32_t Battle::_random_enemy_id(const Unit* actor) {
  Unit* u = pick_one(
      *rng_, [&](auto&& f) { each_of_side(actor, true, f); }, [](Unit* x) { return x->alive(); });
  return u ? u->id : 0;
}

std::uint32_t Battle::_check_end() const {
  bool standing = false;
  for (const auto& m : members_) {
    if (!m->out() && m->standing()) standing = true;
  }
  if (!standing) return END_DEFEAT;
  if (each_enemy([](Unit* u) { return u->alive(); })) return 0;
  return END_VICTORY;
}

}  // namespace ks2::server::combat
