// Party round timing and the defenders' glides: in a party fight each window holds a
// round's playback while its gauges climb back, for at least the fastest standing ally's
// fill time; a defender glides out to its guard spot and back home in a straight line.
#include <algorithm>
#include <limits>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

Unit* BattleScene::_unit_by_id(std::int64_t uid) const {
  for (Unit* u : allies()) {
    if (u->id == uid) return u;
  }
  for (Unit* u : enemies_) {
    if (u->id == uid) return u;
  }
  return nullptr;
}

double BattleScene::_charge_time(const Unit* unit) const {
  if (!unit) unit = player_;
  return charge_time(unit ? static_cast<double>(unit->speed) : 1.0);
}

double BattleScene::_party_fill_time() const {
  double best = std::numeric_limits<double>::infinity();
  for (const Unit* u : allies()) {
    if (!u->dead && !u->gone) best = std::min(best, _charge_time(u));
  }
  return best == std::numeric_limits<double>::infinity() ? 0.0 : best;
}

bool BattleScene::_fill_for_round(double dt) {
  _fill_t += dt;
  bool filling = _fill_t < _fill_hold;
  if (player_ && !player_->dead) {
    orders_.set_charge(std::min(1.0, orders_.charge() + dt / _charge_time()));
    filling = filling || orders_.charge() < 1.0;
  }
  if (pet_ && !pet_->dead) {
    orders_.set_pet_charge(std::min(1.0, orders_.pet_charge() + dt / _charge_time(pet_)));
    filling = filling || orders_.pet_charge() < 1.0;
  }
  if (filling) return true;
  _round_fill = false;
  orders_.set_charge_held(player_ && !player_->dead);
  orders_.set_pet_charge_held(pet_ && !pet_->dead);
  return false;
}

void BattleScene::_tick_glides(double dt) {
  std::vector<Unit*> units = allies();
  units.insert(units.end(), enemies_.begin(), enemies_.end());
  for (Unit* u : units) {
    if (!u->glide) continue;
    Glide g = *u->glide;
    g.t = std::min(g.duration, g.t + dt);
    const double k = g.duration > 0.0 ? g.t / g.duration : 1.0;
    u->pos[0] = g.from.first + (g.to.first - g.from.first) * k;
    u->pos[1] = g.from.second + (g.to.second - g.from.second) * k;
    if (g.t >= g.duration) {
      u->glide.reset();
    } else {
      u->glide = g;
    }
  }
}

void BattleScene::_guard_home(const std::optional<net::session::FightEvent>& e) {
  Unit* u = (e && e->cmd == CMD_ATTACK) ? _unit_by_id(e->tgt) : nullptr;
  if (!u || !u->guard_spot) return;
  u->guard_spot.reset();
  u->glide = Glide{
      {u->pos[0], u->pos[1]}, {static_cast<double>(u->home.x), static_cast<double>(u->home.y)}, GUARD_T, 0.0};
}

}  // namespace ks2::client::world::battle
