// Spectators and chat bubbles: the fight's watchers stand in a short row near the top-left
// corner, each with its own battle sheet, keeping its figure from one list to the next;
// a character's chat line shows over its figure, standing on the steady top of its idle
// pose so the box does not bob with the breathing.
#include <cmath>
#include <map>

#include "client/world/battle/scene.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {
auto logger() {
  return core::log::get("ks2.battle");
}
}  // namespace

void BattleScene::_set_watchers(const std::vector<net::session::Watcher>& rows) {
  std::map<std::int64_t, std::unique_ptr<Unit>> before;
  for (auto& [who, u] : watchers_) before[who] = std::move(u);
  watchers_.clear();
  const std::size_t shown = std::min<std::size_t>(rows.size(), WATCH_SHOWN);
  for (std::size_t i = 0; i < shown; ++i) {
    const net::session::Watcher& row = rows[i];
    const int r = static_cast<int>(i) / WATCH_ROW;
    const int c = static_cast<int>(i) % WATCH_ROW;
    const int x = static_cast<int>(std::trunc(fw_ * WATCH_X + (c + r * 0.5) * WATCH_DX * fs_));
    const int y = static_cast<int>(std::trunc(fh_ * WATCH_Y + r * WATCH_DY * fs_));
    const std::int64_t who = row.char_id;
    std::unique_ptr<Unit> unit;
    if (auto it = before.find(who); it != before.end() && it->second && it->second->m.file == row.sheet) {
      unit = std::move(it->second);
    } else {
      net::session::FightMember m;
      m.slot = 10;
      m.id = row.char_id;
      m.name = row.name;
      m.hp = 1;
      m.max_hp = 1;
      m.file = row.sheet;
      m.type = 0;
      m.level = 1;
      m.reborn = row.reborn;
      try {
        unit = std::make_unique<Unit>(*assets_, m, Point{x, y});
      } catch (const std::exception& e) {
        logger()->warn("spectator {} cannot be shown ({}); the next list tries again", who, e.what());
        continue;
      }
    }
    unit->home = {x, y};
    unit->pos = {static_cast<double>(x), static_cast<double>(y)};
    watchers_.emplace_back(who, std::move(unit));
  }
}

void BattleScene::_draw_bubble(SDL_Surface* surface, std::int64_t char_id, Unit& unit, int cam) {
  if (!bubbles || !bubbles->active(char_id)) return;
  const std::int64_t file = unit.m.file;
  const auto key = std::make_pair(static_cast<std::int64_t>(unit.id), file);
  auto it = _face_tops.find(key);
  if (it == _face_tops.end()) {
    const int top = unit.sprite ? unit.sprite->stance_body().y : -PLACEHOLDER_H;
    it = _face_tops.emplace(key, top).first;
  }
  const int x = static_cast<int>(std::trunc(unit.pos[0])) - cam;
  const int top = static_cast<int>(std::trunc(unit.pos[1])) + it->second;
  bubbles->draw(surface, char_id, x, top);
}

}  // namespace ks2::client::world::battle
