// World NPCs and the NPC layer: the stand group and its pace, the hit test's pads and
// alpha threshold, culling, the hover and target marks, the reddened cache, picks nearest
// the camera, and the records and frames that fail.
#include "client/world/npc_layer.h"

#include <gtest/gtest.h>

#include "client/assets/decoders.h"
#include "client/world/cover.h"
#include "client/world/shadow.h"
#include "client/world/warteam.h"
#include "tests/support/cell_font.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::npc {
namespace {

constexpr double HUE = assets::vexa::UI_HUE_ROTATION;

TEST(FrameHit, PadsAlphaAndEmptyFrames) {
  gfx::Surface f = gfx::make_surface({10, 10}, true);
  gfx::set_pixel(f.get(), 0, 5, {1, 2, 3, 255});  // an opaque left-edge pixel
  // Frame at (100, 100): 2 px left of the edge hits with pad 2, 3 px misses; pad 3 reaches 3.
  EXPECT_TRUE(frame_hit(f.get(), 100, 100, 98, 105, 2));
  EXPECT_FALSE(frame_hit(f.get(), 100, 100, 97, 105, 2));
  EXPECT_TRUE(frame_hit(f.get(), 100, 100, 97, 105, 3));
  EXPECT_FALSE(frame_hit(f.get(), 100, 100, 96, 105, 3));
  // Inside the frame, alpha 8 around the pointer misses and alpha 9 hits.
  gfx::Surface g = gfx::make_surface({20, 20}, true);
  gfx::set_pixel(g.get(), 12, 12, {0, 0, 0, 8});
  EXPECT_FALSE(frame_hit(g.get(), 0, 0, 10, 10, 2));
  gfx::set_pixel(g.get(), 12, 12, {0, 0, 0, 9});
  EXPECT_TRUE(frame_hit(g.get(), 0, 0, 10, 10, 2));
  EXPECT_FALSE(frame_hit(g.get(), 0, 0, 9, 9, 2));
  // Width or height 0 never hits; far-away coordinates do not overflow.
  SDL_Surface* empty = SDL_CreateRGBSurfaceWithFormat(0, 0, 5, 32, SDL_PIXELFORMAT_ARGB8888);
  EXPECT_FALSE(frame_hit(empty, 0, 0, 0, 0, 2));
  SDL_FreeSurface(empty);
  EXPECT_FALSE(frame_hit(g.get(), INT64_MAX - 5, 0, INT64_MIN + 5, 0, 2));
  // A frame at either end of the range is hit and missed as anywhere else: the pads reach
  // past the end without wrapping round.
  for (const std::int64_t at : {INT64_MIN, INT64_MIN + 1, INT64_MAX - 19, INT64_MAX - 20}) {
    EXPECT_TRUE(frame_hit(g.get(), at, at, at + 10, at + 10, 2)) << at;
    EXPECT_FALSE(frame_hit(g.get(), at, at, at + 9, at + 9, 2)) << at;
    EXPECT_FALSE(frame_hit(g.get(), at, 0, at < 0 ? INT64_MAX : INT64_MIN, 10, 2)) << at;
  }
}

class NPCs : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    testing::reset();
    shadow::testing::reset();
    cover::testing::reset();
    warteam::testing::reset();
  }
  // Sheet `file`: `groups` stand groups of `frames` pictures, labelled with `step` ticks
  // between frames; frame i is 8 x (10 + i) anchored at its foot.
  void write(std::int64_t file, int groups = 4, int frames = 3, int step = 2, int broken = -1) {
    test::WorldSheet w;
    int index = 0;
    for (int g = 0; g < groups; ++g) {
      for (int i = 0; i < frames; ++i, ++index) {
        w.frame("g" + std::to_string(g) + "_" + std::to_string(i * step),
                index == broken ? test::picture(8, 10).substr(0, 24)
                                : test::picture(8, 10 + index, 4, 9 + index));
      }
    }
    dir.write(world_sheet(file), w.bytes());
  }
  NPCRef def(std::int64_t id, std::int64_t file, std::int64_t x, std::int64_t y,
             std::int64_t facing = DIR_SE) {
    auto d = std::make_shared<NPCDef>();
    d->npc_id = id;
    d->name = "N" + std::to_string(id);
    d->file = file;
    d->x = x;
    d->y = y;
    d->facing = facing;
    return d;
  }
  WorldNPC make(NPCRef d) { return WorldNPC(store, std::move(d), font); }

  std::shared_ptr<test::CellFont> font = std::make_shared<test::CellFont>(6, 12, 12, 10);
  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
};

