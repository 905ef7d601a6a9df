// The development world's Pet status panel: the Change Status button's frame stands clear
// of the Exp box beside it, so the box's figure never seems to run into the button.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/palette.h"

namespace ks2::test {
namespace {

namespace detail = devkit::world::detail;

bool gold_at(SDL_Surface* s, int x, int y) {
  std::uint32_t v = 0;
  std::memcpy(&v, static_cast<const std::uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  SDL_GetRGBA(v, s->format, &r, &g, &b, &a);
  const auto& gold = devkit::world::palette::GOLD;
  return r == gold.r && g == gold.g && b == gold.b;
}

TEST(DevWorldPetPanel, ChangeStatusStandsClearOfTheExpBox) {
  const auto panel = detail::pet_status_frame();
  ASSERT_TRUE(panel);
  ASSERT_EQ(panel->format->BytesPerPixel, 4);
  // The Exp box spans x 72 to 244 and rows 393 to 407; Change Status starts at 246. The
  // gap between them, and the box's own right edge, hold no gold of the button's frame
  // on the rows the button stands on.
  for (int y = 396; y <= 407; ++y)
    for (int x = 240; x <= 247; ++x) EXPECT_FALSE(gold_at(panel.get(), x, y)) << x << "," << y;
  // The frame is still drawn, inside the button's rect.
  bool framed = false;
  for (int y = 396; y <= 411; ++y) framed = framed || gold_at(panel.get(), 248, y);
  EXPECT_TRUE(framed);
}

}  // namespace
}  // namespace ks2::test
