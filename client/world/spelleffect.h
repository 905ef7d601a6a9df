// One-shot spell effects: an effect sheet played once at a map point, its picture frames
// at 15 a second added onto the scene as premultiplied light, and, when asked, the sound
// the sheet carries as a frame-table entry. The heal sparkle, the level-up burst and the
// fireworks are made here; the firework show (bank 900) plays the generated show sheet
// on its fixed schedule of shells.
//
// An effect's sheet that cannot be read (missing or corrupt) is caught where the effect
// is made: heal, level_up and firework then give nothing, and each such sheet is logged
// once. Sheet fireworks are capped like the show: at most MAX_SHEET_LIVE live and
// MAX_SHEET_SOUNDS of them sounding; more are dropped.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/assets/vexa/vexa.h"
#include "client/gfx/surface.h"

namespace ks2::client::audio {
class Audio;
}

namespace ks2::client::world::spelleffect {

inline constexpr double FRAME_SECONDS = 1.0 / 15.0;
inline constexpr std::string_view HEAL_SHEET = "ani/skl001.MDA";
inline constexpr std::string_view LEVEL_SHEET = "system/Icon.MDA";
inline constexpr int LEVEL_FRAMES = 10;  // frames 0 to 9
inline constexpr std::size_t MAX_SHEET_LIVE = 8;
inline constexpr std::size_t MAX_SHEET_SOUNDS = 2;

// The sheet's first sound entry in frame-table order: (label, WAVE bytes).
std::optional<std::pair<std::string, std::string>> _wave_blob(const assets::vexa::MDAFile& mda);

// What the world's and the battle's effect lists hold.
class OneShot {
 public:
  virtual ~OneShot() = default;
  virtual void update(double dt) = 0;
  virtual bool finished() const = 0;
  // `cam_x`, `cam_y`: the map point of the surface's top-left pixel.
  virtual void draw(SDL_Surface* surface, int cam_x, int cam_y) = 0;
};

class SpellEffect final : public OneShot {
 public:
  // Throws the asset store's error when the sheet cannot be read; frames that do not
  // decode (the sound entry, an index past the end) are skipped. `audio` may be null (silent).
  SpellEffect(assets::loader::AssetStore& assets, audio::Audio* audio, std::string sheet, double x, double y,
              std::optional<std::vector<int>> indices = std::nullopt, double scale = 1.0);

  void update(double dt) override { t += dt; }
  bool finished() const override;
  void draw(SDL_Surface* surface, int cam_x, int cam_y) override;
  void play_sound();
  // The frame showing now.
  std::size_t index() const;
  double seconds() const { return static_cast<double>(frames.size()) * FRAME_SECONDS; }

  std::string sheet;
  double x = 0.0;
  double y = 0.0;
  double t = 0.0;
  std::vector<std::pair<gfx::Surface, std::pair<int, int>>> frames;
  std::optional<std::pair<std::string, std::string>> _sound;

 private:
  audio::Audio* audio_ = nullptr;
};

// One shell of the show: launch, climb, burst offset and arc, and its clip in the sheet.
struct Shot {
  double t0 = 0.0;
  double rise = 0.0;
  double dx = 0.0;
  double dy = 0.0;
  double bow = 0.0;
  int first = 0;
  int frames = 0;
};

// The generated firework show (bank fireshow::BANK).
class FireworkShow final : public OneShot {
 public:
  // Room for one more show (booked when yes), `now` in seconds of the monotonic clock.
  static bool admit(std::optional<double> now = std::nullopt);
  // Whether the show just admitted plays its sound.
  static bool may_sound();
  static const std::vector<Shot>& _shots();  // design name: _shot_table (made on first use)

  FireworkShow(assets::loader::AssetStore& assets, audio::Audio* audio, double x, double y);
  void update(double dt) override { t += dt; }
  bool finished() const override;
  void draw(SDL_Surface* surface, int cam_x, int cam_y) override;
  void play_sound();
  void _blit(SDL_Surface* surface, int index, double x, double y);

  double x = 0.0;
  double y = 0.0;
  double t = 0.0;
  const std::vector<Shot>& shots;

 private:
  assets::loader::AssetStore* assets_;
  audio::Audio* audio_ = nullptr;
};

// The full-heal sparkle at the point, its sound played; nothing (logged once) when its
// sheet cannot be read.
std::unique_ptr<SpellEffect> heal(assets::loader::AssetStore& assets, audio::Audio* audio, double x, double y,
                                  double scale = 1.0);
// The level-up burst at the point, silent; nothing (logged once) when its sheet cannot be read.
std::unique_ptr<SpellEffect> level_up(assets::loader::AssetStore& assets, double x, double y);
// The firework of an effect bank lit at the point: the show, a sheet's effect, or nothing
// (no such bank, no room, an unreadable sheet).
std::unique_ptr<OneShot> firework(assets::loader::AssetStore& assets, audio::Audio* audio, std::int64_t bank,
                                  double x, double y, std::optional<double> now = std::nullopt);

// Logs, once per sheet, that an effect sheet cannot be read and what that costs.
void report_unreadable(std::string_view sheet, const std::exception& e, std::string_view consequence);

// The seconds of the monotonic clock the caps count on.
double monotonic_seconds();

namespace testing {
// Forgets the live shows and sheet fireworks and the sheets reported as unreadable.
void reset();
}  // namespace testing

}  // namespace ks2::client::world::spelleffect
