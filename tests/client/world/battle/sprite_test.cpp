// The battle sprite over generated sheets: construction and its fall-backs, the speed
// table's picks, the unanchored cast and the player poses, sounds read from the frame
// table, timing through the sheet's labels, poses and flashes, and drawing.
#include "client/world/battle/sprite.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "client/assets/decoders.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/battleaudio.h"
#include "client/world/shadow.h"
#include "core/files.h"
#include "core/log.h"
#include "tests/support/golden.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"
#include "tools/devkit/battle_sheet_writer.h"

namespace ks2::client::world::battle {
namespace {

using devkit::BattleSheetWriter;

// A sheet laid out group by group: each group a stem and a frame count (every frame a
// w x h picture anchored at its bottom middle), with MainCommand slots on groups.
struct Layout {
  std::vector<std::pair<std::string, int>> groups;
  std::map<int, int> commands;           // slot -> group
  std::vector<std::string> sounds = {};  // blob labels, after the pictures
  std::vector<int> stamps = {};          // the stamps of every group, when not one tick a frame
  int w = 8;
  int h = 12;

  std::string bytes() const {
    BattleSheetWriter sheet;
    std::vector<int> firsts;
    for (const auto& [stem, n] : groups) {
      const std::vector<int> st = stamps.empty() ? devkit::even_stamps(n) : stamps;
      firsts.push_back(sheet.group(stem, st, [&](int) { return test::picture(w, h, w / 2, h - 1); }).first);
    }
    for (const std::string& label : sounds) sheet.entry(label, devkit::tone(0.01, 440));
    for (const auto& [slot, g] : commands) sheet.command(slot, firsts.at(static_cast<std::size_t>(g)));
    return sheet.bytes();
  }
};

// Stems a, b, c ... (one letter each, so no two neighbours share one).
Layout plain(int n, int frames = 4, std::map<int, int> commands = {}) {
  Layout l;
  for (int g = 0; g < n; ++g)
    l.groups.emplace_back(std::string(1, static_cast<char>('a' + g % 26)) + "x", frames);
  l.commands = std::move(commands);
  return l;
}

class SpriteTest : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    animspeed::testing::reset();
    battleaudio::testing::reset();
    shadow::testing::reset();
    testing::reset_reports();
  }
  void put(std::int64_t file, const std::string& bytes) { dir.write(battle_sheet(file), bytes); }
  // A sprite over a fresh store (a store parses each path once for its life).
  BattleSprite make(std::int64_t file, const Layout& l, int side = 1,
                    std::optional<int> facing = std::nullopt) {
    put(file, l.bytes());
    shadow::testing::reset();
    stores.push_back(std::make_unique<assets::loader::AssetStore>(assets::vfs::ArtPath(dir.path()),
                                                                  assets::sheet_and_cursor_decoders()));
    return BattleSprite(*stores.back(), file, side, facing);
  }
  void speeds(const std::string& json) {
    core::write_atomic(dir / "speed.json", json);
    animspeed::load(true);
  }

  test::TempDir dir;
  test::ScopedEnv data{"KS2_DATA_DIR", (dir / "data").string()};
  test::ScopedEnv speed_file{"KS2_ANIM_SPEED_PATH", (dir / "speed.json").string()};
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  std::vector<std::unique_ptr<assets::loader::AssetStore>> stores;
};

TEST_F(SpriteTest, Facings) {
  const Layout l = plain(4, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}});
  EXPECT_EQ(battle_sheet(7), "npc/Npc007b.mda");
  EXPECT_EQ(battle_sheet(412), "npc/Npc412b.mda");
  EXPECT_EQ(make(101, l, 0).stance, (Bank{8, 4}));  // NW
  EXPECT_EQ(make(101, l, 1).facing, 3);
  EXPECT_EQ(make(101, l, 5).facing, 3);
  EXPECT_EQ(make(101, l, 0, PET_FACING).facing, 1);
  const std::int64_t mirrored[] = {7};
  EXPECT_EQ(settle_facing(7, 0, std::nullopt, mirrored), 3);
  EXPECT_EQ(settle_facing(7, 0, 1, mirrored), 0);
  EXPECT_EQ(settle_facing(8, 0, 1, mirrored), 1);
}

