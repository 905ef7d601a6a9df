/*
 * Checks the HUD's behaviour from pixel rules up to whole pictures: hole, despeckle and bar
 * masking on small buffers, then hit tests, click gestures, blinking, change keys and drawing on
 * an 800x600 screen. The fixture builds a HUD over generated art and gives it two callbacks, one
 * that records action names and one that returns the test's own feed. A test therefore edits the
 * feed or sends events straight to the HUD, then reads actions, geometry or pixels. Gestures need
 * a press before a release on the same handler, and the partial redraw test relies on the keys and
 * parts being read after each update. The golden tests at the end compare complete frames with
 * stored images.
 */
#include "client/screens/hud.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/platform/paths.h"
#include "core/bytes.h"
#include "tests/support/golden.h"
#include "tests/support/hud_art.h"
#include "tests/support/pixels.h"
#include "tests/support/probe_windows.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::screens::hud {
namespace {

using test::motion;
using test::press;
using test::release;

// Shared setup for tests that need a live HUD. Nothing is built until a test calls build(), so
// each test can pick its art options and character first.
class HudTest : public ::testing::Test {
 protected:
  // Must run before anything touches hud or app. The art is written before the app is made from
  // it, and the character gets id 7, which is the id that party tests use for the player's own row
  // and leadership. The feed callback returns the fixture's feed at each call, so changing feed
  // after build() is enough to change what the HUD sees next.
  void build(test::HudArtOptions options = {}, int role_cls = 2, int gender = 1) {
    test::write_hud_art(art, options);
    app = test::make_kit_app(rig, art);
    ui::Character c;
    c.id = 7;
    c.cls = role_cls;
    c.gender = gender;
    hud = std::make_unique<HUD>(
        *app, c, [this](const std::string& s) { actions.push_back(s); }, [this] { return feed; });
  }
  // Fills the screen with one known opaque colour, {30, 60, 30, 255}. Tests compare against that
  // exact value to tell whether the HUD drew at a point, so changing it here means changing those
  // comparisons too.
  gfx::Surface screen(int h = 600) {
    gfx::Surface s = gfx::make_surface({800, h}, false);
    gfx::fill(s.get(), {30, 60, 30, 255});
    return s;
  }

