// The world screen's location saves and the deletion of the character in play: the spot
// is reported on a timer while the character moves and at once on every zone load, leader
// snap and way out; a deletion holds the world until the server answers.
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::screens::world {

namespace {
auto logger() {
  return core::log::get("ks2.world");
}
}  // namespace

void WorldScreen::save_location(bool force) {
  if (_loc_dead || !_loc_given) return;
  const std::int64_t number = rules::zones::map_number(map_stem);
  if (number <= 0) return;
  const std::array<std::int64_t, 3> spot{number, static_cast<std::int64_t>(px),
                                         static_cast<std::int64_t>(py)};
  if (!force && _loc_saved == spot) return;
  _loc_saved = spot;
  _loc_accum = 0.0;
  link->save_location(spot[0], spot[1], spot[2]);
}

void WorldScreen::_tick_location(double dt) {
  // The clock restarts only when a save goes out: standing still past the interval, the
  // spot is compared every frame and the first step is saved at once.
  _loc_accum += dt;
  if (_loc_accum >= LOC_SAVE_INTERVAL) save_location(false);
}

void WorldScreen::_begin_delete() {
  _close_dialog();
  if (!link->connected()) {
    // Nothing can be sent, so no answer will come: the character stays and plays on.
    logger()->warn("the deletion of character {} was not sent: not connected", char_.id);
    toast_.show("Not connected to the server: " + char_.name + " was not deleted.");
    return;
  }
  _deleting = DELETE_WAIT;
  link->delete_character(static_cast<std::uint32_t>(char_.id));
  logger()->info("asked the server to delete character {}", char_.id);
}

void WorldScreen::_tick_delete(double dt) {
  if (!_deleting) return;
  *_deleting -= dt;
  const std::optional<bool> answer = link->delete_answer();
  if (!answer && *_deleting > 0.0) return;
  if (answer == false) {
    // Refused: the character exists, stays in the world and keeps its spot.
    _deleting.reset();
    logger()->warn("the server refused to delete character {}", char_.id);
    toast_.show("The server refused: " + char_.name + " was not deleted.");
    save_location(true);
    return;
  }
  if (app->transition) return;  // the log-off waits for a running transition
  _deleting.reset();
  if (answer == true) {
    // A deleted character's spot is never saved again, not even by the way out.
    _loc_dead = true;
    logger()->info("character {} was deleted: logging off", char_.id);
  } else {
    // No answer in time: whether it is gone is not known; the way out saves the spot,
    // which the server refuses for a character that no longer exists.
    logger()->warn("no answer to the deletion of character {} within {} s: logging off", char_.id,
                   DELETE_WAIT);
  }
  app->log_off();
}

}  // namespace ks2::client::screens::world
