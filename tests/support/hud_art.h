// Stand-in art for the HUD's tests (made here, never taken from an install): the HUD
// chrome sheet "system/c1meu018a.mda" (orb cluster with translucent groove interiors,
// information cluster, toolbar, party ring, six groove fills), the overlay sheet
// "system/c1meu018b.mda" (chat tabs, every button's hover and pressed sprite),
// "system/Head.MDA" (16 faces), "system/weather.MDA" (the dial), "system/MapButton.MDA"
// (frame 165, the envelope) and "system/Item.MDA" (the timed effects' icons).
//
//   ks2::test::KitArt art;
//   ks2::test::write_hud_art(art);
#pragma once

#include <utility>

#include "tests/support/screen_kit_art.h"

namespace ks2::test {

struct HudArtOptions {
  bool chrome = true;    // "system/c1meu018a.mda"
  bool overlays = true;  // "system/c1meu018b.mda"
  int heads = 16;        // frames of "system/Head.MDA" (0: no sheet)
};

void write_hud_art(KitArt& art, HudArtOptions options = {});

// Sizes of the generated sprites.
inline constexpr std::pair<int, int> HUD_TOOLBAR_SPRITE{30, 30};  // every toolbar hover/pressed frame
inline constexpr std::pair<int, int> HUD_INFO_SPRITE{22, 22};     // every hex hover/pressed frame
inline constexpr std::pair<int, int> HUD_FILL{112, 13};           // every groove fill
inline constexpr std::pair<int, int> HUD_HEAD{50, 50};

}  // namespace ks2::test
