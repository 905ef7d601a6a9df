// One fighter on the field: the render-side mirror of a fight member, with its battle
// sprite, where it stands and the looks its statuses put on it (looping art, colour
// flashes, grey).
//
// A fighter whose battle sheet is missing or broken (the server picks the number) still
// stands on the field as a plain placeholder figure, so the fight stays playable; each
// such sheet is logged once. The status art is reached through the StatusArtMaker seam,
// which draws nothing until the status-art module installs itself.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/net/session/mirror.h"
#include "client/world/battle/codes.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/sprite.h"

namespace ks2::client::world::battle {

// The looping art of one status on one fighter.
class StatusArt {
 public:
  virtual ~StatusArt() = default;
  // No frames: the status then wears nothing.
  virtual bool empty() const = 0;
  virtual void update(double dt) = 0;
  // Draws with the fighter's ground point at (x, y).
  virtual void draw(SDL_Surface* surface, int x, int y) = 0;
};
// The status-art module's services: a status's art for a fighter whose anchor lies
// `anchor_y` below its frame's top, and the flash colour of a list of flashing statuses
// `t` seconds after the last went on.
struct StatusArtMaker {
  std::function<std::unique_ptr<StatusArt>(assets::loader::AssetStore&, Status, int anchor_y, double scale)>
      art;
  std::function<std::optional<Rgb>(const std::vector<Status>& flashing, double t)> flash_colour;
};
// The installed maker (empty members: no art, no flash colour).
StatusArtMaker& status_art_maker();

// A glide in progress: from a point to another over a duration.
struct Glide {
  std::pair<double, double> from;
  std::pair<double, double> to;
  double duration = 0.0;
  double t = 0.0;
};

// The placeholder figure's size, its feet at the bottom middle.
inline constexpr int PLACEHOLDER_W = 40;
inline constexpr int PLACEHOLDER_H = 64;

class Unit {
 public:
  // Never throws for the sheet: a sheet that cannot be read gives the placeholder.
  Unit(assets::loader::AssetStore& assets, const net::session::FightMember& member, Point pos);
  Unit(const Unit&) = delete;
  Unit& operator=(const Unit&) = delete;

  net::session::FightMember m;
  std::uint32_t id = 0;
  std::string name;
  std::int64_t hp = 0;
  std::int64_t max_hp = 0;
  int speed = 1;
  Point home;
  std::array<double, 2> pos{};
  std::optional<Point> guard_spot;
  std::optional<Glide> glide;
  bool foe = false;
  // The fighter's sprite; nothing when its sheet is missing or broken (the placeholder).
  std::unique_ptr<BattleSprite> sprite;
  bool dead = false;
  bool gone = false;
  bool cross_down = false;
  bool crossed = false;
  std::set<Status> buffs;
  // Status art in the order the statuses went on.
  std::vector<std::pair<Status, std::unique_ptr<StatusArt>>> fx;
  std::vector<Status> flashing;
  std::set<Status> greyed;
  double status_t = 0.0;

  bool is_player() const { return m.type == 0; }
  bool is_pet() const { return m.type == 2; }
  bool is_ally() const { return (m.type == 0 || m.type == 2) && !foe; }
  bool stoned() const;
  bool grey() const { return !greyed.empty(); }

  void status_on(Status status);
  void status_off(Status status);
  void clear_statuses();
  void update_fx(double dt);
  std::optional<Rgb> flash_colour() const;
  void draw_fx(SDL_Surface* surface, int cam, bool under = false);
  // Draws the fighter with its feet at (x, y): its sprite, or the placeholder figure.
  void draw(SDL_Surface* surface, int x, int y);
  // Advances the sprite's pose clock.
  void update(double dt);

 private:
  assets::loader::AssetStore* _assets;
  gfx::Surface placeholder_;
};

// A new placeholder figure: a plain grey body and head with a dark outline.
gfx::Surface make_placeholder();

namespace testing {
// Forgets which sheets were reported as missing.
void reset_unit_reports();
}  // namespace testing

}  // namespace ks2::client::world::battle