TEST_F(NPCs, StandGroupByFacingAndPick) {
  write(300);
  const std::array<std::pair<std::int64_t, int>, 4> cases{{{7, 9}, {-1, 0}, {3, 9}, {1, 3}}};
  for (const auto& [facing, start] : cases) {
    EXPECT_EQ(make(def(1, 300, 0, 0, facing)).group, (Group{start, 3})) << facing;
  }
  write(301, 2);
  EXPECT_EQ(make(def(1, 301, 0, 0, 3)).group, (Group{3, 3}));

  set_anim_table({nullptr, [](std::int64_t, std::string_view pose, int) -> std::optional<std::int64_t> {
                    return pose == "world_idle" ? std::optional<std::int64_t>(0) : std::nullopt;
                  }});
  EXPECT_EQ(make(def(1, 300, 0, 0, 3)).group, (Group{0, 3}));
  set_anim_table(
      {nullptr, [](std::int64_t, std::string_view, int) -> std::optional<std::int64_t> { return 4; }});
  EXPECT_EQ(make(def(1, 300, 0, 0, 3)).group, (Group{9, 3}));  // one past the end: ignored
}

TEST_F(NPCs, TownsfolkPace) {
  // Authored holds 4, 2, 4 (labels 0, 4, 6, and the last repeats the one before... use 3 frames
  // labelled 0, 4, 6 then a last hold equal to the previous one: 4, 2, 2). Build them directly.
  test::WorldSheet w;
  for (const char* l : {"a0", "a4", "a6", "a10"}) w.frame(l, test::picture(4, 4, 2, 3));
  dir.write(world_sheet(302), w.bytes());
  WorldNPC n = make(def(1, 302, 0, 0, 0));
  EXPECT_EQ(n.holds, (std::vector<double>{8, 4, 8, 8}));
  EXPECT_EQ(n._cycle, 28.0);
  const std::array<std::pair<int, int>, 6> ticks{{{0, 0}, {7, 0}, {8, 1}, {11, 1}, {12, 2}, {28, 0}}};
  for (const auto& [tick, k] : ticks) {
    n._tick = tick;
    EXPECT_EQ(n._current().first, store.frame(world_sheet(302), k, HUE)) << tick;
  }
  set_anim_table({[](std::int64_t, std::string_view) { return 2.0; }, nullptr});
  EXPECT_EQ(make(def(1, 302, 0, 0, 0)).holds, (std::vector<double>{4, 2, 4, 4}));
  set_anim_table({[](std::int64_t, std::string_view) { return 5.0; }, nullptr});
  test::WorldSheet one;
  one.frame("b", test::picture(4, 4, 2, 3));
  dir.write(world_sheet(303), one.bytes());
  WorldNPC lone = make(def(1, 303, 0, 0, 0));
  EXPECT_EQ(lone._cycle, 1.0);  // a hold of 0.8 ticks: the first frame for good
}

// A 4 x 4 picture of one opaque palette index, anchored at (2, 3).
std::string painted(std::uint8_t index) {
  test::BlockSpec b;
  b.width = 4;
  b.height = 4;
  b.anchor_x = 2;
  b.anchor_y = 3;
  b.stream = test::encode_stream(4, 4, std::vector<test::Pixel>(16, test::Pixel{{index, 255}}));
  return test::image_block(b);
}

