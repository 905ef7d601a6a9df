// The development world's art read back by the client's own readers: every pack opens,
// every sheet, sound and pointer decodes, the frames the screens ask for have their shapes,
// every map loads with exits that lead to generated maps and land on walkable ground, and
// every cover sidecar lies on its grid.
#include "tools/devkit/devworld.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>

#include "client/assets/audio.h"
#include "client/assets/cursor.h"
#include "client/assets/decoders.h"
#include "client/assets/vexa/vexa.h"
#include "client/assets/vfs.h"
#include "client/assets/zip.h"
#include "client/screens/world/world.h"
#include "client/world/battle/animspeed.h"
#include "client/world/battle/battleaudio.h"
#include "client/world/battle/skill_effect.h"
#include "client/world/charsprite.h"
#include "client/world/cover.h"
#include "client/world/mapfile.h"
#include "client/world/npc.h"
#include "client/world/quests/defs.h"
#include "client/world/shopbar.h"
#include "client/world/statusfx.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/common/data_dir.h"
#include "rules/forging/rules.h"
#include "rules/gm.h"
#include "rules/holy/rules.h"
#include "rules/install/movie.h"
#include "rules/install/packs.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"
#include "rules/maps/zones.h"
#include "rules/marriage/rules.h"
#include "rules/stats/stats.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devworld_fixture.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/guard.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/world.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace world = devkit::world;
namespace vfs = client::assets::vfs;

TEST_F(DevWorld, EveryPackOpensAndHoldsItsMembers) {
  vfs::PackFS fs(out() / "Data");
  std::set<std::string> names;
  for (const auto& p : *packs_) {
    EXPECT_TRUE(fs::is_regular_file(out() / "Data" / (p.pack + ".pak"))) << p.pack;
    for (const auto& m : p.members) {
      names.insert(m);
      EXPECT_FALSE(fs.read(vfs::key_of(m)).empty()) << m;
    }
  }
  EXPECT_EQ(fs.files().size(), names.size());
  EXPECT_TRUE(names.count("music/Menu01.mp3"));
  for (const char* want :
       {"system/Button.mda", "system/c1meu005b.MDA", "system/c1meu005c.MDA", "system/c1meu010.MDA",
        "system/c1meu005b.JPG", "system/c1meu005c.jpg", "system/MapMenu.MDA", "system/MapButton.MDA",
        "system/Item.MDA", "system/c1meu018b.mda", "system/mouse0.ani", "mda/point.MDA", "npc/Npc001a.mda",
        "npc/Npc008a.mda", "map/Map001.map", "efc/Back044.wav"}) {
    EXPECT_TRUE(names.count(want)) << want;
  }
  EXPECT_EQ(core::read_file(out() / world::STAMP_FILE), std::string(world::VERSION) + "\n");
  // The intro's title movie lies beside the packs, where the intro looks.
  EXPECT_TRUE(fs::is_regular_file(out() / rules::install::movie::TITLE_MOVIE));
}

// Every sound the interface plays by name finds its sound in the world's packs: a window
// that closes (Button03) is heard like one that opens.
TEST_F(DevWorld, EveryInterfaceSoundPlaysFromThePacks) {
  test::ScopedEnv driver("SDL_AUDIODRIVER", "dummy");
  client::audio::Audio audio{vfs::ArtPath(vfs::PackNode(std::make_shared<vfs::PackFS>(out() / "Data")))};
  ASSERT_TRUE(audio.ok);
  for (const char* name :
       {"ButtonHover", "ButtonClick", "Button01", "Button02", "Button03", "ItemObtained", "money"}) {
    Mix_HaltChannel(-1);
    audio.play_effect(name);
    EXPECT_EQ(Mix_Playing(-1), 1) << name;
  }
}

