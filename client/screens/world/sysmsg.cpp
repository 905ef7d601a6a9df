// The system-message box (sysmsg.h); and the world screen's level-up line with its burst,
// and the one sound of an item reaching the bag.
#include "client/screens/world/sysmsg.h"

#include <fmt/ranges.h>

#include <algorithm>
#include <exception>

#include "client/assets/audio.h"
#include "client/gfx/surface.h"
#include "client/i18n/ui.h"
#include "client/screens/world/desks/desks.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/font.h"
#include "client/ui/fonts.h"
#include "core/log.h"
#include "core/peer_log.h"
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

// The toolbar's height: the box stands SYSMSG_GAP above it.
constexpr int TOOLBAR_H = 65;

}  // namespace

void SystemFeed::say(std::string_view text, gfx::Rgba color, std::optional<gfx::Rgba> number_color) {
  if (!font) font = ui::fonts::sysfont("arial", 11);
  const std::string shown = i18n::ui(text);
  const gfx::Rgba numbers = number_color.value_or(SYSMSG_YELLOW);
  // The box shows a line right-aligned inside a clip SYSMSG_PAD_X narrower than itself: a
  // wider line (a drink of the automatic potion with its count, a long name from the
  // server) goes on at its words onto the lines below, at most SYSMSG_WRAP of them; what
  // still does not fit (one word wider than the box, the rest past the last line) is cut
  // at its end with "…", its shadow column included.
  const auto baked_width = [&](std::string_view s) {
    int w = 1;
    for (const auto& [run, digit] : digit_runs(s)) w += font->size(run).width;
    return w;
  };
  constexpr int room = SYSMSG_W - SYSMSG_PAD_X - SYSMSG_PAD_X / 2;
  std::vector<std::string> pieces = ui::fonts::wrap_by(shown, room, baked_width);
  const bool more = pieces.size() > static_cast<std::size_t>(SYSMSG_WRAP);
  if (more) pieces.resize(SYSMSG_WRAP);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    std::string& piece = pieces[i];
    if ((more && i + 1 == pieces.size()) || baked_width(piece) > room)
      piece = ui::fonts::cut_with_ellipsis(piece, room, baked_width);
    bake(piece, color, numbers);
  }
  static const core::log::PeerLog feed_lines("ks2.world.feed", "feed lines");  // the server's words
  feed_lines.debug("feed, {} line(s): {}", pieces.size(), fmt::format("{}", fmt::join(pieces, " ")));
  if (lines.size() > static_cast<std::size_t>(SYSMSG_LINES))
    lines.erase(lines.begin(), lines.end() - SYSMSG_LINES);
  ++seq;
}

void SystemFeed::bake(std::string_view shown, gfx::Rgba color, gfx::Rgba numbers) {
  const auto runs = digit_runs(shown);
  std::vector<int> widths;
  int width = 0;
  for (const auto& [run, digit] : runs) {
    widths.push_back(font->size(run).width);
    width += widths.back();
  }
  gfx::Surface line = gfx::make_surface({width + 1, font->get_height() + 1}, true);
  gfx::fill(line.get(), {0, 0, 0, 0});
  int x = 0;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto& [run, digit] = runs[i];
    ui::SurfacePtr white = ui::to_argb(font->render(run, false, ui::Colour{255, 255, 255}));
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
  lines.push_back(std::move(line));
}

void SystemFeed::exp(std::int64_t amount) {
  if (amount > 0) say("Gained " + std::to_string(amount) + " EXP!");
}

void SystemFeed::pet_exp(std::int64_t amount) {
  if (amount > 0) say("Pet gains " + std::to_string(amount) + " EXP!");
}

void SystemFeed::gold(std::int64_t amount) {
  say("Obtained " + std::to_string(amount) + " Gold!");
}

void SystemFeed::level(std::int64_t level) {
  say("Leveled up! Hit Level " + std::to_string(level) + "!");
}

void WorldScreen::msg_level(std::int64_t level) {
  sysmsg.level(level);
  // The burst over the character, silent; without it the line stands alone.
  const auto& make = level_up_maker();
  if (!make) {
    logger()->debug("level {}: this build has no level-up burst", level);
    return;
  }
  try {
    if (auto burst = make(*app, px, py)) {
      desks->effects.running.push_back(std::move(burst));
    } else {
      logger()->warn("level {}: the level-up burst could not be made", level);
    }
  } catch (const std::exception& e) {
    logger()->warn("level {}: the level-up burst failed ({}); the level-up goes on without it", level,
                   e.what());
  }
}

void WorldScreen::system_message(std::string_view text, gfx::Rgba color,
                                 std::optional<gfx::Rgba> number_color) {
  sysmsg.say(text, color, number_color);
}

void WorldScreen::msg_skill_level(const std::string& name, std::int64_t level, std::int64_t talent) {
  system_message(markup_safe(name) + " hit level " + std::to_string(level));
  system_message("was deducted by " + std::to_string(talent) + " talent points");
}

void SystemFeed::pet_level(std::int64_t level) {
  say("Your pet reached Level " + std::to_string(level) + "!");
}

void SystemFeed::capture(const std::string& name) {
  say("Captured " + markup_safe(name) + "!", SYSMSG_GREEN, SYSMSG_GREEN);
}

// ---- The system-message box -----------------------------------------------------------------

Rect SystemFeed::rect() const {
  const int n = static_cast<int>(std::min<std::size_t>(lines.size(), SYSMSG_LINES));
  const int height = n * SYSMSG_PITCH + 2 * SYSMSG_PAD_Y;
  const int bottom = VIEW_H - TOOLBAR_H - SYSMSG_GAP;
  const int left = VIEW_W - SYSMSG_W - 8;
  return {left, bottom - height, SYSMSG_W, height};
}

void SystemFeed::draw(SDL_Surface* surface) const {
  if (lines.empty() || !surface) return;
  const Rect r = rect();
  gfx::Surface box = gfx::make_surface({r[2], r[3]}, true);
  gfx::fill(box.get(), SYSMSG_BG);
  for (int x = 0; x < r[2]; ++x) {
    gfx::set_pixel(box.get(), x, 0, SYSMSG_EDGE);
    gfx::set_pixel(box.get(), x, r[3] - 1, SYSMSG_EDGE);
  }
  for (int y = 0; y < r[3]; ++y) {
    gfx::set_pixel(box.get(), 0, y, SYSMSG_EDGE);
    gfx::set_pixel(box.get(), r[2] - 1, y, SYSMSG_EDGE);
  }
  gfx::blit_blend(box.get(), surface, r[0], r[1]);
  SDL_Rect saved;
  SDL_GetClipRect(surface, &saved);
  SDL_Rect clip{r[0] + SYSMSG_PAD_X / 2, r[1], r[2] - SYSMSG_PAD_X, r[3]};
  SDL_Rect narrowed;
  if (!SDL_IntersectRect(&clip, &saved, &narrowed)) return;
  SDL_SetClipRect(surface, &narrowed);
  int y = r[1] + SYSMSG_PAD_Y;
  const int right = r[0] + r[2] - SYSMSG_PAD_X;
  for (const auto& line : lines) {
    SDL_Rect at{right - line->w, y, line->w, line->h};
    SDL_BlitSurface(line.get(), nullptr, surface, &at);
    y += SYSMSG_PITCH;
  }
  SDL_SetClipRect(surface, &saved);
}

// ---- The world screen's own lines ----------------------------------------------------------

void WorldScreen::obtained_item() {
  if (app->audio) app->audio->play_effect("ItemObtained");
}

}  // namespace ks2::client::screens::world
