// Whether the world screen's next frame would draw what its last one drew: the shell then
// skips composing it. The screen keeps a key of every input of its drawing (the camera,
// every figure's shown frame and ground point, the labels' inputs, the marker, the
// interface's pieces) as it was at the last draw and compares it with the key now.
// Anything that changes every frame by itself (the dissolve, a fight, a cover fade, the
// ticker, an open window) gives no key, and such a frame is always drawn. A frame that
// had a key changes next on a movement tick at the earliest: the shell need not wake
// the screen before then.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/app.h"
#include "client/screens/world/world.h"
#include "client/ui/manager.h"
#include "client/world/charsprite.h"
#include "client/world/marker.h"
#include "client/world/npc_layer.h"
#include "client/world/objectlayer.h"
#include "client/world/players.h"

namespace ks2::client::screens::world {

namespace {

// Appends the bytes of plain values, and text with its length.
struct Key {
  std::string out;
  template <typename T>
  Key& operator<<(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
    return *this;
  }
  Key& operator<<(const std::string& s) {
    *this << s.size();
    out += s;
    return *this;
  }
};

std::int64_t whole(double v) { return std::isfinite(v) ? static_cast<std::int64_t>(std::floor(v)) : 0; }

template <typename Flag>
std::int64_t flag_index(const Flag& flag, double fps) {
  if (flag.frames.empty()) return -1;
  return static_cast<std::int64_t>(flag._t * fps) % static_cast<std::int64_t>(flag.frames.size());
}

}  // namespace

bool WorldScreen::still() const {
  if (!_drawn_look) return false;
  if (_paths && _paths->pending()) return false;  // a path is on its way: keep updating
  const auto now = const_cast<WorldScreen*>(this)->_look();
  return now && *now == *_drawn_look;
}

std::optional<double> WorldScreen::next_change() const {
  // A frame drawn without a key showed something that moves on every pass.
  if (!_drawn_look) return 0.0;
  return std::max(0.0, MOVE_TICK - _move_accum);
}

std::optional<std::string> WorldScreen::_look() {
  Key k;
  if (!map) {
    k << 'N' << load_error << toast_.visible() << toast_.text();
    if (windows && windows->any_open()) return std::nullopt;
    return std::move(k.out);
  }
  if (battle || wipe || cover.fading() || ticker.running() || !effects.empty()) return std::nullopt;
  if (bubbles.any() || !_world_away.empty()) return std::nullopt;  // faces move, text blinks
  if (windows && windows->any_open()) return std::nullopt;
  const bool hooked = hooks.draw_chat || hooks.draw_sysmsgs || (dialog && hooks.draw_dialog);
  if (hooked || admin) {
    if (!hooks.look || admin) return std::nullopt;
    const auto theirs = hooks.look();
    if (!theirs) return std::nullopt;
    k << *theirs;
  }

  // The field: terrain window, decals, marker.
  k << static_cast<const void*>(map->surface.get()) << cam_x << cam_y << fw << fh;
  if (objects) {
    for (const int f : objects->shown()) k << f;
  }
  if (marker && marker->active) k << marker->seq() << whole(marker->pos().first) << whole(marker->pos().second);

  // The player and what it wears.
  k << 'P' << whole(px) << whole(py);
  if (sprite) {
    const auto f = sprite->_current();
    k << static_cast<const void*>(f ? f->first : nullptr) << sprite->facing;
  }
  k << flag_mode << _self_hovered << _rank() << _reborn() << _skill_total() << link->title();
  const bool leads = link->is_party_leader(char_.id);
  k << leads << link->vendor_open();
  if (link->vendor_open()) k << link->vendor_name();
  if (leads && players) k << flag_index(players->flag, cw::players::FLAG_FPS);
  if (map_stem == "Map250") {
    const auto war = link->war();
    k << (war ? war->team : 0);
    if (const auto line = _war_line()) k << line->first;
  }

  const int crowd = crowd_view();
  k << crowd;
  if (pet && crowd < cw::players::CROWD_ALONE) {
    const auto f = pet->_current();
    k << 'p' << static_cast<const void*>(f ? f->first : nullptr) << whole(pet->x) << whole(pet->y) << pet->shiny;
    if (pet->shiny) k << pet->_glow_tick;
    const auto row = link->follow_pet();
    k << (row ? row->reborn : 0);
  }
  for (auto* layer : {npcs.get(), spawns.get()}) {
    if (!layer) continue;
    for (const auto& n : layer->npcs) {
      k << static_cast<const void*>(n->_current().first) << n->hovered << n->targeted;
    }
  }
  if (!layers.empty()) return std::nullopt;  // layers that cannot tell
  if (players && crowd < cw::players::CROWD_ALONE) {
    for (const auto& [id, p] : players->players) {
      k << id << static_cast<const void*>(p->rec.get()) << whole(p->x) << whole(p->y) << p->hovered;
      if (crowd == cw::players::CROWD_DEFAULT) k << static_cast<const void*>(p->current_frame().first);
      if (p->is_leader()) k << flag_index(players->flag, cw::players::FLAG_FPS);
      if (p->in_battle()) k << flag_index(players->mark, cw::players::MARK_FPS);
      if (p->pet) {
        const auto f = p->pet->_current();
        k << static_cast<const void*>(f ? f->first : nullptr) << whole(p->pet->x) << whole(p->pet->y);
        if (p->pet->shiny) k << p->pet->_glow_tick;
      }
    }
  }

  // The interface.
  k << 'U' << dialog << any_click_mode() << toast_.visible();
  if (toast_.visible()) k << toast_.text() << toast_.ink().r << toast_.ink().g << toast_.ink().b << toast_.align();
  if (hud && !any_click_mode()) {
    const auto theirs = hud->look();
    if (!theirs) return std::nullopt;
    k << *theirs << map_stem << tile_coord().first << tile_coord().second;
  }
  return std::move(k.out);
}

}  // namespace ks2::client::screens::world