TEST_F(SpriteTest, FallBacks) {
  struct Case {
    const char* what;
    std::int64_t file;
    std::map<int, int> commands;
    int attack, cast, item, hurt, down;  // group indexes
  };
  // Every anchor names facing 3 (SE), the facing the sprites are built for.
  const Case cases[] = {
      {"nothing anchored", 101, {}, 0, 0, 0, 0, 0},
      {"the swing window", 101, {{3, 1}, {11, 2}}, 2, 2, 2, 1, 1},
      {"a swing from window 3", 101, {{3, 1}, {15, 3}}, 3, 3, 3, 1, 1},
      {"a swing from window 1", 101, {{3, 1}, {7, 4}}, 4, 4, 4, 1, 1},
      {"a monster's cast, hurt and down", 101, {{3, 0}, {11, 1}, {15, 2}, {27, 3}, {31, 4}}, 1, 2, 2, 3, 4},
      {"hurt and down share window 4", 101, {{3, 0}, {19, 5}}, 0, 0, 0, 5, 5},
      // Window 3 names the swing's own group: not a cast (and no cast sound to look further).
      {"a cast that is the swing named twice", 101, {{3, 0}, {11, 1}, {15, 1}}, 1, 1, 1, 0, 0},
      {"a player's cast and item", 5, {{3, 0}, {11, 1}, {23, 2}, {27, 3}}, 1, 2, 3, 3, 3},
      {"a player without a cast window", 5, {{3, 0}, {11, 1}}, 1, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    BattleSprite s = make(c.file, plain(8, 4, c.commands), 0, 3);
    const auto& g = s._groups();
    EXPECT_EQ(s.attack, g[static_cast<std::size_t>(c.attack)]) << c.what;
    EXPECT_EQ(s.cast, g[static_cast<std::size_t>(c.cast)]) << c.what;
    EXPECT_EQ(s.item, g[static_cast<std::size_t>(c.item)]) << c.what;
    EXPECT_EQ(s.hurt, g[static_cast<std::size_t>(c.hurt)]) << c.what;
    EXPECT_EQ(s.down, g[static_cast<std::size_t>(c.down)]) << c.what;
  }
}

TEST_F(SpriteTest, ASlotNamedTwiceTakesTheLaterRecord) {
  // "MainCommand11" and "MainCommand011" both name slot 11 (the swing facing SE): the
  // entry the sheet records later wins, whatever the names' own order.
  struct Case {
    const char* first;
    const char* second;
  };
  const Case cases[] = {{"MainCommand11", "MainCommand011"}, {"MainCommand011", "MainCommand11"}};
  for (const Case& c : cases) {
    BattleSheetWriter sheet;
    std::vector<int> firsts;
    for (const char* stem : {"ax", "bx", "cx"}) {
      firsts.push_back(
          sheet.group(stem, devkit::even_stamps(4), [](int) { return test::picture(8, 12, 4, 11); }).first);
    }
    sheet.command(3, firsts[0]);
    sheet.directory(c.first, sheet.label(firsts[1])).directory(c.second, sheet.label(firsts[2]));
    put(101, sheet.bytes());
    assets::loader::AssetStore fresh{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
    BattleSprite s(fresh, 101, 0, 3);
    EXPECT_EQ(s.attack, s._groups()[2]) << c.second;
  }
}

TEST_F(SpriteTest, SpeedTablePicks) {
  Layout l = plain(6, 4, {{3, 0}, {11, 1}});
  l.sounds = {"Npc101b.1"};  // the sixth group ... and a seventh of sound
  struct Case {
    const char* what;
    std::string banks;
    int stance, attack, cast;
  };
  const Case cases[] = {
      {"a stance pick", R"({"stance": {"3": 4}})", 4, 1, 1},
      {"a pick of a sound's group", R"({"stance": {"3": 6}})", 0, 1, 1},
      {"a pick past the groups", R"({"stance": {"3": 9}})", 0, 1, 1},
      {"a pick for another facing", R"({"stance": {"2": 4}})", 0, 1, 1},
      {"the cast follows a picked attack", R"({"attack": {"3": 5}})", 0, 5, 5},
      {"an unusable cast pick holds it back", R"({"attack": {"3": 5}, "cast": {"3": 9}})", 0, 5, 1},
      {"a cast pick of its own", R"({"attack": {"3": 5}, "cast": {"3": 2}})", 0, 5, 2},
  };
  for (const Case& c : cases) {
    speeds(R"({"sheets": {"101": {"banks": )" + c.banks + "}}}");
    BattleSprite s = make(101, l);
    const auto& g = s._groups();
    ASSERT_EQ(g.size(), 7u);
    EXPECT_EQ(s.stance, g[static_cast<std::size_t>(c.stance)]) << c.what;
    EXPECT_EQ(s.attack, g[static_cast<std::size_t>(c.attack)]) << c.what;
    EXPECT_EQ(s.cast, g[static_cast<std::size_t>(c.cast)]) << c.what;
  }
}

TEST_F(SpriteTest, UnanchoredCast) {
  // Stance and swing stored under the letters s and a; the spells under m, never anchored.
  const auto sheet = [](std::vector<std::pair<std::string, int>> extra, std::vector<std::string> sounds) {
    Layout l;
    l.groups = {{"sx", 4}, {"sy", 4}, {"ax", 6}, {"ay", 6}, {"mx", 5}, {"my", 5}};
    for (auto& e : extra) l.groups.push_back(e);
    l.commands = {{0, 0}, {1, 1}, {8, 2}, {9, 3}};
    l.sounds = std::move(sounds);
    return l;
  };
  struct Case {
    const char* what;
    Layout layout;
    int facing;
    std::optional<int> cast;
  };
  const Case cases[] = {
      {"the spell in the swing's slot", sheet({}, {"12-15.1"}), 1, 5},
      {"the first slot", sheet({}, {"12-15.1"}), 0, 4},
      {"no cast sound", sheet({}, {"8-11.1"}), 1, std::nullopt},
      {"two free letters", sheet({{"zx", 4}}, {"12-15.1"}), 1, std::nullopt},
      {"short groups are never free", sheet({{"zx", 3}}, {"12-15.1"}), 1, 5},
  };
  for (const Case& c : cases) {
    BattleSprite s = make(240, c.layout, 1, c.facing);
    const auto& g = s._groups();
    EXPECT_EQ(s._unanchored_cast(),
              c.cast ? std::optional<Bank>(g[static_cast<std::size_t>(*c.cast)]) : std::nullopt)
        << c.what;
    EXPECT_EQ(s.cast, c.cast ? g[static_cast<std::size_t>(*c.cast)] : s.attack) << c.what;
  }
  // A sheet whose window 3 anchors a facing looks no further.
  Layout anchored = sheet({}, {"12-15.1"});
  anchored.commands[12] = 2;
  EXPECT_EQ(make(240, anchored, 1, 1)._unanchored_cast(), std::nullopt);
}

TEST_F(SpriteTest, PlayerPoses) {
  // Sheet 3: hurt on frames 0 and 1 of group 11 (west, east), down on groups 1 and 0.
  const Layout three = plain(14, 2, {{0, 2}, {1, 3}, {2, 4}, {3, 5}});
  for (const auto& [facing, hurt, down] : {std::tuple{2, 22, 2}, {1, 22, 2}, {0, 23, 0}, {3, 23, 0}}) {
    BattleSprite s = make(3, three, 0, facing);
    EXPECT_EQ(s.hurt, (Bank{hurt, 1})) << facing;
    EXPECT_EQ(s.down, (Bank{down, 1})) << facing;
  }
  // Sheet 26: four pairs taken through the slot order (0, 1, 3, 2), or in facing order.
  const Layout ordered = plain(30, 1, {{0, 0}, {1, 1}, {2, 3}, {3, 2}});
  EXPECT_EQ(make(26, ordered, 0, 2).hurt, (Bank{25, 1}));
  EXPECT_EQ(make(26, plain(30, 1, {{0, 0}, {1, 0}}), 0, 2).hurt, (Bank{24, 1}));
  // Pairs past the sheet's groups keep the windows' own poses.
  BattleSprite small = make(3, plain(6, 1, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {18, 5}}), 0, 2);
  EXPECT_EQ(small.hurt, (Bank{5, 1}));
  EXPECT_EQ(small._pose(*player_pose(3, "down"), 2), (Bank{1, 1}));
}

TEST_F(SpriteTest, SoundsFromTheFrameTable) {
  Layout l = plain(3, 4, {{3, 0}, {11, 1}});
  l.sounds = {"MC8-11-2.1", "12-15.2"};
  BattleSprite s = make(222, l);
  ASSERT_EQ(s.attack_wavs.size(), 1u);
  EXPECT_EQ(s.attack_wavs[0].key, "npc/Npc222b.mda#MC8-11-2.1");
  EXPECT_EQ(std::get<int>(s.attack_wavs[0].cue), 2);
  EXPECT_EQ(s.attack_wavs[0].wave->substr(0, 4), "RIFF");
  EXPECT_EQ(s.attack_wavs[0].wave->size(), devkit::tone(0.01, 440).size());
  EXPECT_FALSE(s.bound);
  // Bound: the table's roles, read afresh for the next sprite built.
  core::write_atomic(dir / "data" / "battle_audio.json",
                     R"({"sheets": {"222": [{"label": "12-15.2", "roles": ["attack"], "repeat": 2}]}})");
  BattleSprite b = make(222, l);
  EXPECT_TRUE(b.bound);
  ASSERT_EQ(b.attack_wavs.size(), 2u);
  EXPECT_EQ(b.attack_wavs[1].key, "npc/Npc222b.mda#12-15.2");
  EXPECT_EQ(b.item_wavs.size(), 2u);  // a monster's item copies its cast, which copies its swing
}

TEST_F(SpriteTest, SheetsThatDoNotRead) {
  EXPECT_THROW(BattleSprite(store, 404, 1), SheetError);
  put(405, "not a sheet at all");
  EXPECT_THROW(BattleSprite(store, 405, 1), SheetError);
  // A sheet whose pictures do not decode: built, drawn as nothing, reported once.
  BattleSheetWriter w;
  w.group("sx", {0, 1}, [](int) { return std::string("VEXA IMG256 FILE broken"); });
  w.command(3, 0);
  put(406, w.bytes());
  BattleSprite s(store, 406, 1);
  std::ostringstream log;
  auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(log);
  core::log::add_sink(sink);
  auto canvas = gfx::make_surface({40, 40}, true);
  s.draw(canvas.get(), 20, 30);
  s.draw(canvas.get(), 20, 30, Rgb{255, 0, 0});
  EXPECT_FALSE(s.current());
  EXPECT_EQ(s.stance_body(), (BodyBox{0, 0, 1, 1}));
  core::log::remove_sink(sink);
  EXPECT_EQ(gfx::pixel(canvas.get(), 20, 20).a, 0);
  const std::string text = log.str();
  EXPECT_NE(text.find("npc/Npc406b.mda"), std::string::npos);
  EXPECT_EQ(text.find("npc/Npc406b.mda"), text.rfind("npc/Npc406b.mda"));
  // A sheet without any frame stands on (0, 1) and still times.
  put(407, BattleSheetWriter().bytes());
  BattleSprite empty(store, 407, 1);
  EXPECT_EQ(empty.stance, (Bank{0, 1}));
  EXPECT_GT(empty.attack_duration(), 0.0);
  EXPECT_FALSE(empty.current());
}

TEST_F(SpriteTest, Timing) {
  Layout stamped = plain(1, 4, {{3, 0}});
  stamped.stamps = {10, 14, 14, 20};
  BattleSprite s = make(101, stamped);
  EXPECT_EQ(s._holds(Bank{0, 4}), (Holds{4, 1, 6, 6}));  // across the break of two groups
  Layout stance219 = plain(1, 6, {{3, 0}});
  stance219.stamps = devkit::stamps_of({4, 2, 4, 7, 4, 4});
  EXPECT_EQ(make(219, stance219)._stance_holds(Bank{0, 6}), (Holds{4, 4, 4, 4, 4, 4}));

  struct Case {
    const char* what;
    std::int64_t file;
    int side;
    std::vector<int> holds;  // of every group (swing, cast and item share it)
    const char* pose;
    double seconds;
  };
  const Case cases[] = {
      {"a short monster swing", 101, 1, {1, 1, 1, 1, 1, 1, 1, 1}, "attack", 0.6},
      {"a long monster swing", 101, 1, {4, 4, 4, 4, 4, 4, 4, 1, 1, 1}, "attack", 1.0},
      {"a player's long swing", 3, 0, {4, 4, 4, 4, 4, 4, 4, 1, 1, 1}, "attack", 1.24},
      {"... on the enemy's pace", 3, 1, {4, 4, 4, 4, 4, 4, 4, 1, 1, 1}, "attack", 1.0},
      {"a player's long cast", 3, 1, {4, 4, 4, 4, 4, 4, 4, 1, 1, 1}, "cast", 1.24},
      {"sheet 6 casts evenly", 6, 0, {5, 5, 5, 5, 5, 5}, "cast", 0.24},
      {"a monster's short item use", 101, 1, {9, 9, 9, 9, 9}, "item", 0.3},
      {"a monster's long item use", 101, 1, std::vector<int>(20, 1), "item", 0.6},
      {"sheet 223 swings on half ticks", 223, 1, std::vector<int>(10, 4), "attack", 0.8},
  };
  for (const Case& c : cases) {
    Layout l =
        plain(1, static_cast<int>(c.holds.size()), {{2, 0}, {3, 0}, {10, 0}, {11, 0}, {22, 0}, {26, 0}});
    l.stamps = devkit::stamps_of(c.holds);
    BattleSprite sp = make(c.file, l, c.side);
    EXPECT_NEAR(sp.bank_duration(sp.attack, c.pose), c.seconds, 1e-9) << c.what;
  }
  // A speed of 2.0 halves a swing even after it was floored.
  speeds(R"({"sheets": {"101": {"attack": 2.0}}})");
  Layout eight = plain(1, 8, {{3, 0}});
  BattleSprite fast = make(101, eight);
  EXPECT_NEAR(fast.attack_duration(), 0.3, 1e-9);
  EXPECT_NEAR(fast.frame_start(fast.attack, 8, "attack"), fast.attack_duration(), 1e-12);
  EXPECT_DOUBLE_EQ(fast.frame_start(fast.attack, 0, "attack"), 0.0);
  fast.hurry = 0.5;
  EXPECT_NEAR(fast.attack_duration(), 0.15, 1e-9);
}

TEST_F(SpriteTest, PosesAndFlashes) {
  BattleSprite s = make(101, plain(2, 4, {{3, 0}, {31, 1}}));
  s.struck();
  s.update(0.1);
  s.update(0.1);
  EXPECT_DOUBLE_EQ(s._t, 0.0);
  EXPECT_NEAR(s.hit_t, 0.05, 1e-12);
  s.update(0.1);
  EXPECT_NEAR(s._t, 0.05, 1e-12);
  s.set_pose("attack");
  s.struck();
  s.update(0.1);
  EXPECT_DOUBLE_EQ(s._t, 0.1);  // only the idle freezes
  s.set_pose("stance");
  s.flash({255, 0, 0});
  s.struck();
  s.update(0.3);
  ASSERT_TRUE(s.tint);
  EXPECT_NEAR(s.tint_t, 0.25, 1e-12);  // the frozen part did not count
  s.update(0.3);
  EXPECT_FALSE(s.tint);
  s.flash({255, 0, 0}, true);
  for (int i = 0; i < 10; ++i) s.update(0.5);
  EXPECT_TRUE(s.tint);
  s.clear_flash();
  EXPECT_FALSE(s.tint);
  // A once pose holds its last frame; an unknown pose and "win" without a bank show the stance.
  s.set_pose("down", true);
  s.update(30.0);
  EXPECT_EQ(s.current()->index, s.down.start + s.down.count - 1);
  s.set_pose("win");
  EXPECT_EQ(s.pose_bank(s.pose), s.stance);
  EXPECT_EQ(s.pose_bank("dance"), s.stance);
  EXPECT_EQ(s.current()->index, s.stance.start);
}

TEST_F(SpriteTest, DrawKeepsTheStoreFramesAsTheyAre) {
  BattleSprite s = make(101, plain(1, 1, {{3, 0}}));
  const auto f = s.current();
  ASSERT_TRUE(f);
  const gfx::Surface before = gfx::copy_surface(f->image);
  auto canvas = gfx::make_surface({64, 64}, true);
  s.flash({200, 30, 30});
  s.draw(canvas.get(), 32, 40, std::nullopt, 120, Rgb{0, 0, 255}, true);
  s.draw(canvas.get(), 32, 40, Rgb{10, 10, 10}, 200);
  s.draw(canvas.get(), 32, 40, std::nullopt, 255, std::nullopt, true);
  EXPECT_TRUE(gfx::same_pixels(before.get(), s.current()->image));
  EXPECT_EQ(s.grey_count(), 1u);  // one grey copy per frame, however often drawn
  // Another sprite of the same sheet keeps its own grey copies.
  BattleSprite t = make(101, plain(1, 1, {{3, 0}}));
  t.draw(canvas.get(), 32, 40, std::nullopt, 255, std::nullopt, true);
  EXPECT_EQ(t.grey_count(), 1u);
  EXPECT_EQ(s.grey_count(), 1u);
}

TEST_F(SpriteTest, AnchorLandsOnTheFeet) {
  Layout l = plain(1, 1, {{3, 0}});
  l.w = 80;
  l.h = 91;  // anchored at (40, 90)
  BattleSprite s = make(101, l);
  auto canvas = gfx::make_surface({400, 300}, true);
  s.draw(canvas.get(), 300, 250);
  EXPECT_EQ(gfx::pixel(canvas.get(), 260, 160).a, 255);
  EXPECT_EQ(gfx::pixel(canvas.get(), 259, 160).a, 0);
  EXPECT_EQ(gfx::pixel(canvas.get(), 260, 159).a, 0);
  EXPECT_EQ(s.stance_body(), (BodyBox{-40, -90, 80, 91}));
}

}  // namespace
}  // namespace ks2::client::world::battle

