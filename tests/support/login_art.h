// Stand-in art for the login screen's tests, made here (never taken from a real install):
// the background picture with its two captions and recessed input boxes, and the
// overlay sheet of eight button frames, each carrying its word so that a golden image
// shows which button stands where.
//
//   ks2::test::KitArt art;
//   ks2::test::write_login_art(art);   // also the effects sheet the screen kit draws from
#pragma once

#include <string>
#include <utility>

#include "tests/support/screen_kit_art.h"

namespace ks2::test {

// "system/c1meu008.jpg" (a BMP picture under the .jpg name), "system/c1meu008.MDA" and
// "system/Button.mda" in `art`'s folder.
void write_login_art(KitArt& art);
// The size of frame `index` of the stand-in overlay sheet.
std::pair<int, int> login_frame_size(int index);

}  // namespace ks2::test