TEST_F(DevWorld, EverySheetFrameDecodesAtBothHues) {
  const auto sheets = members_where([](const std::string& n) { return n.ends_with(".mda"); });
  ASSERT_GE(sheets.size(), 15u);
  for (const std::string& name : sheets) {
    client::assets::vexa::MDAFile sheet(member(name));
    ASSERT_GT(sheet.size(), 0u) << name;
    for (std::size_t i = 0; i < sheet.size(); ++i) {
      if (sheet.payload(i).size() < 16 ||
          core::as_chars(sheet.payload(i)).substr(0, 16) != client::assets::vexa::IMG_MAGIC)
        continue;  // the wave blobs of the interface sheet
      const auto f = sheet.decode(static_cast<std::int64_t>(i), client::assets::vexa::UI_HUE_ROTATION);
      EXPECT_GT(f.width, 0) << name << " #" << i;
      EXPECT_EQ(f.rgba.size(), static_cast<std::size_t>(f.width) * static_cast<std::size_t>(f.height) * 4)
          << name;
      EXPECT_NO_THROW(sheet.decode(static_cast<std::int64_t>(i), 0.0)) << name << " #" << i;
    }
  }
}

TEST_F(DevWorld, TheFramesTheScreensAskForHaveTheirShapes) {
  client::assets::vexa::MDAFile menu(member("system/MapMenu.MDA"));
  ASSERT_EQ(menu.size(), 56u);
  EXPECT_EQ(menu.frame_size(4), (std::pair<int, int>{380, 440}));  // the Equipment window
  // The friends and mail windows (49, the composer, also holds the Sort button's S and t).
  const std::pair<int, std::pair<int, int>> friend_frames[] = {
      {0, {175, 420}},  {3, {445, 332}},  {10, {334, 318}}, {11, {435, 120}}, {13, {335, 279}},
      {14, {353, 295}}, {36, {435, 120}}, {48, {289, 415}}, {49, {289, 415}}, {50, {289, 415}}};
  for (const auto& [frame, size] : friend_frames) EXPECT_EQ(menu.frame_size(frame), size) << frame;
  EXPECT_EQ(menu.frame_size(23), (std::pair<int, int>{600, 195}));
  EXPECT_EQ(menu.frame_size(24), (std::pair<int, int>{280, 260}));  // the compact bag
  EXPECT_EQ(menu.frame_size(25), (std::pair<int, int>{276, 158}));  // the give panel
  EXPECT_EQ(menu.frame_size(27), (std::pair<int, int>{276, 120}));  // the buy panel
  EXPECT_EQ(menu.frame_size(55), (std::pair<int, int>{300, 330}));  // the Gear Making board
  EXPECT_EQ(menu.frame_size(35), (std::pair<int, int>{279, 105}));  // the one-line prompt
  EXPECT_EQ(menu.frame_size(38), (std::pair<int, int>{427, 408}));  // the join guild window
  // The status windows: the status page, the confirm box, the title window and the
  // resistance page, and their text buttons' hover and pressed frames.
  const std::pair<int, std::pair<int, int>> status_frames[] = {
      {1, {372, 450}}, {19, {298, 129}}, {22, {263, 268}}, {44, {361, 305}}};
  for (const auto& [frame, size] : status_frames) EXPECT_EQ(menu.frame_size(frame), size) << frame;
  // The list windows: the party (5), quest (8) and skill (21) panels, the buttons and tabs
  // they name up to 162, and the item mall's frame with its 25 tab frames.
  EXPECT_EQ(menu.frame_size(5), (std::pair<int, int>{330, 232}));
  EXPECT_EQ(menu.frame_size(8), (std::pair<int, int>{450, 400}));
  EXPECT_EQ(menu.frame_size(21), (std::pair<int, int>{370, 440}));
  client::assets::vexa::MDAFile buttons(member("system/MapButton.MDA"));
  EXPECT_EQ(buttons.size(), 188u);
  EXPECT_EQ(buttons.frame_size(165), (std::pair<int, int>{32, 32}));  // the HUD's envelope
  // The friends panel's tabs and the mail's gold and experience icons.
  for (int f = 12; f <= 20; ++f) EXPECT_EQ(buttons.frame_size(f), (std::pair<int, int>{44, 23})) << f;
  for (int f : {163, 164}) EXPECT_EQ(buttons.frame_size(f), (std::pair<int, int>{32, 32})) << f;
  client::assets::vexa::MDAFile items(member("system/Item.MDA"));
  ASSERT_GE(items.size(), 125u);
  for (int f : {33, 112, 124}) EXPECT_EQ(items.frame_size(f), (std::pair<int, int>{32, 32})) << f;
  EXPECT_EQ(buttons.frame_size(27), (std::pair<int, int>{60, 20}));
  EXPECT_EQ(buttons.frame_size(183), (std::pair<int, int>{100, 22}));
  EXPECT_EQ(buttons.frame_size(153), (std::pair<int, int>{80, 20}));  // Quit
  EXPECT_EQ(buttons.frame_size(160), (std::pair<int, int>{48, 23}));  // the Main tab
  // The guild windows: the guild window (9), the management window (37), the rank ladder
  // (42), and Manage's hover and pressed frames.
  const std::pair<int, std::pair<int, int>> guild_frames[] = {
      {9, {376, 440}}, {37, {450, 455}}, {42, {450, 455}}};
  for (const auto& [frame, size] : guild_frames) EXPECT_EQ(menu.frame_size(frame), size) << frame;
  for (const int frame : {186, 187})
    EXPECT_EQ(buttons.frame_size(frame), (std::pair<int, int>{80, 22})) << frame;
  client::assets::vexa::MDAFile mall(member("system/c1meu031.mda"));
  EXPECT_EQ(mall.size(), 26u);
  EXPECT_EQ(mall.frame_size(0), (std::pair<int, int>{513, 390}));
  EXPECT_EQ(mall.frame_size(25), (std::pair<int, int>{46, 25}));
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu005b.MDA")).size(), 7u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu005c.MDA")).size(), 15u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu010.MDA")).size(), 13u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu008.MDA")).size(), 8u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu011.MDA")).size(), 19u);
  // Portraits: eight, then the eight after rebirth.
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/Head.MDA")).size(), 16u);
  // The HUD: chrome frames 0 to 10, the overlays' tick mark, tabs and button sprites 0 to 63.
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu018a.mda")).size(), 11u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu018a.mda")).frame_size(2),
            (std::pair<int, int>{800, 65}));
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu018b.mda")).size(), 64u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/weather.MDA")).size(), 1u);
  // The level-up burst (frames 0 to 9, anchored on their bottom middle), the pennant (10 to
  // 14) and the combat mark (15 to 17) over figures' heads.
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/Icon.MDA")).size(), 18u);
  for (int i = 0; i < 10; ++i) {
    const auto burst = client::assets::vexa::MDAFile(member("system/Icon.MDA"))
                           .decode(i, client::assets::vexa::UI_HUE_ROTATION);
    EXPECT_EQ(std::tuple(burst.width, burst.height, burst.anchor_x, burst.anchor_y),
              std::tuple(96, 112, 48, 110))
        << i;
  }
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu074.MDA")).frame_size(3),
            (std::pair<int, int>{326, 254}));
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu026.mda")).frame_size(0),
            (std::pair<int, int>{376, 458}));
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/c1meu026.mda")).size(), 20u);
  EXPECT_EQ(client::assets::vexa::MDAFile(member("system/Leader.mda")).size(), 16u);
  for (int role = 0; role < 8; ++role) {
    EXPECT_EQ(
        client::assets::vexa::MDAFile(member("mda/viewnpc0" + std::to_string(role + 1) + ".MDA")).size(), 1u);
    EXPECT_NE(member("download/role" + std::to_string(role) + ".txt").find("#Y"), std::string::npos);
  }
  client::assets::vexa::MDAFile marker(member("mda/point.MDA"));
  ASSERT_EQ(marker.size(), 4u);
  const auto f = marker.decode(0, client::assets::vexa::UI_HUE_ROTATION);
  EXPECT_EQ(std::pair(f.anchor_x, f.anchor_y), std::pair(f.width / 2, f.height / 2));
  // The interface sheet carries the hover and click sounds where the audio layer finds them.
  const std::string button = member("system/Button.mda");
  EXPECT_TRUE(client::audio::find_wave_blob(core::as_bytes(button), 0));
  EXPECT_TRUE(client::audio::find_wave_blob(core::as_bytes(button), 1));
}

