// The asset store over a pack, with a stand-in sheet decoder (the real one plugs into
// the same seam).
#include "client/assets/loader.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "client/platform/paths.h"
#include "core/error.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::assets::loader {
namespace {

using test::PackWriter;
using test::TempDir;

// A sheet written as text lines "label width height anchor_x anchor_y".
class TextSheet : public SheetFile {
 public:
  TextSheet(std::string_view text, int* decodes) : decodes_(decodes) {
    std::istringstream in{std::string(text)};
    Frame f;
    while (in >> f.label >> f.width >> f.height >> f.anchor_x >> f.anchor_y) frames_.push_back(f);
    if (frames_.empty()) throw core::DecodeError("not a test sheet");
  }
  Frame decode(int index, double hue, bool key_fill) const override {
    ++*decodes_;
    Frame f = frames_.at(static_cast<std::size_t>(index));
    f.rgba.assign(static_cast<std::size_t>(f.width * f.height * 4), static_cast<std::uint8_t>(hue));
    return f;
  }
  std::optional<std::string> directory_label(std::string_view group) const override {
    if (group == "idle") return "stand";
    if (group == "lost") return "nowhere";
    return std::nullopt;
  }
  std::optional<int> label_index(std::string_view label) const override {
    std::optional<int> found;
    for (std::size_t i = 0; i < frames_.size(); ++i) {
      if (frames_[i].label == label) found = static_cast<int>(i);
    }
    return found;
  }

 private:
  std::vector<Frame> frames_;
  int* decodes_;
};

class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string sheet = "stand 7 4 5 -3\nwide 5 2 0 0\nthin 1 1 0 0\nstand 3 3 1 1\n";
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 4, 2, 32, SDL_PIXELFORMAT_RGBA32);
    std::string png(4096, '\0');
    SDL_RWops* rw = SDL_RWFromMem(png.data(), static_cast<int>(png.size()));
    IMG_SavePNG_RW(s, rw, 0);
    png.resize(static_cast<std::size_t>(SDL_RWtell(rw)));
    SDL_RWclose(rw);
    SDL_FreeSurface(s);
    PackWriter()
        .add("system/Head.MDA", sheet)
        .add("npc/system/x.mda", sheet)
        .add("system/bad.mda", "")
        .add("system/c1meu005b.png", png, false)
        .write(tmp / "Interface.pak");
    root = std::make_unique<vfs::ArtPath>(vfs::PackNode(std::make_shared<vfs::PackFS>(tmp.path())));
    Decoders d;
    d.open_sheet = [this](const vfs::Buffer& bytes, bool fill) {
      fills.push_back(fill);
      return std::make_shared<TextSheet>(bytes.chars(), &decodes);
    };
    d.load_ani = [](const vfs::ArtPath& p) {
      AnimatedCursor c;
      c.hotspot = {9, 9};
      if (p.name() == "two.ani") {
        c.frames = {{2, 2, std::vector<std::uint8_t>(16, 1)}, {1, 1, std::vector<std::uint8_t>(4, 2)}};
        c.hotspot = {1, 0};
      }
      return c;
    };
    store = std::make_unique<AssetStore>(*root, d);
  }
  TempDir tmp;
  std::unique_ptr<vfs::ArtPath> root;
  std::unique_ptr<AssetStore> store;
  int decodes = 0;
  std::vector<bool> fills;
};

