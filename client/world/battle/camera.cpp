// A cast's staging while its art plays: the camera slides part of the way toward what
// the spell hit and back, the ground dims (rank IV), and the field jolts toward the hit
// in step with the art's light (ranks II and IV). All of it lasts as long as any cast
// effect is on the field.
#include <algorithm>
#include <cmath>
#include <string_view>

#include "client/world/battle/effects.h"
#include "client/world/battle/selection.h"
#include "client/world/battle/skill_fx_tuning.h"

namespace ks2::client::world::battle {

namespace {

// A cast-wide field of a record, held to the tuning's bounds: the record may be the
// server's, and a shake or a pan past them would swing the field by its whole slack.
double scene(const core::Json& rec, std::string_view key) {
  return skill_fx::scene_value(rec, key);
}

}  // namespace

void BattleScene::_arm_cast_scene(CastArt& effect, const std::vector<std::pair<double, double>>& hit,
                                  int rank, bool ally, double pace) {
  core::Json fx = effect.tuning().is_object() ? effect.tuning() : core::Json::object();
  if (rank != 0) {
    if (rank != 4) {
      fx["bg_dim"] = 1.0;
      fx["bg_tint"] = nullptr;
    }
    if (!is_art_rank(rank)) {
      fx["cam_track"] = 0.0;
    } else if (scene(fx, "cam_track") == 0.0) {
      fx["cam_track"] = RANK_PAN.cam_track;
      fx["cam_ms"] = RANK_PAN.cam_ms;
      fx["cam_back_ms"] = RANK_PAN.cam_back_ms;
    }
    if (!is_art_rank(rank)) {
      fx["shake_px"] = 0.0;
    } else if (scene(fx, "shake_px") == 0.0) {
      fx["shake_px"] = ally ? RANK_SHAKE_ALLY : RANK_SHAKE_ENEMY;
    }
  }
  if (!(pace > 0.0) || !std::isfinite(pace)) pace = 1.0;
  if (pace != 1.0) {
    // A missing time paces its default (the dim's 250 ms).
    for (const char* key : {"cam_ms", "cam_back_ms", "bg_ms", "hold_ms"}) {
      if (const double v = scene(fx, key); v != 0.0) fx[key] = v / pace;
    }
  }
  cast_fx_ = fx;
  staging_.set_cast_wait(effect.duration() + scene(fx, "hold_ms") / 1000.0);

  const double mid = selection::hits_middle(hit, fw_);
  shake_t_ = 0.0;
  shake_px_ = scene(fx, "shake_px");
  const double light = scene(fx, "shake_light");
  shake_light_ = std::max(0.05, light == 0.0 ? 1.0 : light);
  shake_level_ = 0.0;
  shake_sign_ = mid < fw_ / 2.0 ? 1 : -1;

  const double track = scene(fx, "cam_track");
  if (track == 0.0 || hit.empty()) return;
  const double want = (mid - fw_ / 2.0) * track;
  cam_from_ = cam_;
  cam_to_ = std::clamp(want, -bg_rest_, bg_rest_);
  cam_phase_ = "out";
  cam_t_ = 0.0;
}

void BattleScene::_tick_cam(double dt) {
  const auto span_of = [this](std::string_view key) { return scene(cast_fx_, key) / 1000.0; };
  const auto frac_of = [](double t, double span) { return span <= 0.0 ? 1.0 : std::min(1.0, t / span); };
  if (cam_phase_ == "out") {
    if (!casts_.empty()) {
      cam_t_ += dt;
      cam_ = cam_from_ + (cam_to_ - cam_from_) * frac_of(cam_t_, span_of("cam_ms"));
      return;
    }
    cam_phase_ = "back";
    cam_t_ = 0.0;
    cam_from_ = cam_;
  }
  if (cam_phase_ == "back") {
    cam_t_ += dt;
    double span = span_of("cam_back_ms");
    if (span <= 0.0) span = span_of("cam_ms");
    const double frac = frac_of(cam_t_, span);
    cam_ = cam_from_ * (1.0 - frac);
    if (frac >= 1.0) {
      cam_ = 0.0;
      cam_phase_.clear();
    }
  }
}

void BattleScene::_tick_shake(double dt) {
  if (casts_.empty() || !(shake_px_ > 0.0)) {
    shake_px_ = 0.0;
    shake_level_ = 0.0;
    return;
  }
  shake_t_ += dt;
  const double lit = selection::total_light(casts_);
  const double want = std::min(1.0, lit / std::max(0.000001, SHAKE_FULL_LIGHT * shake_light_));
  const double tau = want > shake_level_ ? SHAKE_ATTACK : SHAKE_RELEASE;
  shake_level_ += (want - shake_level_) * std::min(1.0, dt / tau);
}

int BattleScene::_shake_offset() const {
  const double amp = shake_px_ * shake_level_;
  if (!(amp >= 0.5)) return 0;
  const double phase = std::fmod(shake_t_, SHAKE_PERIOD) / SHAKE_PERIOD;
  if (phase >= SHAKE_DUTY) return 0;
  return round_even_int(amp) * shake_sign_;
}

}  // namespace ks2::client::world::battle
