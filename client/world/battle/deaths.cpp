// Deaths and leaving the field: a unit killed in an event is only marked and queued at
// its impact; the flush, once the actor's action is over, bursts the queued monsters
// (or crosses those that stay down under a cross) and takes the downed pets off the
// field. A pet recalled or changed out steps off without a death and may come back.
// A unit off the field for good takes its face and away marks with it; one that nothing
// names any more (a pet changed out and replaced) is freed.
#include <set>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

void BattleScene::_flush_deaths() {
  while (!_pending_deaths.empty()) {
    Unit* u = _pending_deaths.back();
    _pending_deaths.pop_back();
    if (u->cross_down) {
      u->crossed = true;
      continue;
    }
    if (u->sprite) {
      if (const auto frame = u->sprite->current(); frame && frame->image) {
        const int x = static_cast<int>(u->pos[0]);
        const int y = static_cast<int>(u->pos[1]);
        if (auto burst = _death_burst(*frame, x - frame->ax, y - frame->ay))
          shatters_.push_back(std::move(burst));
      }
    }
    u->gone = true;
    _forget_unit(*u);
  }
  while (!_pending_recalls.empty()) {
    Unit* u = _pending_recalls.back();
    _pending_recalls.pop_back();
    u->gone = true;
    _forget_unit(*u);
  }
}

void BattleScene::_leave_field(Unit& unit) {
  unit.gone = true;
  unit.clear_statuses();
  unit.buffs.clear();
}

void BattleScene::_forget_unit(const Unit& unit) {
  if (!unit.dead || !unit.gone) return;
  unit_faces_.erase(unit.id);
  away_units_.erase(unit.id);
}

void BattleScene::_free_left_units() {
  std::set<const Unit*> held{player_, pet_};
  for (const std::vector<Unit*>* list :
       {&party_units_, &enemies_, &_pending_recalls, &_pending_deaths, &pet_targets_})
    held.insert(list->begin(), list->end());
  for (const auto& [uid, waiting] : _arrivals) held.insert(waiting);
  for (const auto* list : {&shatters_, &numbers_, &pops_, &impacts_, &item_fx_}) {
    for (const auto& fx : *list) held.insert(fx->anchored_to());
  }
  std::erase_if(units_, [&](const std::unique_ptr<Unit>& u) { return !held.contains(u.get()); });
}

}  // namespace ks2::client::world::battle