TEST_F(StoreTest, OneSheetAndOneSurfacePerSpellingOfAPath) {
  SDL_Surface* a = store->frame("System/Head.MDA", 0);
  SDL_Surface* b = store->frame("system/head.mda", 0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(&store->archive("SYSTEM/HEAD.mda"), &store->archive("system/head.mda"));
  EXPECT_EQ(decodes, 1);
  EXPECT_EQ(a->format->format, DISPLAY_FORMAT_ALPHA);
  EXPECT_EQ(a->w, 7);
  store->archive("npc/system/x.mda");
  EXPECT_EQ(fills, (std::vector<bool>{true, false}));
  EXPECT_EQ(store->anchor_count(), 1u);
}

TEST_F(StoreTest, ScaledFramesComeFromTheNativeSurface) {
  SDL_Surface* native = store->frame("system/head.mda", 0);
  EXPECT_EQ(store->frame("system/head.mda", 0, 0.0, false, 1.0005), native);
  EXPECT_NE(store->frame("system/head.mda", 0, 0.0, false, 1.002), native);
  EXPECT_NE(store->frame("system/head.mda", 0, 0.0, false, 0.998), native);
  struct Case {
    int index;
    double scale;
    int width;
  };
  for (const Case& c : std::vector<Case>{{0, 0.5, 4}, {1, 0.5, 2}, {2, 0.4, 1}}) {
    EXPECT_EQ(store->frame("system/head.mda", c.index, 0.0, false, c.scale)->w, c.width) << c.index;
  }
  SDL_Surface* s15 = store->frame("system/head.mda", 0, 0.0, false, 1.5);
  EXPECT_EQ(store->frame("system/head.mda", 0, 0.0, false, 1.50004), s15);
  EXPECT_EQ(s15->w, 10);  // 10.5 rounds to even
  EXPECT_EQ(decodes, 3);
}

TEST_F(StoreTest, ScaledOnlyCountsAsCached) {
  EXPECT_FALSE(store->cached("system/head.mda", 1));
  store->frame("system/head.mda", 1, 0.0, false, 1.5);
  EXPECT_TRUE(store->cached("System/Head.mda", 1));
  store->frame("system/head.mda", 1);
  EXPECT_EQ(decodes, 1);
}

TEST_F(StoreTest, HuesAndAnchors) {
  SDL_Surface* plain = store->frame("system/head.mda", 0, 0.0);
  SDL_Surface* ui = store->frame("system/head.mda", 0, 120.0);
  EXPECT_NE(plain, ui);
  EXPECT_NE(store->frame("system/head.mda", 0, -0.0), plain);  // a different bit pattern
  EXPECT_EQ(store->anchor_count(), 1u);
  auto [s, anchor] = store->frame_anchored("system/head.mda", 0, 0.0, false, 0.5);
  EXPECT_EQ(anchor, std::make_pair(2, -2));
  EXPECT_EQ(store->frame_anchored("system/head.mda", 0).second, std::make_pair(5, -3));
  EXPECT_EQ(store->frame_anchored("system/head.mda", 0, 0.0, false, 1.0005).second, std::make_pair(5, -3));
}

TEST_F(StoreTest, NonFiniteHuesAndScalesAreRefused) {
  for (double bad :
       {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
    EXPECT_THROW(store->frame("system/head.mda", 0, bad), core::ValueError);
    EXPECT_THROW(store->cached("system/head.mda", 0, bad), core::ValueError);
    EXPECT_THROW(store->frame("system/head.mda", 0, 0.0, false, bad), core::ValueError);
  }
  EXPECT_THROW(store->frame("system/head.mda", 0, 0.0, false, 0.0), core::ValueError);
  EXPECT_THROW(store->frame("system/head.mda", 0, 0.0, false, 1e9), core::ValueError);
  EXPECT_EQ(store->surface_count(), 1u);  // only the native frame the last call decoded
  EXPECT_EQ(decodes, 1);
}

TEST_F(StoreTest, GroupsLabelsAndFailures) {
  EXPECT_EQ(store->label("system/head.mda", "stand")->w, 3);  // the last of duplicate labels
  EXPECT_EQ(store->group("system/head.mda", "idle"), store->label("system/head.mda", "stand"));
  std::size_t before = store->surface_count();
  EXPECT_THROW(store->label("system/head.mda", "missing"), core::NotFoundError);
  EXPECT_THROW(store->group("system/head.mda", "none"), core::NotFoundError);
  EXPECT_THROW(store->group("system/head.mda", "lost"), core::NotFoundError);
  EXPECT_THROW(store->frame("system/head.mda", 40), std::out_of_range);
  EXPECT_EQ(store->surface_count(), before);
  EXPECT_THROW(store->frame("system/bad.mda", 0), core::DecodeError);
  EXPECT_THROW(store->frame("system/none.mda", 0), core::NotFoundError);
  AssetStore bare(*root, Decoders{});
  EXPECT_THROW(bare.frame("system/head.mda", 0), core::Error);
  EXPECT_THROW(bare.cursor("system/mouse0.ani"), core::Error);
}

// In development a store given no folder reads the default install: the art root is that folder.
TEST(DefaultInstall, IsTheFolderABareStoreReadsInDevelopment) {
  TempDir tmp;
  test::ScopedEnv no_packs("KS2_PACK_DIR", std::nullopt);
  paths::testing::set({.player_build = false, .repo = tmp.path()});
  vfs::testing::reset_root();
  AssetStore bare;
  ASSERT_NE(bare.install().path(), nullptr);
  EXPECT_EQ(*bare.install().path(), DEFAULT_INSTALL());
  vfs::testing::reset_root();
  paths::testing::reset();
}

TEST_F(StoreTest, BackgroundsAreNotCached) {
  SurfacePtr a = store->bmp("system/C1MEU005B.png");
  SurfacePtr b = store->bmp("system/c1meu005b.png");
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(a->format->format, DISPLAY_FORMAT);
  EXPECT_EQ(a->w, 4);
}

TEST_F(StoreTest, Cursors) {
  const auto& empty = store->cursor("system/mouse0.ani");
  EXPECT_TRUE(empty.surfaces.empty());
  EXPECT_EQ(empty.hotspot, std::make_pair(0, 0));
  EXPECT_EQ(&store->cursor("SYSTEM/MOUSE0.ani"), &empty);
  const auto& two = store->cursor("system/two.ani");
  ASSERT_EQ(two.surfaces.size(), 2u);
  EXPECT_EQ(two.surfaces[0]->w, 2);
  EXPECT_EQ(two.hotspot, std::make_pair(1, 0));
}

}  // namespace
}  // namespace ks2::client::assets::loader

