// The fight desk: the taker of the fight's rows. A fight's start enters the battle scene
// (or waits for the scene on show to close, unless that fight's own messages come after it;
// our own fight ends a watched one at once; a watch nobody asked for is dropped), the other messages
// feed the running scene or, with no scene, show over the figures in the world; the scene owns the frame
// while it lasts, and its end brings the world back with the fight's gains, the revive after a defeat and the
// dialogue a scripted fight carries on.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "client/net/session/mirror/caps.h"
#include "client/net/session/mirror/fight.h"
#include "client/screens/world/desks/desk.h"
#include "core/capped_list.h"

namespace ks2::client::world::talk {
struct FightContext;
}

namespace ks2::client::screens::world {

class WorldScreen;

class FightDesk final : public Desk {
 public:
  explicit FightDesk(WorldScreen& world) : world_(world) {}
  std::span<const net::session::Taker> takers() const override;
  bool take(net::session::Taker taker, double dt) override;

  // The battle scene for a fight's start: the world's frame as its backdrop, the windows
  // and click modes closed, the walk dropped, the battle music.
  void enter(const net::session::FightMembers& start, bool spectate);
  // One frame of battle mode (the world's own step is skipped).
  void frame(double dt);
  // The battle sheets the next fight will likely need (the character's own, its battle
  // pet's, the party members') and the zone's wild species, handed to the preloader,
  // which decodes them in spare frames (preload.cpp) while no fight or dissolve runs.
  void want_preload();
  void pump_preload();

  // The start right behind a watch mark is watched, not fought, unless it names our
  // character; and a start that came while a scene was on.
  bool watch_next = false;                                             // the design's `_watch_next`
  std::optional<std::pair<net::session::FightMembers, bool>> pending;  // start, spectate
  // The fight on now is the player's own against other players (a duel): its end leaves
  // its result in the system messages.
  bool against_players = false;
  // The fight on now is watched, not fought.
  bool watching = false;
  // What the notice box says when the character got away from its fight.
  static constexpr std::string_view ESCAPED_LINE = "You got away from the fight.";
  // What the system messages say when a fight held behind the running one is given up.
  static constexpr std::string_view GIVEN_UP_LINE =
      "The next fight sent more than can be kept while this one closes; it is not shown. "
      "If you seem stuck, log in again.";
  // What the system messages say when the session could not keep a fight's start.
  static constexpr std::string_view NOT_KEPT_LINE =
      "The server sent a fight faster than it can be shown; it is not shown. "
      "If you seem stuck, log in again.";

 private:
  void finish();
  // A message of the running fight goes to its scene; one that comes after a start held
  // before this fight's end drops that start, and one after a start held past that end is
  // the next fight's and waits for its scene.
  void feed_running(const net::session::FightEntry& entry);
  // A message of the fight held past the running fight's end, kept for its scene. Its end
  // always finds room: the messages before it keep room for one. Past the held end what
  // finds no room is dropped (the end stays); before it the held fight is given up.
  void hold_for_next(const net::session::FightEntry& entry);
  // The held start and what it was sent are forgotten.
  void drop_held();
  // The held fight outgrew what the client keeps before its scene opens: it is dropped
  // whole, told on screen and in the log, and its later messages are dropped up to the
  // next start, so that no half of it opens or feeds another scene.
  void give_up_held();
  // The watched scene closes at once, with nothing to pay or say.
  void end_watch();
  void carry_on_dialogue(const client::world::talk::FightContext& ctx, bool won);
  // A portrait of the fight opens its resistance page (the pet's turns to the battle pet).
  void open_resistance(const std::string& face);
  WorldScreen& world_;
  // The start behind the last watch mark is of a watch nobody asked for.
  bool unasked_next_ = false;
  // What came after a start held past the running fight's end: the next fight's own
  // messages (its rounds, its end), fed to its scene when it opens.
  core::CappedList<net::session::FightEntry, net::session::FIGHT_EVENTS_MAX, net::session::FIGHT_EVENTS_BYTES>
      pending_feed_;
  // The running scene has had its end (or the mark that ends a watch).
  bool ended_ = false;
  // The held fight's end (or the mark that ends a watch) is among pending_feed_.
  bool held_ended_ = false;
  // The held fight was given up: its messages are dropped until the next start.
  bool given_up_ = false;
  // Said once for each held fight: what came past its end found no room.
  bool past_end_logged_ = false;
  // Said once: a start overtaken by its fight's messages (each fight), a watch nobody
  // asked for (each world screen).
  bool overtaken_logged_ = false;
  bool unasked_logged_ = false;
};

}  // namespace ks2::client::screens::world