TEST_F(NPCs, AStepOntoTheSamePictureWakesNobodyOnceItIsCompared) {
  // Holds 8, 4, 8, 8 over a cycle of 28 ticks: the first two frames one picture, the last
  // two another.
  test::WorldSheet w;
  w.frame("a0", painted(5));
  w.frame("a4", painted(5));
  w.frame("a6", painted(6));
  w.frame("a10", painted(6));
  dir.write(world_sheet(304), w.bytes());
  WorldNPC n = make(def(1, 304, 0, 0, 0));
  ASSERT_EQ(n._cycle, 28.0);
  EXPECT_EQ(n.ticks_to_step(40), 8);  // frames not yet fetched: every step counts

  // One loop shown, each step's two frames compared as a drawn frame compares them.
  const void* was = n._current().first;
  for (int tick = 1; tick <= 28; ++tick) {
    n._tick = tick;
    const void* is = n._current().first;
    if (is != was) n.change_between(was, is);
    was = is;
  }
  const std::array<std::pair<int, int>, 5> cases{{{0, 12}, {8, 4}, {12, 16}, {20, 8}, {28, 12}}};
  for (const auto& [tick, want] : cases) {
    n._tick = tick;
    EXPECT_EQ(n.ticks_to_step(40), want) << tick;
  }
  n._tick = 0;
  EXPECT_EQ(n.ticks_to_step(10), 10);  // nothing shows anew within the ticks asked about

  // Once the store has let frames go, what was compared may sit elsewhere: every step counts.
  store.frame_budget = 0;
  test::WorldSheet other;
  other.frame("b0", painted(7));
  dir.write(world_sheet(305), other.bytes());
  store.frame(world_sheet(305), 0, HUE);
  ASSERT_GT(store.dropped(), 0u);
  EXPECT_EQ(n.ticks_to_step(40), 8);
}

TEST_F(NPCs, HitAndCull) {
  write(300);
  WorldNPC n = make(def(1, 300, 1000, 500, 0));  // group 0: frame 0, 8 x 10 anchored (4, 9)
  const ScreenRect r = n.screen_rect(900, 400);
  EXPECT_EQ(r, (ScreenRect{96, 91, 8, 10}));
  EXPECT_TRUE(n.hit(94, 95, 900, 400));
  EXPECT_FALSE(n.hit(93, 95, 900, 400));
  EXPECT_FALSE(n.hit(96, 95, 900 - 700, 400));  // beyond the pointer box

  gfx::Surface field = gfx::make_surface({200, 100}, false);
  for (const auto& [x, drawn] : std::array<std::pair<std::int64_t, bool>, 4>{
           {{-600, false}, {-599, true}, {200 + 599, true}, {200 + 600, false}}}) {
    gfx::fill(field.get(), {0, 0, 0, 255});
    // The label is the only thing that can reach the surface from that far: make it wide.
    WorldNPC far =
        WorldNPC(store, def(2, 300, x, 50, 0), std::make_shared<test::CellFont>(2000, 2000, 12, 10));
    far.draw(field.get(), 0, 0);
    bool any = false;
    for (int px = 0; px < 200 && !any; ++px) any = gfx::pixel(field.get(), px, 75) != gfx::Rgba{0, 0, 0, 255};
    EXPECT_EQ(any, drawn) << x;
  }

  // The table may place an NPC at the ends of the 64-bit range: it lands far off the field
  // on its own side (never wrapped round), is never hit and draws nothing.
  WorldNPC edge = make(def(3, 300, INT64_MIN + 2, INT64_MAX - 2, 0));
  const ScreenRect e = edge.screen_rect(1000, -1000);
  EXPECT_LT(e.x, -CULL_MARGIN);
  EXPECT_GT(e.y, CULL_MARGIN);
  EXPECT_FALSE(edge.hit(0, 0, 1000, -1000));
  EXPECT_FALSE(edge.hit(INT64_MIN + 2, INT64_MAX - 2, 1000, -1000));
  gfx::fill(field.get(), {0, 0, 0, 255});
  edge.draw(field.get(), 1000, -1000);
  EXPECT_EQ(gfx::pixel(field.get(), 100, 50), (gfx::Rgba{0, 0, 0, 255}));
}

