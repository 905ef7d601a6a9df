// The zone's NPCs on the world field: WorldNPC, one placed NPC playing its stand loop
// with its shadow, name label, hover and give-target marks, pixel hit test and, for the
// two guild-war statues, their team tint; and NPCLayer, every NPC of a zone (or of the
// live event spawns) ticked in lockstep, picked nearest the camera first, and carrying
// the hover and target marks on at most one NPC each.
//
// A frame that does not decode after the NPC was built never reaches the world's tick or
// drawing: the NPC shows its last good frame, the frame is not tried again, and the sheet
// is logged once. Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "client/assets/loader.h"
#include "client/world/namelabel.h"
#include "client/world/npc.h"
#include "core/seam.h"

namespace ks2::client::world::npc {

inline constexpr namelabel::Rgb NPC_TARGET_COLOR{255, 64, 40};
inline constexpr int HIT_PAD = 2;
inline constexpr std::int64_t CULL_MARGIN = 600;
inline constexpr double TOWNSFOLK_TICKS = 2.0;
// More reddened frames than this empty the cache before the next is stored.
inline constexpr std::size_t RED_MAX = 32;

// Whether the screen point (px, py) lies within `pad` pixels (on both axes) of a pixel of
// `frame` with alpha above 8, the frame's top-left being at (left, top). A frame of width
// or height 0 is never hit.
bool frame_hit(SDL_Surface* frame, std::int64_t left, std::int64_t top, std::int64_t px, std::int64_t py,
               int pad);

// Whether a pointer offset (dx, dy) from the ground point is inside the pointer box.
bool _near(std::int64_t dx, std::int64_t dy);
// The guild-war side a statue NPC belongs to (449 red, 450 blue; the design's `STATUE_TEAM`);
// 0 for every other NPC.
int _statue_team(std::int64_t npc_id);

struct ScreenRect {
  std::int64_t x = 0, y = 0;
  int w = 0, h = 0;
  friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

class WorldNPC {
 public:
  using Frame = LazyFrames::Pair;

  // Throws the store's error for a sheet it cannot read, core::DecodeError for a sheet
  // without a stand group, and the decode error of a first frame that does not decode.
  // `font` stands in for the label's font in tests.
  WorldNPC(assets::loader::AssetStore& assets, NPCRef definition, std::shared_ptr<ui::Font> font = nullptr);

  void step_tick() { ++_tick; }
  // The frame showing now; the last good one when it does not decode.
  Frame _current();
  // The index into the played group that tick `tick` of the stand loop shows.
  std::size_t index_at(std::int64_t tick) const;
  // Ticks from now until the stand loop shows another picture (a frame not yet fetched, or
  // not yet compared with the one shown, counts as another); `within` when it shows the
  // same for at least that many more ticks.
  int ticks_to_step(int within) const;
  int shadow_canvas();
  void set_hovered(bool on);
  void set_targeted(bool on);
  ScreenRect screen_rect(std::int64_t cam_x, std::int64_t cam_y);
  // Whether the ground point stands within CULL_MARGIN of a field of w x h seen from
  // (cam_x, cam_y): only then is anything of the NPC drawn there (its frame is not even
  // looked up otherwise).
  bool stands_near_field(int w, int h, std::int64_t cam_x, std::int64_t cam_y) const;
  bool hit(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y);
  // Shadow, figure and (with `with_label`) the name label. The world screen draws the
  // figures in depth order without their labels and the labels after every figure, so
  // that no one walking past hides an NPC's name.
  void draw(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y, double cover = 0.0,
            bool with_label = true);
  // The name label alone, `label_dy` pixels below its place under the ground point.
  void draw_label(SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y);
  // Where draw_label puts the label on `surface`; nothing when it draws none there.
  std::optional<SDL_Rect> label_drawn_box(const SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y);
  // The label's box in map pixels at its place (without `label_dy`); empty when the label
  // has no text.
  ScreenRect label_box();
  // The give-target look of a frame: its colours gone to red, cached per source frame.
  SDL_Surface* _reddened(SDL_Surface* frame);
  // Where two frames of the played group, `from` and `to`, differ, in the frames' own
  // pixels (an empty rectangle when they hold the same pixels): drawn at one place, the
  // figure changes only there. Nothing when either is not a frame of the group already
  // shown, when their sizes differ or when they cannot be compared. Each pair is compared
  // once.
  std::optional<SDL_Rect> change_between(const void* from, const void* to);
  // Everything draw puts on the field without the label (the shadow, and the frame with
  // the outline its look may add), in field pixels; nothing for a figure too far off the
  // field to be drawn at all.
  std::optional<SDL_Rect> drawn_box(const SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y);