TEST_F(DevWorld, TheInterfacePaletteShowsTheDrawnColours) {
  // The talk box's top ornaments are drawn gold (240, 208, 120); through the interface
  // mapping they must come out close to that, not with their channels turned.
  client::assets::vexa::MDAFile menu(member("system/MapMenu.MDA"));
  const auto f = menu.decode(23, client::assets::vexa::UI_HUE_ROTATION);
  const std::size_t at = (static_cast<std::size_t>(10) * 600 + 44) * 4;
  EXPECT_NEAR(f.rgba[at], 240, 20);
  EXPECT_NEAR(f.rgba[at + 1], 208, 20);
  EXPECT_NEAR(f.rgba[at + 2], 120, 25);
}

// The Equipment window's Vendor button reads in one lettering: the warm cut letters whose
// o and r the Sort button takes, with no plain white word beside them.
TEST_F(DevWorld, TheVendorButtonIsLetteredInOneHand) {
  client::assets::vexa::MDAFile menu(member("system/MapMenu.MDA"));
  const auto f = menu.decode(4, client::assets::vexa::UI_HUE_ROTATION);
  const auto near = [&](int x, int y, int r, int g, int b) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + x) * 4;
    return std::abs(f.rgba[at] - r) < 24 && std::abs(f.rgba[at + 1] - g) < 24 &&
           std::abs(f.rgba[at + 2] - b) < 30;
  };
  // Each of the six letters in ink, and nothing of the button in plain white.
  const std::pair<int, int> letters[] = {{299, 305}, {308, 313}, {316, 321},
                                         {325, 330}, {334, 339}, {343, 347}};
  int white = 0;
  for (const auto& [x0, x1] : letters) {
    int ink = 0;
    for (int y = 374; y < 391; ++y)
      for (int x = x0; x <= x1; ++x) ink += near(x, y, 236, 200, 120);
    EXPECT_GT(ink, 0) << "the letter at " << x0;
  }
  for (int y = 373; y < 392; ++y)
    for (int x = 294; x < 354; ++x) white += near(x, y, 255, 255, 255);
  EXPECT_EQ(white, 0);
}