// A field drawn again in parts (clipped to each changed part) must come out inside the part
// as a whole draw does: the figure's shadow under its feet, its frame, and nothing where
// neither reaches.
TEST_F(NPCs, AClippedDrawMatchesTheWholeDrawInsideTheClip) {
  write(300);
  WorldNPC n = make(def(1, 300, 100, 50, 0));  // frame 8 x 10 at (96, 41), the shadow below the feet
  gfx::Surface whole = gfx::make_surface({200, 100}, false);
  gfx::fill(whole.get(), {40, 90, 40, 255});
  n.draw(whole.get(), 0, 0, 0.0, false);
  const std::array<SDL_Rect, 4> clips{{{80, 49, 40, 6}, {96, 41, 8, 3}, {0, 0, 60, 30}, {90, 30, 30, 40}}};
  for (const SDL_Rect& clip : clips) {
    gfx::Surface part = gfx::make_surface({200, 100}, false);
    gfx::fill(part.get(), {40, 90, 40, 255});
    SDL_SetClipRect(part.get(), &clip);
    n.draw(part.get(), 0, 0, 0.0, false);
    SDL_SetClipRect(part.get(), nullptr);
    for (int y = clip.y; y < clip.y + clip.h; ++y) {
      for (int x = clip.x; x < clip.x + clip.w; ++x) {
        ASSERT_EQ(gfx::pixel(part.get(), x, y), gfx::pixel(whole.get(), x, y))
            << clip.x << "," << clip.y << " at " << x << "," << y;
      }
    }
  }
  // The shadow is what the first clip holds: it is drawn there.
  EXPECT_NE(gfx::pixel(whole.get(), 100, 51), (gfx::Rgba{40, 90, 40, 255}));
}

TEST(StatueTeam, RedsAndBluesStatues) {
  EXPECT_EQ(_statue_team(449), warteam::RED);
  EXPECT_EQ(_statue_team(450), warteam::BLUE);
  EXPECT_EQ(_statue_team(448), 0);
}

TEST_F(NPCs, MarksAndReddenedFrames) {
  write(300, 4, 40);
  WorldNPC n = make(def(449, 300, 50, 50, 0));
  const int rebuilt = n.label.rebuilds();
  n.set_hovered(true);
  n.set_hovered(true);
  EXPECT_EQ(n.label.rebuilds(), rebuilt + 1);
  EXPECT_EQ(n.label.colors().first, namelabel::NPC_HOVER_COLOR);
  n.set_targeted(true);
  EXPECT_EQ(n.label.colors().first, NPC_TARGET_COLOR);
  n.set_targeted(false);
  EXPECT_EQ(n.label.colors().first, namelabel::NPC_HOVER_COLOR);
  n.set_hovered(false);
  EXPECT_EQ(n.label.colors().first, namelabel::NPC_COLOR);

  // A targeted statue draws red, not in its team tint.
  gfx::Surface field = gfx::make_surface({100, 100}, false);
  n.set_targeted(true);
  n.draw(field.get(), 0, 0);
  EXPECT_EQ(warteam::testing::cached(), 0u);
  EXPECT_EQ(n.reddened_count(), 1u);
  n.set_targeted(false);
  n.draw(field.get(), 0, 0);
  EXPECT_EQ(warteam::testing::cached(), 1u);

  // The red look of a pixel: red kept, then raised by 110; green and blue scaled to 70.
  SDL_Surface* f0 = store.frame(world_sheet(300), 0, HUE);
  const gfx::Rgba src = gfx::pixel(f0, 1, 1);
  const gfx::Rgba red = gfx::pixel(n._reddened(f0), 1, 1);
  EXPECT_EQ(red.r, std::min(255, src.r + 110));
  EXPECT_EQ(red.g, (src.g * 70 + 127) / 255);
  EXPECT_EQ(red.a, src.a);

  // 33 entries are kept; the 34th distinct frame empties the cache first.
  for (int i = 1; i < 33; ++i) n._reddened(store.frame(world_sheet(300), i, HUE));
  EXPECT_EQ(n.reddened_count(), 33u);
  n._reddened(store.frame(world_sheet(300), 33, HUE));
  EXPECT_EQ(n.reddened_count(), 1u);
}

TEST_F(NPCs, AFrameThatFailsLaterKeepsTheLastGoodOne) {
  write(300, 4, 3, 2, 1);  // the second frame of the first group does not decode
  WorldNPC n = make(def(1, 300, 50, 50, 0));
  const auto first = n._current().first;
  gfx::Surface field = gfx::make_surface({100, 100}, false);
  for (int t = 0; t < 40; ++t) {
    n.step_tick();
    EXPECT_NO_THROW(n.draw(field.get(), 0, 0));
    EXPECT_NE(n._current().first, nullptr);
  }
  n._tick = static_cast<std::int64_t>(n.holds[0]);  // the broken frame's turn
  EXPECT_EQ(n._current().first, first);
  // A first frame that does not decode fails the build.
  write(304, 4, 3, 2, 0);
  EXPECT_ANY_THROW(make(def(1, 304, 0, 0, 0)));
}

