// What lies under the pointer: the fighter whose drawn pixels are there (the one drawn on
// top where sprites overlap; only when no pixel is hit, the one whose box grown by 6 px a
// side holds the point), the bar element (quick bottles, the two rows' buttons, AUTO), a
// round portrait, and the world HUD's strip under the bar, which gets the pointer's
// events first. Nothing here changes the scene, except that the HUD handles what it is
// given.
#include <algorithm>
#include <cmath>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"

namespace ks2::client::world::battle {

namespace {

struct Placed {
  Unit* unit;
  SDL_Surface* frame;
  double left, top, w, h;
};

bool is_pointer(const Event& e) {
  return e.type == EventType::MOUSEMOTION || e.type == EventType::MOUSEBUTTONDOWN ||
         e.type == EventType::MOUSEBUTTONUP;
}

bool holds(const Rect& r, client::Point p) {
  return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

}  // namespace

bool _opaque_at(SDL_Surface* frame, double x, double y) {
  if (!frame || !std::isfinite(x) || !std::isfinite(y)) return false;
  const double tx = std::trunc(x);
  const double ty = std::trunc(y);
  if (tx < 0 || ty < 0 || tx >= frame->w || ty >= frame->h) return false;
  const int px = static_cast<int>(tx);
  const int py = static_cast<int>(ty);
  const SDL_PixelFormat* fmt = frame->format;
  if (!fmt || !frame->pixels || fmt->BytesPerPixel < 1 || fmt->BytesPerPixel > 4) return false;
  const bool locked = SDL_MUSTLOCK(frame) && SDL_LockSurface(frame) == 0;
  if (SDL_MUSTLOCK(frame) && !locked) return false;
  const auto* row =
      static_cast<const std::uint8_t*>(frame->pixels) + static_cast<std::ptrdiff_t>(py) * frame->pitch;
  const std::uint8_t* at = row + static_cast<std::ptrdiff_t>(px) * fmt->BytesPerPixel;
  std::uint32_t value = 0;
  switch (fmt->BytesPerPixel) {
    case 1:
      value = at[0];
      break;
    case 2:
      value = *reinterpret_cast<const std::uint16_t*>(at);
      break;
    case 3:
      value = SDL_BYTEORDER == SDL_BIG_ENDIAN ? (at[0] << 16 | at[1] << 8 | at[2])
                                              : (at[0] | at[1] << 8 | at[2] << 16);
      break;
    default:
      value = *reinterpret_cast<const std::uint32_t*>(at);
      break;
  }
  if (locked) SDL_UnlockSurface(frame);
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(value, fmt, &r, &g, &b, &a);
  std::uint32_t key = 0;
  if (SDL_GetColorKey(frame, &key) == 0) {
    std::uint8_t kr = 0, kg = 0, kb = 0;
    SDL_GetRGB(key, fmt, &kr, &kg, &kb);
    return r != kr || g != kg || b != kb;
  }
  return a > 0;
}

Unit* BattleScene::_unit_under(client::Point pos, std::vector<Unit*> units, bool ally_side) const {
  double x = pos.x;
  double y = pos.y;
  if (app_) {
    const client::Point f = reach::field_pos(*app_, pos);
    x = f.x;
    y = f.y;
  }
  if (zoom_ != 1.0 && zoom_ > 0.0) {
    x /= zoom_;
    y /= zoom_;
  }
  // Drawing order is ascending (ground y, x) on the enemy side and (ground y, -x) on ours,
  // equal keys in list order; the exact reverse puts the unit drawn on top first, ties
  // included.
  const auto key = [ally_side](const Unit* u) {
    return std::pair{u->pos[1], ally_side ? -u->pos[0] : u->pos[0]};
  };
  std::stable_sort(units.begin(), units.end(), [&](const Unit* a, const Unit* b) { return key(a) < key(b); });
  std::reverse(units.begin(), units.end());
  std::vector<Placed> placed;
  placed.reserve(units.size());
  for (Unit* u : units) {
    SDL_Surface* frame = nullptr;
    double w = PLACEHOLDER_W, h = PLACEHOLDER_H, ax = PLACEHOLDER_W / 2.0, ay = PLACEHOLDER_H;
    if (u->sprite) {
      if (auto shown = u->sprite->current(); shown && shown->image) {
        frame = shown->image;
        w = frame->w;
        h = frame->h;
        ax = shown->ax;
        ay = shown->ay;
      }
    }
    placed.push_back({u, frame, u->pos[0] - ax - cam_, u->pos[1] - ay, w, h});
  }
  for (const Placed& p : placed) {
    if (x >= p.left && x < p.left + p.w && y >= p.top && y < p.top + p.h &&
        _opaque_at(p.frame, x - p.left, y - p.top)) {
      return p.unit;
    }
  }
  for (const Placed& p : placed) {
    if (x >= p.left - 6 && x < p.left + p.w + 6 && y >= p.top - 6 && y < p.top + p.h + 6) return p.unit;
  }
  return nullptr;
}

Unit* BattleScene::_enemy_at(client::Point pos) const {
  return _unit_under(pos, living_enemies(), false);
}

Unit* BattleScene::_ally_at(client::Point pos) const {
  return _unit_under(pos, pickable_allies(), true);
}

bool BattleScene::_has_pets() const {
  return selection::has_pets(session_ ? &session_->pets : nullptr);
}

std::optional<std::pair<std::string, std::string>> BattleScene::_button_at(client::Point pos) const {
  for (const QuickPot& pot : QUICK_POTS) {
    Rect box{QUICK_POT_HIT.x, BAR_Y + pot.y + QUICK_POT_HIT.y, QUICK_POT_HIT.w, QUICK_POT_HIT.h};
    if (holds(box, pos)) return std::pair{std::string("player"), std::string(pot.key)};
    box.y += PET_ROW_DY;
    if (pet_ && holds(box, pos)) return std::pair{std::string("pet"), std::string(pot.key)};
  }
  for (const Button& b : BUTTONS) {
    if (holds(button_rect(b, false), pos)) return std::pair{std::string("player"), std::string(b.key)};
  }
  for (const Button& b : PET_BUTTONS) {
    if (!holds(button_rect(b, true), pos)) continue;
    if (pet_ || (b.key == "change" && _has_pets())) return std::pair{std::string("pet"), std::string(b.key)};
    break;
  }
  if (holds({AUTO_POS.x, BAR_Y + AUTO_POS.y, AUTO_SIZE.x, AUTO_SIZE.y}, pos)) {
    return std::pair{std::string("auto"), std::string("auto")};
  }
  return std::nullopt;
}

std::optional<std::string> BattleScene::portrait_at(client::Point pos) const {
  if (portrait_hit(pos.x, pos.y, false)) return "player";
  if (pet_ && portrait_hit(pos.x, pos.y, true)) return "pet";
  return std::nullopt;
}

bool BattleScene::_route_to_hud(const Event& event) {
  if (!hud_ || !is_pointer(event) || !event.pos) return false;
  if (!_hud_passthrough(*event.pos)) {
    if (event.type == EventType::MOUSEMOTION) hud_->clear_hover();
    return false;
  }
  hud_->handle_event(event);
  return event.type != EventType::MOUSEMOTION;
}

}  // namespace ks2::client::world::battle
