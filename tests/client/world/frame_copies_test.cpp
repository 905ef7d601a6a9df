// The cache of copies made from frames: a frame let go takes its copies with it, and past
// either bound the least recently used copy goes.
#include "client/world/frame_copies.h"

#include <gtest/gtest.h>

#include <vector>

#include "client/gfx/surface.h"

namespace ks2::client::world {
namespace {

using Copies = FrameCopies<const SDL_Surface*, int>;

TEST(FrameCopies, FramesLetGoTakeTheirCopies) {
  Copies copies(16, 1 << 20);
  std::vector<gfx::Surface> frames;
  for (int i = 0; i < 4; ++i) {
    frames.push_back(gfx::make_surface({2, 2}, true));
    copies.keep(frames.back().get(), frames.back().get(), i, 16);
  }
  EXPECT_EQ(copies.size(), 4u);
  EXPECT_EQ(copies.bytes(), 64u);
  // The entry holds its frame: the surface outlives its owner's handle.
  SDL_Surface* gone = frames.front().get();
  frames.erase(frames.begin());
  EXPECT_EQ(gone->refcount, 1);
  ASSERT_NE(copies.find(gone), nullptr);
  gfx::Surface next = gfx::make_surface({2, 2}, true);
  copies.keep(next.get(), next.get(), 9, 16);
  EXPECT_EQ(copies.size(), 4u);  // the let-go frame's copy went, the new one came
  EXPECT_EQ(copies.find(gone), nullptr);
  EXPECT_EQ(copies.bytes(), 64u);
}

TEST(FrameCopies, BoundsDropTheLeastRecentlyUsed) {
  const struct { std::size_t max_entries, max_bytes, each; } cases[] = {{3, 1 << 20, 16}, {100, 48, 16}};
  for (const auto& c : cases) {
    Copies copies(c.max_entries, c.max_bytes);
    std::vector<gfx::Surface> frames;
    for (int i = 0; i < 3; ++i) {
      frames.push_back(gfx::make_surface({1, 1}, true));
      copies.keep(frames.back().get(), frames.back().get(), i, c.each);
    }
    ASSERT_NE(copies.find(frames[0].get()), nullptr);  // the first is now the most recent
    frames.push_back(gfx::make_surface({1, 1}, true));
    copies.keep(frames.back().get(), frames.back().get(), 3, c.each);
    EXPECT_EQ(copies.size(), 3u) << c.max_entries;
    EXPECT_LE(copies.bytes(), c.max_bytes);
    EXPECT_NE(copies.find(frames[0].get()), nullptr);
    EXPECT_EQ(copies.find(frames[1].get()), nullptr);
    EXPECT_NE(copies.find(frames[3].get()), nullptr);
  }
}

}  // namespace
}  // namespace ks2::client::world
