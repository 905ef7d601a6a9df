// Terrain tiles: the JPEG marker walk over byte tables, the IMG_HEAD grid, maps stitched
// from writer-made files on the pool (1 and 4 workers) and by the scan, the size checks,
// and the winter art.
#include "client/world/mapfile.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include "client/gfx/surface.h"
#include "client/platform/paths.h"
#include "core/error.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::mapfile {
namespace {

namespace vfs = assets::vfs;
using test::MapWriter;

// Takes ints so that values such as 0xFF need no cast in the tables, and builds a std::string so
// that zero bytes are kept; a C string would end at the first one.
std::string bytes_of(std::initializer_list<int> v) {
  std::string s;
  for (int b : v) s.push_back(static_cast<char>(b));
  return s;
}

TEST(JpegWalk, MarkerTables) {
  // The expected end is an offset into the whole buffer, one past the FF D9, and not a length from
  // start: the picture after "xyz" starts at 3 and ends at 7. A walk that fails gives -1.
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t start;
    std::int64_t end;
  };
  // An APP1 segment that holds a whole JPEG of its own: its FF D9 lies inside the
  // segment and is skipped with it.
  std::string app1_inner = bytes_of({0xFF, 0xD8, 0xFF, 0xD9});
  // The length 00 06 counts its own two bytes and the four of the inner picture, so the skip lands
  // on FF DA. The right end is 18; a plain search for FF D9 would stop at 10, inside the segment.
  std::string app1 = bytes_of({0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x06}) + app1_inner +
                     bytes_of({0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22, 0xFF, 0xD9});
  // Within a scan, FF 00 is a data byte and FF D3 a restart, so neither ends it; the end is 15
  // there and the trailing 77 stays outside. Between segments the walk is strict: once a segment's
  // length is used up an FF must follow, and a stray 12 fails the walk even though an FF D9 comes
  // right after it.
  const std::vector<Case> cases = {
      {"segment then end", bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x01, 0x02, 0xFF, 0xD9}), 0, 10},
      {"APP1 with an embedded JPEG", app1, 0, static_cast<std::int64_t>(app1.size())},
      {"stuffed bytes and restarts",
       bytes_of(
           {0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF, 0x00, 0x22, 0xFF, 0xD3, 0x33, 0xFF, 0xD9, 0x77}),
       0, 15},
      {"fill bytes", bytes_of({0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xD9}), 0, 6},
      {"restart and TEM markers", bytes_of({0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0x01, 0xFF, 0xD9}), 0, 8},
      {"after other bytes", "xyz" + bytes_of({0xFF, 0xD8, 0xFF, 0xD9}), 3, 7},
      {"scan cut short", bytes_of({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0x22}), 0, -1},
      {"scan ends in a lone FF", bytes_of({0xFF, 0xD8, 0xFF, 0xDA, 0x00, 0x02, 0x11, 0xFF}), 0, -1},
      {"length bytes past the end", bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00}), 0, -1},
      {"segment past the end", bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x40, 0x00, 0x01}), 0, -1},
      {"no marker where one belongs", bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0x12, 0xFF, 0xD9}), 0,
       -1},
      {"no end of image", bytes_of({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02}), 0, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(_jpeg_end(core::as_bytes(c.bytes), c.start), c.end) << c.name;
}

TEST(JpegWalk, RealTilesEndAtTheirEndOfImage) {
  std::string a = test::tile_jpeg(200, 30, 30), b = test::tile_jpeg(30, 200, 30);
  // Tiles lie back to back, so the end of one walk is the start of the next.
  std::string both = a + b;
  EXPECT_EQ(_jpeg_end(core::as_bytes(both), 0), static_cast<std::int64_t>(a.size()));
  EXPECT_EQ(_jpeg_end(core::as_bytes(both), a.size()), static_cast<std::int64_t>(both.size()));
  // The last tile cut short fails its walk.
  std::string cut = both.substr(0, both.size() - 100);
  // Losing the last 100 bytes takes the FF D9 with them, and the walk must not report the end of
  // the buffer in its place.
  EXPECT_EQ(_jpeg_end(core::as_bytes(cut), a.size()), -1);
}

