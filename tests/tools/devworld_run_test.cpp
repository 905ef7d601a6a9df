// The real program under a virtual X server on the development world, as scripts/run
// starts it without a real install: the menu, the information pages and the server
// screen show the generated art instead of their plain fills, and in the world a click
// on the gate beside the spawn walks the character into the next zone (entered bare when
// its map holds nothing past its head).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "core/files.h"
#include "rules/install/movie.h"
#include "tests/support/build_paths.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/pack_writer.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
using client::gfx::Rgba;

const fs::path& ks2_binary() {
  static const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  return binary;
}

// One run of the real program on the development world, started as scripts/run starts
// it (the packs, maps and tables of the world): its exit status, its output and the
// pictures the walk's steps took.
struct WorldRun {
  int status = -1;
  std::string out;
  std::vector<client::gfx::Surface> pics;
};
// `edit` may change the world before the program starts: a copy of the walks' world of
// this run's own, which no other walk reads.
WorldRun run_on_world(const std::string& steps, const std::vector<std::string>& args = {},
                      const std::function<void(const fs::path&)>& edit = {}) {
  TempDir edited;
  fs::path world = walk_world();
  if (edit) {
    world = edited / "world";
    fs::copy(walk_world(), world, fs::copy_options::recursive);
    edit(world);
  }
  const test::DevPictures shots;
  TempDir scratch;
  WorldRun run;
  run.status = test::run_walk(scratch.path(), ks2_binary(), shots, steps, run.out,
                              {{"KS2_PACK_DIR", (world / "Data").string()},
                               {"KS2_MAP_DIR", (world / "map").string()},
                               {"KS2_DATA_DIR", (world / "data").string()},
                               {"KS2_UNPACK_DIR", "off"}},
                              args);
  for (const fs::path& p : shots.made()) run.pics.push_back(load_picture(p));
  return run;
}

TEST(DevWorldRun, TheProgramShowsTheFrontScreensWithTheGeneratedArt) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  const WorldRun run = run_on_world(R"SH(shot 0
xdotool mousemove --window "$wid" 700 314 click 1
shot 1.0
xdotool key Return
shot 1.0)SH");
  const auto& [status, out, pics] = run;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  // The world's title movie plays first (the walk skips it with a key).
  EXPECT_NE(out.find("intro plays " + (walk_world() / rules::install::movie::TITLE_MOVIE).string()),
            std::string::npos)
      << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // Menu, information pages, server screen: each drawn (not a plain fill: the menu's fill
  // colour is gone from the middle), and each unlike the one before.
  EXPECT_NE(client::gfx::pixel(pics[0].get(), 300, 300), (Rgba{20, 30, 50, 255}));
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 40u) << "picture " << i;
  for (std::size_t i = 1; i < pics.size(); ++i) {
    EXPECT_GT(lattice_differences(pics[i].get(), pics[i - 1].get()), 200)
        << "picture " << i << " looks like the one before";
  }
}

TEST(DevWorldRun, AClickOnTheGateBesideTheSpawnWalksIntoTheNextZone) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // The character stands at the middle of the field (400, 300); the gate to Harrowgate
  // lies 164 pixels east of it, on the lane.
  const WorldRun run = run_on_world(R"SH(shot 2.0
xdotool mousemove --window "$wid" 564 300 click 1
shot 5.0)SH",
                                    {"--world"});
  const auto& [status, out, pics] = run;

  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("entered Amberfield (Map001)"), std::string::npos) << out;
  EXPECT_NE(out.find("entered Harrowgate (Map002)"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  for (std::size_t i = 0; i < pics.size(); ++i)
    EXPECT_GT(lattice_colours(pics[i].get()), 20u) << "picture " << i;
  // Amberfield's green ground below the character before, Harrowgate's grey after.
  const Rgba field = client::gfx::pixel(pics[0].get(), 250, 420);
  const Rgba town = client::gfx::pixel(pics[1].get(), 250, 420);
  EXPECT_GT(field.g, field.r + 40);
  EXPECT_GT(field.g, field.b + 40);
  EXPECT_LT(std::abs(town.g - town.r), 30);
  EXPECT_GT(lattice_differences(pics[0].get(), pics[1].get()), 1000) << out;
}

// Harrowgate's map cut to its first 300 bytes, its MAP_HEAD and nothing after: the gate
// still leads there, and the zone is entered bare: a black field with no walk grid, on
// which a walk click ends nothing.
TEST(DevWorldRun, AZoneWhoseMapHoldsItsHeadAloneIsEnteredBare) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // The program reads the maps from their pack: the pack again, with Harrowgate's cut.
  const auto cut = [](const fs::path& world) {
    devkit::PackWriter pack;
    for (const auto& file : fs::directory_iterator(world / "map")) {
      std::string bytes = core::read_file(file.path());
      if (file.path().filename() == "Map002.map") bytes.resize(300);
      pack.add("map/" + file.path().filename().string(), bytes, false);
    }
    pack.write(world / "Data" / "Maps.pak");
  };
  const WorldRun run = run_on_world(R"SH(sleep 2.0
xdotool mousemove --window "$wid" 564 300 click 1
shot 5.0
xdotool mousemove --window "$wid" 500 200 click 1
shot 2.0)SH",
                                    {"--world"}, cut);
  const auto& [status, out, pics] = run;
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("ks2 exit 0"), std::string::npos) << out;
  EXPECT_NE(out.find("entered Harrowgate (Map002)"), std::string::npos) << out;
  EXPECT_EQ(out.find("cannot be loaded"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  for (const auto& p : pics) {
    ASSERT_TRUE(p);
    int black = 0, points = 0;
    for (int y = 100; y < 400; y += 20)
      for (int x = 100; x < 700; x += 20, ++points)
        if (client::gfx::pixel(p.get(), x, y) == (Rgba{0, 0, 0, 255})) ++black;
    EXPECT_GT(black, points * 3 / 4) << out;
  }
}

TEST(DevWorldRun, AClickOnTheElderOpensHisConversation) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // The character stands at the middle of the field (400, 300); Elder Maren stands 100
  // pixels east and 70 north of the spawn, his figure rising above his feet.
  const WorldRun run = run_on_world(R"SH(shot 2.0
xdotool mousemove --window "$wid" 500 200 click 1
shot 1.0)SH",
                                    {"--world"});
  const auto& [status, out, pics] = run;
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("NPC 9001 (Elder Maren) shows page 'greet'"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 2u) << out;
  EXPECT_GT(lattice_differences(pics[0].get(), pics[1].get()), 300) << out;  // the talk box is up
}