// The bag windows' own title word (the give window's, which the gem, forge and holy
// windows keep) is lettered: the title field of Gem Rookie Pip's window is not bare.
TEST_F(DevWorld, TheBagWindowsTitleWordIsLettered) {
  client::assets::vexa::MDAFile menu(member("system/MapMenu.MDA"));
  const auto f = menu.decode(6, client::assets::vexa::UI_HUE_ROTATION);
  int gold = 0;
  for (int y = 0; y < f.height; ++y)
    for (int x = 0; x < f.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + x) * 4;
      gold += f.rgba[at + 3] > 0 && f.rgba[at] > 200 && f.rgba[at + 1] > 170 && f.rgba[at + 2] < 170 ? 1 : 0;
    }
  EXPECT_GE(f.width, 24);
  EXPECT_GT(gold, 20);
}

// The character selection draws every character in its role's figure after rebirth: the
// figures say nothing under the feet (no "reborn" under a new character).
TEST_F(DevWorld, TheSelectionsFiguresCarryNoWordUnderTheirFeet) {
  client::assets::vexa::MDAFile leaders(member("system/Leader.mda"));
  ASSERT_EQ(leaders.size(), 16u);
  for (std::size_t k = 0; k < leaders.size(); ++k) {
    const auto f = leaders.decode(static_cast<std::int64_t>(k), client::assets::vexa::UI_HUE_ROTATION);
    int lit = 0;
    for (int y = 236; y < std::min(256, f.height); ++y)
      for (int x = 0; x < f.width; ++x) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + x) * 4;
        lit += f.rgba[at + 3] > 0 && f.rgba[at] > 200 && f.rgba[at + 1] > 170 ? 1 : 0;
      }
    EXPECT_EQ(lit, 0) << "figure " << k;
  }
}

