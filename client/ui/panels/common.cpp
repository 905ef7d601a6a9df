#include "client/ui/panels/common.h"

#include <cmath>
#include <string>

#include "client/gfx/surface.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/items/bonus.h"

namespace ks2::client::ui::panels {

namespace {

// A label on its black plate: the plate from COUNT_PAD + 1 pixels left of the label to
// as far right of it, `plate_h` tall, then the label in WHITE at the small size.
void plated_label(SDL_Surface* surface, int x, int y, const std::string& label, int plate_h) {
  const int w = text::RAW.text_width(label, text::SIZE_SMALL);
  const int pw = w + 2 * COUNT_PAD + 2;
  if (pw > 0 && plate_h > 0) {
    auto plate = gfx::make_surface({pw, plate_h}, true);
    gfx::fill(plate.get(), {COUNT_PLATE.r, COUNT_PLATE.g, COUNT_PLATE.b, COUNT_PLATE.a});
    gfx::blit_blend(plate.get(), surface, x - COUNT_PAD - 1, y);
  }
  text::RAW.blit(surface, x, y, label, text::WHITE, text::SIZE_SMALL);
}

}  // namespace

HoldRepeat::HoldRepeat(double every) : every_(every) {
  if (!std::isfinite(every) || every <= 0.0)
    throw core::ValueError("repeat interval must be positive: " + std::to_string(every));
  left_down = []() -> std::optional<bool> {
    return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0;
  };
}

void HoldRepeat::start(std::string key, std::function<bool()> fn) {
  key_ = std::move(key);
  _fn = std::move(fn);
  _t = -DELAY;
}

void HoldRepeat::stop() {
  key_.reset();
  _fn = nullptr;
}

void HoldRepeat::tick(double dt) {
  if (!key_) return;
  std::optional<bool> down;
  try {
    down = left_down ? left_down() : std::nullopt;
  } catch (const std::exception&) {
    down.reset();
  }
  if (down && !*down) {
    stop();
    return;
  }
  // A frame time that is not a finite, non-negative figure fires nothing.
  if (!std::isfinite(dt) || dt < 0.0) return;
  _t += dt;
  int fired = 0;
  while (key_ && _t >= every_) {
    if (fired == MAX_PER_TICK) {
      _t = 0.0;  // the rest of a stall is dropped
      break;
    }
    _t -= every_;
    ++fired;
    // The action may stop or re-arm this repeater (its click can close the window, whose
    // close hook stops it): it runs from a copy, so it never destroys itself mid-call.
    const std::function<bool()> fn = _fn;
    if (!fn()) stop();
  }
}

void draw_stack_count(SDL_Surface* surface, Rect r, std::int64_t qty, int inset, int rise) {
  const std::string label = std::to_string(qty);
  const int w = text::RAW.text_width(label, text::SIZE_SMALL);
  plated_label(surface, r.right() - inset - w, r.bottom() - rise, label, rise - 2);
}

void draw_gem_level(SDL_Surface* surface, Rect r, std::int64_t item_type, int inset, int top) {
  const auto info = rules::items::gem_info(item_type);
  if (!info) return;
  plated_label(surface, r.x + inset, r.y + top, "L-" + std::to_string(info->grade), 12);
}

std::string _fmt(std::int64_t n) {
  const std::string digits = std::to_string(n);
  const std::size_t start = n < 0 ? 1 : 0;
  std::string out = digits.substr(0, start);
  const std::size_t len = digits.size() - start;
  for (std::size_t i = 0; i < len; ++i) {
    if (i > 0 && (len - i) % 3 == 0) out += ',';
    out += digits[start + i];
  }
  return out;
}

Colour gold_colour(std::optional<std::int64_t> gold) {
  const std::int64_t amount = gold.value_or(0);
  for (const auto& [floor, colour] : GOLD_RUNGS)
    if (amount >= floor) return colour;
  return text::WHITE;
}

std::string level_text(std::int64_t level, std::int64_t reborn) {
  if (reborn > 0) return std::to_string(reborn) + "-" + std::to_string(level);
  return std::to_string(level);
}

LineKey line_key(const Event& event, std::string& line) {
  if (event.key == SDLK_BACKSPACE) {
    line = core::text::drop_last(line);
    return LineKey::Edited;
  }
  if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) return LineKey::Confirm;
  if (event.key == SDLK_ESCAPE) return LineKey::Close;
  return LineKey::None;
}

}  // namespace ks2::client::ui::panels