// The number of pixels of a box that differ between two pictures.
int differing_in(SDL_Surface* a, SDL_Surface* b, SDL_Rect box) {
  int differ = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x)
      differ += client::gfx::pixel(a, x, y) != client::gfx::pixel(b, x, y);
  return differ;
}

TEST(DevWorldRun, TheGuildClerksBoxesTakeATypedGuildName) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // Clerk Odile stands 250 pixels west and 70 south of the spawn; her talk box lists
  // her lines from y 248 on a 24-pixel pitch: Found a guild, Join a guild ...
  const WorldRun run = run_on_world(R"SH(shot 2.0
xdotool mousemove --window "$wid" 150 345 click 1
sleep 1.0
xdotool mousemove --window "$wid" 190 248 click 1
shot 1.0
xdotool type --delay 60 "Oak Leaf"
shot 1.0
xdotool key Return
shot 1.0
xdotool mousemove --window "$wid" 150 345 click 1
sleep 1.0
xdotool mousemove --window "$wid" 190 272 click 1
shot 1.0)SH",
                                    {"--world"});
  const auto& [status, out, pics] = run;
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("NPC 9003 (Clerk Odile) shows page 'rolls'"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  const SDL_Rect prompt{260, 247, 279, 105}, field{317, 286, 159, 23};
  auto* world = pics[0].get();
  auto* empty = pics[1].get();
  auto* typed = pics[2].get();
  auto* closed = pics[3].get();
  auto* join = pics[4].get();
  // The prompt stands over the world, the typed name shows in its field, Return takes
  // it down (the world is offline: nothing is sent), and the join window is another
  // picture again.
  EXPECT_GT(differing_in(world, empty, prompt), 5000);
  EXPECT_GT(differing_in(empty, typed, field), 30);
  EXPECT_GT(differing_in(typed, closed, prompt), 5000);
  EXPECT_GT(lattice_colours(typed), 20u);
  EXPECT_GT(lattice_colours(join), 20u);
  EXPECT_GT(lattice_differences(typed, join), 300);
  EXPECT_GT(differing_in(closed, join, {186, 96, 427, 408}), 50000);
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// Pixels of a box close to a colour (each channel within 40).
int near_colour(SDL_Surface* s, SDL_Rect box, Rgba c) {
  int n = 0;
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) {
      const Rgba p = client::gfx::pixel(s, x, y);
      n += std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40;
    }
  return n;
}
// The pixels of a box close to a colour in one picture but not in the other.
int colour_mask_differences(SDL_Surface* a, SDL_Surface* b, SDL_Rect box, Rgba c) {
  int n = 0;
  const auto near = [&](SDL_Surface* s, int x, int y) {
    const Rgba p = client::gfx::pixel(s, x, y);
    return std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40;
  };
  for (int y = box.y; y < box.y + box.h; ++y)
    for (int x = box.x; x < box.x + box.w; ++x) n += near(a, x, y) != near(b, x, y);
  return n;
}

