// The guild-war line (guildwar.cpp): on the battleground a plate at the top of the
// interface shows the two guilds with their scores from this character's side, the clock
// of the round's phase (counted down locally between the server's pushes) and whether the
// character holds a point.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace ks2::client::screens::world {

class WorldScreen;

class GuildWarLine {
 public:
  explicit GuildWarLine(const WorldScreen& world) : world_(world) {}
  // The line and its side's team; nothing when none shows.
  std::optional<std::pair<std::string, std::int64_t>> line() const;
  // The plate with the line, centred at the top of the interface.
  void draw(SDL_Surface* surface) const;

 private:
  const WorldScreen& world_;
};

}  // namespace ks2::client::screens::world
