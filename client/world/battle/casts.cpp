// A skill cast going off on the field: the caster's mana bill, the cast art placed over
// what the spell reached (one effect per placement, on the lattice's centre for ranks II
// and IV), the staging armed from the first effect; the attacker's dash; Ani Off's skip
// of the rank II and IV art; and the restore sparkle over our character or pet.
//
// The art comes through the cast-art seam (cast_art.h) and the sparkle through the
// sparkle seam (effects.h): with neither installed a cast keeps its timing, its bill and
// its impact, with no art and no staging. A maker that throws costs the cast its art,
// logged; the fight plays on.
#include <algorithm>
#include <cmath>

#include "client/net/session.h"
#include "client/net/skill_tables.h"
#include "client/world/battle/effects.h"
#include "client/world/battle/selection.h"
#include "client/world/battle/texts.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

// How far short of its target's spot a dash stops, in field pixels.
constexpr double SLIDE_STOP = 28.0;

using net::session::FightEvent;
using net::session::SkillRow;

bool has(const std::vector<Unit*>& list, const Unit* u) {
  return std::find(list.begin(), list.end(), u) != list.end();
}

std::pair<double, double> point_of(const Unit& u) {
  return {u.pos[0], u.pos[1]};
}

}  // namespace

std::optional<SkillRow> BattleScene::_any_skill_row(std::uint32_t skill) const {
  const net::session::StatusState* tables = skill_tables_ ? skill_tables_ : session_;
  return tables ? tables->any_skill_row(skill) : net::session::catalog_skill_row(skill);
}

void BattleScene::_fire_cast(Unit* src, Unit* tgt) {
  staging_.set_cast_fired(true);
  if (const auto& e = playback_.event()) _play_cast(*e, src, tgt);
}

void BattleScene::_play_cast(const FightEvent& e, Unit* src, Unit* tgt) {
  if (e.cmd != CMD_SKILL) return;
  _bill_cast(e, src);
  if (!tgt) return;
  const auto row = _any_skill_row(e.skill);
  const std::int64_t bank = row ? row->bank : 0;
  if (bank == 0 || _ani_skipped(e)) return;

  const bool enemy_skill = row->target == rules::skills::SIDE_CODE_ENEMY;
  const bool home = src ? src->is_ally() : !tgt->is_ally();
  const bool want_home = !enemy_skill;
  const auto aimed_at = [&](const Unit* u) { return (u->is_ally() == home) == want_home; };
  const int rank = static_cast<int>(row->rank);
  const bool art_rank = is_art_rank(rank);

  // What was hit: the run's targets on the aimed side, once each.
  std::vector<Unit*> hit;
  for (const FightEvent& ev : staging_.run()) {
    Unit* u = _unit_by_id(ev.tgt);
    if (u && aimed_at(u) && !has(hit, u)) hit.push_back(u);
  }
  if (hit.empty()) {
    if (enemy_skill) {
      std::vector<Unit*> side = allies();
      side.insert(side.end(), enemies_.begin(), enemies_.end());
      for (Unit* u : side) {
        if (!u->dead && !u->gone && aimed_at(u) && u->stoned()) hit.push_back(u);
      }
      if (hit.empty()) return;
      if (!art_rank) hit.resize(1);
    } else {
      hit = {tgt};
    }
  }

  const std::pair<double, double> origin = src ? point_of(*src) : point_of(*tgt);
  std::vector<std::pair<double, double>> points;
  for (const Unit* u : hit) points.push_back(point_of(*u));

  // The placements, each one effect, and the snap of an ally lattice cast.
  std::vector<std::vector<std::pair<double, double>>> placements;
  std::optional<std::pair<std::vector<std::pair<double, double>>, std::vector<std::pair<double, double>>>>
      snap;
  std::vector<std::pair<double, double>> art_points = points;
  if (art_rank) {
    std::vector<Unit*> aimed;
    std::vector<Unit*> field(enemies_.begin(), enemies_.end());
    for (Unit* u : allies()) field.push_back(u);
    for (Unit* u : field) {
      if (!u->gone && aimed_at(u)) aimed.push_back(u);
    }
    if (aimed.empty()) aimed = hit;
    const auto& lattice = aimed.front()->is_ally() ? player_slots_ : enemy_slots_;
    const std::pair<double, double> centre = lattice_centre(lattice);
    placements = {{centre}};
    art_points = {centre};
    if (!enemy_skill) {
      std::vector<std::pair<double, double>> homes;
      for (const Unit* u : aimed) homes.emplace_back(u->home.x, u->home.y);
      std::vector<std::pair<double, double>> free;
      for (const Point& cell : lattice) {
        const std::pair<double, double> p{cell.x, cell.y};
        if (std::find(homes.begin(), homes.end(), p) == homes.end()) free.push_back(p);
      }
      snap.emplace(std::move(homes), std::move(free));
    }
  } else if (!enemy_skill && hit.size() > 1) {
    for (const auto& p : points) placements.push_back({p});
  } else {
    placements = {points};
  }

  const CastArtMaker& maker = cast_art_maker();
  if (!maker || !assets_) return;
  const double pace = art_pace(rank);
  const bool single = enemy_skill && std::max<std::uint32_t>(1, row->targets) <= 1;
  std::vector<std::unique_ptr<CastArt>> made;
  for (const auto& target : placements) {
    CastRequest req;
    req.bank = bank;
    req.caster = origin;
    req.target = target;
    req.single = single;
    req.skill = static_cast<std::int64_t>(e.skill);
    req.art_scale = ART_SCALE;
    req.pace = pace;
    std::unique_ptr<CastArt> fx;
    try {
      fx = maker(*assets_, req);
    } catch (const std::exception& err) {
      logger()->warn("the art of skill {} (bank {}) could not be made ({}); the cast plays without it",
                     e.skill, bank, err.what());
      continue;
    }
    if (!fx || fx->done()) continue;
    if (snap) fx->snap_cells(snap->first, snap->second);
    if (!made.empty()) fx->cues().clear();
    made.push_back(std::move(fx));
  }
  if (made.empty()) return;
  CastArt& first = *made.front();
  for (auto& fx : made) casts_.push_back(std::move(fx));
  _arm_cast_scene(first, art_points, rank, !enemy_skill, pace);
}