// The compact bag's title band is bare where the page tabs go: a window without pages
// (the stall, centring its "Shop" at x 125) shows its title there on the band alone.
TEST_F(DevWorld, TheCompactBagPaintsNoTabsUnderAStallsTitle) {
  client::assets::vexa::MDAFile menu(member("system/MapMenu.MDA"));
  const auto f = menu.decode(24, client::assets::vexa::UI_HUE_ROTATION);
  const auto px = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + x) * 4;
    return std::array<int, 3>{f.rgba[at], f.rgba[at + 1], f.rgba[at + 2]};
  };
  const auto band = px(104, 30);
  int other = 0;
  for (int y = 12; y < 42; ++y)
    for (int x = 104; x < 236; ++x) other += px(x, y) != band ? 1 : 0;
  EXPECT_EQ(other, 0);
}

// The creation panel shows a role text's lines after its first cut at 26 characters (colour
// codes aside): each class's description fits whole.
TEST_F(DevWorld, TheClassDescriptionsFitTheCreationPanel) {
  for (int role = 0; role < 8; ++role) {
    std::string text = member("download/role" + std::to_string(role) + ".txt");
    std::size_t line = 0;
    std::size_t shown = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\n') {
        ++line;
        shown = 0;
      } else if (text[i] == '#' && i + 1 < text.size() &&
                 std::isalpha(static_cast<unsigned char>(text[i + 1]))) {
        ++i;
      } else if (text[i] != '\r' && line > 0) {
        if (++shown == 27) ADD_FAILURE() << "role " << role << ", line " << line << " is cut";
      }
    }
  }
}

// The letter composer's Sent button reads its whole word in the cut letters: S, e, n, t.
TEST_F(DevWorld, TheComposersSentButtonReadsItsWholeWord) {
  client::assets::vexa::MDAFile menu(member("system/MapMenu.MDA"));
  const auto f = menu.decode(49, client::assets::vexa::UI_HUE_ROTATION);
  const auto inked = [&](int x, int y) {
    const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(f.width) + x) * 4;
    return std::abs(f.rgba[at] - 236) < 24 && std::abs(f.rgba[at + 1] - 200) < 24 &&
           std::abs(f.rgba[at + 2] - 120) < 30;
  };
  const std::pair<int, int> letters[] = {{185, 191}, {194, 199}, {200, 205}, {208, 213}};
  for (const auto& [x0, x1] : letters) {
    int ink = 0;
    for (int y = 374; y < 391; ++y)
      for (int x = x0; x <= x1; ++x) ink += inked(x, y);
    EXPECT_GT(ink, 0) << "the letter at " << x0;
  }
}

// Every player sheet, the rebirth tiers' too, and the developer character's own sheet are
// in the packs and decode in every frame their stand and walk play.
TEST_F(DevWorld, EveryPlayerSheetOfEveryTierDecodesWhereTheFiguresPlayIt) {
  namespace cs = client::world::charsprite;
  EXPECT_TRUE(cs::WORLD_SETS().contains(rules::gm::SPRITE));
  for (const auto& [file, set] : cs::WORLD_SETS()) {
    if (file > 28 && file != rules::gm::SPRITE) continue;  // not a player's
    const std::string name = client::world::npc::world_sheet(file);
    std::string bytes;
    ASSERT_NO_THROW(bytes = member(name)) << name;
    client::assets::vexa::MDAFile sheet(bytes);
    std::vector<cs::Span> runs(set.idle.begin(), set.idle.end());
    if (set.walk) runs.insert(runs.end(), set.walk->begin(), set.walk->end());
    for (const cs::Span& r : runs)
      for (int i = r.start; i < r.start + r.count; ++i) {
        ASSERT_LT(static_cast<std::size_t>(i), sheet.size()) << name;
        EXPECT_GT(sheet.decode(i, client::assets::vexa::UI_HUE_ROTATION).width, 0) << name << " #" << i;
      }
  }
}

