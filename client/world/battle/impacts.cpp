// An event landing on its target: the status looks it put on or took off, its readout
// (a number, MISS!, FULL! or DANGER!), the hurt flash and the hit burst, the shown hit
// points and mana, a revival, and a death; and the marking of a unit the event killed.
// Every figure comes from the event as the server sent it: the unit's hit points are the
// event's own; only the HUD's vitals are held to 0 .. their maximum (in 64 bits).
#include <algorithm>

#include "client/net/session.h"
#include "client/net/skill_tables.h"
#include "client/world/battle/effects.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

using net::session::FightEvent;

constexpr Rgb HURT_FLASH{150, 60, 0};
constexpr double MARKER_LIFE = 0.8;
constexpr double MARKER_RISE = 26.0;
constexpr double BURST_LIFE = 0.3;
constexpr int BURST_LIFT = 24;
constexpr int NUMBER_LIFT = 6;
constexpr double DANGER_SHARE = 0.25;
constexpr double DANGER_LIFE = 1.4;
constexpr double DANGER_RISE = 60.0;
constexpr int DANGER_DX = 240;
constexpr int DANGER_MIN_X = 160;
constexpr int DANGER_DY = 140;

// `v` held to 0 .. `max` (no upper bound when `max` is not above 0).
std::int64_t held(std::int64_t v, std::int64_t max) {
  v = std::max<std::int64_t>(0, v);
  return max > 0 ? std::min(v, max) : v;
}

}  // namespace

