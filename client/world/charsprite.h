// The walking figure of every character in the world: how a world sheet
// (npc/Npc###a.mda) is read as a stand bank and a walk bank in the four facings, the
// facing of a movement vector, and CharacterSprite, which picks the frame to show and
// draws it on its ground point with the ground shadow under it.
//
// The sprite never lets a frame that does not decode reach the world's tick or its
// drawing: it shows its last good frame again (or nothing, before it had one) and logs
// once per sheet. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/world/npc.h"

namespace ks2::client::world::charsprite {

using npc::DIR_NE;
using npc::DIR_NW;
using npc::DIR_SE;
using npc::DIR_SW;

// A run of frames (first frame, count) and a bank: four spans in facing order.
using Span = npc::Group;
using Bank = std::array<Span, 4>;
using Holds = std::array<std::vector<double>, 4>;

// How a world sheet is read.
struct SpriteSet {
  Bank idle;
  std::optional<Bank> walk;         // nothing: the figure glides on its stand
  std::optional<Holds> idle_holds;  // derived sheets only: ticks each stand frame holds
  friend bool operator==(const SpriteSet&, const SpriteSet&) = default;
};

// Stand frames a second for a set without holds, unless IDLE_FPS_BY_FILE has the file.
inline constexpr double IDLE_FPS = 8.0;
double idle_fps_of(std::int64_t file);
// Movement ticks a stride: the walk plays its whole span once (times the file's cycles).
inline constexpr double STRIDE_TICKS = 16.0;
// Walk cycles a stride by file number (design name: WALK_CYCLES_BY_FILE, the table this
// answers: 17 plays 4.0, 18 plays 5.0, every other file 1.0).
double walk_cycles_of(std::int64_t file);
// The number of label groups a derived sheet must have for its walk to count.
inline constexpr std::size_t WALK_BANK_GROUPS = 8;

// The player sheets, span by span.
const std::map<std::int64_t, SpriteSet>& WORLD_SETS();

// The facing of a step (dx, dy); a zero component keeps prev's side on that axis.
int facing_from_vector(double dx, double dy, int prev);

// The set of a sheet that WORLD_SETS does not list, read off its labels and directory
// (nothing decoded). The store's error when the sheet cannot be read.
SpriteSet derived_sets(assets::loader::AssetStore& assets, std::string_view rel, std::int64_t file);
// derived_sets, refused (core::DecodeError) for a sheet without any stand frame or with a
// span outside its frame table: what a sheet number from the server must pass.
SpriteSet checked_sets(assets::loader::AssetStore& assets, std::string_view rel, std::int64_t file);
// The walk of a sheet whose pictures fall into exactly WALK_BANK_GROUPS label groups: the
// four groups that are not the stand (the last four when the stand comes first, else the
// first four); nothing for any other sheet or a stand that is not four groups.
std::optional<std::vector<Span>> walk_groups(const std::vector<Span>& groups, const std::vector<Span>& stand);

// ---- The sprite ------------------------------------------------------------------------

class CharacterSprite {
 public:
  // (surface owned by the asset store, anchor (ax, ay))
  using Frame = std::pair<SDL_Surface*, std::pair<int, int>>;
  using Gate = std::function<bool()>;

  // The sprite of sheet `file`. A listed sheet is not opened here; a derived one is, and
  // one without any stand frame is refused (core::DecodeError), as is one the store
  // cannot read (the store's error).
  CharacterSprite(assets::loader::AssetStore& assets, std::int64_t file);

  assets::loader::AssetStore& assets;
  const std::int64_t file;
  const std::string rel;
  Bank idle;
  Bank walk;  // the stand when the sheet has no walk
  double idle_fps = IDLE_FPS;
  // The stand's entries of the design's `_holds`: ticks each stand frame holds.
  std::optional<Holds> idle_holds;
  int facing = DIR_NW;
  bool moving = false;
  // A decode budget: true when one more frame not yet decoded may be decoded now.
  Gate gate;

  void set_motion(bool moving, double dx = 0.0, double dy = 0.0);
  void step_walk();
  void update(double dt);
  // The frame to show now; the last good one when this one does not decode; nothing when
  // no frame ever decoded.
  std::optional<Frame> _current();
  // Draws the figure standing on (x, y): the shadow, then the frame, tinted (each channel
  // times the tint's / 255) or else marked for its war team, under its cover level.
  void draw(SDL_Surface* surface, int x, int y, std::optional<gfx::Rgba> tint = std::nullopt,
            double cover = 0.0, int team = 0);
  // The median canvas width of the current facing's stand (0 when the sheet cannot be read).
  int shadow_canvas();
  // Top edges for the ground y: the frame shown now; the tallest of everything; the
  // tallest stand frame of the facing (under a gate, of those decoded so far).
  int top(int y);
  int head(int y);
  int stand_top(int y);

  // The frame index _current() shows now (before the decode budget).
  int _index() const;
  // The frame index the figure shows at time `t` of its clock, as it moves or stands now.
  int index_at(double t) const;
  // Seconds until the standing figure shows another frame (`within` when not before
  // then); 0 while it walks or while its frame waits to be decoded.
  double seconds_to_step(double within) const;
  double _t = 0.0;
  double _walk_pos = 0.0;

 private:
  // The frame, decoded through the store; nothing (logged once per sheet) when it does not
  // decode, and from then on without asking the store again.
  std::optional<Frame> fetch(int index);

  std::optional<Frame> last_;
  std::shared_ptr<SDL_Surface> last_held_;  // last_'s surface
  int last_index_ = -1;                     // the frame index last_ was asked for at
  std::uint64_t last_dropped_ = 0;          // and the store's count of frames let go then
  std::set<int> failed_;                    // frames that did not decode
  std::optional<int> head_;
  struct StandTop {
    int facing = 0;
    int height = 0;
    bool done = false;
  };
  std::optional<StandTop> stand_top_;
};

namespace testing {
// Forgets which sheets were logged.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::charsprite
