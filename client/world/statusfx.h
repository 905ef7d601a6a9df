// What a battle fighter wears while a status holds on it: a looping effect sheet standing
// on its ground point (STATUS_ART, played by a StatusEffect), a flat colour flashing over
// its whole sprite (FLASH, flash_colour) or a grey, desaturated look (GREY).
//
// A status's tint comes from the built-in table or from the tint file (status_fx.json,
// possibly the server's synced copy), read again only when its path or modification time
// changes. Each channel is cut to a whole number and held to 0..255; an entry that is not
// a list of at least three is passed over (logged once per read of the file), and a file
// that does not parse, or holds a channel that is no number, gives no file tints at all
// (also logged once).
//
// Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/gfx/surface.h"
#include "rules/skills/skills.h"

namespace ks2::client::world::statusfx {

// The battle status ids are the skill rules' own.
using Status = rules::skills::Int;
using rules::skills::ST_CHAOS, rules::skills::ST_DOOM, rules::skills::ST_ENHANCE, rules::skills::ST_FRAILTY,
    rules::skills::ST_HASTE, rules::skills::ST_MAGIC_REFLECT, rules::skills::ST_PHYS_REFLECT,
    rules::skills::ST_POISON, rules::skills::ST_PROTECT, rules::skills::ST_SLEEP, rules::skills::ST_STUN;

inline constexpr std::string_view ADD = "add";
inline constexpr std::string_view ALPHA = "alpha";

using Rgb = std::array<int, 3>;

struct Art {
  std::string_view sheet;
  std::string_view tall;  // "" when the status has no tall copy
  std::string_view blend;
  std::optional<Rgb> tint;
};
// Status id -> its looping art.
const std::map<Status, Art>& STATUS_ART();
inline constexpr int TALL_ANCHOR = 150;
inline constexpr std::array<Status, 1> UNDER{ST_ENHANCE};
inline constexpr std::array<Status, 1> GREY{ST_FRAILTY};
// Status id -> the name its tint is looked up under in the tint file ("" for others): the
// design's `STATUS_NAMES` table, asked one status at a time.
std::string_view status_name(Status status);

// Status id -> flash colour.
const std::map<Status, Rgb>& FLASH();
inline constexpr double FLASH_ON = 0.25;
inline constexpr double FLASH_OFF = 0.25;
inline constexpr int FLASH_KEEP = 64;
inline constexpr double FRAME_SECONDS = 1.0 / 15.0;

// Where the tint file lies: data/status_fx.json of the tables until the content sync
// points it at the server's copy.
std::filesystem::path status_fx_path();
void set_status_fx_path(const std::filesystem::path& path);

// (sheet path, blend name) for a fighter whose anchor lies `anchor_y` rows above its ground
// point; nothing for a status without art.
std::optional<std::pair<std::string, std::string>> sheet_for(Status status, int anchor_y);
// The status's tint: the tint file's, else the built-in one, else nothing.
std::optional<Rgb> tint_of(Status status);
// The file tints in `text` (the tint file's whole contents), with the reasons entries were
// passed over (an entry that is no list of three channels, or one of whose channels is no
// number, is passed over alone). Throws core::DecodeError when the text as a whole cannot
// be read.
std::map<std::string, Rgb> parse_tints(std::string_view text, std::vector<std::string>* refused = nullptr);
// Why the text cannot be read as the tint file at all; nothing for a text that reads (the
// content sync asks it of the server's copy before it keeps it).
std::optional<std::string> tints_trouble(std::string_view text);

// The flash colour showing `t` seconds after the flash clock started, for the statuses
// flashing in the order they went on; nothing in the normal half of a cycle.
std::optional<Rgb> flash_colour(const std::vector<Status>& flashing, double t);

// The looping art of one status on one fighter.
class StatusEffect {
 public:
  // Throws the asset store's error when the sheet cannot be opened.
  StatusEffect(assets::loader::AssetStore& assets, Status status, int anchor_y = 0, double scale = 1.0);

  bool empty() const { return frames.empty(); }
  void update(double dt) { t += dt; }
  std::size_t frame_index() const;
  // The showing frame with its anchor on (x, y).
  void draw(SDL_Surface* surface, int x, int y);

  Status status = 0;
  double t = 0.0;
  std::vector<std::pair<gfx::Surface, std::pair<int, int>>> frames;
  std::string sheet;
  std::string blend{ADD};
};

namespace testing {
// Forgets the cached tints.
void reset_tint_cache();
}  // namespace testing

}  // namespace ks2::client::world::statusfx