TEST_F(DevWorld, PlayerSheetsHoldTheirStandAndWalkSpans) {
  // Sheet 3: stand NE, SW, NW, SE of 20 frames each, then the walk's four of 10.
  client::assets::vexa::MDAFile three(member("npc/Npc003a.mda"));
  ASSERT_EQ(three.size(), 120u);
  EXPECT_EQ(three.frames[0].label, "StandNE01");
  EXPECT_EQ(three.frames[20].label, "StandSW01");
  EXPECT_EQ(three.frames[80].label, "WalkNE01");
  EXPECT_EQ(three.frames[119].label, "WalkSE10");
  // Sheet 8 is stored in reverse; sheet 5 has no walk; sheet 1 keeps a spare run.
  client::assets::vexa::MDAFile eight(member("npc/Npc008a.mda"));
  EXPECT_EQ(eight.frames[0].label, "WalkSE01");
  EXPECT_EQ(eight.frames[148].label, "StandNE01");
  client::assets::vexa::MDAFile five(member("npc/Npc005a.mda"));
  EXPECT_EQ(five.size(), 64u);
  const auto label_of = [](const client::assets::vexa::Directory& dir, std::string_view group) {
    const auto it = std::ranges::find(dir, group, &client::assets::vexa::Directory::value_type::first);
    return it == dir.end() ? std::optional<std::string>() : std::optional(it->second);
  };
  EXPECT_EQ(label_of(five.directory, "MainCommand8"), std::nullopt);
  client::assets::vexa::MDAFile one(member("npc/Npc001a.mda"));
  EXPECT_EQ(one.frames[92].label, "Spare01");
  EXPECT_EQ(label_of(one.directory, "MainCommand9"), "WalkSW01");
}

TEST_F(DevWorld, EveryPointerDecodes) {
  // Pointers are .ani files outside ani/ (which holds the effect scripts).
  const auto pointers =
      members_where([](const std::string& n) { return n.ends_with(".ani") && !n.starts_with("ani/"); });
  ASSERT_EQ(pointers.size(), 11u);
  for (const std::string& name : pointers) {
    const auto cursor = client::assets::cursor::decode_ani(core::as_bytes(member(name)));
    EXPECT_EQ(cursor.frames.size(), 2u) << name;
  }
  // The ground around the arrow is clear, not a black square: the far corner of the plain
  // pointer reads transparent, the arrow's tip opaque.
  const auto plain = client::assets::cursor::decode_ani(core::as_bytes(member("system/mouse0.ani")));
  ASSERT_FALSE(plain.frames.empty());
  for (const auto& f : plain.frames) {
    ASSERT_EQ(f.rgba.size(), static_cast<std::size_t>(f.width * f.height * 4));
    EXPECT_EQ(f.rgba[static_cast<std::size_t>(((f.height - 1) * f.width + f.width - 1) * 4 + 3)], 0);
    EXPECT_EQ(f.rgba[3], 255);
  }
}

// The name plate over an open shop is painted at the art's own size, so that the client
// stretches it by its plain column rather than drawing its bar in its place.
TEST_F(DevWorld, TheShopNamePlateIsPaintedAtItsSize) {
  client::assets::vexa::MDAFile menu(member(client::world::shopbar::SHEET));
  const auto f = menu.decode(client::world::shopbar::FRAME, client::assets::vexa::UI_HUE_ROTATION);
  EXPECT_EQ(std::pair(f.width, f.height), std::pair(162, 36));
  EXPECT_GT(f.width, client::world::shopbar::MID_COLUMN);
}

