/*
 * Builds a fighter from its fight member and keeps the looks its statuses give it. status_on sorts
 * a status into up to two of three stores (greyed, and either flashing or fx), which update_fx
 * advances and the draw calls read. A null sprite is the sign that the sheet failed to load, and
 * drawing, updating and anchoring all branch on it. The art and flash colours come from one shared
 * maker, looked up at each use.
 */
#include "client/world/battle/unit.h"

#include <algorithm>
#include <mutex>

#include "client/world/battle/sheets.h"
#include "client/world/battle/status_art.h"
#include "core/log.h"
#include "core/peer_log.h"

namespace ks2::client::world::battle {

namespace {

std::mutex& reports_mu() {
  static std::mutex mu;
  return mu;
}
std::set<std::int64_t>& reported() {
  static std::set<std::int64_t> sheets;
  return sheets;
}

// True the first time a sheet is reported in this run.
bool first_report(std::int64_t file) {
  std::lock_guard lock(reports_mu());
  // insert reports true only for a number not yet in the set, so the test and the record are one
  // step under the lock.
  return reported().insert(file).second;
}

void fill_rect(SDL_Surface* s, int x, int y, int w, int h, Uint8 r, Uint8 g, Uint8 b) {
  SDL_Rect box{x, y, w, h};
  SDL_FillRect(s, &box, SDL_MapRGBA(s->format, r, g, b, 255));
}

}  // namespace

// Being a function-local static, the maker exists from the first call, whichever module asks
// first.
StatusArtMaker& status_art_maker() {
  static StatusArtMaker maker;
  return maker;
}

gfx::Surface make_placeholder() {
  gfx::Surface s = gfx::make_surface({PLACEHOLDER_W, PLACEHOLDER_H}, true);
  SDL_FillRect(s.get(), nullptr, SDL_MapRGBA(s->format, 0, 0, 0, 0));
  // Legs, body and head in plain grey, outlined in black.
  fill_rect(s.get(), 11, 40, 18, 24, 20, 20, 20);
  // Each grey box sits two pixels inside its dark one, which leaves the outline. The order
  // matters: the body covers the top of the legs, and the head's outline overlaps the body by one
  // row.
  fill_rect(s.get(), 13, 42, 5, 22, 150, 150, 150);
  fill_rect(s.get(), 22, 42, 5, 22, 150, 150, 150);
  fill_rect(s.get(), 7, 17, 26, 27, 20, 20, 20);
  fill_rect(s.get(), 9, 19, 22, 23, 170, 170, 170);
  fill_rect(s.get(), 11, 1, 18, 17, 20, 20, 20);
  fill_rect(s.get(), 13, 3, 14, 13, 200, 200, 200);
  // A bright mark on the chest says the figure stands in for missing art.
  fill_rect(s.get(), 18, 24, 4, 9, 255, 0, 255);
  fill_rect(s.get(), 18, 35, 4, 4, 255, 0, 255);
  return s;
}

Unit::Unit(assets::loader::AssetStore& assets, const net::session::FightMember& member, Point at)
    : m(member), _assets(&assets) {
  id = m.id;
  name = m.name;
  hp = m.hp;
  max_hp = m.max_hp;
  // A speed of 0 is raised to 1, so the charge time is never worked out from zero.
  speed = static_cast<int>(std::max<std::uint32_t>(1, m.speed));
  home = at;
  pos = {static_cast<double>(at.x), static_cast<double>(at.y)};
  const bool pet = m.type == 2;
  const bool beast = m.type == 0 && !is_player_sheet(m.file);
  // For types 0 and 2 the slot decides the side: slot 9 is an ally, slot 10 a foe.
  foe = (m.type == 0 || m.type == 2) && m.slot >= 10;
  std::optional<int> facing;
  if (foe) {
    // Foe is tested first, so an enemy pet takes the enemy facing; a fighter matching neither case
    // passes no facing at all.
    facing = ENEMY_FACING;
  } else if (pet || beast) {
    facing = PET_FACING;
  }
  const int side = (m.type == 0 || m.type == 2) ? 0 : 1;
  try {
    sprite = std::make_unique<BattleSprite>(assets, m.file, side, facing);
  } catch (const std::exception& e) {
    // Only the log line is limited to once per sheet number; every fighter with a broken sheet
    // still gets its own placeholder.
    if (first_report(m.file)) {
      static const core::log::PeerLog unread("ks2.battle", "battle sheets that do not read");
      unread.warn(
          "the battle sheet {} of {} cannot be read ({}): a placeholder figure stands in; "
          "reinstall the game's art if this keeps happening",
          battle_sheet(m.file), m.name, e.what());
    }
    placeholder_ = make_placeholder();
  }
  cross_down = beast || (m.marks & MARK_CROSS) != 0;
}

// Both stores are searched because status_on puts a status in only one of them, depending on the
// tables.
bool Unit::stoned() const {
  const bool art = std::any_of(fx.begin(), fx.end(), [](const auto& e) { return e.first == ST_STUN; });
  return art || std::find(flashing.begin(), flashing.end(), ST_STUN) != flashing.end();
}

void Unit::status_on(Status s) {
  if (status_greys(s)) greyed.insert(s);
  // A flash wins over looping art when a status has both. Putting it on again adds no second entry
  // but restarts the clock shared by all flashing statuses.
  if (status_flashes(s)) {
    if (std::find(flashing.begin(), flashing.end(), s) == flashing.end()) flashing.push_back(s);
    status_t = 0.0;
  } else if (has_status_art(s)) {
    const auto& make = status_art_maker().art;
    if (!make) return;
    // Without a sprite frame the anchor is the placeholder's full height, matching its feet at the
    // bottom.
    int ay = PLACEHOLDER_H;
    if (sprite) {
      if (const auto shown = sprite->current()) ay = shown->ay;
    }
    auto art = make(*_assets, s, ay, ART_SCALE);
    if (!art || art->empty()) return;
    auto it = std::find_if(fx.begin(), fx.end(), [&](const auto& e) { return e.first == s; });
    if (it != fx.end()) {
      // Replacing in place keeps the status's position in the drawing order.
      it->second = std::move(art);
    } else {
      fx.emplace_back(s, std::move(art));
    }
  }
}

void Unit::status_off(Status s) {
  std::erase_if(fx, [&](const auto& e) { return e.first == s; });
  greyed.erase(s);
  std::erase(flashing, s);
}

void Unit::clear_statuses() {
  fx.clear();
  flashing.clear();
  greyed.clear();
}

void Unit::update_fx(double dt) {
  status_t += dt;
  for (auto& [s, art] : fx) art->update(dt);
}

std::optional<Rgb> Unit::flash_colour() const {
  const auto& colour = status_art_maker().flash_colour;
  // Calling an empty std::function would throw, so a maker not yet installed means no colour.
  if (flashing.empty() || !colour) return std::nullopt;
  return colour(flashing, status_t);
}

// Each call draws one layer only, the art beneath the fighter or the art over it. The position is
// in field coordinates: at x 500 with the camera at 120, art lands at 380.
void Unit::draw_fx(SDL_Surface* surface, int cam, bool under) {
  const int x = static_cast<int>(pos[0]) - cam;
  const int y = static_cast<int>(pos[1]);
  for (auto& [s, art] : fx) {
    if (status_art_under(s) == under) art->draw(surface, x, y);
  }
}

void Unit::draw(SDL_Surface* surface, int x, int y) {
  if (sprite) {
    // A dead fighter is drawn without flash or grey, even while its statuses are still listed.
    sprite->draw(surface, x, y, std::nullopt, 255, dead ? std::nullopt : flash_colour(), !dead && grey());
    return;
  }
  // The +1 puts the bottom row on y itself: feet at (100, 300) give a box from (80, 237) whose
  // last row is 300.
  SDL_Rect at{x - PLACEHOLDER_W / 2, y - PLACEHOLDER_H + 1, PLACEHOLDER_W, PLACEHOLDER_H};
  SDL_BlitSurface(placeholder_.get(), nullptr, surface, &at);
  // SDL_BlitSurface writes the clipped rectangle back into `at`, so only the part that landed on
  // the surface is noted.
  gfx::note_drawn(surface, at);
}

void Unit::update(double dt) {
  if (sprite) sprite->update(dt);
}

namespace testing {
void reset_unit_reports() {
  std::lock_guard lock(reports_mu());
  reported().clear();
}
}  // namespace testing

}  // namespace ks2::client::world::battle