TEST(DevWorldRun, TheElderFollowsTheAnimationTableAndF10IsKept) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // Elder Maren's feet stand 100 pixels east and 70 north of the spawn (400, 300); the
  // notice box is centred on (400, 296).
  const SDL_Rect elder{468, 138, 64, 96};
  const SDL_Rect notice{200, 275, 400, 42};
  const Rgba robe{170, 150, 210, 255};
  const Rgba ink{136, 216, 194, 255};
  const std::string steps = R"SH(shot 2.0
xdotool key F10
shot 0.3)SH";
  // The table the world ships (the elder's idle at 2.0), with his idle played on his walk
  // frames at every facing, so that the picture tells the table apart at any moment.
  const WorldRun picked = run_on_world(steps, {"--world"}, [](const fs::path& world) {
    core::write_atomic(world / "data" / "anim_speed.json",
                       R"({"sheets": {"204": {"world_idle": 2.0,
                           "banks": {"world_idle": {"0": 4, "1": 5, "2": 6, "3": 7}}}}})");
  });
  // No table: the elder stands at his own pace; F10 again, in a new run.
  const WorldRun plain = run_on_world(
      steps, {"--world"}, [](const fs::path& world) { fs::remove(world / "data" / "anim_speed.json"); });
  for (const WorldRun* run : {&picked, &plain}) {
    EXPECT_EQ(run->status, 0) << run->out;
    ASSERT_EQ(run->pics.size(), 2u) << run->out;
    for (const auto& p : run->pics) ASSERT_TRUE(p);
    EXPECT_GT(near_colour(run->pics[0].get(), elder, robe), 200) << "the elder is not drawn";
    EXPECT_LT(near_colour(run->pics[0].get(), notice, ink), 20) << "a notice before F10";
    EXPECT_GT(near_colour(run->pics[1].get(), notice, ink), 60) << "no notice after F10";
  }
  // Walk frames (the legs apart, "W" on the robe) under the pick, stand frames without.
  EXPECT_GT(differing_in(picked.pics[0].get(), plain.pics[0].get(), elder), 150);
  // The second run's F10 turned the setting the other way ("on." against "off."): the
  // first run's choice was kept.
  EXPECT_GT(colour_mask_differences(picked.pics[1].get(), plain.pics[1].get(), notice, ink), 15);
}

// Offline, Exit Game -> Reselect Character shows the development character; the create
// panel is left with Escape, a create that cannot be sent says so in the log and keeps the panel,
// and Return on the roster enters the world again.
TEST(DevWorldRun, ReselectingOfflineShowsTheDevelopmentCharacterAndCreateIsNoDeadEnd) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // The Exit Game menu stands centred (326 x 254): Reselect Character at (400, 254).
  const WorldRun run = run_on_world(R"SH(sleep 2.0
xdotool key Escape
sleep 0.5
xdotool mousemove --window "$wid" 400 254 click 1
shot 2.0
xdotool key n
shot 0.5
xdotool key Escape
shot 0.5
xdotool key n
sleep 0.3
xdotool type --delay 60 Hero
xdotool key Return
shot 0.5
xdotool key Escape
sleep 0.3
xdotool key Return
shot 2.5)SH",
                                    {"--world"});
  const auto& [status, out, pics] = run;
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("leaving the world: reselect character"), std::string::npos) << out;
  EXPECT_NE(out.find("not created: not connected to the server"), std::string::npos) << out;
  EXPECT_NE(out.find("entering the world offline as ZarEdir"), std::string::npos) << out;
  ASSERT_EQ(pics.size(), 5u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  // roster, create, roster again, create with its reason, the world.
  const int same = lattice_differences(pics[0].get(), pics[2].get());
  EXPECT_GT(lattice_differences(pics[0].get(), pics[1].get()), same + 300)
      << "n did not open the create panel";
  EXPECT_GT(lattice_differences(pics[1].get(), pics[2].get()), same + 300) << "Escape did not leave it";
  EXPECT_GT(lattice_differences(pics[3].get(), pics[4].get()), same + 300) << "the world did not come back";
  // The create that could not be sent keeps the panel; its reason goes to the log alone.
  EXPECT_GT(lattice_differences(pics[2].get(), pics[3].get()), same + 300) << "the create panel was not kept";
}