  const NPCRef d;
  Group group;
  std::vector<double> holds;
  double _cycle = 1.0;
  namelabel::NameLabel label;
  // How far the label is lowered below its place so that it clears the labels of the
  // NPCs nearby (spread_labels); 0 for a label that overlaps none.
  int label_dy = 0;
  bool hovered = false;
  bool targeted = false;
  std::int64_t _tick = 0;
  KS2_TEST_SEAM std::size_t reddened_count() const { return red_.size(); }
  // The played group's frames, decoded on first access (the pet window's portrait reads them).
  LazyFrames& frames() { return frames_; }

 private:
  void recolour();
  void log_once(const std::exception& e);

  assets::loader::AssetStore& assets_;
  LazyFrames frames_;
  std::set<std::size_t> failed_;
  Frame last_{};
  std::shared_ptr<SDL_Surface> held_;         // last_'s surface
  std::optional<std::int64_t> current_tick_;  // the tick last_ was found for
  std::uint64_t current_dropped_ = 0;         // and the store's drop count then
  void _hold(const Frame& frame);
  struct Red {
    std::shared_ptr<SDL_Surface> source;  // held: the key's surface stays this one
    std::shared_ptr<SDL_Surface> red;
  };
  std::map<const SDL_Surface*, Red> red_;
  struct Change {
    const void* from;
    const void* to;
    std::optional<SDL_Rect> area;
  };
  std::vector<Change> changes_;
  std::uint64_t changes_dropped_ = 0;  // the store's count of frames let go when changes_ was made
  static constexpr std::size_t CHANGES_KEPT = 64;
  // The pair from -> to as compared before, while the store still holds what was compared.
  const Change* _compared(const void* from, const void* to) const;
  // Whether two fetched frames show the same picture in the same place, as far as known.
  bool _looks_alike(const LazyFrames::Pair* a, const LazyFrames::Pair* b) const;
  // Where draw puts the figure on `surface`: its ground point, frame, shadow canvas and the
  // boxes of its shadow and of its frame with the outline; nothing too far off the field.
  struct Placed {
    int x = 0, y = 0;
    Frame frame{};
    int canvas = 0;
    SDL_Rect under{}, body{};
  };
  std::optional<Placed> placed(const SDL_Surface* surface, std::int64_t cam_x, std::int64_t cam_y);
  // The shadow's canvas of the group it was last found for.
  struct Canvas {
    Group group;
    int width = 0;
  };
  std::optional<Canvas> canvas_;
  bool logged_ = false;
};

// How far each label of `boxes` (taken in the order given, the top of the map first) is
// lowered so that it clears the labels placed before it: a label keeps its place unless it
// meets one already placed, and then moves down just below it (again until it meets none,
// and never more than a screen's height). Labels that overlap nothing get 0. The boxes of
// `kept_clear` (the HUD's plates over the field, another name that keeps its place) count as
// placed before every label.
std::vector<int> label_drops(const std::vector<ScreenRect>& boxes,
                             std::span<const ScreenRect> kept_clear = {});

// Lowers the labels of NPCs that stand so close that their names would overlap: taken
// from the top of the map down (ground y, then x), each label keeps its place unless it
// meets a label already placed, and then moves down just below it (again until it meets
// none). Labels that overlap nothing stay where they are, and a label under one of
// `kept_clear`'s boxes moves down below it as well. The NPCs never move.
void spread_labels(const std::vector<WorldNPC*>& npcs, std::span<const ScreenRect> kept_clear = {});

// spread_labels for a frame drawn again and again: the labels are spread anew only when
// the NPCs, their places, their labels' boxes or the boxes kept clear are not those of the
// last spread, and otherwise given back the places that spread found.
class LabelSpread {
 public:
  void spread(const std::vector<WorldNPC*>& npcs, std::span<const ScreenRect> kept_clear = {});

 private:
  struct Seen {
    WorldNPC* npc = nullptr;
    std::int64_t x = 0, y = 0;
    ScreenRect box;
    friend bool operator==(const Seen&, const Seen&) = default;
  };
  std::vector<Seen> seen_;
  std::vector<ScreenRect> kept_clear_;
  std::vector<int> dy_;
};

class NPCLayer {
 public:
  // One WorldNPC per record that builds, in the records' order; the others are left out.
  NPCLayer(assets::loader::AssetStore& assets, const NPCList& definitions,
           std::shared_ptr<ui::Font> font = nullptr);

  void step_tick();
  // The NPC under the screen point, nearest the camera first (largest ground y; ties to
  // the one listed first); null for none.
  WorldNPC* at(std::int64_t px, std::int64_t py, std::int64_t cam_x, std::int64_t cam_y);
  void set_hover(WorldNPC* npc);
  void set_target(WorldNPC* npc);

  // Shared, so the world screen can key each NPC's cover fade by it.
  std::vector<std::shared_ptr<WorldNPC>> npcs;
  WorldNPC* hovered = nullptr;
  WorldNPC* targeted = nullptr;
};

}  // namespace ks2::client::world::npc