TEST(ImgHead, Grid) {
  std::string with = MapWriter().grid(16, 8, 2, 2).image_head(1600, 1200, 2, 3).bytes();
  EXPECT_EQ(_grid(core::as_bytes(with), "m"), (Grid{1600, 1200, 2, 3}));
  // A map without an IMG_HEAD gives an empty grid and no error, while a tag with too few bytes
  // behind it throws.
  EXPECT_FALSE(_grid(core::as_bytes(MapWriter().grid(16, 8, 2, 2).bytes()), "m"));
  std::string cut = "....IMG_HEAD" + std::string(40, '\0');
  EXPECT_THROW(_grid(core::as_bytes(cut), "m"), core::DecodeError);
}

// Colours of the tiles, one per cell, distinct enough to survive JPEG.
const std::uint8_t COLOURS[9][3] = {{200, 40, 40},  {40, 200, 40},  {40, 40, 200},
                                    {200, 200, 40}, {40, 200, 200}, {200, 40, 200},
                                    {120, 120, 30}, {30, 120, 120}, {220, 220, 220}};

// The tiles are encoded once and shared by the tests, in the order of COLOURS, so tile k is
// checked against COLOURS[k].
const std::vector<std::string>& tiles() {
  static const std::vector<std::string> made = [] {
    std::vector<std::string> out;
    for (auto& c : COLOURS) out.push_back(test::tile_jpeg(c[0], c[1], c[2]));
    return out;
  }();
  return made;
}

// JPEG is lossy, so each channel may be off by 12. Alpha does not go through JPEG and must be
// exactly 255.
void expect_colour_near(SDL_Surface* s, int x, int y, const std::uint8_t* want) {
  gfx::Rgba p = gfx::pixel(s, x, y);
  EXPECT_NEAR(p.r, want[0], 12) << x << "," << y;
  EXPECT_NEAR(p.g, want[1], 12) << x << "," << y;
  EXPECT_NEAR(p.b, want[2], 12) << x << "," << y;
  EXPECT_EQ(p.a, 255);
}

MapSurface load(const std::string& bytes) {
  // The name given here is the one that the error cases look for in the message.
  return load_map_bytes(core::as_bytes(bytes), "Map900.map");
}

class TerrainTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { testing::set_decode_threads(GetParam()); }
  // The thread count is shared state: without this the tests that run later would decode with the
  // last parameter.
  void TearDown() override { testing::set_decode_threads(DECODE_THREADS); }
};

TEST_P(TerrainTest, AGridOfSixTilesOnThePool) {
  MapWriter w;
  w.grid(16, 8, 2, 2).image_head(2400, 1200, 3, 2);
  for (int k = 0; k < 6; ++k) w.tile(tiles()[static_cast<std::size_t>(k)]);
  // The counter runs on across tests, so only the difference tells what this load did.
  const auto before = testing::pool_decodes();
  MapSurface m = load(w.bytes());
  EXPECT_EQ(testing::pool_decodes() - before, 6u);
  EXPECT_EQ(m.width, 2400);
  EXPECT_EQ(m.height, 1200);
  EXPECT_EQ(m.cols, 3);
  EXPECT_EQ(m.rows, 2);
  ASSERT_EQ(gfx::size_of(m.surface.get()), (gfx::Size{2400, 1200}));
  // Tiles fill the grid row by row, and each is sampled at its centre, away from its neighbours'
  // edges. Tile 4 is column 1, row 1, so its point is (1200, 900).
  for (int k = 0; k < 6; ++k)
    expect_colour_near(m.surface.get(), (k % 3) * 800 + 400, (k / 3) * 600 + 300, COLOURS[k]);
}