TEST_F(DevWorld, EveryMapLoadsAndItsExitsLeadToGeneratedGround) {
  std::map<std::string, rules::walkmap::WalkMap> grids;
  std::map<std::string, rules::mapcontrol::Control> controls;
  for (const auto& z : world::zones()) {
    const std::string bytes = member("map/" + z.stem + ".map");
    EXPECT_EQ(core::read_file(out() / "map" / (z.stem + ".map")), bytes) << z.stem;
    const auto terrain = client::world::mapfile::load_map_bytes(core::as_bytes(bytes), z.stem);
    EXPECT_EQ(terrain.width % 800, 0);
    EXPECT_EQ(terrain.height % 600, 0);
    auto walk = rules::walkmap::parse_walkmap(core::as_bytes(bytes), z.stem);
    ASSERT_TRUE(walk) << z.stem;
    EXPECT_EQ(walk->cols() * walk->cell_w(), terrain.width);
    EXPECT_EQ(walk->rows() * walk->cell_h(), terrain.height);
    grids.emplace(z.stem, *walk);
    controls.emplace(z.stem, rules::mapcontrol::parse_control(core::as_bytes(bytes), z.stem));
  }
  for (const auto& z : world::zones()) {
    const auto& grid = grids.at(z.stem);
    const auto& control = controls.at(z.stem);
    ASSERT_EQ(control.exits.size(), z.exits.size()) << z.stem;
    EXPECT_FALSE(control.placements.empty()) << z.stem;
    for (const auto& e : control.exits) {
      // The strip exists in this map's grid, walkable ...
      bool strip = false;
      for (int r = 0; r < grid.rows(); ++r)
        for (int c = 0; c < grid.cols(); ++c) {
          const auto flags = grid.cells()[static_cast<std::size_t>(r * grid.cols() + c)];
          if ((flags & rules::walkmap::EVENT_FLAG) && (flags & 0xFF) == e.event_id) {
            strip = true;
            EXPECT_TRUE(grid.cell_walkable(c, r)) << z.stem << " strip " << e.event_id;
          }
        }
      EXPECT_TRUE(strip) << z.stem << " has no strip " << e.event_id;
      // ... and leads to a generated map, onto walkable cells outside its strips.
      ASSERT_TRUE(grids.count(e.dest_stem())) << z.stem << " -> " << e.dest_map;
      const auto& dest = grids.at(e.dest_stem());
      for (std::uint32_t r = e.row0; r <= e.row1; ++r)
        for (std::uint32_t c = e.col0; c <= e.col1; ++c) {
          EXPECT_TRUE(dest.cell_walkable(c, r)) << e.dest_map << " " << c << "," << r;
          EXPECT_FALSE(dest.cells()[r * static_cast<std::uint32_t>(dest.cols()) + c] &
                       rules::walkmap::EVENT_FLAG);
        }
    }
  }
}

TEST_F(DevWorld, CoverSidecarsLieOnTheirGridsWhereTheWorldScreenLoadsThem) {
  // The zone loader reads the sidecars beside the tables: the world's table folder.
  rules::data_dir::set(out() / world::TABLE_DIR);
  for (const auto& z : world::zones()) {
    const std::string bytes = member("map/" + z.stem + ".map");
    const auto walk = rules::walkmap::parse_walkmap(core::as_bytes(bytes), z.stem);
    ASSERT_TRUE(walk);
    auto mask = client::world::cover::empty_mask(z.stem, *walk);
    ASSERT_NO_THROW(client::world::cover::lay_sidecar(
        core::read_file(out() / "data" / "cover" / (z.stem + ".json")), mask))
        << z.stem;
    EXPECT_GT(mask.count(), 0u) << z.stem;
    EXPECT_EQ(client::world::cover::load_cover(z.stem, *walk).count(), mask.count()) << z.stem;
  }
  rules::data_dir::reset();
}

TEST_F(DevWorld, TheExperienceCurvesPayTheEarlyLevelsTwiceTheChart) {
  rules::data_dir::set(out() / world::TABLE_DIR);
  EXPECT_DOUBLE_EQ(rules::stats::exp_scale(12), 2.0);
  EXPECT_DOUBLE_EQ(rules::stats::exp_scale(40), 1.5);
  EXPECT_DOUBLE_EQ(rules::stats::exp_scale(60, 1), 1.0);
  // The quest curve is left out: the wild curve serves in its place.
  EXPECT_DOUBLE_EQ(rules::stats::quest_scale(12), 2.0);
  EXPECT_DOUBLE_EQ(rules::stats::wild_boost(), 1.0);
  rules::data_dir::reset();
}

