// The world screen's speech boxes: the other players' boxes over their heads once the
// whole world is drawn (the character's own box stands in its own drawing), and the
// fight's face and away notices shown over the figures in the world while no battle scene
// takes them.
#include "client/screens/world/bubbles.h"

#include <chrono>

#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/ui/emoticons/codes.h"
#include "client/world/charsprite.h"
#include "client/world/players.h"
#include "core/log.h"

namespace ks2::client::screens::world {

namespace {
// Where a player's head is taken to be when its figure cannot tell.
constexpr int HEAD_FALLBACK = 60;
auto logger() {
  return core::log::get("ks2.world");
}
}  // namespace

void SpeechBoxes::draw_others(SDL_Surface* surface) {
  const WorldScreen& w = world_;
  // The crowd view hides the players, never what they say.
  if (!w.players) return;
  const int cam_x = w.cam_x, cam_y = w.cam_y, fw = w.fw, fh = w.fh;
  for (auto& [id, p] : w.players->players) {
    const bool is_away = away.contains(id);
    if (!is_away && !layer.active(id)) continue;
    // Only the players drawn this frame: the same window the player layer culls by.
    const double x0 = static_cast<double>(cam_x - cw::players::CULL_X);
    const double x1 = static_cast<double>(cam_x + fw + cw::players::CULL_X);
    const double y0 = static_cast<double>(cam_y - cw::players::CULL_BELOW);
    const double y1 = static_cast<double>(cam_y + fh + cw::players::CULL_ABOVE);
    if (!(x0 <= p->x && p->x <= x1 && y0 <= p->y && p->y <= y1)) continue;
    const int x = static_cast<int>(p->x) - cam_x;
    const int ground = static_cast<int>(p->y) - cam_y;
    int head = ground - HEAD_FALLBACK;
    try {
      if (p->sprite) head = p->sprite->head(ground);
    } catch (const std::exception& e) {
      logger()->debug("the head of player {} cannot be read ({}): the box stands {} pixels up", id, e.what(),
                      HEAD_FALLBACK);
    }
    if (is_away) cw::bubbles::draw_away_face(surface, x, head - 4);
    layer.draw(surface, id, x, head);
  }
}

void SpeechBoxes::draw_own(SDL_Surface* surface, int x, int head) {
  // The speech box (and the away face of a fight no scene shows) over the head.
  const std::int64_t me = world_.char_.id;
  if (away.contains(me)) cw::bubbles::draw_away_face(surface, x, head - 4);
  layer.draw(surface, me, x, head);
}

void SpeechBoxes::_log_notice(const std::string& line) {
  const double now =
      clock ? clock()
            : std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  if (logged_ && now - logged_at_ < NOTICE_LOG_EVERY) {
    ++_held;
    return;
  }
  if (_held > 0) {
    logger()->info("{} (and {} more face and away notices in the last minute)", line, _held);
  } else {
    logger()->info("{}", line);
  }
  logged_ = true;
  logged_at_ = now;
  _held = 0;
}

void SpeechBoxes::zone_loaded() {
  away.clear();
}

void SpeechBoxes::fight_notice(const net::session::FightEntry& entry) {
  const auto [unit, value] = entry.unit;
  switch (entry.kind) {
    case net::session::FightKind::Face: {
      const int face = static_cast<int>(value);
      const int code = ui::emoticons::code_of(face).value_or(face);
      _log_notice(
          fmt::format("unit {} shows face {} (no fight scene: over its figure in the world)", unit, face));
      layer.say(unit, ui::emoticons::token(code));
      return;
    }
    case net::session::FightKind::Away:
      if (value != 0 && !away.contains(unit) && away.size() >= MAX_AWAY_MARKS) {
        logger()->debug("unit {} is away, but {} units are marked already: no mark", unit, away.size());
        return;
      }
      _log_notice(fmt::format("unit {} is {} (no fight scene: marked over its figure in the world)", unit,
                              value != 0 ? "away" : "back"));
      if (value != 0) {
        away.insert(unit);
      } else {
        away.erase(unit);
      }
      return;
    case net::session::FightKind::End:
      away.clear();
      return;
    default:
      return;  // the other messages show nothing without a fight scene
  }
}

}  // namespace ks2::client::screens::world