TEST_P(TerrainTest, ASmallerPictureBesideTheTilesIsNeverPlaced) {
  MapWriter w;
  // The small picture sits between the two tiles on purpose: if it took a cell, the second tile
  // would be pushed out of cell 1 and the check at x = 1200 would fail.
  w.grid(16, 8, 2, 2)
      .image_head(1600, 600, 2, 1)
      .tile(tiles()[0])
      .tile(test::jpeg_of(64, 48, 255, 255, 255))
      .tile(tiles()[1]);
  const auto before = testing::pool_decodes();
  MapSurface m = load(w.bytes());
  // The fast road held, and the small picture's header kept it from the decoder.
  EXPECT_EQ(testing::pool_decodes() - before, 2u);
  expect_colour_near(m.surface.get(), 400, 300, COLOURS[0]);
  expect_colour_near(m.surface.get(), 1200, 300, COLOURS[1]);
}

INSTANTIATE_TEST_SUITE_P(Workers, TerrainTest, ::testing::Values(1, 4));

TEST(Terrain, OneTileNeverUsesThePool) {
  MapWriter w;
  w.grid(16, 8, 2, 2).image_head(800, 600, 1, 1).tile(tiles()[2]);
  const auto before = testing::pool_decodes();
  MapSurface m = load(w.bytes());
  // The pool's count stays put although a tile is decoded, so a lone tile is decoded outside the
  // pool.
  EXPECT_EQ(testing::pool_decodes(), before);
  EXPECT_EQ(m.width, 800);
  expect_colour_near(m.surface.get(), 400, 300, COLOURS[2]);
}

TEST(Terrain, MissingAndExtraTiles) {
  MapWriter five;
  five.grid(16, 8, 2, 2).image_head(2400, 1200, 3, 2);
  for (int k = 0; k < 5; ++k) five.tile(tiles()[static_cast<std::size_t>(k)]);
  MapSurface m = load(five.bytes());
  EXPECT_EQ(m.width, 2400);
  const std::uint8_t black[3] = {0, 0, 0};
  // The grid sets the picture's size, not the number of tiles: the sixth cell, centred at (2000,
  // 900), has no tile and stays black.
  expect_colour_near(m.surface.get(), 2000, 900, black);
  expect_colour_near(m.surface.get(), 1200, 900, COLOURS[4]);

  MapWriter extra;
  extra.grid(16, 8, 2, 2).image_head(1600, 600, 2, 1);
  for (int k = 0; k < 3; ++k) extra.tile(tiles()[static_cast<std::size_t>(k)]);
  m = load(extra.bytes());
  // The third tile has no cell in a grid of two, so it is dropped and the picture does not grow.
  EXPECT_EQ(gfx::size_of(m.surface.get()), (gfx::Size{1600, 600}));
}

TEST(Terrain, WithoutAGridTheTilesLieInANearSquare) {
  struct Case {
    int tiles;
    int cols;
    int rows;
  };
  // The figures agree with columns as the square root of the count, rounded, and rows as the count
  // over columns, rounded up. Six gives 2.45, so 2 by 3; seven gives 2.65, so 3 by 3 with two
  // cells left empty.
  for (Case c : {Case{6, 2, 3}, Case{7, 3, 3}, Case{2, 1, 2}}) {
    MapWriter w;
    w.grid(16, 8, 2, 2);
    for (int k = 0; k < c.tiles; ++k) w.tile(tiles()[static_cast<std::size_t>(k)]);
    MapSurface m = load(w.bytes());
    EXPECT_EQ(m.cols, c.cols) << c.tiles;
    EXPECT_EQ(m.rows, c.rows) << c.tiles;
    EXPECT_EQ(m.width, c.cols * 800);
    EXPECT_EQ(m.height, c.rows * 600);
    // The last tile shows that the order holds to the end: of seven, index 6 falls in column 0,
    // row 2, at (400, 1500).
    expect_colour_near(m.surface.get(), ((c.tiles - 1) % c.cols) * 800 + 400,
                       ((c.tiles - 1) / c.cols) * 600 + 300, COLOURS[c.tiles - 1]);
  }
}