TEST_F(DevWorld, TheZoneTableNamesEveryZoneAndLink) {
  rules::data_dir::set(out() / world::TABLE_DIR);
  ScopedEnv zones_path("KS2_ZONES_PATH", std::nullopt);
  ScopedEnv maps("KS2_MAP_DIR", (out() / "map").string());
  rules::zones::testing::reset();
  for (const auto& z : world::zones()) {
    EXPECT_EQ(rules::zones::label_for_map(z.stem), z.label);
    for (const auto& [strip, dest] : z.exits) {
      EXPECT_EQ(rules::zones::linked_zone(z.stem, strip), rules::zones::label_for_map(dest))
          << z.stem << "/" << strip;
      // Where the registry moves a strip's arrival, the point is open ground there too.
      if (const auto at = rules::zones::arrival_for(z.stem, strip)) {
        const auto walk = rules::walkmap::parse_walkmap(core::as_bytes(member("map/" + dest + ".map")), dest);
        ASSERT_TRUE(walk);
        const auto cell = walk->cell_of(at->x, at->y);
        EXPECT_TRUE(walk->cell_walkable(cell.c, cell.r)) << z.stem << "/" << strip << " lands on " << dest;
      }
    }
  }
  EXPECT_EQ(rules::zones::map_stem_for_zone(rules::zones::start_zone()), world::zones().front().stem);
  // The generated table agrees with the tree's own on every zone and link it holds.
  rules::data_dir::set(fs::path(KS2_SOURCE_ROOT) / "data");
  rules::zones::testing::reset();
  EXPECT_EQ(rules::zones::start_zone(), world::zones().front().label);
  for (const auto& z : world::zones()) {
    EXPECT_EQ(rules::zones::label_for_map(z.stem), z.label);
    for (const auto& [strip, dest] : z.exits) {
      EXPECT_EQ(rules::zones::linked_zone(z.stem, strip), rules::zones::label_for_map(dest))
          << z.stem << "/" << strip;
    }
  }
  rules::zones::testing::reset();
  rules::data_dir::reset();
}

TEST_F(DevWorld, TheOutputIsTheSameEveryTime) {
  TempDir again;
  const std::vector<world::PackInfo> listed = world::write_world(again.path());
  // What the writer says its packs hold is what they hold, read back.
  const std::vector<world::PackInfo> read = packs_in(again.path());
  ASSERT_EQ(listed.size(), read.size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].pack, read[i].pack);
    EXPECT_EQ(listed[i].members, read[i].members) << listed[i].pack;
  }
  ASSERT_EQ(listed.size(), packs_->size());
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].pack, (*packs_)[i].pack);
    EXPECT_EQ(listed[i].members, (*packs_)[i].members) << listed[i].pack;
  }
  for (const auto& p : *packs_) {
    const fs::path rel = fs::path("Data") / (p.pack + ".pak");
    EXPECT_EQ(core::read_file(again / rel), core::read_file(out() / rel)) << rel;
  }
  for (const auto& z : world::zones()) {
    const fs::path rel = fs::path("data") / "cover" / (z.stem + ".json");
    EXPECT_EQ(core::read_file(again / rel), core::read_file(out() / rel)) << rel;
  }
  for (const std::string& name : world::table_names()) {
    const fs::path rel = fs::path("data") / name;
    EXPECT_EQ(core::read_file(again / rel), core::read_file(out() / rel)) << rel;
  }
  const fs::path movie(rules::install::movie::TITLE_MOVIE);
  EXPECT_EQ(core::read_file(again / movie), core::read_file(out() / movie));
}

}  // namespace
}  // namespace ks2::test