void BattleScene::_bill_cast(const FightEvent& e, Unit* src) {
  if (!src || e.skill == 0 || !session_) return;
  const net::session::StatusState* tables = skill_tables_ ? skill_tables_ : session_;
  if (src == player_ && session_->vitals) {
    const auto row = tables->skill_row(e.skill);
    const std::int64_t cost = row ? row->mp_cost : 0;
    if (cost != 0) session_->vitals->mp = std::max<std::int64_t>(0, session_->vitals->mp - cost);
  } else if (src == pet_) {
    std::int64_t cost = 0;
    if (const auto* table = tables->pet_skill_table(0)) {
      if (const SkillRow* row = selection::pet_skill_row(table->rows, e.skill)) cost = row->mp_cost;
    }
    if (cost != 0)
      pet_->m.mp = static_cast<std::int32_t>(std::max<std::int64_t>(0, std::int64_t{pet_->m.mp} - cost));
  }
}

void BattleScene::_slide(Unit* src, Unit* tgt, double frac) {
  if (!src) return;
  const double hx = src->home.x;
  const double hy = src->home.y;
  if (!tgt) {
    src->pos = {hx, hy};
    return;
  }
  const Point anchor = tgt->guard_spot ? *tgt->guard_spot : tgt->home;
  const double dx = anchor.x - hx;
  const double dy = anchor.y - hy;
  double dist = std::hypot(dx, dy);
  if (dist == 0.0) dist = 1.0;
  const double k = std::max(0.0, dist - SLIDE_STOP) / dist;
  src->pos[0] = hx + dx * k * frac;
  src->pos[1] = hy + dy * k * frac;
}

bool BattleScene::_ani_skipped(const FightEvent& e) const {
  if (e.cmd != CMD_SKILL) return false;
  const bool off = ani_off_now_ ? ani_off_now_() : (app_ && ani_off(*app_));
  if (!off) return false;
  const net::session::StatusState* tables = skill_tables_ ? skill_tables_ : session_;
  if (!tables) return false;
  const auto row = tables->any_skill_row(e.skill);
  if (!row) return false;
  const int rank = static_cast<int>(row->rank);
  return std::find(ANI_OFF_RANKS.begin(), ANI_OFF_RANKS.end(), rank) != ANI_OFF_RANKS.end();
}

std::unique_ptr<FieldEffect> BattleScene::_item_sparkle(int x, int y) {
  const SparkleMaker& maker = heal_sparkle_maker();
  if (!maker || !assets_) return nullptr;
  return maker(*assets_, x, y, ART_SCALE);
}

void BattleScene::play_restore(bool on_pet) {
  Unit* unit = on_pet ? pet_ : player_;
  if (!unit) return;
  try {
    if (auto fx = _item_sparkle(trunc_int(unit->pos[0]), trunc_int(unit->pos[1])))
      item_fx_.push_back(std::move(fx));
  } catch (const std::exception& err) {
    logger()->warn("the restore sparkle could not be shown ({}); the fight goes on without it", err.what());
  }
}

}  // namespace ks2::client::world::battle
