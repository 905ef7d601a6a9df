// Stand-in art for the tests of the login screen and the character selection, made here
// (never taken from a real install): backgrounds with their captions and boxes, overlay
// sheets whose frames carry their word so that a golden image shows which piece stands
// where, portraits, figures and class descriptions.
//
//   ks2::test::KitArt art;
//   ks2::test::write_login_art(art);        // also the effects sheet the screen kit draws from
//   ks2::test::write_char_select_art(art);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/screen_kit_art.h"

namespace ks2::test {

// "system/c1meu008.jpg" (a BMP picture under the .jpg name), "system/c1meu008.MDA" and
// "system/Button.mda" in `art`'s folder.
void write_login_art(KitArt& art);
// The size of frame `index` of the stand-in overlay sheet.
std::pair<int, int> login_frame_size(int index);

// One frame of a stand-in sheet: a box of `fill` (a palette entry) with a rim, its word
// centred in white.
struct WordFrame {
  int w, h;
  std::string word;
  int fill;
};
// A sheet of such frames (palette entries 40 to 160 in steps of 20 are fills of distinct
// colours; the entry after a fill is its rim, the one after that its word).
std::string word_sheet(const std::vector<WordFrame>& frames);

// The character selection's art: both backgrounds (the create one with its four class
// circles, two gender toggles and the name field baked in), "system/c1meu011.MDA",
// "system/Head.MDA" (eight portraits), "system/Leader.mda" (figures at frames 8 to 15),
// "download/role0.txt" to "role7.txt", and "system/Button.mda".
void write_char_select_art(KitArt& art);

}  // namespace ks2::test