namespace ks2::client::world::battle {
namespace {

// A 40 x 40 canvas with a figure of bands of palette colours, anchored at its feet (the
// canvas is wider than the figure, so the shadow shows beside the feet).
std::string banded_picture() {
  devkit::BlockSpec b;
  b.width = 40;
  b.height = 40;
  b.anchor_x = 20;
  b.anchor_y = 39;
  std::vector<devkit::Pixel> px;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = (x - 20) * (x - 20) * 16 < 144 + y * y / 4;
      px.push_back(inside ? devkit::Pixel{{static_cast<std::uint8_t>(40 + (y / 5) * 24), 255}}
                          : std::nullopt);
    }
  }
  b.stream = devkit::encode_stream(40, 40, px);
  return devkit::image_block(b);
}

TEST_F(SpriteTest, DrawLooks) {
  BattleSheetWriter w;
  w.group("sx", {0}, [](int) { return banded_picture(); });
  w.command(3, 0);
  put(120, w.bytes());
  BattleSprite s(store, 120, 1);
  // Plain, shadow at a fade, grey, flat, tinted, faded, and flat over grey.
  auto strip = gfx::make_surface({7 * 40, 60}, false);
  gfx::fill(strip.get(), {70, 90, 110, 255});
  s.draw(strip.get(), 20, 52);
  s.draw(strip.get(), 60, 52, std::nullopt, 40);
  s.draw(strip.get(), 100, 52, std::nullopt, 255, std::nullopt, true);
  s.draw(strip.get(), 140, 52, Rgb{250, 0, 0}, 255, Rgb{70, 210, 60});
  s.flash({255, 140, 0});
  s.draw(strip.get(), 180, 52);
  s.clear_flash();
  s.draw(strip.get(), 220, 52, std::nullopt, 128);
  s.draw(strip.get(), 260, 52, std::nullopt, 255, Rgb{235, 210, 40}, true);
  EXPECT_TRUE(test::matches_golden(strip.get(), "battle_sprite_looks"));
}

