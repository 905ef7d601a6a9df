// One playing skill cast: the art of one effect bank (its control script, or its bare
// sheet when it has none) played once over the battle field, translated so that the
// middle of the script's layer box lands on the target, mirrored when the file faces the
// other way from the cast, timed by its own clock, with the extra banks its tuning
// composes (`parts`, driven by this clock) and its own sound cues.
//
// Everything the effect reads from the tuning record is bounded where it is read (the
// record may be the server's copy): gain 0..8, sprite_scale (and the whole scale a sprite
// is drawn at) 0.05..8, a scaled sprite's side at most 1024, delays, frame times and cue
// times at most 10 s, at most 16 composed banks and 64 cell entries; a value of
// the wrong kind keeps its default and is logged once. Missing or undecodable art gives
// no art, logged once per file; the cast plays on.
//
// Main thread only; the caches here (frame light, the folder index) are never touched by
// the battle preloader's thread.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/world/battle/cast_art.h"
#include "client/world/battle/skill_effect_files.h"
#include "client/world/battle/skill_fx_tuning.h"
#include "core/seam.h"

namespace ks2::client::world::battle::skill_fx {

inline constexpr double SHEET_FPS = 15.0;
inline constexpr double HUE = assets::vexa::UI_HUE_ROTATION;
inline constexpr double MAX_FRAME_SECONDS = 10.0;
inline constexpr double MAX_DELAY_SECONDS = 10.0;
// The longest a file of a cast draws, however many frames it has.
inline constexpr double MAX_CAST_SECONDS = 60.0;
inline constexpr double MAX_GAIN = 8.0;
inline constexpr double MIN_SPRITE_SCALE = 0.05;
inline constexpr double MAX_SPRITE_SCALE = 8.0;
// The largest side of a scaled effect sprite (a scaled frame is cut to it).
inline constexpr int MAX_SCALED_SIDE = 1024;
inline constexpr std::size_t MAX_LAYERS = 16;
// The most entries of a record's `sound` list that are read; the rest are left out.
inline constexpr std::size_t MAX_SOUND_ENTRIES = 64;
inline constexpr std::size_t MAX_CELL_ENTRIES = 64;

// The light a sheet frame puts on the screen, in thousands of fully white pixels
// (average colour's luma x pixels); measured once per (path without case, frame) and
// kept; 0.0 for a frame that cannot be had.
double frame_light(assets::loader::AssetStore& assets, std::string_view rel, int index);

struct CellOffset {
  double dx = 0.0;
  double dy = 0.0;
  double scale = 1.0;
  friend bool operator==(const CellOffset&, const CellOffset&) = default;
};

struct EffectOptions {
  bool single = false;
  std::optional<Json> tune;
  bool nested = false;
  std::int64_t skill = 0;
  double art_scale = 1.0;
  double pace = 1.0;
};

class SkillEffect final : public CastArt {
 public:
  // `target`: the points the effect is centred on (their mean; none: the caster).
  SkillEffect(assets::loader::AssetStore& assets, std::int64_t bank, FxPoint caster,
              std::vector<FxPoint> target, EffectOptions options = {});

  // ---- CastArt
  bool update(double dt) override;
  void draw(SDL_Surface* surface, std::pair<int, int> cam) override;
  bool done() const override { return done_; }
  double clock() const override { return t; }
  double duration() const override;
  double total_light() const override;
  const Json& tuning() const override { return tuning_; }
  std::vector<CastCue>& cues() override { return cues_; }
  int snap_cells(const std::vector<std::pair<double, double>>& first,
                 const std::vector<std::pair<double, double>>& then = {}) override;

  // ---- The clock
  double frame_seconds() const;
  double own_duration() const;
  int frame_index() const;

  CellOffset cell_offsets(int index) const;
  FxPoint _place(double sx, double sy) const;

  // ---- An editing tool's hooks (that tool is not part of this program)
  // Lays `fields` over the record and rebuilds what depends on them; the cast goes on.
  KS2_BY_DESIGN void retune(const Json& fields);
  // Where each cell of the current frame stands on the field.
  KS2_BY_DESIGN std::map<int, FxPoint> cell_anchors() const;

  // ---- State (read by tests and the tools)
  std::int64_t bank;
  double pace;
  double art_scale;
  FxPoint caster;
  std::int64_t skill;
  bool nested;
  std::vector<std::unique_ptr<SkillEffect>> parts;
  double light = 0.0;
  bool sheet_only = false;
  bool single;
  FxPoint target;
  double gain = 1.0, speed = 1.0, sprite_scale = 1.0, layout_scale_x = 1.0, layout_scale_y = 1.0;
  FxPoint shift;
  double depth_scale = 1.0;
  bool trim = true;
  double delay = 0.0;
  double t = 0.0;
  std::optional<AniFile> ani;
  std::vector<std::string> _sheets;
  std::vector<int> _len;
  std::vector<std::vector<std::shared_ptr<const std::string>>> _waves;
  FxPoint _centre;
  std::map<std::int32_t, int> _cell_of;
  int cell_count = 0;
  std::map<int, CellOffset> _cells;
  std::optional<CellCopy> _cell;
  int _lead = 0;
  int _frames = 0;
  bool _flip = false;

  KS2_TEST_SEAM std::size_t dim_entries() const { return _dim.size(); }

 private:
  bool _init_sheet();
  void _build_layers();
  void _apply_cells();
  void _apply_tuning();
  void _derive_span();
  void _derive_cues();
  void _draw_sheet(SDL_Surface* surface, std::pair<int, int> cam);
  // The gain rule at `at`: the gain's whole passes of the additive blend, then its fraction
  // once through the dimmed copy the effect keeps under `dim_key` (the sprite's key: its
  // sheet, frame and scale, never its address).
  void _blit_additive(SDL_Surface* surface, SDL_Surface* sprite, std::pair<int, int> at,
                      const std::string& dim_key);
  // (sprite or null, anchor); the sprite belongs to the store or to `_dim`.
  std::pair<SDL_Surface*, std::pair<int, int>> _sprite(int sheet, double frame, bool flip,
                                                       std::optional<double> scale = std::nullopt);
  SDL_Surface* _dimmed(SDL_Surface* sprite, const std::string& key, double frac);
  double _real(std::string_view field, double lo, double hi);

  assets::loader::AssetStore* assets_;
  Json tuning_;
  bool done_ = false;
  std::vector<CastCue> cues_;
  std::map<std::string, gfx::Surface> _dim;
};

// Installs the skill effect as the battle's cast-art maker.
void install();

namespace testing {
// Forgets the frame light measured, the folder index and the tuning reader's state.
void reset_all();
}  // namespace testing

}  // namespace ks2::client::world::battle::skill_fx
