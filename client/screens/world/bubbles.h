// The world screen's speech boxes (bubbles.cpp): the boxes over the speakers' heads, lent
// to the battle while a fight lasts; and, while no battle scene shows a fight, the fight's
// face and away notices over the figures in the world.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>

#include "client/world/bubbles.h"

namespace ks2::client::net::session {
struct FightEntry;
}

namespace ks2::client::screens::world {

class WorldScreen;

// The away marks kept at once: every fighter of one fight, ten a side. A mark past them
// is dropped, so that a stream of marks for new units holds no more.
inline constexpr std::size_t MAX_AWAY_MARKS = 20;
// The log hears of these notices once a minute at most: a flood of them (a server that
// sends nothing else) costs the log a line a minute, not the lines of the log-in before.
inline constexpr double NOTICE_LOG_EVERY = 60.0;

class SpeechBoxes {
 public:
  explicit SpeechBoxes(WorldScreen& world) : world_(world) {}
  // Something shows over a figure (its faces move, its text blinks).
  bool any() { return layer.any() || !away.empty(); }
  // Something shows over the figure of `id`.
  bool over(std::int64_t id) { return layer.active(id) || away.contains(id); }
  // The boxes of the other players on the map, over their heads (after the whole world).
  void draw_others(SDL_Surface* surface);
  // The character's own box over its head point (the top of its dot when it has no figure).
  void draw_own(SDL_Surface* surface, int x, int head);
  // A face or away notice (or the end that clears the marks) of a fight no scene shows.
  void fight_notice(const net::session::FightEntry& entry);
  // A new zone: the marks of the fights seen in the last one go.
  void zone_loaded();

  client::world::bubbles::BubbleLayer layer;
  std::set<std::int64_t> away;  // the units marked away in a fight no scene shows
  // Seconds of a steady clock; a test's own clock in its place.
  std::function<double()> clock;

 private:
  // Logs `line` when the last line went out NOTICE_LOG_EVERY ago or more, with the count
  // of the notices held back since; else holds it back.
  void _log_notice(const std::string& line);

  WorldScreen& world_;
  double logged_at_ = -NOTICE_LOG_EVERY;
  std::size_t _held = 0;
  bool logged_ = false;
};

}  // namespace ks2::client::screens::world
