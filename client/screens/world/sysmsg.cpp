// The feed of gains: each line baked once into a picture (hard-edged lettering with a
// 1-pixel shadow, numbers in their own colour, a line too wide for the box cut with "…"),
// the newest ten kept; the family of lines that word each gain; and the one sound of an
// item reaching the bag.
#include <exception>

#include "client/assets/audio.h"
#include "client/gfx/surface.h"
#include "client/i18n/ui.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/font.h"
#include "client/ui/fonts.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::screens::world {

namespace {

auto logger() {
  return core::log::get("ks2.world.feed");
}

// The text cut at every maximal run of decimal digits, the digit runs kept, no empty piece;
// true marks a run of digits.
std::vector<std::pair<std::string, bool>> digit_runs(std::string_view text) {
  std::vector<std::pair<std::string, bool>> out;
  for (char32_t c : core::text::to_u32(text)) {
    const bool digit = core::text::is_digit(c);
    if (out.empty() || out.back().second != digit) out.emplace_back(std::string(), digit);
    out.back().first += core::text::from_code_point(c);
  }
  return out;
}

}  // namespace

void WorldScreen::system_message(std::string_view text, gfx::Rgba color,
                                 std::optional<gfx::Rgba> number_color) {
  if (!_sysmsg_font) _sysmsg_font = ui::fonts::sysfont("arial", 11);
  std::string shown = i18n::ui(text);
  const gfx::Rgba numbers = number_color.value_or(SYSMSG_YELLOW);
  // The box shows a line right-aligned inside a clip SYSMSG_PAD_X narrower than itself: a
  // wider line (a huge figure, a long name from the server) would lose its start to the
  // clip, so it is cut at its end with "…" to fit, its shadow column included.
  const auto baked_width = [&](std::string_view s) {
    int w = 1;
    for (const auto& [run, digit] : digit_runs(s)) w += _sysmsg_font->size(run).width;
    return w;
  };
  constexpr int room = SYSMSG_W - SYSMSG_PAD_X - SYSMSG_PAD_X / 2;
  if (baked_width(shown) > room) shown = ui::fonts::cut_with_ellipsis(shown, room, baked_width);
  const auto runs = digit_runs(shown);
  std::vector<int> widths;
  int width = 0;
  for (const auto& [run, digit] : runs) {
    widths.push_back(_sysmsg_font->size(run).width);
    width += widths.back();
  }
  gfx::Surface line = gfx::make_surface({width + 1, _sysmsg_font->get_height() + 1}, true);
  gfx::fill(line.get(), {0, 0, 0, 0});
  int x = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& [run, digit] = runs[i];
    ui::SurfacePtr white = ui::to_argb(_sysmsg_font->render(run, false, ui::Colour{255, 255, 255}));
    if (white) {
      gfx::Surface shadow = gfx::copy_surface(white.get());
      gfx::multiply(shadow.get(), {0, 0, 0, 255});
      gfx::blit_blend(shadow.get(), line.get(), x + 1, 1);
      const gfx::Rgba tint = digit ? numbers : color;
      gfx::multiply(white.get(), {tint.r, tint.g, tint.b, 255});
      gfx::blit_blend(white.get(), line.get(), x, 0);
    }
    x += widths[i];
  }
  sysmsgs.push_back(std::move(line));
  if (sysmsgs.size() > static_cast<std::size_t>(SYSMSG_LINES))
    sysmsgs.erase(sysmsgs.begin(), sysmsgs.end() - SYSMSG_LINES);
  ++_sysmsg_seq;
}

void WorldScreen::msg_exp(std::int64_t amount) {
  if (amount > 0) system_message("Gained " + std::to_string(amount) + " EXP!");
}

void WorldScreen::msg_pet_exp(std::int64_t amount) {
  if (amount > 0) system_message("Pet gains " + std::to_string(amount) + " EXP!");
}

void WorldScreen::msg_gold(std::int64_t amount) {
  system_message("Obtained " + std::to_string(amount) + " Gold!");
}

void WorldScreen::msg_level(std::int64_t level) {
  system_message("Leveled up! Hit Level " + std::to_string(level) + "!");
  // The burst over the character, silent; without it the line stands alone.
  const auto& make = level_up_maker();
  if (!make) {
    logger()->debug("level {}: this build has no level-up burst", level);
    return;
  }
  try {
    if (auto burst = make(*app, px, py)) {
      effects.push_back(std::move(burst));
    } else {
      logger()->warn("level {}: the level-up burst could not be made", level);
    }
  } catch (const std::exception& e) {
    logger()->warn("level {}: the level-up burst failed ({}); the level-up goes on without it", level,
                   e.what());
  }
}

void WorldScreen::msg_skill_level(const std::string& name, std::int64_t level, std::int64_t talent) {
  system_message(markup_safe(name) + " hit level " + std::to_string(level));
  system_message("was deducted by " + std::to_string(talent) + " talent points");
}

void WorldScreen::msg_pet_level(std::int64_t level) {
  system_message("Your pet reached Level " + std::to_string(level) + "!");
}

void WorldScreen::msg_capture(const std::string& name) {
  system_message("Captured " + markup_safe(name) + "!", SYSMSG_GREEN, SYSMSG_GREEN);
}

void WorldScreen::obtained_item() {
  if (app->audio) app->audio->play_effect("ItemObtained");
}

}  // namespace ks2::client::screens::world