// A greyed fighter's flash is laid over its own colours, not over the grey copy: poison's
// green over a (200, 0, 0) pixel gives (120, 210, 60), as on a fighter that is not greyed.
TEST_F(SpriteTest, AFlashWinsOverTheGreyLook) {
  BattleSheetWriter w;
  w.group("sx", {0}, [](int) { return banded_picture(); });
  w.command(3, 0);
  put(121, w.bytes());
  BattleSprite s(store, 121, 1);
  const Rgb poison{70, 210, 60};
  const auto drawn = [&](bool grey) {
    auto canvas = gfx::make_surface({40, 60}, true);
    s.draw(canvas.get(), 20, 52, std::nullopt, 255, poison, grey);
    return canvas;
  };
  const gfx::Surface plain = drawn(false), greyed = drawn(true);
  EXPECT_TRUE(gfx::same_pixels(plain.get(), greyed.get()));
  // A body pixel: its own colour kept at 64/255, the green added.
  auto bare = gfx::make_surface({40, 60}, true);
  s.draw(bare.get(), 20, 52);
  const gfx::Rgba own = gfx::pixel(bare.get(), 20, 33), lit = gfx::pixel(greyed.get(), 20, 33);
  EXPECT_NEAR(lit.r, std::min(255, own.r * 64 / 255 + 70), 1);
  EXPECT_NEAR(lit.g, std::min(255, own.g * 64 / 255 + 210), 1);
  EXPECT_NEAR(lit.b, std::min(255, own.b * 64 / 255 + 60), 1);
}

}  // namespace
}  // namespace ks2::client::world::battle
