#include "tools/devkit/ink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/fonts.h"
#include "client/ui/text.h"
#include "core/error.h"
#include "tests/support/temp_dir.h"

namespace ks2::devkit::ink {
namespace {

namespace gfx = client::gfx;
namespace text = client::ui::text;

void reset_client_fonts() {
  text::reset();
  client::ui::fonts::reset();
}

// The development art's labels hold the very pixels the client's own lettering gives the
// same words and size, in both letterings, on a clear ground and on an opaque one: the
// generated install looks as the client draws, and a change to either lettering that
// parts them fails here.
TEST(Ink, LettersAsTheClientDoes) {
  const std::vector<std::string> words = {
      "A",        "Hp",           "Settings", "Sound effects", "gyp_q|j",
      "{[()]}@#", "Mail history", "W i l",    "ThE qUiCk FoX", "0123456789"};
  for (const char* lettering : {"classic", "modern"}) {
    test::ScopedEnv env("KS2_UI_FONT", lettering);
    reset_client_fonts();
    for (int size : {9, 11, 12, 16}) {
      EXPECT_EQ(height(size), text::font(size)->get_height()) << lettering << " " << size;
      for (const auto& w : words) {
        SCOPED_TRACE(std::string(lettering) + " " + std::to_string(size) + " \"" + w + "\"");
        EXPECT_EQ(width(w, size), text::text_width(w, size, true));
        for (bool clear : {true, false}) {
          gfx::Surface theirs = gfx::make_surface({160, 30}, clear);
          gfx::Surface ours = gfx::make_surface({160, 30}, clear);
          if (!clear) {
            gfx::fill(theirs.get(), {40, 50, 90, 255});
            gfx::fill(ours.get(), {40, 50, 90, 255});
          }
          const int drawn =
              text::blit(theirs.get(), 3, 4, w, client::ui::Colour{220, 180, 90}, size, true, true);
          EXPECT_EQ(draw(ours.get(), 3, 4, w, SDL_Color{220, 180, 90, 255}, size), drawn);
          EXPECT_TRUE(gfx::same_pixels(theirs.get(), ours.get()));
        }
      }
    }
  }
  reset_client_fonts();
}

TEST(Ink, NoWordsDrawNothing) {
  gfx::Surface s = gfx::make_surface({20, 20}, true);
  gfx::Surface before = gfx::copy_surface(s.get());
  EXPECT_EQ(draw(s.get(), 2, 2, "", SDL_Color{255, 255, 255, 255}, 12), 0);
  EXPECT_EQ(width("", 12), 0);
  EXPECT_TRUE(gfx::same_pixels(s.get(), before.get()));
}

// Words past ASCII are refused with their words named, not drawn in a face that may lack them.
TEST(Ink, RefusesWordsPastAscii) {
  gfx::Surface s = gfx::make_surface({20, 20}, true);
  try {
    draw(s.get(), 0, 0, "caf\xc3\xa9", SDL_Color{255, 255, 255, 255}, 12);
    FAIL() << "drew words past ASCII";
  } catch (const core::ValueError& e) {
    EXPECT_NE(std::string(e.what()).find("caf"), std::string::npos);
  }
  EXPECT_THROW(width("\xe5\x9b\xbd", 12), core::ValueError);
}

}  // namespace
}  // namespace ks2::devkit::ink
