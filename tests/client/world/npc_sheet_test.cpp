// The sheet rules of the world sprites: label keys and groups, holds and stand timing,
// lazily fetched frames, the battle-sheet test, and the facing order.
#include <gtest/gtest.h>

#include <filesystem>

#include "client/assets/decoders.h"
#include "client/world/npc.h"
#include "core/error.h"
#include "tests/support/temp_dir.h"
#include "tests/support/world_sheet.h"

namespace ks2::client::world::npc {
namespace {

namespace fs = std::filesystem;
using test::WorldSheet;

Sheet parsed(const WorldSheet& w) {
  return Sheet(w.bytes(), false);
}

// A sheet of `n` groups of two frames each, named ga, gb, gc ...; returns the first
// frame of each group.
std::vector<int> groups_of(WorldSheet& w, int n) {
  std::vector<int> firsts;
  // The letter changes from run to run, so neighbouring runs have different label keys and stay
  // separate groups. Group k of the sheet is therefore the one that begins at firsts[k], which is
  // how later tests turn a group number into a frame for command_on.
  for (int i = 0; i < n; ++i) firsts.push_back(w.run(std::string("g") + static_cast<char>('a' + i), 2));
  return firsts;
}

// Tests install an animation table through set_anim_table, which holds it outside any object of
// the test. The reset before each test gives the "no table" expectations a known start. The reset
// afterwards matters because a table's callback may capture the test body's locals by reference,
// as in WalkPicks, and those are gone by then.
class SheetRules : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
};

TEST_F(SheetRules, LabelKeys) {
  // A key is the lower-cased text plus the number at its end, read from the part before the first
  // dot. At most four digits count as the number, so "a12345" splits into "a1" and 2345, and a
  // label without digits gets -1. "Walk_07.x.3" stops at its first dot, so the 3 is ignored. The
  // accented label is split into two literals because the digit 3 would otherwise be read as part
  // of the hex escape.
  const std::pair<const char*, LabelKey> cases[] = {
      {"a12345", {"a1", 2345}},
      {"0010", {"", 10}},
      {"abc", {"abc", -1}},
      {".5", {"", -1}},
      {"", {"", -1}},
      {"Stand12.bmp", {"stand", 12}},
      {"Walk_07.x.3", {"walk_", 7}},
      {"\xC3\x89T\xC3\x89"
       "3",
       {"\xC3\xA9t\xC3\xA9", 3}},
  };
  for (const auto& [label, key] : cases) EXPECT_EQ(_label_key(label), key) << label;
}

TEST_F(SheetRules, LabelGroups) {
  WorldSheet w;
  w.frame("Run1", test::picture());
  w.frame("run2", test::picture());  // case does not split a run
  w.frame("a4", test::picture());
  w.frame("a4", test::picture());  // numbers must rise
  w.frame("x", test::picture());
  w.frame("x", test::picture());  // no numbers: groups of one
  Sheet s = parsed(w);
  // Each Group is a first frame and a count. Only Run1 and run2 join: the second a4 does not rise
  // above the first, and the two x labels both have number -1.
  EXPECT_EQ(label_groups(s), (std::vector<Group>{{0, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}));
  EXPECT_TRUE(label_groups(Sheet(test::SheetWriter().bytes(), false)).empty());
}

TEST_F(SheetRules, PicturesOnlyNumbering) {
  WorldSheet w;
  // Eight runs with a stray between neighbours give 8 + 7 = 15 groups when every entry counts, and
  // 8 when only pictures do.
  for (int run = 0; run < 8; ++run) {
    if (run > 0) w.stray();
    w.run("w", 16, 1);
  }
  Sheet s = parsed(w);
  auto all = label_groups(s);
  ASSERT_EQ(all.size(), 15u);
  EXPECT_EQ(all[0], (Group{0, 16}));
  EXPECT_EQ(all[1], (Group{16, 1}));
  auto sprites = label_groups(s, true);
  ASSERT_EQ(sprites.size(), 8u);
  // Skipped entries still use up frame numbers: 16 frames and one stray put run i at i * 17, so
  // run 2 starts at frame 34. A group's first frame can thus be used directly on the sheet in
  // either mode.
  for (std::size_t i = 0; i < sprites.size(); ++i)
    EXPECT_EQ(sprites[i], (Group{static_cast<int>(i) * 17, 16}));

  // Runs on either side of a skipped entry never merge, even when their labels continue.
  WorldSheet c;
  c.frame("a1", test::picture());
  c.frame("a2", test::picture());
  c.frame("a3", "not a picture");
  c.frame("a4", test::picture());
  c.frame("a5", std::string(assets::vexa::IMG_MAGIC.substr(0, 8)));  // too short to be a picture
  Sheet t = parsed(c);
  // Frame 2 is no picture, so the run a1 to a5 breaks there, and frame 4 is dropped as well,
  // leaving a4 alone at frame 3. The unfiltered call goes by labels only and sees one run of five.
  EXPECT_EQ(label_groups(t, true), (std::vector<Group>{{0, 2}, {3, 1}}));
  EXPECT_EQ(label_groups(t), (std::vector<Group>{{0, 5}}));
  EXPECT_FALSE(is_sprite_frame(t, 4));
  // An index past the end answers false and does not throw, unlike _frame_holds below.
  EXPECT_FALSE(is_sprite_frame(t, 99));
}

TEST_F(SheetRules, FrameHolds) {
  WorldSheet w;
  for (int n : {0, 4, 6, 10}) w.frame("s" + std::to_string(n), test::picture());
  w.frame("t3", test::picture());
  w.frame("t3", test::picture());
  Sheet s = parsed(w);
  // A hold is the gap to the next label's number: 0, 4, 6, 10 give 4, 2, 4. The last frame has no
  // next label and is held for 4 here.
  EXPECT_EQ(_frame_holds(s, 0, 4), (std::vector<int>{4, 2, 4, 4}));
  // Two equal labels have a gap of 0, which is raised to 1 so that no frame is held for zero
  // ticks.
  EXPECT_EQ(_frame_holds(s, 4, 2), (std::vector<int>{1, 1}));
  EXPECT_EQ(_frame_holds(s, 0, 1), (std::vector<int>{TICKS_PER_FRAME}));
  EXPECT_EQ(_frame_holds(s, 0, 0), (std::vector<int>{TICKS_PER_FRAME}));
  // Frame 5 is the last of the sheet, so a group of two starting there runs off the end and is an
  // error, not a shorter list.
  EXPECT_THROW(_frame_holds(s, 5, 2), core::NotFoundError);
}

TEST_F(SheetRules, StretchAndStandTiming) {
  const std::vector<int> six{4, 2, 4, 7, 4, 4};
  // The holds sum to 25, so each is scaled by 32 / 25 = 1.28 and rounded: 4 becomes 5.12 and then
  // 5, 2 becomes 2.56 and then 3, 7 becomes 8.96 and then 9. A loop already as long as the target
  // is returned unchanged, as the next check shows with 20.
  EXPECT_EQ(stretch_holds(six, 32), (std::vector<int>{5, 3, 5, 9, 5, 5}));
  EXPECT_EQ(stretch_holds(six, 20), six);
  EXPECT_EQ(stretch_holds(std::vector<int>(8, 1), 20), std::vector<int>(8, 2));  // 2.5 goes to 2
  // Each hold is rounded by itself, so the total may miss the target: 5 * 1.28 = 6.4 goes to 6,
  // and five of them make 30, not 32.
  EXPECT_EQ(stretch_holds(std::vector<int>(5, 5), 32), std::vector<int>(5, 6));
  EXPECT_TRUE(stretch_holds({}, 20).empty());

  auto expect_holds = [](const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << i;
  };
  // These are the holds divided by the idle_speedup of 1.25 checked below: 4 / 1.25 = 3.2 and 7 /
  // 1.25 = 5.6, for a total of 20.
  expect_holds(placed_idle_holds(six, 7), {3.2, 1.6, 3.2, 5.6, 3.2, 3.2});
  // Four holds of 2 sum to only 8. Stretched to 20 they are 5 each, and 5 over their speedup of
  // 1.5 is 10 / 3.
  expect_holds(placed_idle_holds(std::vector<int>(4, 2), 7), std::vector<double>(4, 10.0 / 3.0));
  expect_holds(placed_idle_holds(std::vector<int>(10, 2), 7), std::vector<double>(10, 2.0));
  EXPECT_TRUE(placed_idle_holds({}, 7).empty());
  EXPECT_TRUE(world_idle_holds({}, 7).empty());
  // This has to run before set_anim_table below, since the table stays in force for the rest of
  // the test.
  expect_holds(world_idle_holds(six, 7), placed_idle_holds(six, 7));  // no table: speed 1.0

  EXPECT_DOUBLE_EQ(idle_speedup(six, 7), 1.25);
  EXPECT_DOUBLE_EQ(idle_speedup(std::vector<int>(4, 2), 7), 1.5);
  EXPECT_DOUBLE_EQ(idle_speedup(std::vector<int>(10, 2), 7), 1.0);
  EXPECT_DOUBLE_EQ(idle_speedup({}, 7), 1.0);

  set_anim_table({.speed = [](std::int64_t file, std::string_view bank) {
    return file == 7 && bank == "world_idle" ? 1.25 : 1.0;
  }});
  // The table's speed divides the placed holds once more: 3.2 / 1.25 = 2.56 and 5.6 / 1.25 = 4.48.
  // File 8 gets speed 1.0 from the same table and keeps its placed holds.
  expect_holds(world_idle_holds(six, 7), {2.56, 1.28, 2.56, 4.48, 2.56, 2.56});
  expect_holds(world_idle_holds(six, 8), placed_idle_holds(six, 8));
  EXPECT_DOUBLE_EQ(idle_speedup(six, 7), 1.25);  // the speed takes no part
}

// Adds a store over an empty temporary folder, so each test decides which files exist and when
// they appear. TearDown is inherited, and SetUp must call the base version to keep the reset.
class SheetStore : public SheetRules {
 protected:
  void SetUp() override {
    SheetRules::SetUp();
    store = std::make_unique<assets::loader::AssetStore>(assets::vfs::ArtPath(dir.path()),
                                                         assets::sheet_and_cursor_decoders());
  }
  // Declared before the store so that it is destroyed after it: the folder outlives the store that
  // reads from it.
  test::TempDir dir;
  std::unique_ptr<assets::loader::AssetStore> store;
};

TEST_F(SheetStore, LazyFramesFetchOnFirstRead) {
  WorldSheet w;
  w.run("stand", 2);
  // Width and offset both depend on i, so a check can tell exactly which frame came back: walk
  // frame i is 3 + i wide and has offset (i, 1).
  for (int i = 0; i < 4; ++i) w.frame("walk" + std::to_string(i), test::picture(3 + i, 2, i, 1));
  dir.write("npc/Npc007a.mda", w.bytes());

  // Slot k stands for sheet frame 2 + k, past the two stand frames. Building the list loads
  // nothing, as the surface count of 0 shows.
  LazyFrames frames(*store, "npc/Npc007a.mda", 2, 4);
  EXPECT_EQ(frames.size(), 4u);
  EXPECT_EQ(store->surface_count(), 0u);
  const auto first = frames.at(1);
  EXPECT_EQ(store->surface_count(), 1u);
  EXPECT_EQ(frames.at(1), first);
  EXPECT_EQ(store->surface_count(), 1u);
  EXPECT_EQ(first.first->w, 4);
  EXPECT_EQ(first.second, (std::pair<int, int>{1, 1}));
  // Negative indexes count from the end: -1 is slot 3, of width 3 + 3 = 6. With four slots, -5 is
  // out of range just as 4 is.
  EXPECT_EQ(frames[-1].first->w, 6);
  EXPECT_THROW(frames.at(4), core::NotFoundError);
  EXPECT_THROW(frames.at(-5), core::NotFoundError);
  EXPECT_EQ(frames.slice(1, 3).size(), 2u);
  // Slots are filled one by one: reading slots 1 and 3 and slicing 1 to 3 (end excluded) leaves
  // slot 0 unfetched.
  EXPECT_FALSE(frames.fetched(0));
  // Slot 3 is cached under its sheet frame, 2 + 3 = 5, and under the UI hue, so a lookup must use
  // both.
  EXPECT_TRUE(store->cached("npc/Npc007a.mda", 5, assets::vexa::UI_HUE_ROTATION));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    EXPECT_EQ(frames.at(static_cast<std::int64_t>(k)).first->w, 3 + static_cast<int>(k));
    EXPECT_TRUE(frames.fetched(k));
  }

  // A fetch that fails leaves the slot empty, so a later read tries again.
  LazyFrames missing(*store, "npc/Npc009a.mda", 0, 2);
  EXPECT_ANY_THROW(missing.at(0));
  EXPECT_FALSE(missing.fetched(0));
  dir.write("npc/Npc009a.mda", w.bytes());
  // This list starts at frame 0, a stand frame, hence width 2 and not a walk frame's 3.
  EXPECT_EQ(missing.at(0).first->w, 2);
}

// Slots hold the store's surfaces: once the store lets frames go, every slot is asked
// for again rather than handing out a surface that is gone.
TEST_F(SheetStore, LazyFramesAskAgainOnceTheStoreLetsFramesGo) {
  WorldSheet w;
  for (int i = 0; i < 4; ++i) w.frame("f" + std::to_string(i), test::picture(3 + i, 2, i, 1));
  dir.write("npc/Npc007a.mda", w.bytes());
  constexpr double hue = assets::vexa::UI_HUE_ROTATION;
  LazyFrames frames(*store, "npc/Npc007a.mda", 0, 4);
  frames.at(0);
  frames.at(1);
  EXPECT_TRUE(frames.fetched(0));
  store->frame_budget = 1;                  // every new frame lets the older ones go
  // The store is asked directly, not through the list, so the slots have to notice by themselves
  // that their surfaces are gone.
  store->frame("npc/Npc007a.mda", 3, hue);  // frames 0 and 1 go
  ASSERT_FALSE(store->cached("npc/Npc007a.mda", 0, hue));
  EXPECT_FALSE(frames.fetched(0));
  EXPECT_FALSE(frames.fetched(1));
  const auto again = frames.at(0);
  EXPECT_TRUE(store->cached("npc/Npc007a.mda", 0, hue));
  // Pointer equality: the refilled slot shares the store's own surface and does not hold a copy.
  EXPECT_EQ(again.first, store->frame("npc/Npc007a.mda", 0, hue));
  EXPECT_EQ(again.first->w, 3);
}

TEST_F(SheetStore, BattleSheets) {
  test::LogCapture log;
  EXPECT_FALSE(has_battle_sheet(*store, 7));  // no npc folder yet
  EXPECT_FALSE(has_battle_sheet(*store, 7));
  // Two failed listings leave a single log line, so repeated queries do not flood the log.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("cannot be listed", "ks2.npc"));
  // The failed listing is tried again once the folder changes.
  dir.write("npc/NPC007B.MDA", "x");
  dir.write("npc/npc1066b.mda", "x");
  // The match is on the file name alone: case is ignored, the number is padded to three digits (7
  // is 007) and may be longer (1066). The content "x" is no sheet, so the file is evidently not
  // decoded.
  EXPECT_TRUE(has_battle_sheet(*store, 7));
  EXPECT_TRUE(has_battle_sheet(*store, 1066));
  EXPECT_FALSE(has_battle_sheet(*store, 8));
  // A listing that worked is kept for the run.
  dir.write("npc/npc008b.mda", "x");
  EXPECT_FALSE(has_battle_sheet(*store, 8));
}

// ---- Facing order

TEST_F(SheetRules, IdleGroupsOfFewSheetsAreAllTheirGroups) {
  WorldSheet three;
  groups_of(three, 3);
  three.command(0, "ga0");
  // Three groups cannot fill a window of four, so all are returned and the command on ga0 has no
  // effect.
  EXPECT_EQ(idle_groups(parsed(three)).size(), 3u);
  WorldSheet none;
  none.stray();
  EXPECT_TRUE(idle_groups(parsed(none)).empty());
}

TEST_F(SheetRules, IdleWindowFromTheAnchors) {
  struct Case {
    int groups;
    std::vector<std::pair<int, int>> commands;  // (command, group)
    int window;
  };
  // The window is four neighbouring groups. Anchors on 2 and 5 fit only the window 2 to 5. With 6
  // groups the last possible start is 6 - 4 = 2, which still covers an anchor on 5. Anchors on 5
  // and 9 are too far apart for one window, and it starts at the lower, 5. Without anchors it
  // starts at 0.
  const Case cases[] = {
      {8, {{4, 1}, {5, 3}}, 0}, {8, {{4, 5}, {5, 7}}, 4},  {8, {{4, 2}, {5, 5}}, 2},
      {6, {{4, 5}}, 2},         {12, {{5, 5}, {7, 9}}, 5}, {8, {}, 0},
      {8, {{8, 6}, {9, 7}}, 0},  // commands 8 and above never anchor a stand
  };
  for (const auto& c : cases) {
    WorldSheet w;
    auto firsts = groups_of(w, c.groups);
    for (auto [cmd, g] : c.commands) w.command_on(cmd, firsts[static_cast<std::size_t>(g)]);
    Sheet s = parsed(w);
    auto all = label_groups(s, true);
    std::vector<Group> want(all.begin() + c.window, all.begin() + c.window + 4);
    EXPECT_EQ(idle_groups(s), want) << c.groups << " groups, window " << c.window;
  }
  // Entries whose labels name no frame anchor nothing.
  WorldSheet w;
  groups_of(w, 8);
  w.command(0, "nowhere").command(2, "nothing");
  Sheet s = parsed(w);
  auto all = label_groups(s, true);
  EXPECT_EQ(idle_groups(s), std::vector<Group>(all.begin(), all.begin() + 4));
}

TEST_F(SheetRules, StandFiledAsTwoPairsApart) {
  // Returns the stand together with all sprite groups. Every call below uses the same eight-group
  // layout, so the groups from the first call serve as the reference for the later ones.
  auto stand = [](std::vector<std::pair<int, int>> commands, int groups = 8) {
    WorldSheet w;
    auto firsts = groups_of(w, groups);
    for (auto [cmd, g] : commands) w.command_on(cmd, firsts[static_cast<std::size_t>(g)]);
    Sheet s = parsed(w);
    return std::make_pair(idle_groups(s), label_groups(s, true));
  };
  // Commands 0 and 1 share one pair of groups, 2 and 3 the other. Command 0 on group 0 gives
  // groups 0 and 1, command 2 on group 4 gives 4 and 5. In the next case commands 1 and 3 sit on
  // the second group of each pair, so 1 and 5 lead back to the same four groups.
  auto [a, all] = stand({{0, 0}, {2, 4}});
  EXPECT_EQ(a, (std::vector<Group>{all[0], all[1], all[4], all[5]}));
  auto [b, all_b] = stand({{1, 1}, {3, 5}});
  EXPECT_EQ(b, a);
  // Spread 3: one window, not pairs apart.
  auto [c, all_c] = stand({{0, 0}, {2, 3}});
  EXPECT_EQ(c, (std::vector<Group>{all[0], all[1], all[2], all[3]}));
  // South-west on group 0 would put north-east before the first group: the window search.
  auto [d, all_d] = stand({{1, 0}, {2, 4}});
  EXPECT_EQ(d, (std::vector<Group>{all[0], all[1], all[2], all[3]}));
  // North-east on the last group: nothing beside it.
  auto [e, all_e] = stand({{0, 7}, {3, 2}});
  EXPECT_EQ(e, (std::vector<Group>{all[2], all[3], all[4], all[5]}));
}

TEST_F(SheetRules, FacingOrderWorkedExamples) {
  struct Case {
    std::vector<std::pair<int, int>> commands;  // (command, window index)
    std::array<int, 4> order;
  };
  // Window indexes pair up as 0 with 1 and 2 with 3, and an anchored facing brings its partner
  // along. With command 3 on index 2, slot 3 gets 2 and slot 2 gets the partner 3. When commands 0
  // and 1 take 0 and 2, the free slots get 1 and 3 in order. In the last case command 1 names
  // index 1, which command 0 already holds, so slot 1 gets the partner 0.
  const Case cases[] = {
      {{{0, 0}, {2, 2}}, {0, 1, 2, 3}},          {{{0, 0}, {3, 2}}, {0, 1, 3, 2}},
      {{{0, 2}, {2, 0}}, {2, 3, 0, 1}},          {{{0, 0}, {1, 2}}, {0, 2, 1, 3}},
      {{{2, 0}, {4, 1}, {12, 3}}, {3, 2, 0, 1}},  // command 12 sorts before command 4
      {{{0, 1}, {1, 1}, {2, 2}}, {1, 0, 2, 3}},
  };
  for (const auto& c : cases) {
    WorldSheet w;
    auto firsts = groups_of(w, 4);
    for (auto [cmd, g] : c.commands) w.command_on(cmd, firsts[static_cast<std::size_t>(g)]);
    Sheet s = parsed(w);
    auto g = label_groups(s, true);
    Facings want{g[static_cast<std::size_t>(c.order[0])], g[static_cast<std::size_t>(c.order[1])],
                 g[static_cast<std::size_t>(c.order[2])], g[static_cast<std::size_t>(c.order[3])]};
    EXPECT_EQ(facing_order(s, g), want) << c.order[0] << c.order[1] << c.order[2] << c.order[3];
  }
}

TEST_F(SheetRules, FacingOrderFallbacksAndShortLists) {
  WorldSheet w;
  auto firsts = groups_of(w, 6);
  w.command_on(0, firsts[4]).command_on(2, firsts[5]);  // commands of another bank
  Sheet s = parsed(w);
  auto g = label_groups(s, true);
  EXPECT_EQ(facing_order(s, g), (Facings{g[0], g[1], g[2], g[3]}));
  // With no usable command the caller's fallback order applies, but only if it is a full
  // permutation of 0 to 3. The repeated 2 and the two-entry list below are both ignored in favour
  // of file order.
  EXPECT_EQ(facing_order(s, g, std::nullopt, std::vector<int>{0, 1, 3, 2}),
            (Facings{g[0], g[1], g[3], g[2]}));
  EXPECT_EQ(facing_order(s, g, std::nullopt, std::vector<int>{0, 1, 2, 2}),
            (Facings{g[0], g[1], g[2], g[3]}));
  EXPECT_EQ(facing_order(s, g, std::nullopt, std::vector<int>{1, 0}), (Facings{g[0], g[1], g[2], g[3]}));
  // The result has four entries whatever the input: a short list repeats its last group, and an
  // empty one gives the single-frame group at frame 0.
  EXPECT_EQ(facing_order(s, {g[0], g[1]}), (Facings{g[0], g[1], g[1], g[1]}));
  EXPECT_EQ(facing_order(s, {}), (Facings{Group{0, 1}, Group{0, 1}, Group{0, 1}, Group{0, 1}}));

  // Only the commands asked for count.
  WorldSheet c;
  auto cf = groups_of(c, 4);
  c.command_on(0, cf[0]).command_on(3, cf[2]);
  Sheet cs = parsed(c);
  auto cg = label_groups(cs, true);
  EXPECT_EQ(facing_order(cs, cg, std::set<std::int64_t>{0, 3}), (Facings{cg[0], cg[1], cg[3], cg[2]}));
  // Without command 3 in the set, its anchor on group 2 is ignored and the last two facings return
  // to file order.
  EXPECT_EQ(facing_order(cs, cg, std::set<std::int64_t>{0}), (Facings{cg[0], cg[1], cg[2], cg[3]}));
}

TEST_F(SheetRules, FacingPermutation) {
  WorldSheet a;
  auto fa = groups_of(a, 4);
  a.command_on(0, fa[0]).command_on(2, fa[2]);
  Sheet sa = parsed(a);
  EXPECT_EQ(facing_permutation(sa, label_groups(sa, true)), (std::array<int, 4>{0, 1, 2, 3}));
  WorldSheet b;
  auto fb = groups_of(b, 4);
  b.command_on(0, fb[0]).command_on(3, fb[2]);
  Sheet sb = parsed(b);
  EXPECT_EQ(facing_permutation(sb, label_groups(sb, true)), (std::array<int, 4>{0, 1, 3, 2}));
  WorldSheet c;
  groups_of(c, 3);
  Sheet sc = parsed(c);
  // The same order as indexes into the list. Three groups repeat the last valid index, 2, but an
  // empty list gives the plain 0 to 3, so a caller must not index an empty list with it.
  EXPECT_EQ(facing_permutation(sc, label_groups(sc, true)), (std::array<int, 4>{0, 1, 2, 2}));
  EXPECT_EQ(facing_permutation(sc, {}), (std::array<int, 4>{0, 1, 2, 3}));
}

TEST_F(SheetRules, WalkPicks) {
  WorldSheet w;
  groups_of(w, 10);
  Sheet s = parsed(w);
  auto g = label_groups(s, true);
  std::vector<int> asked;
  set_anim_table(
      {.bank = [&](std::int64_t file, std::string_view pose, int facing) -> std::optional<std::int64_t> {
        EXPECT_EQ(pose, "world_walk");
        asked.push_back(facing);
        if (file != 7) return std::nullopt;
        if (facing == 0) return 9;
        if (facing == 1) return 10;  // past the last group: kept
        if (facing == 2) return -1;
        return 8;
      }});
  const std::vector<Group> walk{g[4], g[5], g[6], g[7]};
  // The table answers with an index into all sprite groups of the sheet, not into the walk list.
  // Facings 0 and 3 take groups 9 and 8. The answers 10 and -1 lie outside the ten groups, so
  // facings 1 and 2 keep what they had.
  EXPECT_EQ(walk_picks(7, s, walk), (std::vector<Group>{g[9], g[5], g[6], g[8]}));
  EXPECT_EQ(walk_picks(8, s, walk), walk);
  asked.clear();
  EXPECT_EQ(walk_picks(7, s, std::vector<Group>{g[4], g[5]}), (std::vector<Group>{g[9], g[5]}));
  // Only facings present in the list are looked up, so a two-entry walk asks for 0 and 1 and stays
  // two entries long.
  EXPECT_EQ(asked, (std::vector<int>{0, 1}));
  asked.clear();
  EXPECT_EQ(walk_picks(std::nullopt, s, walk), walk);
  EXPECT_EQ(walk_picks(7, s, std::nullopt), std::nullopt);
  // With no file number or no walk list the input comes back as it was, and the table is not
  // consulted at all.
  EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace ks2::client::world::npc
