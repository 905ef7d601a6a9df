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

// A field, called by its name without the trailing `_`, answering a reference to it; a
// step, handing its arguments on.
#define KS2_PROBE_FIELD(name, member) \
  decltype(auto) name() const {       \
    return (s_.member);               \
  }
// Defines a forwarding template for one step. Being variadic, it accepts any overload and lets the
// scene's default arguments apply when fewer are passed, and decltype(auto) hands back a reference
// where the step returns one. A braced argument such as {10, 20} has no type to deduce, so steps
// called that way need a written-out wrapper instead of this macro.
#define KS2_PROBE_STEP(name)               \
  template <class... A>                    \
  decltype(auto) name(A&&... a) const {    \
    return s_.name(std::forward<A>(a)...); \
  }

// Scene is either BattleScene or const BattleScene, and that choice decides what a caller may do:
// through the const form a field comes back as a const reference, unless it is declared mutable.
// Member bodies of a class template are compiled only when used, so the const form may list steps
// that change the scene; the error appears only where a test calls one. S is the scene type
// without const, used to name static steps.
template <class Scene>
class BattleSceneProbe {
  using S = std::remove_const_t<Scene>;

 public:
  // Keeps a reference and copies nothing, so a probe is cheap to make for a single expression, but
  // it must not be used after its scene is gone.
  explicit BattleSceneProbe(Scene& scene) : s_(scene) {}