// Every toolbar and minimap control gives a visible answer: its window (or the window's
// stand-in), a click mode (the toolbar goes until Escape ends it) or a notice in the
// player's words; the chat bar's nine diamonds do what each is for: the history window,
// the face picker, the pause and box-size notices, the transparent box in place of the
// chat window; the two spare diamonds and the scrolls of an empty chat show nothing.
TEST(DevWorldRun, EveryToolbarHotbarAndMinimapControlAnswers) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  // What a click shows: a notice; a window, closed again with Escape; the face picker,
  // closed with Escape; the chat box, taken back by a second click; nothing; a click mode
  // (the party flag outside a party, duel, trade, give), left with Escape.
  enum Answer { Notice, Window, Picker, Box, Quiet, Mode };
  struct Control {
    const char* name;
    int x, y;
    Answer answer;
  };
  const Control controls[] = {
      {"chest", 413, 570, Window},  {"banner", 455, 569, Mode},    {"sword", 502, 572, Mode},
      {"horn", 542, 570, Window},   {"scales", 577, 569, Mode},    {"pouch", 619, 571, Mode},
      {"book", 660, 569, Window},   {"shield", 703, 567, Window},  {"monitor", 743, 572, Window},
      {"chat", 777, 570, Window},   {"worldmap", 785, 58, Window}, {"mall", 756, 57, Window},
      {"quick1", 57, 551, Window},  {"quick2", 80, 553, Quiet},    {"quick3", 107, 557, Quiet},
      {"quick4", 130, 555, Picker}, {"quick5", 153, 557, Notice},  {"quick6", 180, 555, Notice},
      {"quick7", 203, 557, Quiet},  {"quick8", 228, 555, Quiet},   {"quick0", 35, 555, Box},
  };
  std::string steps = "shot 2.0\nshot 0.5\n";
  for (const Control& c : controls) {
    const std::string click = "xdotool mousemove --window \"$wid\" " + std::to_string(c.x) + " " +
                              std::to_string(c.y) + " click 1\n";
    steps += click + "shot 0.4\n";
    // A notice fades by itself; a window or the picker is closed, the box taken back, and
    // the pointer leaves the bar.
    if (c.answer == Notice) steps += "sleep 2.4\n";
    if (c.answer == Window || c.answer == Picker || c.answer == Mode)
      steps += "xdotool key Escape\nsleep 0.3\n";
    if (c.answer == Box) steps += click + "sleep 0.3\n";
    steps += "xdotool mousemove --window \"$wid\" 400 420\n";
  }
  const WorldRun run = run_on_world(steps, {"--world"});
  const auto& [status, out, pics] = run;
  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), std::size(controls) + 2) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  const SDL_Rect notice_box{150, 275, 500, 42};
  const Rgba ink{136, 216, 194, 255};
  const int noise = lattice_differences(pics[0].get(), pics[1].get());
  for (std::size_t i = 0; i < std::size(controls); ++i) {
    const Control& c = controls[i];
    SDL_Surface* after = pics[i + 2].get();
    switch (c.answer) {
      case Notice:
        EXPECT_GT(near_colour(after, notice_box, ink), 60) << c.name << ": no notice";
        break;
      case Window:
      case Picker:
        EXPECT_GT(lattice_differences(pics[0].get(), after), noise + 60) << c.name << ": nothing opened";
        break;
      case Box:
        EXPECT_GT(lattice_differences(pics[0].get(), after, SDL_Rect{0, 456, 396, 79}, 4), 20)
            << c.name << ": no box";
        break;
      case Quiet:
        EXPECT_EQ(near_colour(after, notice_box, ink), 0) << c.name << ": a notice";
        break;
      case Mode:
        EXPECT_GT(lattice_differences(pics[0].get(), after, SDL_Rect{0, 540, 800, 60}, 4), 100)
            << c.name << ": the toolbar stayed";
        break;
    }
  }
  EXPECT_EQ(out.find("waits for its module"), std::string::npos) << out;
}

// The Exit Game menu holds the field: a click beside it leaves the character (and so the
// view, which follows the character) where it was; once the menu is closed the same click
// walks.
TEST(DevWorldRun, TheExitMenuBlocksAWalkClick) {
  if (const auto why = xvfb_missing(ks2_binary())) {
    WALK_CANNOT_RUN() << *why;
  }
  const WorldRun run = run_on_world(R"SH(sleep 2.0
xdotool key Escape
shot 0.5
xdotool mousemove --window "$wid" 120 450 click 1
shot 2.0
xdotool key Escape
sleep 0.3
xdotool mousemove --window "$wid" 120 450 click 1
shot 2.5)SH",
                                    {"--world"});
  const auto& [status, out, pics] = run;
  EXPECT_EQ(status, 0) << out;
  ASSERT_EQ(pics.size(), 3u) << out;
  for (const auto& p : pics) ASSERT_TRUE(p);
  const int still = lattice_differences(pics[0].get(), pics[1].get());
  const int walked = lattice_differences(pics[1].get(), pics[2].get());
  // After the walk the view has moved: the ground under the HUD is another; with the
  // menu up it had not.
  EXPECT_GT(walked, still + 300) << out;
  EXPECT_LT(still * 3, walked) << out;
}

}  // namespace
}  // namespace ks2::test