TEST_F(NPCs, LayerBuildsPicksAndMarks) {
  write(300);
  write(301);
  NPCList defs{def(1, 300, 100, 300, 0), def(2, 999, 100, 300, 0), def(3, 301, 100, 305, 0),
               def(4, 300, 100, 305, 0)};
  test::LogCapture log;
  NPCLayer layer(store, defs, font);
  ASSERT_EQ(layer.npcs.size(), 3u);  // the missing sheet is left out, and said so
  EXPECT_TRUE(log.contains("NPC 2 (", "ks2.npc"));
  EXPECT_TRUE(log.contains(") is left out: its sheet npc/Npc999a.mda does not build (", "ks2.npc"));
  EXPECT_EQ(layer.npcs[0]->d->npc_id, 1);
  EXPECT_EQ(layer.npcs[1]->d->npc_id, 3);
  // Overlapping at the point: the larger ground y, then the one listed first.
  ASSERT_NE(layer.at(100, 298, 0, 0), nullptr);
  EXPECT_EQ(layer.at(100, 298, 0, 0)->d->npc_id, 3);
  ASSERT_NE(layer.at(100, 291, 0, 0), nullptr);
  EXPECT_EQ(layer.at(100, 291, 0, 0)->d->npc_id, 1);
  EXPECT_EQ(layer.at(10, 10, 0, 0), nullptr);

  layer.step_tick();
  EXPECT_EQ(layer.npcs[2]->_tick, 1);

  WorldNPC* a = layer.npcs[0].get();
  WorldNPC* b = layer.npcs[1].get();
  layer.set_hover(a);
  const int rebuilt = a->label.rebuilds();
  layer.set_hover(a);
  EXPECT_EQ(a->label.rebuilds(), rebuilt);
  layer.set_hover(b);
  EXPECT_FALSE(a->hovered);
  EXPECT_TRUE(b->hovered);
  layer.set_target(b);
  EXPECT_EQ(b->label.colors().first, NPC_TARGET_COLOR);
  layer.set_target(nullptr);
  EXPECT_EQ(b->label.colors().first, namelabel::NPC_HOVER_COLOR);
  layer.set_hover(nullptr);
  EXPECT_FALSE(b->hovered);

  NPCLayer empty(store, {}, font);
  empty.step_tick();
  EXPECT_EQ(empty.at(0, 0, 0, 0), nullptr);
}

TEST_F(NPCs, ManyNPCsLeftOutAreSaidOnceAndCounted) {
  write(300);
  constexpr int BROKEN = 300;
  NPCList defs{def(1, 300, 100, 300, 0)};
  for (int i = 0; i < BROKEN; ++i) defs.push_back(def(10 + i, 999, 100, 300, 0));
  test::LogCapture log;
  NPCLayer layer(store, defs, font);
  ASSERT_EQ(layer.npcs.size(), 1u);
  std::size_t warned = 0;
  for (const auto& line : log.lines()) {
    if (line.logger == "ks2.npc" && line.level == "warning") ++warned;
  }
  EXPECT_EQ(warned, 2u) << "the first in full and the count";
  EXPECT_TRUE(log.contains("NPC 10 (", "ks2.npc"));
  EXPECT_TRUE(log.contains("300 NPCs in all are left out", "ks2.npc"));
}

