// How tests and benchmarks reach the battle scene's own state and steps, which the scene
// keeps private: `probe(scene)` names each by the scene's own name, a field as a call
// answering a reference to it, by its name without the trailing `_` (`probe(*s).player()`
// is `player_`, `probe(*s).fw() = 400`), and a step as a call handing its arguments on
// (`probe(*s)._arm(CMD_ATTACK, target)`); `SceneProbe::` names a step of no scene. A probe
// of a const scene reaches it read-only. The scene declares BattleSceneProbe its friend;
// nothing in the program includes this header.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/world/battle/scene.h"

namespace ks2::client::world::battle {

template <class Scene>
class BattleSceneProbe {
  using S = std::remove_const_t<Scene>;

 public:
  explicit BattleSceneProbe(Scene& scene) : s_(scene) {}

  // Its fields, each answering a reference to itself.
  decltype(auto) _arrivals() const { return (s_._arrivals); }
  decltype(auto) _clock() const { return (s_._clock); }
  decltype(auto) _countdown_stack() const { return (s_._countdown_stack); }
  decltype(auto) _downed_pets() const { return (s_._downed_pets); }
  decltype(auto) _exit_from() const { return (s_._exit_from); }
  decltype(auto) _face_tops() const { return (s_._face_tops); }
  decltype(auto) _fill_hold() const { return (s_._fill_hold); }
  decltype(auto) _fill_t() const { return (s_._fill_t); }
  decltype(auto) _leaving() const { return (s_._leaving); }
  decltype(auto) _pending_deaths() const { return (s_._pending_deaths); }
  decltype(auto) _pending_recalls() const { return (s_._pending_recalls); }
  decltype(auto) _pending_sounds() const { return (s_._pending_sounds); }
  decltype(auto) _round_fill() const { return (s_._round_fill); }
  decltype(auto) units() const { return (s_.units_); }
  decltype(auto) ani_off_now() const { return (s_.ani_off_now_); }
  decltype(auto) await_shown() const { return (s_.await_shown_); }
  decltype(auto) await_t() const { return (s_.await_t_); }
  decltype(auto) away_units() const { return (s_.away_units_); }
  decltype(auto) background() const { return (s_.background_); }
  decltype(auto) banner_on() const { return (s_.banner_on_); }
  decltype(auto) banner_runs() const { return (s_.banner_runs_); }
  decltype(auto) banner_t() const { return (s_.banner_t_); }
  decltype(auto) bg_rest() const { return (s_.bg_rest_); }
  decltype(auto) bg_slack() const { return (s_.bg_slack_); }
  decltype(auto) cam() const { return (s_.cam_); }
  decltype(auto) cam_phase() const { return (s_.cam_phase_); }
  decltype(auto) cam_to() const { return (s_.cam_to_); }
  decltype(auto) cast_dim() const { return (s_.cast_dim_); }
  decltype(auto) cast_fx() const { return (s_.cast_fx_); }
  decltype(auto) casts() const { return (s_.casts_); }
  decltype(auto) end_result() const { return (s_.end_result_); }
  decltype(auto) end_t() const { return (s_.end_t_); }
  decltype(auto) enemies() const { return (s_.enemies_); }
  decltype(auto) enemy_slots() const { return (s_.enemy_slots_); }
  decltype(auto) exit_wipe() const { return (s_.exit_wipe_); }
  decltype(auto) fh() const { return (s_.fh_); }
  decltype(auto) fw() const { return (s_.fw_); }
  decltype(auto) fx_tick() const { return (s_.fx_tick_); }
  decltype(auto) hud() const { return (s_.hud_); }
  decltype(auto) impacts() const { return (s_.impacts_); }
  decltype(auto) instant_kill() const { return (s_.instant_kill_); }
  decltype(auto) item_fx() const { return (s_.item_fx_); }
  decltype(auto) log_actor() const { return (s_.log_actor_); }
  decltype(auto) log_label() const { return (s_.log_label_); }
  decltype(auto) notice() const { return (s_.notice_); }
  decltype(auto) numbers() const { return (s_.numbers_); }
  decltype(auto) out_size() const { return (s_.out_size_); }
  decltype(auto) outlet() const { return (s_.outlet_); }
  decltype(auto) pan_done() const { return (s_.pan_done_); }
  decltype(auto) party_fight() const { return (s_.party_fight_); }
  decltype(auto) party_units() const { return (s_.party_units_); }
  decltype(auto) pet() const { return (s_.pet_); }
  decltype(auto) player() const { return (s_.player_); }
  decltype(auto) player_slots() const { return (s_.player_slots_); }
  decltype(auto) pops() const { return (s_.pops_); }
  decltype(auto) rng() const { return (s_.rng_); }
  decltype(auto) shake_level() const { return (s_.shake_level_); }
  decltype(auto) shake_light() const { return (s_.shake_light_); }
  decltype(auto) shake_px() const { return (s_.shake_px_); }
  decltype(auto) shake_sign() const { return (s_.shake_sign_); }
  decltype(auto) shake_t() const { return (s_.shake_t_); }
  decltype(auto) shatters() const { return (s_.shatters_); }
  decltype(auto) skill_tables() const { return (s_.skill_tables_); }
  decltype(auto) ticks_ms() const { return (s_.ticks_ms_); }
  decltype(auto) unit_faces() const { return (s_.unit_faces_); }
  decltype(auto) vitals_reborn() const { return (s_.vitals_reborn_); }
  decltype(auto) watchers() const { return (s_.watchers_); }
  decltype(auto) wipe() const { return (s_.wipe_); }
  decltype(auto) zoom() const { return (s_.zoom_); }
  // Its steps, each passing its arguments on.
  template <class... A>
  decltype(auto) _ally_kind(A&&... a) const {
    return s_._ally_kind(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _ally_memo(A&&... a) const {
    return s_._ally_memo(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _ani_skipped(A&&... a) const {
    return s_._ani_skipped(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _arm(A&&... a) const {
    return s_._arm(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _arm_cast_scene(A&&... a) const {
    return s_._arm_cast_scene(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _arm_cast_sounds(A&&... a) const {
    return s_._arm_cast_sounds(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _arm_item_sounds(A&&... a) const {
    return s_._arm_item_sounds(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _arm_pet(A&&... a) const {
    return s_._arm_pet(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _arm_swing_sounds(A&&... a) const {
    return s_._arm_swing_sounds(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _armed_item_type(A&&... a) const {
    return s_._armed_item_type(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _bar_lights(A&&... a) const {
    return s_._bar_lights(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _bar_max(A&&... a) const {
    return s_._bar_max(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _blit_vitals(A&&... a) const {
    return s_._blit_vitals(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  std::optional<std::pair<std::string, std::string>> _button_at(client::Point pos) const {
    return s_._button_at(pos);
  }
  template <class... A>
  decltype(auto) _camera_x(A&&... a) const {
    return s_._camera_x(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _catch_result(A&&... a) const {
    return s_._catch_result(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _changeable_pets(A&&... a) const {
    return s_._changeable_pets(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _charge_time(A&&... a) const {
    return s_._charge_time(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _countdown_runs(A&&... a) const {
    return s_._countdown_runs(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _current_mp(A&&... a) const {
    return s_._current_mp(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _death_burst(A&&... a) const {
    return s_._death_burst(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _deciding(A&&... a) const {
    return s_._deciding(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _draw_bubble(A&&... a) const {
    return s_._draw_bubble(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _draw_ground(A&&... a) const {
    return s_._draw_ground(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _draw_item_icons(A&&... a) const {
    return s_._draw_item_icons(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _draw_over_ground(A&&... a) const {
    return s_._draw_over_ground(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _enter_end(A&&... a) const {
    return s_._enter_end(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _expire_countdown(A&&... a) const {
    return s_._expire_countdown(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _fight_decided(A&&... a) const {
    return s_._fight_decided(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _fill_for_round(A&&... a) const {
    return s_._fill_for_round(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _fire_cast(A&&... a) const {
    return s_._fire_cast(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _fit_cast_chain(A&&... a) const {
    return s_._fit_cast_chain(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _flush_deaths(A&&... a) const {
    return s_._flush_deaths(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _guard_home(A&&... a) const {
    return s_._guard_home(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _head_y(A&&... a) const {
    return s_._head_y(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _hide_commands(A&&... a) const {
    return s_._hide_commands(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _honest_round_t(A&&... a) const {
    return s_._honest_round_t(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  bool _hud_passthrough(client::Point pos) const { return s_._hud_passthrough(pos); }
  template <class... A>
  decltype(auto) _impact(A&&... a) const {
    return s_._impact(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _item_icon(A&&... a) const {
    return s_._item_icon(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _kill(A&&... a) const {
    return s_._kill(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _make_exit_wipe(A&&... a) const {
    return s_._make_exit_wipe(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _number_head(A&&... a) const {
    return s_._number_head(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _open_aim(A&&... a) const {
    return s_._open_aim(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _open_bag(A&&... a) const {
    return s_._open_bag(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _open_pet_aim(A&&... a) const {
    return s_._open_pet_aim(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _open_picker(A&&... a) const {
    return s_._open_picker(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  gfx::Surface _outline_text(ui::Font* font, std::string_view text, Rgb colour) const {
    return s_._outline_text(font, text, colour);
  }
  template <class... A>
  decltype(auto) _play_change(A&&... a) const {
    return s_._play_change(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _play_recall(A&&... a) const {
    return s_._play_recall(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _pointer_kind(A&&... a) const {
    return s_._pointer_kind(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _press_auto(A&&... a) const {
    return s_._press_auto(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _press_pet(A&&... a) const {
    return s_._press_pet(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _press_player(A&&... a) const {
    return s_._press_player(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  void _queue_sounds(const std::vector<CastCue>& cued) const { s_._queue_sounds(cued); }
  template <class... A>
  decltype(auto) _quick_pot(A&&... a) const {
    return s_._quick_pot(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _reborn(A&&... a) const {
    return s_._reborn(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _recall(A&&... a) const {
    return s_._recall(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _refresh_committed(A&&... a) const {
    return s_._refresh_committed(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _release_gauge(A&&... a) const {
    return s_._release_gauge(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _revive(A&&... a) const {
    return s_._revive(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _send_round(A&&... a) const {
    return s_._send_round(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _set_banner(A&&... a) const {
    return s_._set_banner(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _settle_items(A&&... a) const {
    return s_._settle_items(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  gfx::Surface _shadow_text(ui::Font* font, std::string_view text, Rgb colour) const {
    return s_._shadow_text(font, text, colour);
  }
  template <class... A>
  decltype(auto) _shake_offset(A&&... a) const {
    return s_._shake_offset(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _skill_verb(A&&... a) const {
    return s_._skill_verb(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _slide(A&&... a) const {
    return s_._slide(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _slot_of_type(A&&... a) const {
    return s_._slot_of_type(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _status_banner(A&&... a) const {
    return s_._status_banner(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _status_countdown(A&&... a) const {
    return s_._status_countdown(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _take_combo(A&&... a) const {
    return s_._take_combo(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _take_counter(A&&... a) const {
    return s_._take_counter(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _take_run(A&&... a) const {
    return s_._take_run(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _throw_net(A&&... a) const {
    return s_._throw_net(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _tick_cam(A&&... a) const {
    return s_._tick_cam(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _tick_charge(A&&... a) const {
    return s_._tick_charge(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _tick_glides(A&&... a) const {
    return s_._tick_glides(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _tick_shake(A&&... a) const {
    return s_._tick_shake(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _unit_by_id(A&&... a) const {
    return s_._unit_by_id(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  Unit* _unit_under(client::Point pos, std::vector<Unit*> units, bool ally_side) const {
    return s_._unit_under(pos, std::move(units), ally_side);
  }
  template <class... A>
  decltype(auto) _vitals_readout(A&&... a) const {
    return s_._vitals_readout(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _vitals_text(A&&... a) const {
    return s_._vitals_text(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _ward_from_key(A&&... a) const {
    return s_._ward_from_key(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) _ward_key(A&&... a) const {
    return s_._ward_key(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) aim_skill(A&&... a) const {
    return s_.aim_skill(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) aim_tip(A&&... a) const {
    return s_.aim_tip(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) allies(A&&... a) const {
    return s_.allies(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) living_allies(A&&... a) const {
    return s_.living_allies(std::forward<A>(a)...);
  }
  template <class... A>
  decltype(auto) living_enemies(A&&... a) const {
    return s_.living_enemies(std::forward<A>(a)...);
  }
  // Typed, so that a braced argument reaches it.
  std::optional<std::string> portrait_at(client::Point pos) const { return s_.portrait_at(pos); }
  template <class... A>
  decltype(auto) taking_orders(A&&... a) const {
    return s_.taking_orders(std::forward<A>(a)...);
  }
  // Its steps of no scene.
  template <class... A>
  static decltype(auto) _quick_status(A&&... a) {
    return S::_quick_status(std::forward<A>(a)...);
  }

 private:
  Scene& s_;
};

using SceneProbe = BattleSceneProbe<BattleScene>;

inline BattleSceneProbe<BattleScene> probe(BattleScene& scene) {
  return BattleSceneProbe<BattleScene>(scene);
}
inline BattleSceneProbe<const BattleScene> probe(const BattleScene& scene) {
  return BattleSceneProbe<const BattleScene>(scene);
}

}  // namespace ks2::client::world::battle