  // Its fields.
  KS2_PROBE_FIELD(ani_off_now, ani_off_now_)
  KS2_PROBE_FIELD(_arrivals, _arrivals)
  KS2_PROBE_FIELD(await_shown, await_shown_)
  KS2_PROBE_FIELD(await_t, await_t_)
  KS2_PROBE_FIELD(away_units, away_units_)
  KS2_PROBE_FIELD(background, background_)
  KS2_PROBE_FIELD(banner_on, banner_on_)
  KS2_PROBE_FIELD(banner_runs, banner_runs_)
  KS2_PROBE_FIELD(banner_t, banner_t_)
  KS2_PROBE_FIELD(bg_rest, bg_rest_)
  KS2_PROBE_FIELD(bg_slack, bg_slack_)
  KS2_PROBE_FIELD(cam, cam_)
  KS2_PROBE_FIELD(cam_phase, cam_phase_)
  KS2_PROBE_FIELD(cam_to, cam_to_)
  KS2_PROBE_FIELD(cast_dim, cast_dim_)
  KS2_PROBE_FIELD(cast_fx, cast_fx_)
  KS2_PROBE_FIELD(casts, casts_)
  KS2_PROBE_FIELD(character, character_)
  KS2_PROBE_FIELD(_clock, _clock)
  KS2_PROBE_FIELD(_countdown_stack, _countdown_stack)
  KS2_PROBE_FIELD(_downed_pets, _downed_pets)
  KS2_PROBE_FIELD(end_result, end_result_)
  KS2_PROBE_FIELD(end_t, end_t_)
  KS2_PROBE_FIELD(enemies, enemies_)
  KS2_PROBE_FIELD(enemy_slots, enemy_slots_)
  KS2_PROBE_FIELD(_exit_from, _exit_from)
  KS2_PROBE_FIELD(exit_wipe, exit_wipe_)
  KS2_PROBE_FIELD(_face_tops, _face_tops)
  KS2_PROBE_FIELD(fh, fh_)
  KS2_PROBE_FIELD(_fill_hold, _fill_hold)
  KS2_PROBE_FIELD(_fill_t, _fill_t)
  KS2_PROBE_FIELD(fw, fw_)
  KS2_PROBE_FIELD(fx_tick, fx_tick_)
  KS2_PROBE_FIELD(hud, hud_)
  KS2_PROBE_FIELD(impacts, impacts_)
  KS2_PROBE_FIELD(instant_kill, instant_kill_)
  KS2_PROBE_FIELD(item_fx, item_fx_)
  KS2_PROBE_FIELD(_leaving, _leaving)
  KS2_PROBE_FIELD(log_actor, log_actor_)
  KS2_PROBE_FIELD(log_label, log_label_)
  KS2_PROBE_FIELD(notice, notice_)
  KS2_PROBE_FIELD(numbers, numbers_)
  KS2_PROBE_FIELD(out_size, out_size_)
  KS2_PROBE_FIELD(outlet, outlet_)
  KS2_PROBE_FIELD(pan_done, pan_done_)
  KS2_PROBE_FIELD(party_fight, party_fight_)
  KS2_PROBE_FIELD(party_units, party_units_)
  KS2_PROBE_FIELD(_pending_deaths, _pending_deaths)
  KS2_PROBE_FIELD(_pending_recalls, _pending_recalls)
  KS2_PROBE_FIELD(_pending_sounds, _pending_sounds)
  KS2_PROBE_FIELD(pet, pet_)
  KS2_PROBE_FIELD(player, player_)
  KS2_PROBE_FIELD(player_slots, player_slots_)
  KS2_PROBE_FIELD(pops, pops_)
  KS2_PROBE_FIELD(result, result_)
  KS2_PROBE_FIELD(rng, rng_)
  KS2_PROBE_FIELD(_round_fill, _round_fill)
  KS2_PROBE_FIELD(shake_level, shake_level_)
  KS2_PROBE_FIELD(shake_light, shake_light_)
  KS2_PROBE_FIELD(shake_px, shake_px_)
  KS2_PROBE_FIELD(shake_sign, shake_sign_)
  KS2_PROBE_FIELD(shake_t, shake_t_)
  KS2_PROBE_FIELD(shatters, shatters_)
  KS2_PROBE_FIELD(skill_tables, skill_tables_)
  KS2_PROBE_FIELD(ticks_ms, ticks_ms_)
  KS2_PROBE_FIELD(unit_faces, unit_faces_)
  KS2_PROBE_FIELD(units, units_)
  KS2_PROBE_FIELD(vitals_reborn, vitals_reborn_)
  KS2_PROBE_FIELD(watchers, watchers_)
  KS2_PROBE_FIELD(wipe, wipe_)
  KS2_PROBE_FIELD(zoom, zoom_)
  // Its steps.
  KS2_PROBE_STEP(_ally_kind)
  KS2_PROBE_STEP(_ally_memo)
  KS2_PROBE_STEP(_ani_skipped)
  KS2_PROBE_STEP(_arm)
  KS2_PROBE_STEP(_arm_cast_scene)
  KS2_PROBE_STEP(_arm_cast_sounds)
  KS2_PROBE_STEP(_arm_item_sounds)
  KS2_PROBE_STEP(_arm_pet)
  KS2_PROBE_STEP(_arm_swing_sounds)
  KS2_PROBE_STEP(_armed_item_type)
  KS2_PROBE_STEP(_bar_lights)
  KS2_PROBE_STEP(_bar_max)
  KS2_PROBE_STEP(_blit_vitals)
  KS2_PROBE_STEP(_camera_x)
  KS2_PROBE_STEP(_catch_result)
  KS2_PROBE_STEP(_changeable_pets)
  KS2_PROBE_STEP(_charge_time)
  KS2_PROBE_STEP(_countdown_runs)
  KS2_PROBE_STEP(_current_mp)
  KS2_PROBE_STEP(_death_burst)
  KS2_PROBE_STEP(_deciding)
  KS2_PROBE_STEP(_draw_bubble)
  KS2_PROBE_STEP(_draw_ground)
  KS2_PROBE_STEP(_draw_item_icons)
  KS2_PROBE_STEP(_draw_over_ground)
  KS2_PROBE_STEP(_enter_end)
  KS2_PROBE_STEP(_expire_countdown)
  KS2_PROBE_STEP(_fight_decided)
  KS2_PROBE_STEP(_fill_for_round)
  KS2_PROBE_STEP(_fire_cast)
  KS2_PROBE_STEP(_fit_cast_chain)
  KS2_PROBE_STEP(_flush_deaths)
  KS2_PROBE_STEP(_guard_home)
  KS2_PROBE_STEP(_head_y)
  KS2_PROBE_STEP(_hide_commands)
  KS2_PROBE_STEP(_honest_round_t)
  KS2_PROBE_STEP(_impact)
  KS2_PROBE_STEP(_item_icon)
  KS2_PROBE_STEP(_kill)
  KS2_PROBE_STEP(_make_exit_wipe)
  KS2_PROBE_STEP(_number_head)
  KS2_PROBE_STEP(_open_aim)
  KS2_PROBE_STEP(_open_bag)
  KS2_PROBE_STEP(_open_pet_aim)
  KS2_PROBE_STEP(_open_picker)
  KS2_PROBE_STEP(_play_change)
  KS2_PROBE_STEP(_play_recall)
  KS2_PROBE_STEP(_pointer_kind)
  KS2_PROBE_STEP(_press_auto)
  KS2_PROBE_STEP(_press_pet)
  KS2_PROBE_STEP(_press_player)
  KS2_PROBE_STEP(_quick_pot)
  KS2_PROBE_STEP(_reborn)
  KS2_PROBE_STEP(_recall)
  KS2_PROBE_STEP(_refresh_committed)
  KS2_PROBE_STEP(_release_gauge)
  KS2_PROBE_STEP(_revive)
  KS2_PROBE_STEP(_send_round)
  KS2_PROBE_STEP(_set_banner)
  KS2_PROBE_STEP(_settle_items)
  KS2_PROBE_STEP(_shake_offset)
  KS2_PROBE_STEP(_skill_verb)
  KS2_PROBE_STEP(_slide)
  KS2_PROBE_STEP(_slot_of_type)
  KS2_PROBE_STEP(_status_banner)
  KS2_PROBE_STEP(_status_countdown)
  KS2_PROBE_STEP(_take_combo)
  KS2_PROBE_STEP(_take_counter)
  KS2_PROBE_STEP(_take_run)
  KS2_PROBE_STEP(_throw_net)
  KS2_PROBE_STEP(_tick_cam)
  KS2_PROBE_STEP(_tick_charge)
  KS2_PROBE_STEP(_tick_glides)
  KS2_PROBE_STEP(_tick_shake)
  KS2_PROBE_STEP(_unit_by_id)
  KS2_PROBE_STEP(_vitals_readout)
  KS2_PROBE_STEP(_vitals_text)
  KS2_PROBE_STEP(_ward_from_key)
  KS2_PROBE_STEP(_ward_key)
  KS2_PROBE_STEP(aim_skill)
  KS2_PROBE_STEP(aim_tip)
  KS2_PROBE_STEP(allies)
  KS2_PROBE_STEP(living_allies)
  KS2_PROBE_STEP(living_enemies)
  KS2_PROBE_STEP(taking_orders)
  // Its steps that take a braced argument, typed so that the braces reach them.
  std::optional<std::pair<std::string, std::string>> _button_at(client::Point pos) const {
    // The parameter type is spelled out, so _button_at({10, 20}) builds the Point here. The return
    // type is spelled out as well, so it has to be kept in step with the scene's own when that
    // changes.
    return s_._button_at(pos);
  }
  // Takes a Point by value for the same reason: the macro's template could not deduce a type from
  // braces.
  bool _hud_passthrough(client::Point pos) const { return s_._hud_passthrough(pos); }
  // The colour is what callers may brace here, as in {255, 255, 255}; the font is passed on as a
  // plain pointer and is not owned by the probe.
  gfx::Surface _outline_text(ui::Font* font, std::string_view text, Rgb colour) const {
    return s_._outline_text(font, text, colour);
  }
  // The list can be written in place, and {} queues an empty one. It is passed by reference, so it
  // is not copied on the way to the scene.
  void _queue_sounds(const std::vector<CastCue>& cued) const { s_._queue_sounds(cued); }
  // Mirrors _outline_text, with the same arguments in the same order, so a test can swap one for
  // the other.
  gfx::Surface _shadow_text(ui::Font* font, std::string_view text, Rgb colour) const {
    return s_._shadow_text(font, text, colour);
  }
  // Both the point and the list of units may be braced. The list is taken by value and moved on,
  // which spares a second copy and leaves the caller's own vector untouched. It holds plain
  // pointers, so the units must outlive the call.
  Unit* _unit_under(client::Point pos, std::vector<Unit*> units, bool ally_side) const {
    return s_._unit_under(pos, std::move(units), ally_side);
  }
  // The name comes back as an optional string by value, so a test must check that there is one
  // before reading it.
  std::optional<std::string> portrait_at(client::Point pos) const { return s_.portrait_at(pos); }
  // Its steps of no scene.
  template <class... A>
  static decltype(auto) _quick_status(A&&... a) {
    // Static, so it never touches s_ and can be called as SceneProbe::_quick_status(...) with no
    // scene built. It is a deducing template like the macro's steps, so its arguments cannot be
    // braced.
    return S::_quick_status(std::forward<A>(a)...);
  }

 private:
  // A reference, so the const on the probe's members does not reach the scene: probe(scene).fw() =
  // 400 writes to the scene itself even through a temporary probe. Only a const Scene makes access
  // read-only.
  Scene& s_;
};

#undef KS2_PROBE_FIELD
#undef KS2_PROBE_STEP

using SceneProbe = BattleSceneProbe<BattleScene>;

// Chosen for a scene that may be changed; fields come back writable and every listed step can be
// called.
inline BattleSceneProbe<BattleScene> probe(BattleScene& scene) {
  return BattleSceneProbe<BattleScene>(scene);
}
// Chosen when the scene is const, for example inside a helper taking const BattleScene&. Assigning
// to an ordinary field or calling a step that is not const then fails to compile, so such a helper
// cannot change the scene by accident. This overload also binds to a temporary scene, whose probe
// must not be kept past that expression.
inline BattleSceneProbe<const BattleScene> probe(const BattleScene& scene) {
  return BattleSceneProbe<const BattleScene>(scene);
}

}  // namespace ks2::client::world::battle