TEST_F(NPCs, LabelsOfCloseNeighboursDoNotMeet) {
  write(300);
  // Two NPCs a few pixels apart, a third far off, and one with no name.
  auto unnamed = std::make_shared<NPCDef>(*def(4, 300, 100, 300, 0));
  unnamed->name.clear();
  NPCList defs{def(1, 300, 100, 305, 0), def(2, 300, 104, 300, 0), def(3, 300, 400, 300, 0), unnamed};
  NPCLayer layer(store, defs, font);
  ASSERT_EQ(layer.npcs.size(), 4u);
  std::vector<WorldNPC*> all;
  for (auto& n : layer.npcs) all.push_back(n.get());
  const auto box = [](WorldNPC* n) {
    ScreenRect b = n->label_box();
    b.y += n->label_dy;
    return b;
  };
  const auto meet = [](const ScreenRect& a, const ScreenRect& b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
  };
  ASSERT_TRUE(meet(box(all[0]), box(all[1])));
  for (int round = 0; round < 2; ++round) {  // a second spread on the same frame changes nothing
    spread_labels(all);
    EXPECT_FALSE(meet(box(all[0]), box(all[1])));
    EXPECT_EQ(all[1]->label_dy, 0);                           // the one higher on the map keeps its place
    EXPECT_EQ(box(all[0]).y, box(all[1]).y + box(all[1]).h);  // the other just below it
    EXPECT_EQ(all[2]->label_dy, 0);
    EXPECT_EQ(all[3]->label_dy, 0);
  }

  // Drawn apart: the lower NPC's name shows whole below the upper one's.
  gfx::Surface field = gfx::make_surface({500, 400}, false);
  gfx::fill(field.get(), {0, 0, 0, 255});
  for (WorldNPC* n : all) n->draw_label(field.get(), 0, 0);
  const ScreenRect lower = box(all[0]);
  const gfx::Rgba yellow{namelabel::NPC_COLOR.r, namelabel::NPC_COLOR.g, namelabel::NPC_COLOR.b, 255};
  EXPECT_EQ(gfx::pixel(field.get(), static_cast<int>(lower.x) + 2, static_cast<int>(lower.y) + 2), yellow);

  // Far enough apart, neither label moves, and a lowering left from before goes.
  NPCLayer apart(store, {def(1, 300, 100, 400, 0), def(2, 300, 104, 300, 0)}, font);
  apart.npcs[0]->label_dy = 7;
  spread_labels({apart.npcs[0].get(), apart.npcs[1].get(), nullptr});
  EXPECT_EQ(apart.npcs[0]->label_dy, 0);
  EXPECT_EQ(apart.npcs[1]->label_dy, 0);
}

TEST_F(NPCs, AKeptSpreadIsGivenBackUntilALabelChanges) {
  write(300);
  NPCLayer layer(store, {def(1, 300, 100, 305, 0), def(2, 300, 104, 300, 0)}, font);
  ASSERT_EQ(layer.npcs.size(), 2u);
  std::vector<WorldNPC*> both{layer.npcs[0].get(), layer.npcs[1].get()};
  LabelSpread kept;
  kept.spread(both);
  const int lowered = both[0]->label_dy;
  ASSERT_GT(lowered, 0);
  both[0]->label_dy = 0;
  kept.spread(both);
  EXPECT_EQ(both[0]->label_dy, lowered);
  // The upper name goes: the lower one has nothing to keep clear of.
  both[1]->label.set_text("");
  kept.spread(both);
  EXPECT_EQ(both[0]->label_dy, 0);
  // A name grown wider than before meets the other again.
  both[1]->label.set_text("Brother Aldous of the Long Road");
  kept.spread(both);
  EXPECT_GT(both[0]->label_dy, 0);
}

TEST_F(NPCs, ANameUnderTheHudPlatesGoesBelowThem) {
  write(300);
  NPCLayer layer(store, {def(1, 300, 100, 300, 0)}, font);
  ASSERT_EQ(layer.npcs.size(), 1u);
  std::vector<WorldNPC*> one{layer.npcs[0].get()};
  const ScreenRect name = one[0]->label_box();
  ASSERT_GT(name.w, 0);
  // A plate over the name's place on the map (the camera put the orb cluster there).
  const ScreenRect plate{name.x - 10, name.y - 20, name.w + 20, 40};
  LabelSpread kept;
  kept.spread(one, std::span{&plate, 1});
  EXPECT_EQ(name.y + one[0]->label_dy, plate.y + plate.h);
  // The camera moves on and the plate leaves the name: the name goes back to its place.
  const ScreenRect moved{plate.x + 500, plate.y, plate.w, plate.h};
  kept.spread(one, std::span{&moved, 1});
  EXPECT_EQ(one[0]->label_dy, 0);
}

}  // namespace
}  // namespace ks2::client::world::npc