void BattleScene::_impact(const FightEvent& e, Unit* src, Unit* tgt) {
  staging_.set_impact_done(true);
  if (!tgt) return;

  // 2-3: the buff set and the status look, whatever else the event says.
  const bool buff = std::find(BUFF_STATUSES.begin(), BUFF_STATUSES.end(), e.status) != BUFF_STATUSES.end();
  if (buff && has_flag(e.flags, FLAG_STATUS_ON)) {
    tgt->buffs.insert(e.status);
  } else if (buff && has_flag(e.flags, FLAG_STATUS_OFF)) {
    tgt->buffs.erase(e.status);
  }
  if (e.status != 0) {
    if (has_flag(e.flags, FLAG_STATUS_ON)) {
      tgt->status_on(e.status);
    } else if (has_flag(e.flags, FLAG_STATUS_OFF)) {
      tgt->status_off(e.status);
    }
  }

  const int x = trunc_int(tgt->pos[0]);
  const int y = trunc_int(tgt->pos[1]);
  const int head = _number_head(*tgt);
  net::session::Vitals* vitals =
      tgt == player_ && session_ && session_->vitals ? &*session_->vitals : nullptr;
  // The readout of the event's points; a negative figure is no readout (its digits would
  // read as the opposite).
  const auto number = [&](double rise_t) {
    if (e.damage < 0) {
      logger()->warn("a fight event carries negative points ({}) on unit {}; no number is shown", e.damage,
                     tgt->id);
      return;
    }
    numbers_.push_back(std::make_unique<FloatingNumber>(art_.digits, x, head - NUMBER_LIFT,
                                                        std::to_string(e.damage), tgt, rise_t));
  };
  const auto word = [&](const gfx::Surface& art) {
    if (art)
      pops_.push_back(std::make_unique<FloatingSprite>(gfx::copy_surface(art.get()), x, head, MARKER_LIFE,
                                                       MARKER_RISE, tgt));
  };

  if (has_flag(e.flags, FLAG_SUPPRESSED)) return;
  if (has_flag(e.flags, FLAG_MISS)) {
    word(art_.miss_sprite);
    return;
  }
  if (has_flag(e.flags, FLAG_MANA) && has_flag(e.flags, FLAG_HEAL)) {
    if (e.damage != 0) number(NUMBER_RISE_T);
    if (vitals) {
      const std::int64_t max =
          vitals->max_mp != 0 ? std::int64_t{vitals->max_mp} : std::int64_t{tgt->m.max_mp};
      vitals->mp = held(vitals->mp + std::int64_t{e.damage}, max);
    } else if (tgt->is_pet()) {
      tgt->m.mp = static_cast<std::int32_t>(held(std::int64_t{tgt->m.mp} + e.damage, tgt->m.max_mp));
    }
    return;
  }
  if (has_flag(e.flags, FLAG_MANA)) {
    const bool drain = e.cmd == CMD_SKILL && net::session::catalog_skill_kind(e.skill) == "drain";
    if (e.damage != 0 && !drain) number(NUMBER_RISE_T);
    if (vitals) {
      vitals->mp = held(vitals->mp - std::int64_t{e.damage}, vitals->max_mp);
    } else if (tgt->is_pet()) {
      // A pet's mana loss lowers its own bar too.
      tgt->m.mp = static_cast<std::int32_t>(held(std::int64_t{tgt->m.mp} - e.damage, tgt->m.max_mp));
    }
    return;
  }

  tgt->hp = e.tgt_hp;
  if (has_flag(e.flags, FLAG_HEAL)) {
    if (e.damage != 0) {
      number(NUMBER_RISE_T);
    } else if (e.cmd == CMD_ITEM) {
      word(art_.full_sprite);
    }
    if (vitals) vitals->hp = held(e.tgt_hp, vitals->max_hp);
    if (tgt->dead && !tgt->gone && tgt->is_player() && e.tgt_hp > 0) _revive(*tgt);
    return;
  }
  if (e.damage == 0) {
    if (has_flag(e.flags, FLAG_DIED)) _kill(*tgt);
    return;
  }

  const bool combo = e.cmd == CMD_ATTACK && has_flag(e.flags, FLAG_COMBO);
  if (combo) staging_.set_combo_shown(std::max<int>(1, static_cast<int>(e.skill & 0xFFu)));
  number(combo ? NUMBER_T : NUMBER_RISE_T);
  if (tgt->sprite) {
    tgt->sprite->flash(HURT_FLASH);
    tgt->sprite->struck();
  }
  if (src && !src->is_player() && !art_.hit_frames.empty()) {
    impacts_.push_back(std::make_unique<TimedSprite>(std::vector<const Anchored*>{&art_.hit_frames.front()},
                                                     x, y - BURST_LIFT, BURST_LIFE, false, true, tgt));
  }
  if (tgt == player_) {
    if (vitals) vitals->hp = held(e.tgt_hp, vitals->max_hp);
    // The share is reckoned in 64 bits: tgt_hp <= max_hp x 0.25.
    if (e.tgt_hp > 0 && static_cast<double>(e.tgt_hp) <= static_cast<double>(tgt->max_hp) * DANGER_SHARE &&
        art_.danger_sprite) {
      pops_.push_back(std::make_unique<FloatingSprite>(gfx::copy_surface(art_.danger_sprite.get()),
                                                       std::max(DANGER_MIN_X, x - DANGER_DX), y - DANGER_DY,
                                                       DANGER_LIFE, DANGER_RISE, nullptr));
    }
  }
  if (has_flag(e.flags, FLAG_DIED)) _kill(*tgt);
}

void BattleScene::_kill(Unit& tgt) {
  tgt.dead = true;
  tgt.clear_statuses();
  if (tgt.is_pet()) {
    if (tgt.sprite) tgt.sprite->set_pose("down", true);
    _pending_recalls.push_back(&tgt);
    if (!tgt.foe) _downed_pets.insert(tgt.id & 0xFFFFu);
    return;
  }
  if (tgt.is_ally() || tgt.is_player()) {
    if (tgt.sprite) tgt.sprite->set_pose("down", true);
    tgt.crossed = tgt.cross_down;
    return;
  }
  if (tgt.sprite) tgt.sprite->set_pose("hurt", true);
  _pending_deaths.push_back(&tgt);
}

}  // namespace ks2::client::world::battle
