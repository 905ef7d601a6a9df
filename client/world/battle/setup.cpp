// The battle scene's construction: field size and zoom, the cells, one unit per fighter
// on its side, the background and art, and the entry dissolve from the world.
#include <algorithm>
#include <cmath>

#include "client/assets/loader.h"
#include "client/gfx/shapes.h"
#include "client/net/session.h"
#include "client/platform/allocator.h"
#include "client/shell/reach.h"
#include "client/world/battle/auto_battle.h"
#include "client/world/battle/scene.h"
#include "core/arith.h"
#include "core/log.h"

namespace ks2::client::world::battle {

namespace {

auto logger() {
  return core::log::get("ks2.battle");
}

int round_even(double v) {
  return static_cast<int>(std::nearbyint(v));
}

}  // namespace

BattleHost host_of(App& app) {
  BattleHost host;
  host.app = &app;
  host.assets = reach::assets(app) ? reach::assets(app)->store() : nullptr;
  host.field_size = reach::field_size(app);
  host.ui_scale = reach::ui_scale(app);
  if (auto* s = reach::real_session(app)) {
    host.session = s;
    if (s->vitals) host.vitals_reborn = s->vitals->reborn;
  }
  return host;
}

BattleScene::BattleScene(const BattleHost& host, const screens::PlayCharacter& ch, std::int64_t fight_bg,
                         const std::vector<net::session::FightMember>& members, SDL_Surface* world_frame,
                         BattleHud* strip, bool spectate)
    : playback_(host.session),
      app_(host.app),
      character_(ch),
      assets_(host.assets),
      hud_(strip),
      spectating_(spectate),
      session_(host.session),
      vitals_reborn_(host.vitals_reborn) {
  if (!assets_) throw core::Error("the battle has no asset store");
  if (app_) auto_ = reach::auto_battle(*app_);
  if (host.auto_battle) auto_ = host.auto_battle;

  // The field: the App's size, enlarged by the zoom and scaled down into the output.
  const gfx::Size size = host.field_size.value_or(gfx::Size{VIEW_W, VIEW_H});
  fw_ = size.w;
  fh_ = size.h;
  fs_ = host.ui_scale.value_or(1.0);
  zoom_ = std::max(0.3, std::min(1.0, host.field_zoom));
  out_size_ = {fw_, fh_};
  int dx = 0;
  int dy = 0;
  if (zoom_ != 1.0) {
    const int ew = round_even(fw_ / zoom_);
    const int eh = round_even(fh_ / zoom_);
    dx = core::floor_div(ew - fw_, 2);
    dy = core::floor_div(eh - fh_, 2);
    fw_ = ew;
    fh_ = eh;
    canvas_.zoom_to({fw_, fh_});
  }

  // The cells: the two sides pushed apart by the gap, shifted by the zoom margins.
  const int gap = core::floor_div(SIDE_GAP, 2);
  for (std::size_t i = 0; i < PLAYER_SLOTS.size(); ++i) {
    player_slots_[i] = {round_even(PLAYER_SLOTS[i].x * fs_) + dx + gap,
                        round_even(PLAYER_SLOTS[i].y * fs_) + dy};
    enemy_slots_[i] = {round_even(ENEMY_SLOTS[i].x * fs_) + dx - gap,
                       round_even(ENEMY_SLOTS[i].y * fs_) + dy};
  }

  _place_units(members);

  // The background, then the interface art.
  pan_max_ = 0.0;
  auto [bg, slack] = _load_background(fight_bg);
  background_ = std::move(bg);
  cam_ = 0.0;
  pan_done_ = true;
  bg_slack_ = slack;
  bg_rest_ = static_cast<double>(core::floor_div(bg_slack_, 2));
  if (host.art_from) {
    _adopt_art(*host.art_from);
  } else {
    _prepare_art();
  }
  if (spectating_) {
    art_.portrait.reset();
    _hide_commands();
    playback_.advance(ScenePhase::Run);
    orders_.set_committed(true);
    orders_.set_round_pending(true);
    // A spectator chooses no command: the banner that asks for one is not shown.
    banner_runs_.clear();
    banner_on_ = false;
  }
  // A fight opened with AUTO on arms both rows from its memory and skips the countdown.
  if (AutoBattle* memory = _auto(); memory && !spectating_ && memory->on && memory->cmd) {
    const Order o = _auto_order("player", false);
    _arm(*o.cmd, o.target, o.skill, o.item);
    if (pet_ && !pet_->dead) {
      const Order p = _auto_order("pet", false);
      _arm_pet(*p.cmd, p.target, p.skill, p.item);
    }
    orders_.set_auto_grace(AUTO_GRACE_T);
  }

  // The entry dissolve: from the world to the first battle picture.
  if (!host.entry_dissolve) return;
  gfx::Surface first = gfx::make_surface({fw_, fh_}, false);
  _draw_scene(first.get());
  if (zoom_ != 1.0) first = gfx::scale_smooth(first.get(), out_size_);
  gfx::Surface from = gfx::make_surface(out_size_, false);
  if (world_frame) gfx::scale_smooth_into(world_frame, from.get());
  wipe_to_ = std::move(first);
  wipe_ = std::make_unique<SpeckleWipe>(from.get(), wipe_to_.get());
}

BattleScene::~BattleScene() = default;

BattleScene::FreedOnExit::~FreedOnExit() {
  platform::release_freed_memory();
}

void BattleScene::_place_units(const std::vector<net::session::FightMember>& members) {
  for (const auto& m : members) start_ids_.insert(m.id);
  std::optional<std::int64_t> my_id;
  if (character_.id != 0) my_id = character_.id;
  std::optional<std::uint32_t> my_slot;
  for (const auto& m : members) {
    if (m.type == 0 && my_id && m.id == *my_id) {
      my_slot = m.slot;
      break;
    }
  }
  if (!my_slot) {
    for (const auto& m : members) {
      if (m.type == 0) {
        my_slot = m.slot;
        break;
      }
    }
  }
  const std::uint32_t mine = my_slot.value_or(0);
  const int my_pet_slot = pet_slot_of(static_cast<int>(mine)).value_or(1);

  std::size_t ours = 0;
  std::size_t dropped = 0;
  for (const auto& m : members) {
    const bool our_side = (m.type == 0 || m.type == 2) && m.slot < 10;
    if (our_side) {
      if (ours >= MAX_SIDE_UNITS) {
        ++dropped;
        continue;
      }
      ++ours;
      const Point cell = player_slots_[m.slot < 10 ? m.slot : 0];
      Unit* u = units_.emplace_back(std::make_unique<Unit>(*assets_, m, cell)).get();
      // A spectator's side is all party; otherwise the own character and pet are picked out first.
      if (spectating_) {  // NOLINT(bugprone-branch-clone): the spectator case comes before the picks
        party_units_.push_back(u);
      } else if (m.type == 0 && m.slot == mine && !player_) {
        player_ = u;
      } else if (m.type == 2 && static_cast<int>(m.slot) == my_pet_slot && !pet_) {
        pet_ = u;
      } else {
        party_units_.push_back(u);
      }
      continue;
    }
    if (enemies_.size() >= MAX_SIDE_UNITS) {
      ++dropped;
      continue;
    }
    std::size_t index = (m.slot >= 10 && m.slot < 10 + enemy_slots_.size()) ? m.slot - 10 : enemies_.size();
    index = std::min<std::size_t>(index, enemy_slots_.size() - 1);
    enemies_.push_back(units_.emplace_back(std::make_unique<Unit>(*assets_, m, enemy_slots_[index])).get());
  }
  if (dropped > 0) {
    logger()->warn("the fight start names {} fighters beyond ten a side; they are left off the field",
                   dropped);
  }

  party_fight_ =
      std::any_of(party_units_.begin(), party_units_.end(), [](const Unit* u) { return u->is_player(); });
  if (!spectating_ && !player_) {
    logger()->warn(
        "the fight start names no character on our side (we are character {}); the fight is "
        "left when its countdown ends",
        character_.id);
    // Nothing of ours to order: no banner asks for a command, and the buttons are covered.
    _hide_commands();
    banner_runs_.clear();
    banner_on_ = false;
  }

  // A watched fight shows who has already fallen.
  if (spectating_) {
    std::vector<Unit*> fallen = party_units_;
    fallen.insert(fallen.end(), enemies_.begin(), enemies_.end());
    for (Unit* u : fallen) {
      if (u->hp > 0) continue;
      u->dead = true;
      if (u->is_pet() || (!u->is_player() && !u->cross_down)) {
        u->gone = true;
      } else {
        if (u->sprite) u->sprite->set_pose("down", true);
        u->crossed = u->cross_down;
      }
    }
  }
}

std::vector<Unit*> BattleScene::allies() const {
  std::vector<Unit*> out;
  if (player_) out.push_back(player_);
  if (pet_) out.push_back(pet_);
  out.insert(out.end(), party_units_.begin(), party_units_.end());
  return out;
}

std::vector<Unit*> BattleScene::living_enemies() const {
  std::vector<Unit*> out;
  for (Unit* u : enemies_) {
    if (!u->dead && !u->gone) out.push_back(u);
  }
  return out;
}

std::vector<Unit*> BattleScene::living_allies() const {
  std::vector<Unit*> out;
  for (Unit* u : allies()) {
    if (!u->dead) out.push_back(u);
  }
  return out;
}

std::vector<Unit*> BattleScene::pickable_allies() const {
  std::vector<Unit*> out;
  for (Unit* u : allies()) {
    if (!u->gone && (!u->dead || u->is_player())) out.push_back(u);
  }
  return out;
}

std::set<std::int64_t> BattleScene::_own_unit_ids() const {
  std::set<std::int64_t> out;
  if (player_) out.insert(player_->id);
  if (pet_) out.insert(pet_->id);
  return out;
}

int BattleScene::_reborn() const {
  // The session's figures first, so a rebirth it pushes mid-fight shows at once.
  if (session_ && session_->vitals) return static_cast<int>(session_->vitals->reborn);
  if (vitals_reborn_) return static_cast<int>(*vitals_reborn_);
  return character_.reborn;
}

void BattleScene::_hide_commands() {
  // A spectator gives no orders: the command buttons painted on its bar are covered with
  // the panel just above each of them.
  if (!art_.bar) return;
  gfx::Surface own = gfx::copy_surface(art_.bar.get());
  const auto cover = [&](const auto& b, bool pet_row) {
    const Rect r = button_rect(b, pet_row);
    const int y = r.y - BAR_Y;
    if (y < 2 || r.x < 0 || r.x >= own->w || y >= own->h) return;
    gfx::fill_rect(own.get(), {r.x, y, r.w, r.h}, gfx::pixel(own.get(), r.x, y - 2));
  };
  for (const auto& b : BUTTONS) cover(b, false);
  for (const auto& b : PET_BUTTONS) cover(b, true);
  art_.bar = std::move(own);
}

}  // namespace ks2::client::world::battle
