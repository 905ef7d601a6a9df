// The world screen's location saves and the deletion of the character in play: the spot
// is reported on a timer while the character moves and at once on every zone load, leader
// snap and way out; a deletion holds the world until the server answers.
#include "client/screens/world/location.h"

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

void LocationSaves::save(bool force) {
  if (dead || !given) return;
  const WorldScreen& w = world_;
  const std::int64_t number = rules::zones::map_number(w.map_stem);
  if (number <= 0) return;
  const std::array<std::int64_t, 3> spot{number, static_cast<std::int64_t>(w.px),
                                         static_cast<std::int64_t>(w.py)};
  if (!force && saved_ == spot) return;
  saved_ = spot;
  accum_ = 0.0;
  w.link->save_location(spot[0], spot[1], spot[2]);
}

void LocationSaves::tick(double dt) {
  // The clock restarts only when a save goes out: standing still past the interval, the
  // spot is compared every frame and the first step is saved at once.
  accum_ += dt;
  if (accum_ >= LOC_SAVE_INTERVAL) save(false);
}

void LocationSaves::begin_delete() {
  WorldScreen& w = world_;
  const PlayCharacter& char_ = w.char_;
  w._close_dialog();
  if (!w.link->connected()) {
    // Nothing can be sent, so no answer will come: the character stays and plays on.
    logger()->warn("the deletion of character {} was not sent: not connected", char_.id);
    w.toast_.show("Not connected to the server: " + char_.name + " was not deleted.");
    return;
  }
  deleting = WorldScreen::DELETE_WAIT;
  w.link->delete_character(static_cast<std::uint32_t>(char_.id));
  logger()->info("asked the server to delete character {}", char_.id);
}

void LocationSaves::tick_delete(double dt) {
  if (!deleting) return;
  WorldScreen& w = world_;
  const PlayCharacter& char_ = w.char_;
  *deleting -= dt;
  const std::optional<bool> answer = w.link->delete_answer();
  if (!answer && *deleting > 0.0) return;
  if (answer == false) {
    // Refused: the character exists, stays in the world and keeps its spot.
    deleting.reset();
    logger()->warn("the server refused to delete character {}", char_.id);
    w.toast_.show("The server refused: " + char_.name + " was not deleted.");
    save(true);
    return;
  }
  if (w.app->transition) return;  // the log-off waits for a running transition
  deleting.reset();
  if (answer == true) {
    // A deleted character's spot is never saved again, not even by the way out.
    dead = true;
    logger()->info("character {} was deleted: logging off", char_.id);
  } else {
    // No answer in time: whether it is gone is not known; the way out saves the spot,
    // which the server refuses for a character that no longer exists.
    logger()->warn("no answer to the deletion of character {} within {} s: logging off", char_.id,
                   WorldScreen::DELETE_WAIT);
  }
  w.app->log_off();
}

}  // namespace ks2::client::screens::world
