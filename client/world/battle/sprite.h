// One fighter's animation state over its battle sheet (npc/Npc<NNN>b.mda): the six banks
// it plays (stance, attack, cast, item, hurt, down) resolved from the sheet's directory
// with their fall-backs and the speed table's picks, its facing, its sound cue lists, its
// timing, and its pose and flash state; and the drawing of its current frame with its
// ground shadow, greyed, flattened to a status colour, lit by a flash and faded.
//
// A sheet that cannot be read or parsed makes construction throw SheetError (one kind the
// unit turns into a placeholder); a bank whose frames do not decode draws nothing and is
// logged once per sheet. Frames come from the asset store's shared cache and are never
// written: grey, flat, tinted and faded looks are drawn from copies.
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "client/world/battle/clocks.h"
#include "client/world/battle/geometry.h"
#include "client/world/battle/sheets.h"
#include "client/world/battle/sprite_bank.h"
#include "client/world/battle/sprite_cues.h"
#include "client/world/battle/sprite_timing.h"
#include "client/world/statusfx.h"
#include "core/error.h"
#include "core/seam.h"

namespace ks2::client::assets::vexa {
class MDAFile;
}

namespace ks2::client::world::battle {

// A battle sheet that cannot be opened or does not parse as a sheet.
KS2_DECLARE_ERROR(SheetError, core::Error);

// HIT_T, TINT_T (clocks.h) and ART_SCALE (geometry.h) pace and size the sprite.
// The share of its own shading a flattened sprite keeps (0..255): the status art's.
inline constexpr int FLASH_KEEP = statusfx::FLASH_KEEP;

// The battle sheet of a sheet number: "npc/Npc" + the number padded to three digits + "b.mda".
std::string battle_sheet(std::int64_t file);
// The facing a sprite resolves its banks for: the side's own when none is given, then
// swapped with its opposite on a sheet of `mirrored`.
int settle_facing(std::int64_t file, int side, std::optional<int> facing,
                  std::span<const std::int64_t> mirrored = MIRRORED_SHEETS);
// The label letter of a frame label: its first character lower-cased when that is a
// letter, else empty.
std::string label_letter(std::string_view label);

// A frame of a bank as the sprite keeps it: its index in the sheet's frame table and the
// point of it that stands on the fighter's ground point. The picture itself stays in the
// asset store, whose budget bounds what decoded art is kept.
struct SpriteFrame {
  int index = 0;
  int ax = 0;
  int ay = 0;
};
// A frame about to be drawn: the store's surface (valid until the store is next asked for
// another frame) and its anchor.
struct ShownFrame {
  SDL_Surface* image = nullptr;
  int ax = 0;
  int ay = 0;
  int index = 0;
};

// The most bytes of grey copies one sprite keeps; past it the copies are made afresh.
inline constexpr std::size_t GREY_BYTES_MAX = std::size_t{32} << 20;

class BattleSprite {
 public:
  // Throws SheetError when the sheet cannot be read or is not a sheet.
  BattleSprite(assets::loader::AssetStore& assets, std::int64_t file, int side,
               std::optional<int> facing = std::nullopt);

  assets::loader::AssetStore* assets;
  std::int64_t file;
  std::string rel;
  int side;
  double hurry = 1.0;
  int facing = 0;
  Bank stance;
  Bank attack;
  int cast_win = NPC_CAST_WIN;
  Bank cast;
  Bank item;
  Bank hurt;
  Bank down;
  double hit_t = 0.0;
  std::optional<Bank> win;
  CueList attack_wavs;
  CueList cast_wavs;
  CueList item_wavs;
  std::map<std::string, std::pair<std::string, std::shared_ptr<const std::string>>> wavs_by_label;
  bool bound = false;
  std::string pose = "stance";
  double _t = 0.0;
  bool _once = false;
  std::optional<Rgb> tint;
  double tint_t = 0.0;
  bool tint_hold = false;

