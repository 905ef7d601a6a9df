// The guild-war line: the line of the war's state from this character's side and the plate
// that shows it on the battleground.
#include "client/screens/world/guildwar.h"

#include <cmath>

#include "client/screens/world/world.h"
#include "client/ui/text.h"
#include "client/world/warteam.h"
#include "core/arith.h"
#include "rules/guildwar/calendar.h"

namespace ks2::client::screens::world {

// Turns whole seconds into the clock's tail: 125 in the battle phase gives "  Time left 2:05". The
// two leading spaces set it off from the score, since line() appends it directly.
std::string war_clock(std::int64_t phase, std::int64_t left) {
  std::string_view words;
  if (phase == rules::guildwar::PHASE_PREP) words = "The war begins in";
  if (phase == rules::guildwar::PHASE_BATTLE) words = "Time left";
  // Any phase other than the two above ends here, and `left` is ignored.
  if (words.empty()) return "  The round is over";
  const std::int64_t secs = std::max<std::int64_t>(0, left);
  const std::int64_t rest = core::floor_mod(secs, std::int64_t{60});
  return "  " + std::string(words) + " " + std::to_string(core::floor_div(secs, std::int64_t{60})) + ":" +
         (rest < 10 ? "0" : "") + std::to_string(rest);
}

std::optional<std::pair<std::string, std::int64_t>> GuildWarLine::line() const {
  const auto war = world_.link->war();
  if (!war || world_.map_stem != WAR_MAP_STEM) return std::nullopt;
  // `left` held at the time `at`, so the time since then comes off: 90 at 100.0, read at 112.4,
  // leaves 77.6, shown as 77 seconds. The clock stops at zero until newer state arrives.
  const double remaining = static_cast<double>(war->left) - (world_.link->now() - war->at);
  const std::int64_t left = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::trunc(remaining)));
  std::string s = war->own_name + " " + std::to_string(war->own) + " : " + std::to_string(war->other) + " " +
                  war->other_name + war_clock(war->phase, left);
  if (war->carrying) s += "  -- you hold a point!";
  return std::pair{std::move(s), war->team};
}

void GuildWarLine::draw(SDL_Surface* surface) const {
  const auto shown = line();
  if (!shown) return;
  // The line's second value is the team, which picks only the text colour.
  const auto c = cw::warteam::text_colour(shown->second);
  const int w = ui::text::text_width(shown->first) + WAR_PLATE_PAD;
  const SDL_Rect rect{core::floor_div(surface->w - w, 2), WAR_PLATE_TOP, w, WAR_PLATE_H};
  gfx::Surface plate = gfx::make_surface({rect.w, rect.h}, true);
  // The fill writes the alpha into the plate; the blend mode makes the blit mix it with the
  // picture beneath.
  SDL_FillRect(plate.get(), nullptr, SDL_MapRGBA(plate->format, 0, 0, 0, WAR_PLATE_ALPHA));
  SDL_SetSurfaceBlendMode(plate.get(), SDL_BLENDMODE_BLEND);
  // SDL writes the clipped rectangle back into the one it is given, so a copy keeps `rect` whole
  // for centring the text.
  SDL_Rect at = rect;
  SDL_BlitSurface(plate.get(), nullptr, surface, &at);
  ui::text::blit_in(surface, rect, shown->first, ui::Colour{c.r, c.g, c.b}, ui::text::SIZE_BODY, "center");
}

}  // namespace ks2::client::screens::world