// Repeated tiles far past the grid (or past any drawable layout) are never all decoded
// and held: the collection stops once the grid is full, on both roads.
TEST(Terrain, TilesPastTheGridAreNeitherDecodedNorKept) {
  struct Case {
    const char* name;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> grid;
    std::uint64_t most_decodes;
    bool loads;
  };
  // Decodes are allowed a batch beyond the grid, so the bound for two cells moves with
  // DECODE_THREADS, the count that TerrainTest puts back in its TearDown. Without a grid, one tile
  // more than can be laid out is enough to know that the map fails.
  const std::uint64_t batch = DECODE_THREADS * 2;
  const Case cases[] = {
      {"one cell", std::pair{1u, 1u}, 1, true},
      {"two cells", std::pair{2u, 1u}, 2 + (2 + batch), true},
      {"no grid", std::nullopt, MAX_LAID_OUT_TILES + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MapWriter w;
    w.grid(16, 8, 2, 2);
    if (c.grid) w.image_head(c.grid->first * 800, c.grid->second * 600, c.grid->first, c.grid->second);
    // 400 has to stay above MAX_LAID_OUT_TILES, or the case without a grid would load instead of
    // throwing.
    for (int k = 0; k < 400; ++k) w.tile(tiles()[static_cast<std::size_t>(k % 6)]);
    // Counts all decodes, not just the pool's: a single cell never reaches the pool and would show
    // none there.
    const auto before = testing::decodes();
    if (c.loads) {
      MapSurface m = load(w.bytes());
      // The grid is read without a check, so a case marked as loading must have one.
      EXPECT_EQ(m.cols, static_cast<int>(c.grid->first));
      expect_colour_near(m.surface.get(), 400, 300, COLOURS[0]);
    } else {
      EXPECT_THROW(load(w.bytes()), core::DecodeError);  // more tiles than any picture drawn
    }
    // Checked after a throw as well, so a map that is refused may not decode its 400 tiles first.
    EXPECT_LE(testing::decodes() - before, c.most_decodes);
  }
}

// A JPEG whose header claims a huge picture is passed over without decoding it.
TEST(Terrain, AHeaderOfAnotherSizeIsNeverDecoded) {
  const std::string small = test::jpeg_of(64, 48, 255, 255, 255);
  EXPECT_FALSE(_may_be_tile(core::as_bytes(small), 0));
  EXPECT_TRUE(_may_be_tile(core::as_bytes(tiles()[0]), 0));
  EXPECT_TRUE(
      _may_be_tile(core::as_bytes(std::string("\xFF\xD8\xFF\xD9")), 0));  // no header: the decoder judges
  MapWriter w;
  // The small picture comes first and the grid has a single cell, so the load is right only if the
  // picture is passed over and the tile behind it takes the cell.
  w.grid(16, 8, 2, 2).image_head(800, 600, 1, 1).tile(small).tile(tiles()[1]);
  const auto before = testing::decodes();
  MapSurface m = load(w.bytes());
  EXPECT_EQ(testing::decodes() - before, 1u);
  expect_colour_near(m.surface.get(), 400, 300, COLOURS[1]);
}

// A map that holds no tile (down to a file of its MAP_HEAD alone) lays out a black
// picture of its grid, or of one column and no row without one; so does a grid of no row.
TEST(Terrain, MapsWithoutATileAreBlack) {
  std::string head_only = MapWriter().grid(16, 8, 50, 75).no_event().no_control().bytes();
  head_only.resize(300);
  struct Case {
    const char* name;
    std::string bytes;
    int cols, rows;
  };
  // The 50 by 75 given to grid() has no say in the picture's size; only the image head's columns
  // and rows do. Zero columns pass here because no tile has to be placed, while the same head with
  // a tile is an error in the next test.
  const std::vector<Case> cases = {
      {"a 300-byte file of its MAP_HEAD", head_only, 1, 0},
      {"no tile", MapWriter().grid(16, 8, 2, 2).bytes(), 1, 0},
      {"a grid with no tile", MapWriter().grid(16, 8, 2, 2).image_head(1600, 600, 2, 1).bytes(), 2, 1},
      {"no row", MapWriter().grid(16, 8, 2, 2).image_head(800, 0, 1, 0).tile(tiles()[0]).bytes(), 1, 0},
      {"no column and no tile", MapWriter().grid(16, 8, 2, 2).image_head(0, 600, 0, 1).bytes(), 0, 1},
  };
  const std::uint8_t black[3] = {0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const MapSurface m = load(c.bytes);
    EXPECT_EQ(m.cols, c.cols);
    EXPECT_EQ(m.rows, c.rows);
    EXPECT_EQ(m.width, c.cols * TILE_W);
    EXPECT_EQ(m.height, c.rows * TILE_H);
    ASSERT_TRUE(m.surface);
    // With no row the height is 0, yet the surface must still hold a pixel, since its last one is
    // read below. So the surface may be larger than the map's own size, and is not compared for
    // equality.
    EXPECT_GE(m.surface->w, m.width);
    EXPECT_GE(m.surface->h, m.height);
    expect_colour_near(m.surface.get(), m.surface->w - 1, m.surface->h - 1, black);
  }
}

TEST(Terrain, MapsThatCannotBeLaidOutAreErrorsThatNameTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // At 0xFFFFFFFF columns, a width worked out in 32 bits would wrap round to something that looks
  // usable. 41 columns make 32800 px across; 40 by 40 make 32000 by 24000, which is 768 million
  // pixels.
  const std::vector<Case> cases = {
      {"zero columns", MapWriter().grid(16, 8, 2, 2).image_head(0, 600, 0, 1).tile(tiles()[0]).bytes()},
      {"columns at their limit",
       MapWriter().grid(16, 8, 2, 2).image_head(0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu).tile(tiles()[0]).bytes()},
      {"too wide", MapWriter().grid(16, 8, 2, 2).image_head(0, 0, 41, 1).tile(tiles()[0]).bytes()},
      {"too many pixels", MapWriter().grid(16, 8, 2, 2).image_head(0, 0, 40, 40).tile(tiles()[0]).bytes()},
      {"the IMG_HEAD cut short", std::string("IMG_HEAD") + std::string(20, '\0')},
  };
  for (const Case& c : cases) {
    try {
      load(c.bytes);
      // Marks the failure without leaving the loop, so the cases after it still run.
      ADD_FAILURE() << c.name << ": no error";
    } catch (const core::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find("Map900.map"), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

TEST(Terrain, ATruncatedLastTileIsHandedToTheDecoderWhole) {
  MapWriter w;
  w.image_head(1600, 600, 2, 1).tile(tiles()[0]);
  // The half tile is appended behind the finished map, so the file ends in the middle of a scan
  // with no FF D9.
  std::string bytes = w.bytes() + tiles()[1].substr(0, tiles()[1].size() / 2);
  // No crash and no hang: the fast road gives up, the scan settles the map with what
  // decodes (libjpeg may or may not give the cut tile back as a picture).
  MapSurface m = load(bytes);
  EXPECT_EQ(m.width, 1600);
  // Only the first cell is checked, because what the second shows depends on the decoder.
  expect_colour_near(m.surface.get(), 400, 300, COLOURS[0]);
}

TEST(Terrain, LoadsThroughThePackLayer) {
  test::TempDir dir;
  MapWriter w;
  w.grid(16, 8, 2, 2).image_head(1600, 600, 2, 1).tile(tiles()[3]).tile(tiles()[4]);
  test::PackWriter().add("map/Map001.map", w.bytes(), false).write(dir / "Maps.pak");
  auto fs = std::make_shared<vfs::PackFS>(dir.path());
  vfs::ArtPath root{vfs::PackNode(fs)};
  // The file is asked for in other letter case than it was packed with and must still be found. A
  // name that the pack lacks gives NotFoundError, not the DecodeError of a bad map.
  MapSurface m = load_map(root / "map" / "MAP001.MAP");
  EXPECT_EQ(m.width, 1600);
  expect_colour_near(m.surface.get(), 1200, 300, COLOURS[4]);
  EXPECT_THROW(load_map(root / "map" / "Map002.map"), core::NotFoundError);
}

class WinterTest : public ::testing::Test {
 protected:
  // The winter directory is remembered between calls, so it is cleared on both sides of a test;
  // otherwise one test's folder would answer for the next.
  void SetUp() override { testing::reset_winter_dir(); }
  void TearDown() override {
    testing::reset_winter_dir();
    vfs::testing::reset_root();
    paths::testing::reset();
  }
  test::TempDir dir_;
};

TEST_F(WinterTest, FindsAndChecksTheArt) {
  test::ScopedEnv env("KS2_WINTER_DIR", dir_.path().string());
  auto white = gfx::make_surface({40, 30}, false);
  gfx::fill(white.get(), {255, 255, 255, 255});
  // Map001 has art in both formats and the JPEG must win; Map002 has only the PNG, which is then
  // taken.
  dir_.write("Map001.png", test::encode_png(white.get()));
  dir_.write("Map001.jpg", test::jpeg_of(40, 30, 200, 40, 40));
  dir_.write("Map002.png", test::encode_png(white.get()));
  dir_.write("Map003.jpeg", test::jpeg_of(40, 30, 40, 40, 200));
  // One pixel narrower than the map: art must match the size exactly and is not scaled to fit.
  dir_.write("Map004.jpg", test::jpeg_of(39, 30, 40, 40, 200));
  dir_.write("Map005.jpg", "not a picture");
  EXPECT_EQ(winter_path("Map001")->str(), (dir_ / "Map001.jpg").string());
  EXPECT_EQ(winter_path("Map002")->str(), (dir_ / "Map002.png").string());
  EXPECT_EQ(winter_path("Map003")->str(), (dir_ / "Map003.jpeg").string());
  EXPECT_FALSE(winter_path("Map009"));

  test::LogCapture log;
  auto art = load_winter("Map001", {40, 30});
  ASSERT_TRUE(art);
  EXPECT_EQ(gfx::size_of(art.get()), (gfx::Size{40, 30}));
  EXPECT_EQ(gfx::pixel(art.get(), 20, 20).a, 255);
  EXPECT_TRUE(load_winter("Map002", {40, 30}));
  EXPECT_FALSE(load_winter("Map004", {40, 30}));
  EXPECT_TRUE(log.contains("is (39, 30), the map is (40, 30) -- not used", "ks2.client.mapfile"));
  EXPECT_FALSE(load_winter("Map005", {40, 30}));
  EXPECT_TRUE(log.contains("does not load", "ks2.client.mapfile"));
  // Emptied so that the check below sees only what Map009 adds. Having no winter art is normal and
  // logs nothing, unlike art that is there but cannot be used.
  log.clear();
  EXPECT_FALSE(load_winter("Map009", {40, 30}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(WinterTest, AnEmptySettingMeansTheArtRoot) {
  // Set but empty, which must act like no setting at all rather than name the current directory.
  // KS2_PACK_DIR is removed outright, so a value from the developer's shell cannot move the art
  // root.
  test::ScopedEnv env("KS2_WINTER_DIR", "");
  test::ScopedEnv packs("KS2_PACK_DIR", std::nullopt);
  paths::testing::set({.player_build = false, .repo = dir_.path()});
  // Comes after the paths are set, so that the art root is worked out anew from the temporary
  // directory.
  vfs::testing::reset_root();
  dir_.write("KS2 Installation/winter/Map001.jpg", test::jpeg_of(8, 6, 1, 2, 3));
  ASSERT_TRUE(winter_path("Map001"));
  EXPECT_TRUE(load_winter("Map001", {8, 6}));
}

}  // namespace
}  // namespace ks2::client::world::mapfile
