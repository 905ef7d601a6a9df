// The battle's interface art, prepared once while the scene is built (art.cpp: read from
// the asset store and mended, or copied from another scene's, the fonts shared): the bar
// and its fills, the lit buttons and bottles, the bar's backing panel, the banner sprites,
// the portrait, the digit sets, the bursts and markers, the capture net and its sound, the
// fonts; and the item icons the bag's orders fetch as they are first shown.
//
// A read-mostly bundle: its members are plain. The scene holds it privately and hands it
// out read-only to its drawing; only set-up writes it (and the item icons' cache, as it
// fills). Also here: the readers of the field's background and of the capture net, the
// bar's backing panel, and the repairs of decoded interface frames (repairs.cpp). Main
// thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"

namespace ks2::client::ui {
class Font;
}
namespace ks2::client::assets::loader {
class AssetStore;
}

namespace ks2::client::world::battle {

// A frame placed by its anchor: drawing at (px - ax, py - ay) stands the anchor on (px, py).
struct Anchored {
  gfx::Surface surface;
  int ax = 0;
  int ay = 0;
};

// The capture net's sound: the cache key and the WAVE bytes.
using WebSound = std::pair<std::string, std::string>;

struct SceneArt {
  // The bar, its HP, MP and gauge fills, the lit bottles, buttons and pet buttons by their
  // keys, the lit AUTO, and the panel backing the bar.
  gfx::Surface bar;
  gfx::Surface hp_fill, mp_fill, charge_fill;
  std::map<std::string, gfx::Surface> quick_pot_frames;
  std::map<std::string, gfx::Surface> hover_frames;
  std::map<std::string, gfx::Surface> pet_hover_frames;
  gfx::Surface auto_hover;
  gfx::Surface underlay;
  // The awaiting slide, DANGER!, the instant kill and the away cross.
  gfx::Surface awaiting_sprite, danger_sprite, instakill_sprite, cross_sprite;
  gfx::Surface portrait;  // null: none
  // The damage digits (a null one is left out), the countdown's and the status turns'.
  std::array<gfx::Surface, 10> digits;
  std::array<gfx::Surface, 10> count_digits;
  std::array<gfx::Surface, 10> turn_digits;
  gfx::Surface miss_sprite, full_sprite;
  // The bag's item icons by item type, fetched as first shown.
  std::map<std::int64_t, gfx::Surface> _item_icons;
  gfx::Surface combo_sprite;  // null: none
  std::array<gfx::Surface, 10> combo_digits;
  // The hit burst, the character's crescents, the pet's lock ring, the capture net.
  std::vector<Anchored> hit_frames;
  std::vector<Anchored> crescents;
  std::vector<Anchored> lock_ring;
  std::vector<Anchored> web_frames;
  std::optional<WebSound> web_wav;
  std::shared_ptr<ui::Font> font, font_tag, font_small, font_banner;
};

// Repairs of interface frames: each answers a new surface and leaves its input as it was
// (repairs.cpp: the bar's cutout backed, the digits' stray pixels mended).
gfx::Surface close_bar_cutout(SDL_Surface* bar);
gfx::Surface clean_digits(SDL_Surface* digit);
gfx::Surface countdown_digit(SDL_Surface* digit);
gfx::Surface combo_digit(SDL_Surface* digit);

// The field's background for fight background `index` (a record of FIGHTBACK, clamped to
// the table) scaled to cover `wanted_w` x `fh`, and its slack beyond `fw`; a black `fw` x
// `fh` surface and 0 when it cannot be made (logged once).
std::pair<gfx::Surface, int> load_background(assets::loader::AssetStore& assets, std::int64_t index, int fw,
                                             int fh, int wanted_w);
// The capture net's "web" frames in table order and its RIFF sound cut to its own length;
// none and nothing when the sheet cannot be read (logged once).
std::pair<std::vector<Anchored>, std::optional<WebSound>> load_catch_net(assets::loader::AssetStore& assets);

// The bar's backing panel: the gradient from PANEL_TOP to PANEL_BOTTOM, cut away above the
// bar's first drawn pixel of each column (columns past the bar's width keep the gradient).
gfx::Surface make_underlay(SDL_Surface* bar);

namespace testing {
// Forgets which interface sheets were reported as failing.
void reset_art_reports();
}  // namespace testing

}  // namespace ks2::client::world::battle