  // ---- Banks ---------------------------------------------------------------------------
  const std::vector<Bank>& _groups() const { return ladder_.groups(); }
  const std::map<int, int>& _mc() const { return ladder_.commands(); }
  std::map<int, int> _anchors(int win) const { return ladder_.anchors(win); }
  std::optional<SlotOrder> _slot_order() const { return ladder_.slot_order(); }
  std::optional<Bank> _bank(int win, int facing) const { return ladder_.bank(win, facing); }
  std::set<Bank> _anchored_outside(int win) const { return ladder_.anchored_outside(win); }
  // The bank's frames, decoded through the store the first time (which checks that they
  // decode); throws the store's error for a frame that does not (nothing is kept, so a
  // later call tries again).
  const std::vector<SpriteFrame>& _frames(const Bank& bank);
  // The cast of a monster sheet that files a cast sound but anchors no cast facing: the
  // groups of the one label letter no anchored group claims, in the swing's slot.
  std::optional<Bank> _unanchored_cast() const;
  // One frame of a player sheet's hurt or down entry for the facing.
  std::optional<Bank> _pose(const PoseFrames& entries, int facing) const;
  // The bank a pose plays (the stance for "win" without a bank and for unknown names).
  Bank pose_bank(std::string_view name) const;

  // ---- Timing --------------------------------------------------------------------------
  double frame_time() const;
  const Holds& _holds(const Bank& group);
  Holds _bank_holds(const Bank& group, std::string_view pose = {});
  Holds _stance_holds(const Bank& group);
  double _swing_stretch(const Bank& group, std::string_view pose = {});
  double _tick_time(const Bank& group, std::string_view pose = {});
  double bank_duration(const Bank& group, std::string_view pose = {});
  double frame_start(const Bank& group, int index, std::string_view pose = {});
  double attack_duration();
  double cast_duration();
  double item_duration();
  double _idle_stretch(const Bank& group);
  int _held_index(const Bank& group, std::optional<double> tick = std::nullopt,
                  const std::optional<Holds>& holds = std::nullopt);
  double _retime_cue(double at);
  // The stance's steady body relative to the anchor; (0, 0, 1, 1) when nothing is solid
  // or the stance does not decode.
  BodyBox stance_body();

  // ---- Poses, flashes, drawing -----------------------------------------------------------
  void struck();
  void set_pose(std::string_view name, bool once = false);
  void flash(Rgb colour, bool hold = false);
  void clear_flash();
  void update(double dt);
  // The frame that shows now; nothing when its bank does not decode (logged once per sheet).
  std::optional<ShownFrame> current();
  // The width the ground shadow is sized from: the stance's median canvas.
  double shadow_canvas();
  // Draws the fighter with its feet at (x, y): shadow, then the frame, greyed, flattened to
  // `flat`, lit by `tint` (else the sprite's own flash) and faded to `alpha`. A flattened
  // frame is never greyed: the flash wins over the grey look.
  void draw(SDL_Surface* surface, int x, int y, std::optional<Rgb> tint = std::nullopt, int alpha = 255,
            std::optional<Rgb> flat = std::nullopt, bool grey = false);

  // How many grey copies are kept (one per decoded frame drawn grey).
  KS2_TEST_SEAM std::size_t grey_count() const { return grey_cache_.size(); }

 private:
  const assets::vexa::MDAFile& sheet() const;
  SDL_Surface* grey_of(const ShownFrame& frame);
  ShownFrame shown(const SpriteFrame& frame);
  void report(const std::exception& e) const;

  BankLadder ladder_;
  std::map<Bank, std::vector<SpriteFrame>> frames_cache_;
  std::map<int, gfx::Surface> grey_cache_;  // by frame index of this sheet
  std::size_t grey_bytes_ = 0;
  std::map<Bank, Holds> holds_cache_;
  std::optional<double> stretch_;
  gfx::Surface scratch_;  // the copy a flat, tinted or faded frame is drawn from
};

namespace testing {
// Forgets which sheets were reported as not decoding.
void reset_reports();
}  // namespace testing

}  // namespace ks2::client::world::battle