  // Declaration order matters: members are destroyed from last to first, so the HUD goes before
  // the app it refers to, and the app before the rig and art it was made from.
  test::KitArt art;
  test::ShellRig rig;
  std::unique_ptr<App> app;
  std::unique_ptr<HUD> hud;
  HudFeed feed;
  std::vector<std::string> actions;
};

// Makes one party row or applicant. Callers vary class, gender and rebirth so that different heads
// are picked; rebirth defaults to none.
PartyHead member(std::uint32_t id, std::uint32_t cls, std::uint32_t gender, std::uint32_t reborn = 0) {
  PartyHead h;
  h.id = id;
  h.cls = cls;
  h.gender = gender;
  h.reborn = reborn;
  return h;
}

// ---- pixel rules on plain buffers ----

TEST(HudPixels, HoleTestFollowsAlphaAndTheDarkNavyRule) {
  struct Case {
    int r, g, b, a;
    bool hole;
  };
  // Alpha decides first: 40 is too faint, while 41 to 229 is a hole whatever the colour, even
  // white. From 230 up, only dark navy counts: red and green must be under 45 and blue must not be
  // too bright, so blue 134 passes and blue 200 fails.
  const Case cases[] = {
      {255, 255, 255, 40, false}, {255, 255, 255, 41, true}, {255, 255, 255, 229, true},
      {44, 44, 134, 255, true},   {45, 0, 0, 255, false},    {0, 0, 200, 255, false},
      {0, 45, 0, 230, false},     {0, 0, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_hole(c.r, c.g, c.b, c.a), c.hole) << c.r << "," << c.g << "," << c.b << "," << c.a;
}

TEST(HudPixels, DespeckleReplacesFarPixelsByTheRowMedianKeepingAlpha) {
  // Each row is judged against its own median, and a pixel is replaced when its summed channel
  // distance passes 150. In row 0 the last pixel is 3 x 220 = 660 away from 30, so it takes the
  // median colour but keeps its alpha of 77. In row 1 the median is 100 and the odd pixel is 3 x
  // 50 = 150 away, which is still allowed.
  gfx::Surface s = gfx::make_surface({4, 2}, true);
  // Row 0: the third-smallest of each channel is the median of a 4-wide row.
  const gfx::Rgba row0[] = {{10, 10, 10, 255}, {20, 20, 20, 255}, {30, 30, 30, 255}, {250, 250, 250, 77}};
  for (int x = 0; x < 4; ++x) gfx::set_pixel(s.get(), x, 0, row0[x]);
  // Row 1: a spread of exactly 150 stays.
  const gfx::Rgba row1[] = {
      {100, 100, 100, 255}, {100, 100, 100, 255}, {150, 150, 150, 255}, {100, 100, 100, 255}};
  for (int x = 0; x < 4; ++x) gfx::set_pixel(s.get(), x, 1, row1[x]);
  gfx::Surface out = HUD::_despeckle(s.get());
  EXPECT_EQ(gfx::pixel(out.get(), 3, 0), (gfx::Rgba{30, 30, 30, 77}));
  EXPECT_EQ(gfx::pixel(out.get(), 0, 0), (gfx::Rgba{10, 10, 10, 255}));  // |10-30|*3 = 60
  EXPECT_EQ(gfx::pixel(out.get(), 2, 1), (gfx::Rgba{150, 150, 150, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 3, 0), (gfx::Rgba{250, 250, 250, 77}));  // the source is untouched
}

// A groove is found by scanning a box of the frame for holes, then cut into two layers: one of
// plain navy and one of the fill picture, both in band coordinates. Pixels closer than 25 to the
// paw's centre at (78, 79) are left out even when they look like holes.
TEST(HudPixels, GrooveLayersTakeHolesOnlyOutsideThePawDisc) {
  assets::loader::Frame f;
  f.width = 200;
  f.height = 100;
  // Starts fully transparent, and alpha 0 is never a hole, so the only holes are the ones painted
  // below.
  f.rgba.assign(static_cast<std::size_t>(f.width * f.height * 4), 0);
  auto set = [&](int x, int y, std::array<std::uint8_t, 4> c) {
    const std::size_t at = static_cast<std::size_t>((y * f.width + x) * 4);
    for (int i = 0; i < 4; ++i) f.rgba[at + static_cast<std::size_t>(i)] = c[static_cast<std::size_t>(i)];
  };
  // Alpha 128 makes these pixels holes by the alpha rule alone. The loops run to 167 and 79
  // inclusive, matching the box given to _build_bar, whose last two numbers are the final column
  // and row rather than a size: 60 to 167 is 108 columns and 70 to 79 is 10 rows.
  for (int x = 60; x <= 167; ++x)
    for (int y = 70; y <= 79; ++y) set(x, y, {0, 0, 60, 128});
  gfx::Surface fill = gfx::make_surface({30, 10}, true);
  gfx::fill(fill.get(), {200, 10, 10, 255});
  // The fill is anchored at x 102, so within the band it starts at 102 - 60 = 42 and covers 30
  // columns, 42 to 71. Outside that span the masked fill stays transparent even over a hole.
  const auto l = HUD::_build_bar(f, fill.get(), 102, 70, {60, 70, 167, 79});
  EXPECT_EQ(l.band, (Rect{60, 70, 108, 10}));
  EXPECT_EQ(l.fill_rel_x, 42);
  EXPECT_EQ(l.fill_w, 30);
  EXPECT_EQ(gfx::pixel(l.navy.get(), 102 - 60, 9).a, 0);         // (102, 79): 24 from the centre
  EXPECT_EQ(gfx::pixel(l.navy.get(), 103 - 60, 9), EMPTY_NAVY);  // (103, 79): exactly 25, a hole
  EXPECT_EQ(gfx::pixel(l.fill_masked.get(), 103 - 60, 9), (gfx::Rgba{200, 10, 10, 255}));
  EXPECT_EQ(gfx::pixel(l.fill_masked.get(), 102 - 60, 9).a, 0);
  EXPECT_EQ(gfx::pixel(l.fill_masked.get(), 41, 0).a, 0);       // left of the fill's anchor
  EXPECT_EQ(gfx::pixel(l.fill_masked.get(), 42 + 30, 0).a, 0);  // right of the fill
  // With no fill picture the groove is still built, but there is no masked layer and the fill
  // width is 0, so a caller has to test fill_masked before using it.
  const auto none = HUD::_build_bar(f, nullptr, 102, 70, {60, 70, 167, 79});
  EXPECT_FALSE(none.fill_masked);
  EXPECT_EQ(none.fill_w, 0);
}

// The shade falls in a straight line from 1.05 at the top row to 0.5 at the bottom, with a
// highlight added near the top. Results are truncated and capped at 255: at the top 150 x 1.05 =
// 157.5 gives 157, and red's 267.75 gives 255.
TEST(HudPixels, ReserveRowsAreLitFromTheTopAndDarkenToHalf) {
  const std::array<double, 3> orange{255, 150, 40};
  EXPECT_EQ(reserve_row_colour(orange, 0, 0, 10), (gfx::Rgba{255, 157, 42, 255}));  // 1.05 x tint
  // Bottom row: half the tint, truncated.
  EXPECT_EQ(reserve_row_colour(orange, 10, 0, 10), (gfx::Rgba{127, 75, 20, 255}));
  // Rows above y0 take the top colour, rows below the bottom's.
  EXPECT_EQ(reserve_row_colour(orange, -3, 0, 10), reserve_row_colour(orange, 0, 0, 10));
  EXPECT_EQ(reserve_row_colour(orange, 14, 0, 10), reserve_row_colour(orange, 10, 0, 10));
  // The highlight peaks halfway to white at t = 0.22.
  const gfx::Rgba peak = reserve_row_colour(orange, 22, 0, 100);
  // At t = 0.22 the shade is 1.05 - 0.121 = 0.929, so green is 139.35. Going halfway to 255 adds
  // 57.825, and 197.175 truncates to 197.
  const double base_g = 150 * (1.05 - 0.55 * 0.22);
  EXPECT_EQ(peak.g, static_cast<std::uint8_t>(base_g + (255 - base_g) * 0.5));
  // The inside of a reserve bar needs both high alpha and a clear lead of blue over red: 88 - 0
  // passes at alpha 255 but not at 230, and 69 - 30 = 39 falls one short.
  EXPECT_TRUE(is_reserve_inside(0, 0, 88, 255));
  EXPECT_FALSE(is_reserve_inside(0, 0, 88, 230));
  EXPECT_FALSE(is_reserve_inside(30, 0, 69, 255));  // blue - red under 40
}

// ---- tables ----

TEST(HudTables, TimerLabelsAndSecondsLeft) {
  const std::pair<double, std::string> cases[] = {
      {65.9, "1:05"}, {3725.2, "62:05"}, {59.0, "0:59"}, {600.0, "10:00"}};
  // Whole seconds are cut, not rounded, so 65.9 reads 1:05. Minutes do not roll over into hours:
  // 3725 seconds reads 62:05. An end less than a second ahead, or already past, gives 0 and not a
  // negative count.
  for (const auto& [end, label] : cases) EXPECT_EQ(timer_label(seconds_left(end + 100.0, 100.0)), label);
  EXPECT_EQ(seconds_left(100.8, 100.0), 0);
  EXPECT_EQ(seconds_left(99.5, 100.0), 0);
}

TEST_F(HudTest, BarRatiosFollowTheVitalsAndTheBattlePet) {
  build();
  struct Case {
    std::optional<net::session::Vitals> vitals;
    std::optional<PetBars> pet;
    std::array<double, 6> want;  // php pexp pmp hp exp mp
  };
  net::session::Vitals zero;
  net::session::Vitals some;
  some.hp = 50, some.max_hp = 200, some.exp = 900, some.level_exp = 300, some.mp = -4, some.max_mp = 10;
  // Missing vitals and empty vitals differ: with none known the player's php and pmp show full,
  // while a default Vitals, whose maximums are zero, gives 0 without dividing. The last case
  // covers the limits: 900 of 300 is held to 1, -4 of 10 to 0, and the pet's 5 of 0 counts as 0. A
  // missing pet leaves its three bars at 0.
  const Case cases[] = {
      {std::nullopt, std::nullopt, {1, 0, 1, 0, 0, 0}},
      {zero, std::nullopt, {0, 0, 0, 0, 0, 0}},
      {some, PetBars{30, 60, 5, 0, 9, 9}, {0.25, 1, 0, 0.5, 0, 1}},
  };
  for (const Case& c : cases) {
    feed.vitals = c.vitals;
    feed.battle_pet = c.pet;
    const auto r = hud->bar_ratios();
    std::size_t i = 0;
    for (std::string_view name : BAR_ORDER) EXPECT_DOUBLE_EQ(r.at(name), c.want[i++]) << name;
  }
}

// The paw orb's grooves come from the session's battle pet, whatever pet follows.
TEST_F(HudTest, TheSessionFeedFillsTheBattlePet) {
  build();
  net::QKClient offline{"127.0.0.1", 1};
  net::Session s(offline);
  ASSERT_TRUE(rig.probe->session);
  rig.probe->session->real_session = &s;
  EXPECT_FALSE(session_feed(*app).battle_pet);
  net::session::Pet fighter;
  fighter.uid = 4;
  fighter.hp = 30, fighter.max_hp = 60, fighter.exp = 5, fighter.level_exp = 10, fighter.mp = 9,
  fighter.max_mp = 9;
  net::session::Pet walker;
  walker.uid = 5;
  walker.hp = 1, walker.max_hp = 2;
  walker.flags = rules::pets::FLAG_FOLLOW;
  s.pets = {walker, fighter};
  EXPECT_FALSE(session_feed(*app).battle_pet);  // none set to Battle yet
  s.active_pet_uid = 4;
  EXPECT_EQ(session_feed(*app).battle_pet, (PetBars{30, 60, 5, 10, 9, 9}));
  // The 64-bit experience pair keeps its share.
  s.pets[1].exp = ~std::uint64_t{0};
  s.pets[1].level_exp = ~std::uint64_t{0};
  const auto wide = session_feed(*app).battle_pet;
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->exp, wide->level_exp);
  EXPECT_GT(wide->exp, 0);
  s.active_pet_uid = 9;  // a uid the table does not hold
  EXPECT_FALSE(session_feed(*app).battle_pet);
  // The session is a local of this test while the probe belongs to the fixture and outlives it, so
  // the pointer is cleared before the session goes away.
  rig.probe->session->real_session = nullptr;
}

// A player build reads the baked fills from its own install, not from the tree it was
// built in.
TEST_F(HudTest, BakedFillsComeFromTheInstall) {
  build();
  test::TempDir dir;
  const auto fills = dir / "game" / "Bin" / "client" / "assets" / "data";
  std::filesystem::create_directories(fills);
  gfx::Surface pic = gfx::make_surface({93, 11}, true);
  gfx::fill(pic.get(), {200, 10, 10, 255});
  ASSERT_EQ(IMG_SavePNG(pic.get(), (fills / "bar_php.png").c_str()), 0);
  // The repo path points at a folder that is never created, and the executable sits in the
  // temporary install, so a picture can only be found through the install.
  paths::testing::set(
      {.player_build = true, .repo = dir / "tree", .executable = dir / "game" / "Bin" / "ks2"});
  SDL_Surface* got = hud->_load_fill("php", 5);
  // The path override is global. It is reset before the first assertion on the result, because a
  // failing ASSERT returns at once and would leave the override in place for later tests.
  paths::testing::reset();
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(got->w, 93);
  EXPECT_EQ(got->h, 11);
  EXPECT_EQ(gfx::pixel(got, 4, 4).r, 200);
}

TEST_F(HudTest, HitTestsAndGroovesByPoint) {
  build();
  feed.letters = 1;
  // Points sit on both sides of each edge, since right and bottom edges are outside: the chest
  // answers at 429 but not at 430. The inbox is a button only while letters wait, which is why the
  // same point is tried again with none.
  const std::pair<Point, std::optional<std::string>> hits[] = {
      {{43, 67}, "orb_player"},  {{43, 68}, std::nullopt},   {{6, 569}, "channel"},
      {{59, 569}, std::nullopt}, {{6, 589}, std::nullopt},   {{400, 556}, "chest"},
      {{429, 585}, "chest"},     {{430, 556}, std::nullopt}, {{637 + 137, 1}, "hex_quest"},
      {{78, 79}, "orb_pet"},     {{600, 3}, "inbox"},        {{400, 300}, std::nullopt},
  };
  for (const auto& [pos, want] : hits) EXPECT_EQ(hud->_hit(pos), want) << pos.x << "," << pos.y;
  feed.letters = 0;
  EXPECT_EQ(hud->_hit({600, 3}), std::nullopt);

  // bar_at works on the groove shapes, and the gaps between them belong to no bar. The paw disc
  // wins over the pet bands: (90, 92) is about 18 from the centre at (78, 79) and is refused,
  // while (104, 90) is about 28 away and counts as mp.
  const std::pair<Point, std::optional<std::string_view>> grooves[] = {
      {{166, 31}, "php"},
      {{167, 25}, std::nullopt},
      {{100, 32}, std::nullopt},
      {{100, 38}, std::nullopt},
      {{100, 50}, "pmp"},
      {{150, 75}, "hp"},
      {{150, 84}, std::nullopt},
      {{150, 90}, "mp"},
      // The pet bands reach over the paw disc; the disc is the orb's, not a groove's.
      {{70, 75}, std::nullopt},
      {{90, 92}, std::nullopt},
      {{104, 90}, "mp"},
  };
  for (const auto& [pos, want] : grooves) EXPECT_EQ(hud->bar_at(pos), want) << pos.x << "," << pos.y;
}

// covers() answers whether a point belongs to the HUD or to the world behind it, and it keeps
// doing so when the pictures are missing. _hit() finds no chest in that state, so the two can
// disagree and callers must not swap one for the other.
TEST_F(HudTest, CoversChromeButtonsAndThePartyRowsEvenWithoutArt) {
  build({.chrome = false, .overlays = false});
  EXPECT_TRUE(hud->covers({10, 10}));
  EXPECT_TRUE(hud->covers({300, 560}));
  EXPECT_FALSE(hud->_hit({405, 560}).has_value());
  EXPECT_FALSE(hud->covers({400, 300}));
  EXPECT_FALSE(hud->covers({20, 300}));
  feed.party = PartyView{9, 7, {member(7, 0, 0), member(8, 1, 0), member(9, 2, 1)}, {}};
  EXPECT_TRUE(hud->covers({20, 300}));
  // Rows are 82 tall but start every 70, so neighbours overlap by 12. The player's own row is
  // included: id 7 is one of the three members.
  EXPECT_EQ(hud->_party_rects(), (std::vector<Rect>{{2, 112, 82, 82}, {2, 182, 82, 82}, {2, 252, 82, 82}}));
}

// Row 4 starts at 112 + 4 x 70 = 392 and ends before 474, so y 400 is still in it. Y 500 would
// fall in a sixth row, and since the list is cut it must go through to the ground.
TEST_F(HudTest, PartyRowsAreCappedAtTheLargestParty) {
  build();
  PartyView p{9, 7, {}, {}};
  for (std::uint32_t i = 0; i < 8; ++i) p.members.push_back(member(10 + i, i % 4, i % 2));
  feed.party = p;
  EXPECT_EQ(hud->_party_rects().size(), PARTY_MAX);
  EXPECT_TRUE(hud->covers({20, 400}));   // row 4
  EXPECT_FALSE(hud->covers({20, 500}));  // where a sixth row would be: the ground
}

// A click counts only when press and release land on the same button. A release elsewhere after a
// good press is still taken but gives no action, while a press on the ground leaves its release
// untaken even over a button. The pressed button is forgotten after every release.
TEST_F(HudTest, ClicksActOnReleaseOverThePressedButton) {
  build();
  feed.letters = 1;
  struct Case {
    Point down, up;
    std::vector<std::string> want;
    bool press_taken, release_taken;
  };
  const Case cases[] = {
      {{405, 560}, {405, 560}, {"inventory"}, true, true},
      {{405, 560}, {650, 560}, {}, true, true},
      {{400, 300}, {405, 560}, {}, false, false},
      {{100, 550}, {100, 550}, {"quick3"}, true, true},
      {{637 + 80, 48}, {637 + 80, 48}, {}, true, true},  // hex_help: no action
      {{10, 575}, {10, 575}, {"channel_menu"}, true, true},
      {{43, 39}, {43, 39}, {"status"}, true, true},
      {{78, 79}, {78, 79}, {"pet"}, true, true},
      {{610, 10}, {610, 10}, {"inbox"}, true, true},
      {{690, 560}, {690, 560}, {"guild"}, true, true},
  };
  for (const Case& c : cases) {
    actions.clear();
    EXPECT_EQ(hud->handle_event(press(c.down)), c.press_taken);
    EXPECT_EQ(hud->handle_event(release(c.up)), c.release_taken);
    EXPECT_EQ(actions, c.want) << c.down.x << "," << c.down.y;
    EXPECT_FALSE(hud->pressed.has_value());
  }
  actions.clear();
  // The third button acts on the press, not the release: over a groove it asks to drink for that
  // bar. Between grooves the press is not taken, and neither is the release, so one press yields
  // exactly one action.
  EXPECT_TRUE(hud->handle_event(press({100, 25}, 3)));
  EXPECT_FALSE(hud->handle_event(press({100, 38}, 3)));
  EXPECT_FALSE(hud->handle_event(release({100, 25}, 3)));
  EXPECT_EQ(actions, (std::vector<std::string>{"drink:php"}));
  // Hover follows motion; clear_hover keeps the press.
  EXPECT_TRUE(hud->handle_event(motion({405, 560})));
  EXPECT_EQ(hud->hover, "chest");
  EXPECT_FALSE(hud->handle_event(motion({400, 300})));
  EXPECT_FALSE(hud->hover.has_value());
  hud->handle_event(press({405, 560}));
  // Dropping the hover must not end a gesture that has begun, so the release over the chest still
  // gives its action.
  hud->clear_hover();
  actions.clear();
  hud->handle_event(release({405, 560}));
  EXPECT_EQ(actions, (std::vector<std::string>{"inventory"}));
}

// The cluster's buttons that open nothing here pass no action but say so: each click
// hands its own line to on_idle, and the buttons with a window never do.
TEST_F(HudTest, IdleClusterButtonsSayTheyOpenNothing) {
  build();
  std::vector<std::string> idle;
  hud->on_idle = [&idle](const std::string& line) { idle.push_back(line); };
  struct Case {
    std::string_view name;
    std::vector<std::string> want_actions, want_idle;
  };
  const Case cases[] = {
      {"hex_quest", {}, {"The quest finder is not on this server."}},
      {"hex_find", {}, {"The player finder is not on this server."}},
      {"hex_help", {}, {"The help window is not on this server."}},
      {"hex_trophy", {}, {"The rankings are not on this server."}},
      {"hex_money", {"mall"}, {}},
      {"hex_scope", {"worldmap"}, {}},
  };
  // Each button is looked up by name and clicked 5 pixels inside its hover anchor. The _hit
  // assertion confirms that the point belongs to that button, so a layout change fails there and
  // not as a puzzling missing action.
  for (const Case& c : cases) {
    const auto row = std::ranges::find(INFO_BUTTONS, c.name, &ButtonRow::name);
    ASSERT_NE(row, INFO_BUTTONS.end()) << c.name;
    const Point at{INFO_POS.x + row->hover_anchor.x + 5, INFO_POS.y + row->hover_anchor.y + 5};
    ASSERT_EQ(hud->_hit(at), std::string(c.name));
    actions.clear();
    idle.clear();
    EXPECT_TRUE(hud->handle_event(press(at)));
    EXPECT_TRUE(hud->handle_event(release(at)));
    EXPECT_EQ(actions, c.want_actions) << c.name;
    EXPECT_EQ(idle, c.want_idle) << c.name;
  }
}

TEST_F(HudTest, AStalePressNeverFiresAButton) {
  build();
  // A press on the chest whose release went to a window: the next release on the chest
  // (of a press the HUD never saw) does nothing.
  EXPECT_TRUE(hud->handle_event(press({405, 560})));
  hud->cancel_press();
  EXPECT_FALSE(hud->handle_event(release({405, 560})));
  EXPECT_TRUE(actions.empty());
  // The fight's friends button the same way, at a fight's start.
  EXPECT_TRUE(hud->battle_friends_event(press({770, 575})));
  hud->cancel_press();
  EXPECT_FALSE(hud->battle_friends_event(release({770, 575})));
  EXPECT_TRUE(actions.empty());
  // A fight that begins or ends between a press and its release: the release goes to
  // the other handler, which ends the gesture, so the next release fires nothing.
  EXPECT_TRUE(hud->handle_event(press({767, 560})));
  EXPECT_FALSE(hud->battle_friends_event(release({10, 10})));
  EXPECT_FALSE(hud->handle_event(release({767, 560})));
  EXPECT_TRUE(hud->battle_friends_event(press({770, 575})));
  EXPECT_FALSE(hud->handle_event(release({400, 300})));
  EXPECT_FALSE(hud->battle_friends_event(release({770, 575})));
  EXPECT_TRUE(actions.empty());
  // Presses were made here but no sound was played: the sound belongs to a completed click.
  EXPECT_TRUE(test::effect_audio(*app).played.empty());
}

TEST_F(HudTest, BattleFriendsButtonClicksAndDraws) {
  build();
  EXPECT_EQ(hud->battle_friends_rect(), (Rect{765, 569, 30, 30}));
  // Motion updates the hover but is reported as not taken, so the fight screen can go on using the
  // same event. A press or its matching release is taken.
  EXPECT_FALSE(hud->battle_friends_event(motion({770, 575})));
  EXPECT_TRUE(hud->_bf_hover);
  EXPECT_TRUE(hud->battle_friends_event(press({770, 575})));
  EXPECT_TRUE(hud->battle_friends_event(release({770, 575})));
  EXPECT_EQ(actions, (std::vector<std::string>{"friends"}));
  EXPECT_EQ(test::effect_audio(*app).played, (std::vector<std::string>{"Button01"}));
  EXPECT_TRUE(hud->battle_friends_event(press({770, 575})));
  EXPECT_TRUE(hud->battle_friends_event(release({10, 10})));
  EXPECT_FALSE(hud->battle_friends_event(press({10, 10})));
  EXPECT_FALSE(hud->battle_friends_event(release({770, 575})));
  EXPECT_FALSE(hud->battle_friends_event(press({770, 575}, 3)));
  EXPECT_EQ(actions.size(), 1u);
  // The cut-out icon keeps the toolbar's pixels under the sprite's opaque core only.
  SDL_Surface* icon = hud->_battle_friends_icon();
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(gfx::pixel(icon, 1, 1).a, 0);  // the plate (alpha 200)
  EXPECT_EQ(gfx::pixel(icon, 10, 10), gfx::pixel(hud->toolbar, 763 + 10, 21 + 10));
}

TEST_F(HudTest, PortraitAndHeadsFollowRoleAndRebirth) {
  struct Case {
    int heads, reborn, frame;
  };
  // Class 2 and gender 1 give frame 2 x 2 + 1 = 5, and a rebirth adds 8. With 16 heads that is 13;
  // with only 10 heads 13 does not exist, so it drops back to 5. With 4 heads even 5 is missing
  // and the last frame, 3, is used.
  for (const Case c : {Case{16, 0, 5}, Case{16, 2, 13}, Case{10, 2, 5}, Case{4, 0, 3}}) {
    test::KitArt fresh;
    test::write_hud_art(fresh, {.heads = c.heads});
    test::ShellRig r;
    auto a = test::make_kit_app(r, fresh);
    ui::Character ch;
    ch.cls = 2;
    ch.gender = 1;
    ch.reborn = c.reborn;
    HUD h(*a, ch, {}, [] { return HudFeed{}; });
    EXPECT_EQ(h.portrait, a->assets->store()->frame(HEAD_SHEET, c.frame, _H)) << c.heads << " " << c.reborn;
    SDL_Surface* head = h._head(5, c.reborn);
    // The small party head is cut round, so its corner is clear and its middle opaque. The same
    // surface comes back on a second call, so callers share it and must not draw on it or free it.
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->w, PARTY_HEAD_D);
    EXPECT_EQ(h._head(5, c.reborn), head);  // shared per frame
    EXPECT_EQ(gfx::pixel(head, 0, 0).a, 0);
    EXPECT_EQ(gfx::pixel(head, 28, 28).a, 255);
  }
}

TEST_F(HudTest, GlowsBlinkInStepAndSkipTheHoveredButton) {
  build();
  feed.party = PartyView{9, 7, {member(7, 1, 0)}, {member(12, 0, 1)}};
  feed.friend_mail = true;
  EXPECT_TRUE(hud->applicants_waiting());
  // Sets the flash clock by hand and reports whether the party and chat glows changed the
  // background. The glows are lit in even spans of 0.4 s: 0.2 is in the first, 0.5 in the dark
  // second and 0.9 in the lit third.
  auto glows = [&](double t) {
    hud->_flash_t = t;
    gfx::Surface s = screen();
    hud->_draw_flash(s.get(), 600);
    return std::make_pair(gfx::pixel(s.get(), 441 + 10, 555 + 10) != gfx::Rgba{30, 60, 30, 255},
                          gfx::pixel(s.get(), 763 + 10, 556 + 10) != gfx::Rgba{30, 60, 30, 255});
  };
  EXPECT_EQ(glows(0.2), std::make_pair(true, true));
  EXPECT_EQ(glows(0.5), std::make_pair(false, false));
  EXPECT_EQ(glows(0.9), std::make_pair(true, true));
  hud->hover = "chat";
  EXPECT_EQ(glows(0.2), std::make_pair(true, false));
  // Applicants matter only to the leader, whose id must equal the character's own 7.
  feed.party->leader_id = 8;  // not the leader
  EXPECT_FALSE(hud->applicants_waiting());
}

// The row along the top left of the cluster: the envelope while letters wait, then each
// running effect's timer leftwards of it; nothing while neither shows.
TEST_F(HudTest, TheTopRowsLeftEdgeFollowsTheEnvelopeAndTheTimers) {
  build();
  feed.now = 1000.0;
  struct Case {
    std::int64_t letters;
    std::map<std::uint32_t, double> effects;
    std::optional<int> left;
  };
  // Each slot in the row is 38 wide and the first one starts at 599. One envelope or one timer
  // gives 599, both give 561. An effect whose end is behind feed.now takes no slot.
  const Case cases[] = {
      {0, {}, std::nullopt},           {1, {}, 599}, {1, {{3, 1065.0}}, 561}, {0, {{3, 1065.0}}, 599},
      {0, {{3, 999.0}}, std::nullopt},  // run out: not shown
  };
  for (const Case& c : cases) {
    feed.letters = c.letters;
    feed.effects = c.effects;
    EXPECT_EQ(hud->top_row_left(), c.left) << c.letters << " " << c.effects.size();
  }
}

TEST_F(HudTest, TheLookKeyMovesOnlyWhenTheDrawWould) {
  build();
  feed.now = 1000.0;
  feed.effects = {{3, 1065.9}};
  const std::string first = hud->look();
  // The clock running within one whole second of a timer, or the flash clock with
  // nothing to flash: the same key.
  feed.now = 1000.2;
  hud->update(0.3);
  EXPECT_EQ(hud->look(), first);
  struct Change {
    const char* what;
    std::function<void()> make;
  };
  // The changes add up and run in order, each compared with the key just before it. The flash
  // comes last because it needs the friend message from the step above: the clock stands at 0.3 by
  // then, and 0.2 more takes it past the 0.4 step.
  const Change changes[] = {
      {"a timer's whole second", [&] { feed.now = 1001.0; }},
      {"the vitals", [&] { feed.vitals = net::session::Vitals{}; }},
      {"the letters", [&] { feed.letters = 1; }},
      {"the hover", [&] { hud->hover = "inbox"; }},
      {"the press", [&] { hud->pressed = "inbox"; }},
      {"the tab's channel", [&] { hud->channel = 3; }},
      {"a waiting friend message", [&] { feed.friend_mail = true; }},
      {"the flash phase while something flashes", [&] { hud->update(0.2); }},
  };
  std::string before = hud->look();
  for (const auto& c : changes) {
    c.make();
    const std::string now = hud->look();
    EXPECT_NE(now, before) << c.what;
    // Asking twice gives the same key, so reading it has no effect of its own.
    EXPECT_EQ(hud->look(), now) << c.what;
    before = now;
  }
}

// Plays six seconds in steps of 0.1 and keeps one surface up to date the cheap way, comparing it
// at each step with a fresh full draw. A new steady_look() means a full redraw; otherwise only the
// areas that changed_parts() finds between the old and new part lists are redrawn. Anything drawn
// from state that neither of the two reports shows up as a pixel difference.
TEST_F(HudTest, AHudDrawnAgainOnlyInItsChangedPartsMatchesAWholeDraw) {
  build();
  // Everything that flashes, and timers that count down, shift along as one runs out,
  // and move over for the envelope.
  feed.party = PartyView{7, 7, {member(7, 1, 0)}, {member(12, 0, 1)}};
  feed.friend_mail = true;
  feed.guild_applicants = true;
  feed.now = 1000.0;
  // The first effect ends 3.5 s in, so the remaining timers have to move during the run. The other
  // two outlast it.
  feed.effects = {{3, 1003.5}, {5, 1065.9}, {9, 4725.2}};
  const auto whole = [&] {
    gfx::Surface s = gfx::make_surface({800, 600}, true);
    hud->draw(s.get(), "Town", {1, 2});
    return s;
  };
  gfx::Surface kept = whole();
  std::string steady = hud->steady_look();
  std::vector<UiPart> parts = hud->parts();
  int in_parts = 0;
  for (int step = 0; step < 60; ++step) {
    hud->update(0.1);
    feed.now += 0.1;
    if (step == 30) feed.letters = 1;
    if (step == 45) hud->hover = "chat";
    const std::string steady_now = hud->steady_look();
    const std::vector<UiPart> parts_now = hud->parts();
    if (steady_now != steady) {
      kept = whole();
    } else {
      const std::optional<std::vector<SDL_Rect>> areas = changed_parts(parts, parts_now);
      ASSERT_TRUE(areas);
      for (const SDL_Rect& a : *areas) {
        // The area is cleared to transparent first, because the HUD blends onto what is there and
        // half-clear pixels would otherwise build up with each redraw. The clip then keeps the
        // full draw inside the area, and it is lifted again so the next area is not cut off.
        SDL_FillRect(kept.get(), &a, 0);
        SDL_SetClipRect(kept.get(), &a);
        hud->draw(kept.get(), "Town", {1, 2});
        SDL_SetClipRect(kept.get(), nullptr);
      }
      if (!areas->empty()) ++in_parts;
    }
    steady = steady_now;
    parts = parts_now;
    ASSERT_TRUE(test::same_pixels(kept.get(), whole().get())) << "step " << step;
  }
  // The flash steps every 0.4 s and the timers every second, each by itself.
  EXPECT_GE(in_parts, 15);
}

// Three points separate the limits: the hovered button at the top is outside the strip's rows, x
// 500 is in the rows but outside the caller's clip, and x 300 is inside both. The caller's clip
// must also be back in place afterwards.
TEST_F(HudTest, StripDrawsOnlyWithinItsRowsAndTheCallersClip) {
  build();
  hud->hover = "hex_quest";
  gfx::Surface s = screen();
  const SDL_Rect battle{0, 535, 400, 65};
  SDL_SetClipRect(s.get(), &battle);
  hud->draw_strip(s.get());
  SDL_Rect after;
  SDL_GetClipRect(s.get(), &after);
  EXPECT_EQ(after.w, 400);
  EXPECT_EQ(gfx::pixel(s.get(), 637 + 140, 5), (gfx::Rgba{30, 60, 30, 255}));
  EXPECT_EQ(gfx::pixel(s.get(), 500, 590), (gfx::Rgba{30, 60, 30, 255}));
  EXPECT_NE(gfx::pixel(s.get(), 300, 590), (gfx::Rgba{30, 60, 30, 255}));
}

// The two layers differ in size because each is cut to its own groove. A second draw must find the
// stored layer: the same pointer shows that it was not built again for each frame.
TEST_F(HudTest, ReserveLayerIsBuiltOnceAndSizedByTheBand) {
  build();
  feed.reserve = net::session::Reserve{10, 100, 1, 1000};
  gfx::Surface s = screen();
  hud->_draw_orb(s.get());
  const auto& php = hud->_reserve_layers.at("php");
  EXPECT_EQ(php.layer->w, 107);
  EXPECT_EQ(php.layer->h, 13);
  EXPECT_EQ(hud->_reserve_layers.at("pmp").layer->w, 99);
  SDL_Surface* before = php.layer.get();
  hud->_draw_orb(s.get());
  EXPECT_EQ(hud->_reserve_layers.at("php").layer.get(), before);
}

// ---- goldens ----

TEST_F(HudTest, GoldenFull) {
  build();
  net::session::Vitals v;
  v.hp = 80, v.max_hp = 100, v.exp = 30, v.level_exp = 100, v.mp = 40, v.max_mp = 100;
  feed.vitals = v;
  feed.battle_pet = PetBars{10, 20, 5, 10, 3, 4};
  feed.reserve = net::session::Reserve{500, 1000, 1000, 1000};
  hud->hover = "chest";
  gfx::Surface s = screen();
  hud->draw(s.get(), "Ashen Crossing", {123, 45});
  EXPECT_TRUE(test::matches_golden(s.get(), "hud_full"));
}

// The opposite extreme: default vitals empty the player's bars, there is no battle pet, and the
// zone name is too long for its space.
TEST_F(HudTest, GoldenEmpty) {
  build();
  feed.vitals = net::session::Vitals{};
  hud->channel = 6;
  hud->hover = "channel";
  gfx::Surface s = screen();
  hud->draw(s.get(), "A zone whose name is far too long to fit", {7, 105});
  EXPECT_TRUE(test::matches_golden(s.get(), "hud_empty"));
}

TEST_F(HudTest, GoldenPartyOfFive) {
  build();
  PartyView p{9, 7, {}, {member(30, 0, 0)}};
  // Gives a full party with classes 0, 1, 2, 3, 0 and alternating genders, the third member
  // reborn. The first has id 7 and leads, so the waiting applicant counts too.
  for (std::uint32_t i = 0; i < 5; ++i) p.members.push_back(member(7 + i, i % 4, i % 2, i == 2 ? 1 : 0));
  feed.party = p;
  feed.friend_mail = true;
  gfx::Surface s = screen();
  hud->draw(s.get(), "Town", {1, 2});
  EXPECT_TRUE(test::matches_golden(s.get(), "hud_party_five"));
}

TEST_F(HudTest, GoldenEffectsRunning) {
  build();
  feed.now = 1000.0;
  feed.letters = 2;
  // Covers the label shapes: 65.9 s left is 1:05, 3725.2 is 62:05, and 0.5 is already down to 0
  // whole seconds though the effect has not ended. The map sorts by effect id, so the order
  // written here has no influence on the row.
  feed.effects = {{3, 1065.9}, {5, 1000.5}, {7, 4725.2}, {42, 1100.0}, {9, 1030.0}};
  hud->hover = "inbox";
  gfx::Surface s = screen();
  hud->draw(s.get(), "Town", {1, 2});
  EXPECT_TRUE(test::matches_golden(s.get(), "hud_effects"));
}

}  // namespace
}  // namespace ks2::client::screens::hud