namespace ks2::client::assets::loader {
namespace {

// Decoded frames are kept within a byte budget: the least recently used go first.
TEST_F(StoreTest, FramesAreKeptWithinAByteBudgetLeastRecentlyUsedFirst) {
  SDL_Surface* probe = store->frame("system/head.mda", 1);  // 5 x 2
  const std::size_t one = store->frame_bytes();
  store->frame_budget = 3 * one;  // room for three frames of that size
  for (double hue : {10.0, 20.0}) store->frame("system/head.mda", 1, hue);
  EXPECT_EQ(store->surface_count(), 3u);
  EXPECT_EQ(store->frame("system/head.mda", 1), probe);  // used again: now the most recent
  store->frame("system/head.mda", 1, 30.0);              // one past the budget
  EXPECT_EQ(store->surface_count(), 3u);
  EXPECT_LE(store->frame_bytes(), store->frame_budget);
  EXPECT_TRUE(store->cached("system/head.mda", 1));         // kept: used recently
  EXPECT_FALSE(store->cached("system/head.mda", 1, 10.0));  // the least recently used went
  EXPECT_TRUE(store->cached("system/head.mda", 1, 20.0));
  const int before = decodes;
  store->frame("system/head.mda", 1, 10.0);  // decoded again when asked again
  EXPECT_EQ(decodes, before + 1);
  // A scaled frame never lets its own native frame go.
  store->frame_budget = 1;
  SDL_Surface* big = store->frame("system/head.mda", 0, 0.0, false, 2.0);
  EXPECT_EQ(big->w, 14);
  EXPECT_TRUE(store->cached("system/head.mda", 0));
  EXPECT_EQ(store->surface_count(), 2u);
}

// Every pixel of a test frame holds its hue in all four bytes.
bool all_pixels(const SDL_Surface* s, std::uint8_t byte) {
  const std::uint32_t want = 0x01010101u * byte;
  for (int y = 0; y < s->h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const std::uint8_t*>(s->pixels) +
                                                             static_cast<std::ptrdiff_t>(y) * s->pitch);
    for (int x = 0; x < s->w; ++x) {
      if (row[x] != want) return false;
    }
  }
  return s->w > 0 && s->h > 0;
}

// A held frame that the store lets go stays whole until its holder draws again, and is
// then the store's own copy, decoded again.
TEST_F(StoreTest, AHeldFrameOutlivesItsDropAndIsAskedForAgain) {
  HeldFrame held = HeldFrame::anchored(*store, "system/head.mda", 0, 40.0);
  SDL_Surface* first = held.get().first;
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(held.get().second, std::make_pair(5, -3));
  const std::uint64_t drops = store->dropped();
  store->frame_budget = 1;  // each new frame lets the one before go
  store->frame("system/head.mda", 1);
  store->frame("system/head.mda", 2);
  ASSERT_GT(store->dropped(), drops);
  ASSERT_FALSE(store->cached("system/head.mda", 0, 40.0));
  EXPECT_TRUE(all_pixels(first, 40));  // the store let it go; the hold keeps it whole
  const int before = decodes;
  auto [again, anchor] = held.get();
  EXPECT_EQ(decodes, before + 1);
  EXPECT_TRUE(store->cached("system/head.mda", 0, 40.0));
  EXPECT_EQ(again, store->frame("system/head.mda", 0, 40.0));
  EXPECT_EQ(anchor, std::make_pair(5, -3));
  EXPECT_TRUE(all_pixels(again, 40));
  EXPECT_EQ(decodes, before + 1);
  // While the store lets nothing go, the hold draws the same surface without asking.
  EXPECT_EQ(held.get().first, again);
  EXPECT_EQ(decodes, before + 1);
}

// A frame a holder keeps alive is never let go for being idle: its memory stays in use,
// and the next ask finds it instead of decoding a second copy.
TEST_F(StoreTest, AHeldFrameIsNotLetGoForBeingIdle) {
  HeldFrame held = HeldFrame::anchored(*store, "system/head.mda", 1, 60.0);
  store->frame("system/head.mda", 2);
  const int before = decodes;
  for (std::uint64_t r = 0; r <= IDLE_ROUNDS; ++r) store->next_round();
  EXPECT_TRUE(store->cached("system/head.mda", 1, 60.0));
  EXPECT_FALSE(store->cached("system/head.mda", 2));
  EXPECT_EQ(store->frame("system/head.mda", 1, 60.0), held.get().first);
  EXPECT_EQ(decodes, before);
}

// A hold whose ask fails after a drop keeps drawing what it held; an empty hold is nothing.
TEST_F(StoreTest, AHeldFrameKeepsItsSurfaceWhenTheAskFails) {
  bool fail = false;
  HeldFrame held(*store, [&fail](AssetStore& s) {
    if (fail) throw core::NotFoundError("gone");
    return s.frame_anchored("system/head.mda", 1, 50.0);
  });
  SDL_Surface* first = held.get().first;
  store->frame_budget = 1;
  store->frame("system/head.mda", 2);
  fail = true;
  EXPECT_EQ(held.get().first, first);
  EXPECT_TRUE(all_pixels(first, 50));
  EXPECT_FALSE(HeldFrame());
  EXPECT_EQ(HeldFrame().get().first, nullptr);
}

// Frames no one asked for in the last rounds of use are let go; those asked for stay.
TEST_F(StoreTest, FramesUnaskedForSomeRoundsAreLetGo) {
  store->frame("system/head.mda", 0);
  store->frame("system/head.mda", 1);
  for (std::uint64_t r = 0; r < IDLE_ROUNDS; ++r) {
    EXPECT_EQ(store->next_round(), 0u);
    store->frame("system/head.mda", 1);  // asked for each round
  }
  const std::uint64_t drops = store->dropped();
  EXPECT_EQ(store->next_round(), 1u);  // frame 0: unasked for IDLE_ROUNDS + 1 rounds
  EXPECT_EQ(store->dropped(), drops + 1);
  EXPECT_FALSE(store->cached("system/head.mda", 0));
  EXPECT_TRUE(store->cached("system/head.mda", 1));
  EXPECT_EQ(store->surface_count(), 1u);
  for (std::uint64_t r = 0; r <= IDLE_ROUNDS; ++r) store->next_round();
  EXPECT_EQ(store->surface_count(), 0u);
  EXPECT_EQ(store->frame_bytes(), 0u);
}

// The log's figures: each sheet's kept frames summed, the spellings of a path as one, the
// largest first.
TEST_F(StoreTest, TheLargestSheetsAreTheirFramesBytesMostFirst) {
  store->frame("system/head.mda", 0);
  store->frame("System/Head.MDA", 1);
  store->frame("npc/system/x.mda", 0);
  const auto largest = store->largest_sheets(5);
  ASSERT_EQ(largest.size(), 2u);
  EXPECT_EQ(largest[0].first, "system/head.mda");
  EXPECT_EQ(largest[1].first, "npc/system/x.mda");
  EXPECT_GT(largest[0].second, largest[1].second);
  EXPECT_EQ(largest[0].second + largest[1].second, store->frame_bytes());
  EXPECT_EQ(store->largest_sheets(1).size(), 1u);
}

// A sheet none of whose frames was asked for in the last rounds goes with its anchors and
// is parsed again when next asked for; a sheet whose frames are in use stays.
TEST_F(StoreTest, IdleSheetsAreLetGoAndParsedAgain) {
  store->frame("system/head.mda", 0);
  store->archive("npc/system/x.mda");
  ASSERT_EQ(fills.size(), 2u);
  for (std::uint64_t r = 0; r < IDLE_ROUNDS; ++r) {
    store->next_round();
    store->frame("system/head.mda", 0);
  }
  EXPECT_EQ(store->sheet_count(), 2u);
  store->next_round();
  EXPECT_EQ(store->sheet_count(), 1u);
  store->archive("system/head.mda");
  EXPECT_EQ(fills.size(), 2u);  // in use through its frame: never parsed again
  store->archive("npc/system/x.mda");
  EXPECT_EQ(fills.size(), 3u);
  EXPECT_EQ(store->frame_anchored("system/head.mda", 0).second, std::make_pair(5, -3));
  for (std::uint64_t r = 0; r <= IDLE_ROUNDS; ++r) store->next_round();
  EXPECT_EQ(store->sheet_count(), 0u);
  EXPECT_EQ(store->anchor_count(), 0u);
  EXPECT_EQ(store->frame_anchored("system/head.mda", 3).second, std::make_pair(1, 1));
  EXPECT_EQ(fills.size(), 4u);
}

}  // namespace
}  // namespace ks2::client::assets::loader
