// The interface layer of a fight: the bar, then the overlays (the banner strip, the
// command countdown, the combo counter, the aiming tip, the awaiting slide and the
// instant-kill sprite), the spectating hint, the open windows and the notice.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "client/world/battle/countdown.h"
#include "client/world/battle/scene.h"
#include "client/world/battle/selection.h"
#include "client/world/battle/texts.h"
#include "core/arith.h"

namespace ks2::client::world::battle {

namespace {

constexpr gfx::Rgba STRIP_FILL{116, 88, 178, 235};
constexpr gfx::Rgba STRIP_LINE{86, 62, 140, 235};
constexpr int STRIP_LINE_H = 5;
constexpr int BANNER_TEXT_TOP = 6;
constexpr Rgb TIP_INK{255, 64, 48};
constexpr Rgb SPECTATING_INK{150, 235, 235};
constexpr int AWAIT_MID_Y = 250;
constexpr Point INSTAKILL_CENTRE{400, 240};
constexpr Point AIM_TIP_OFFSET{10, 26};
constexpr std::string_view SPECTATING_HINT = "Spectating - press Esc to leave";

void blit(SDL_Surface* src, SDL_Surface* dst, int x, int y) {
  if (src) gfx::blit_blend(src, dst, x, y);
}

}  // namespace

int countdown_shown(double left) {
  if (!(left > 0.0)) return 0;
  return std::max(0, trunc_int(std::ceil(left)));
}

int banner_height(double banner_t) {
  if (!(banner_t > 0.0)) return 0;
  return trunc_int(BANNER_H * std::min(1.0, banner_t / BANNER_IN_T));
}

std::optional<int> await_right_edge(double t, int w) {
  const double total = AWAIT_SLIDE_T * 2 + AWAIT_HOLD_T;
  if (!(t < total)) return std::nullopt;
  const int c = VIEW_W / 2 + core::floor_div(w, 2);
  if (t < AWAIT_SLIDE_T) {
    const double k = t / AWAIT_SLIDE_T;
    const double s = k * k * (3 - 2 * k);
    return trunc_int(-w + (c + w) * s);
  }
  if (t < AWAIT_SLIDE_T + AWAIT_HOLD_T) return c;
  const double k = (t - AWAIT_SLIDE_T - AWAIT_HOLD_T) / AWAIT_SLIDE_T;
  const int away = VIEW_W / 2 + w;  // from the rest to off the right edge
  return trunc_int(c + away * k * k);
}

client::Point aim_tip_at(client::Point pointer, gfx::Size size) {
  // The tip sits right of and below the pointer; where that would cut it at the view's
  // edge it moves inside: to the pointer's left, above the bottom edge.
  client::Point at{pointer.x + AIM_TIP_OFFSET.x, pointer.y + AIM_TIP_OFFSET.y};
  if (at.x + size.w > VIEW_W) at.x = pointer.x - AIM_TIP_OFFSET.x - size.w;
  at.x = std::clamp(at.x, 0, std::max(0, VIEW_W - size.w));
  at.y = std::clamp(at.y, 0, std::max(0, VIEW_H - size.h));
  return at;
}

std::string_view BattleScene::aim_tip() const {
  if (orders_.pet_aiming()) return orders_.pet_aiming_defend() ? AIM_GUARD_TIP : AIM_PET_TIP;
  if (orders_.aiming()) return AIM_PLAYER_TIP;
  return {};
}

void BattleScene::_draw_overlays(SDL_Surface* surface) {
  // 1. The banner strip, wipe or not.
  if (banner_on_) {
    const int h = banner_height(banner_t_);
    if (h > 0) {
      gfx::Surface strip = gfx::make_surface({VIEW_W, h}, true);
      gfx::fill(strip.get(), STRIP_FILL);
      SDL_Rect line{0, std::max(0, h - STRIP_LINE_H), VIEW_W, STRIP_LINE_H};
      SDL_FillRect(strip.get(), &line,
                   SDL_MapRGBA(strip->format, STRIP_LINE.r, STRIP_LINE.g, STRIP_LINE.b, STRIP_LINE.a));
      gfx::blit_blend(strip.get(), surface, 0, 0);
      if (!banner_runs_.empty() && art_.font_banner) {
        const std::int64_t total = selection::runs_width(
            banner_runs_, [&](std::string_view text) { return art_.font_banner->size(text).width; });
        int x = static_cast<int>(core::floor_div<std::int64_t>(VIEW_W - total, 2));
        const int y = h - BANNER_H + BANNER_TEXT_TOP;
        for (const auto& run : banner_runs_) {
          gfx::Surface img = _shadow_text(art_.font_banner.get(), run.text, run.colour);
          blit(img.get(), surface, x, y);
          x += art_.font_banner->size(run.text).width;
        }
      }
    }
  }

  // 2. Nothing more while a wipe runs (or the exit waits for the world's picture).
  if (wipe_ || exit_wipe_) return;

  // 3. The command countdown: shown while the command phase waits, even while the
  // opening pan runs (the countdown itself only ticks once the pan is done), and for as
  // long as it runs: with no character of ours on the field a decided row stops nothing.
  if (_countdown_runs()) {
    for (const CountdownDigit& d : countdown_layout(orders_.countdown())) {
      SDL_Surface* g = art_.count_digits[static_cast<std::size_t>(d.digit)].get();
      if (g) blit(g, surface, d.centre.x - g->w / 2, d.centre.y - g->h / 2);
    }
  }

  // 4. The combo counter: its sprite and the count's last digit.
  if (staging_.combo_shown() != 0 && art_.combo_sprite) {
    blit(art_.combo_sprite.get(), surface, COMBO_POS.x, COMBO_POS.y);
    SDL_Surface* d =
        art_.combo_digits[static_cast<std::size_t>(core::floor_mod(staging_.combo_shown(), 10))].get();
    if (d) blit(d, surface, COMBO_POS.x + COMBO_DIGIT_AT.x, COMBO_POS.y + COMBO_DIGIT_AT.y - d->h);
  }

  // 5. The aiming tip beside the pointer.
  if (playback_.state() != ScenePhase::End && (orders_.aiming() || orders_.pet_aiming())) {
    gfx::Surface tip = _shadow_text(art_.font.get(), aim_tip(), TIP_INK);
    if (tip) {
      const client::Point at = aim_tip_at(orders_.mouse(), {tip->w, tip->h});
      blit(tip.get(), surface, at.x, at.y);
    }
  }

  // 6. The awaiting-battle slide.
  if (await_t_ >= 0.0) {
    const int w = art_.awaiting_sprite ? art_.awaiting_sprite->w : 0;
    if (const auto right = await_right_edge(await_t_, w)) {
      if (art_.awaiting_sprite)
        blit(art_.awaiting_sprite.get(), surface, *right - w, AWAIT_MID_Y - art_.awaiting_sprite->h / 2);
    } else {
      await_t_ = -1.0;
    }
  }

  // 7. A fight won in its first round.
  if (playback_.state() == ScenePhase::End && result_ && instant_kill_ && art_.instakill_sprite) {
    blit(art_.instakill_sprite.get(), surface, INSTAKILL_CENTRE.x - art_.instakill_sprite->w / 2,
         INSTAKILL_CENTRE.y - art_.instakill_sprite->h / 2);
  }
}

void BattleScene::draw_ui(SDL_Surface* surface) {
  _draw_bar(surface);
  _draw_item_icons(surface);
  _draw_overlays(surface);
  if (spectating_ && playback_.state() != ScenePhase::End) {
    gfx::Surface hint = _shadow_text(art_.font.get(), SPECTATING_HINT, SPECTATING_INK);
    blit(hint.get(), surface, LOG_CENTER_X - hint->w / 2, BAR_Y + LOG_LINE1_Y + 34 - hint->h / 2);
  }
  if (windows_.picker()) windows_.picker()->draw(surface);
  if (windows_.pet_window()) windows_.pet_window()->draw(surface);
  if (windows_.bag_window()) windows_.bag_window()->draw(surface);
  notice_.draw(surface);
}

void BattleScene::draw_tip(SDL_Surface* surface) {
  if (windows_.bag_window()) windows_.bag_window()->draw_tip(surface);
}

std::optional<std::vector<screens::UiPart>> BattleScene::ui_parts() {
  // A wipe covers the layer, and an open window draws what it alone knows.
  if (wipe_ || exit_wipe_ || windows_.picker() || windows_.pet_window() || windows_.bag_window())
    return std::nullopt;
  using screens::LookKey;
  std::vector<screens::UiPart> parts;
  const auto add = [&parts](SDL_Rect area, const LookKey& key) { parts.push_back({area, key.out}); };
  if (!_bar_parts(parts)) return std::nullopt;
  // The icons of armed items.
  for (const auto& [row, at] :
       {std::pair{"player", ITEM_ICON_POS_PLAYER}, std::pair{"pet", ITEM_ICON_POS_PET}}) {
    const auto type = _armed_item_type(row);
    SDL_Rect area{};
    if (type) {
      const SDL_Surface* icon = _item_icon(*type);
      area = {at.x, BAR_Y + at.y, icon->w, icon->h};
    }
    add(area, LookKey() << type.has_value() << type.value_or(0));
  }
  // The banner strip and its line.
  {
    LookKey k;
    const int h = banner_on_ ? banner_height(banner_t_) : 0;
    k << h;
    if (h > 0) {
      for (const auto& run : banner_runs_) k << run.text << run.colour.r << run.colour.g << run.colour.b;
    }
    add({0, 0, VIEW_W, BANNER_H}, k);
  }
  // The command countdown, over the digits it shows.
  {
    const bool shown = _countdown_runs();
    const std::string n = shown ? std::to_string(countdown_shown(orders_.countdown())) : std::string();
    SDL_Rect area{};
    int x = COUNTDOWN_POS.x - core::floor_div(COUNT_PITCH * (static_cast<int>(n.size()) - 1), 2);
    for (char d : n) {
      const SDL_Surface* g = art_.count_digits[static_cast<std::size_t>(d - '0')].get();
      if (g) area = gfx::rect_union(area, {x - g->w / 2, COUNTDOWN_POS.y - g->h / 2, g->w, g->h});
      x += COUNT_PITCH;
    }
    add(area, LookKey() << n);
  }
  // The combo counter.
  {
    const bool shown = staging_.combo_shown() != 0 && art_.combo_sprite;
    SDL_Rect area{};
    if (shown) {
      area = {COMBO_POS.x, COMBO_POS.y, art_.combo_sprite->w, art_.combo_sprite->h};
      if (const SDL_Surface* d =
              art_.combo_digits[static_cast<std::size_t>(core::floor_mod(staging_.combo_shown(), 10))].get())
        area = gfx::rect_union(
            area, {COMBO_POS.x + COMBO_DIGIT_AT.x, COMBO_POS.y + COMBO_DIGIT_AT.y - d->h, d->w, d->h});
    }
    add(area, LookKey() << (shown ? staging_.combo_shown() : 0));
  }
  // The aiming tip beside the pointer, with room for its shadow.
  {
    const bool shown =
        playback_.state() != ScenePhase::End && (orders_.aiming() || orders_.pet_aiming()) && art_.font;
    const std::string label(shown ? aim_tip() : std::string_view());
    SDL_Rect area{};
    if (shown) {
      const gfx::Surface tip = _shadow_text(art_.font.get(), label, TIP_INK);
      const gfx::Size size = tip ? gfx::Size{tip->w, tip->h} : gfx::Size{};
      const client::Point at = aim_tip_at(orders_.mouse(), size);
      area = {at.x - 2, at.y - 2, size.w + 4, size.h + 4};
    }
    add(area, LookKey() << label << (shown ? orders_.mouse().x : 0) << (shown ? orders_.mouse().y : 0));
  }
  // The awaiting slide, along its whole row.
  {
    const int w = art_.awaiting_sprite ? art_.awaiting_sprite->w : 0;
    const std::optional<int> right = await_t_ >= 0.0 ? await_right_edge(await_t_, w) : std::nullopt;
    SDL_Rect area{};
    if (right && art_.awaiting_sprite)
      area = {0, AWAIT_MID_Y - art_.awaiting_sprite->h / 2, VIEW_W, art_.awaiting_sprite->h};
    add(area, LookKey() << right.has_value() << right.value_or(0));
  }
  // A fight won in its first round.
  {
    const bool shown =
        playback_.state() == ScenePhase::End && result_ && instant_kill_ && art_.instakill_sprite;
    SDL_Rect area{};
    if (shown) {
      area = {INSTAKILL_CENTRE.x - art_.instakill_sprite->w / 2,
              INSTAKILL_CENTRE.y - art_.instakill_sprite->h / 2, art_.instakill_sprite->w,
              art_.instakill_sprite->h};
    }
    add(area, LookKey() << shown);
  }
  // The spectating hint, and the notice (wherever its box stands).
  add(spectating_ ? screens::WHOLE_INTERFACE : SDL_Rect{},
      LookKey() << (spectating_ && playback_.state() != ScenePhase::End));
  {
    LookKey k;
    k << notice_.visible();
    if (notice_.visible())
      k << notice_.text() << notice_.ink().r << notice_.ink().g << notice_.ink().b << notice_.align();
    add(screens::WHOLE_INTERFACE, k);
  }
  return parts;
}

std::unique_ptr<Transition> BattleScene::_make_exit_wipe(SDL_Surface* world) {
  std::size_t at = 0;
  if (exit_pick) {
    at = std::min(exit_pick(EXIT_WIPES.size()), EXIT_WIPES.size() - 1);
  } else {
    core::Pcg64& gen = rng_ ? *rng_ : core::shared_rng();
    at = static_cast<std::size_t>(gen.below(EXIT_WIPES.size()));
  }
  switch (EXIT_WIPES[at]) {
    case ExitWipe::Diamond:
      return std::make_unique<DiamondWipe>(world, rng_);
    case ExitWipe::Mosaic:
      return std::make_unique<MosaicTransition>(_exit_from.get(), world, EXIT_MOSAIC_T);
    case ExitWipe::Speckle:
      break;
  }
  return std::make_unique<SpeckleWipe>(_exit_from.get(), world);
}

}  // namespace ks2::client::world::battle
