/*
 * Checks how prize chests and boxes are opened and what a won wild fight drops, from the weighted
 * draw of one toll entry up to the bag after the spend. A bag is a JSON object keyed by slot
 * number as text; the tests write it directly and compare it whole, so a stray change in another
 * slot fails too. Random values come from a script in the order the code draws them. Where a test
 * also requires that nothing is left of the script, a skipped draw fails, and an empty script
 * marks a path that ends before its first draw.
 */
#include "server/accounts/prizes/chests.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "rules/items/chests.h"
#include "rules/items/containers.h"
#include "rules/mentor/pools.h"
#include "server/accounts/bag/counts.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace items = rules::items;
using rules::rng::Scripted;

constexpr std::int64_t CHEST = items::GODS_CHEST;
// One of the types that opens a chest by key; the egg test puts 44105 beside it as another.
constexpr std::int64_t KEY = 44101;

// Holds type and count and no other field. The after-bags are compared by equality, so a prize
// stack written with a further field would fail those cases.
Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

// Gives the draws a small item list and a single pool to work on. A test that needs other entries
// calls tolls() again before it draws.
struct Chests : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    // Ids absent from this list do not resolve: the draw test relies on that for 999999, and the
    // egg test on the turkey egg being the one egg listed.
    put_items("items.json",
              Json::array({entry(RED, "Red Potion"), entry(BLUE, "Blue Potion"), entry(49142, "Fruit"),
                           entry(44204, "Great Fruit"), entry(items::STUFFED_TURKEY_EGG, "Turkey Egg")}));
    // The default toll gives four units of one type, so a script for it holds one value for the
    // entry and then four picks, each index 0 of a one-item list.
    tolls(Json::array({Json{{"items", {RED}}, {"qty", 4}}}));
  }
  // The pools are reset first, so that a toll set by one test does not reach the next.
  void TearDown() override {
    rules::mentor::testing::reset();
    BagRig::TearDown();
  }
  // Replaces the whole file, so gods_chest is the only pool in it. The reset must follow the
  // write: pools already read would otherwise still answer the next draw.
  void tolls(const Json& toll) {
    put_json("redeem.json", Json{{"pools", {{"gods_chest", {{"toll", toll}}}}}});
    rules::mentor::testing::reset();
  }
};

TEST_F(Chests, PickTollEntries) {
  const Json two =
      Json::array({Json{{"weight", 3}, {"items", {RED}}}, Json{{"weight", 1}, {"items", {BLUE}}}});
  struct Case {
    const char* name;
    Json entries;
    std::int64_t draws;
    std::vector<Scripted::Value> script;
    std::vector<std::size_t> picked;  // positions in `entries`
  };
  const std::vector<Case> cases{
      {"weights 3 and 1: 0.7 of 4 falls on the first", two, 1, {0.7}, {0}},
      {"weights 3 and 1: 0.8 of 4 falls on the second", two, 1, {0.8}, {1}},
      {"two draws bring both back", two, 2, {0.8, 0.1}, {1, 0}},
      {"draws 0 leave the source untouched", two, 0, {}, {}},
      {"two draws over one entry", Json::array({two[0]}), 2, {0.5}, {0}},
      {"a weight of 0 counts as 1", Json::array({Json{{"weight", 0}}, Json{{"weight", 1}}}), 1, {0.4}, {0}},
      {"a negative weight is refused before any draw",
       Json::array({Json{{"weight", -1}}, two[0]}),
       1,
       {},
       {}},
      {"a weight that is no number is refused", Json::array({Json{{"weight", "x"}}}), 1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scripted rng(c.script);
    const auto got = pick_toll_entries(c.entries, c.draws, &rng);
    ASSERT_EQ(got.size(), c.picked.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], c.entries[c.picked[i]]);
    // Nothing may be left over: a refused weight or an emptied source must stop the drawing
    // exactly where the script ends.
    EXPECT_EQ(rng.left(), 0u);
  }
}

// One value picks the entry by weight, then each unit of qty picks its type on its own, and equal
// types are summed. With items BLUE, RED and picks 0, 1, 0 the units are BLUE, RED, BLUE, answered
// as one RED and two BLUE. A qty below 1 is raised to 1. Entries that resolve to nothing leave the
// pool before the weights are added: 0.99 of 101 is 99.99 and would fall on the entry of weight
// 100, yet BLUE is drawn.
TEST_F(Chests, DrawTollEntry) {
  struct Case {
    const char* name;
    Json toll;
    // When set, entries marked rare are dropped before the draw. If that empties the pool, the
    // answer is empty and no value is taken.
    bool common_only;
    std::vector<Scripted::Value> script;
    Stacks want;
  };
  const std::vector<Case> cases{
      {"one type, qty 4",
       Json::array({Json{{"items", {RED}}, {"qty", 4}}}),
       false,
       {0.5, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}, std::uint64_t{0}},
       {{RED, 4}}},
      {"two types, qty 3, the lower first",
       Json::array({Json{{"items", {BLUE, RED}}, {"qty", 3}}}),
       false,
       {0.5, std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{0}},
       {{RED, 1}, {BLUE, 2}}},
      {"qty -2 gives one",
       Json::array({Json{{"items", {RED}}, {"qty", -2}}}),
       false,
       {0.5, std::uint64_t{0}},
       {{RED, 1}}},
      {"rare entries left out", Json::array({Json{{"items", {RED}}, {"rare", true}}}), true, {}, {}},
      {"an entry that resolves to nothing is never drawn",
       Json::array({Json{{"items", {999999}}, {"weight", 100}}, Json{{"items", {BLUE}}}}),
       false,
       {0.99, std::uint64_t{0}},
       {{BLUE, 1}}},
      {"a negative weight refuses the pool",
       Json::array({Json{{"items", {RED}}, {"weight", -3}}}),
       false,
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tolls(c.toll);
    Scripted rng(c.script);
    // Each case passes through redeem.json, so reading the pool from the file is tested along with
    // the draw.
    EXPECT_EQ(draw_toll_entry(live(), "gods_chest", &rng, c.common_only), c.want);
    EXPECT_EQ(rng.left(), 0u);
  }
  // An unknown pool name gives no stacks and draws nothing.
  Scripted none({});
  EXPECT_TRUE(draw_toll_entry(live(), "no such pool", &none).empty());
}

// Script order with a key is the entry, the four picks, then three egg rolls. Broken open, a force
// draw comes first: 0.2 hits, 0.25 already misses, and a hit goes on to the entry and the picks
// with no egg rolls. A miss is not a refusal: the chest is spent and the stacks are empty.
TEST_F(Chests, GodsChest) {
  struct Case {
    const char* name;
    Json bag;
    // 0 leaves the choice to the code: a key in the bag is used, and without one the chest is
    // broken open. CHEST_BREAK leaves a held key alone, and CHEST_USE_KEY refuses when there is
    // none.
    std::int64_t how;
    std::vector<Scripted::Value> script;
    std::optional<std::string_view> refusal;
    Stacks stacks;
    bool key_spent;
    Json after;  // null: unchanged
  };
  const auto z = std::uint64_t{0};
  const std::vector<Case> cases{
      {"with a key: chest and key spent, egg rolls missed",
       Json{{"0", plain(CHEST, 3)}, {"5", plain(KEY, 1)}},
       0,
       {0.5, z, z, z, z, 0.9, 0.9, 0.9},
       std::nullopt,
       {{RED, 4}},
       true,
       Json{{"0", plain(CHEST, 2)}, {"1", plain(RED, 4)}}},
      {"broken open, the force draw at 0.25 misses",
       Json{{"0", plain(CHEST, 1)}, {"5", plain(KEY, 1)}},
       items::CHEST_BREAK,
       {0.25},
       std::nullopt,
       {},
       false,
       Json{{"5", plain(KEY, 1)}}},
      {"broken open, the force draw hits",
       Json{{"0", plain(CHEST, 1)}},
       0,
       {0.2, 0.5, z, z, z, z},
       std::nullopt,
       {{RED, 4}},
       false,
       Json{{"0", plain(RED, 4)}}},
      {"no key when one is asked for",
       Json{{"0", plain(CHEST, 1)}},
       items::CHEST_USE_KEY,
       {},
       REFUSE_NO_MASTER_KEY,
       {},
       false,
       Json()},
      {"not a chest", Json{{"0", plain(RED, 1)}}, 0, {}, REFUSE_NOT_A_CHEST, {}, false, Json()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = c.bag;
    Scripted rng(c.script);
    const ChestOpened got = open_gods_chest(*rig, id, CHAR, 0, &rng, c.how);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    EXPECT_EQ(got.stacks, c.stacks);
    EXPECT_EQ(got.key_spent, c.key_spent);
    EXPECT_EQ(got.egg, 0);
    // A refusal must leave the bag as it was. A prize goes to the lowest free slot: 1 while slot 0
    // still holds chests, 0 once the last chest is gone.
    EXPECT_EQ(bag(), c.after.is_null() ? c.bag : c.after) << bag().dump();
    EXPECT_EQ(rng.left(), 0u);
  }
}

// Tier rolls whose tier has no egg never win; the next roll is tried. The first key in the
// bag's stored order is spent.
TEST_F(Chests, GodsChestEggAndFirstKey) {
  const auto z = std::uint64_t{0};
  // Slot 9 is written before slot 4, so stored order and numeric order disagree and the test can
  // tell which one picks the key.
  bag() = Json{{"0", plain(CHEST, 1)}, {"9", plain(KEY, 1)}, {"4", plain(44105, 1)}};
  // After the entry and four picks come three egg rolls of 0.0, each low enough to win. Only the
  // last reaches a tier with a listed egg, and the closing index picks within that tier.
  Scripted rng({0.5, z, z, z, z, 0.0, 0.0, 0.0, z});
  const ChestOpened got = open_gods_chest(*rig, id, CHAR, 0, &rng, items::CHEST_USE_KEY);
  ASSERT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.egg, items::STUFFED_TURKEY_EGG);
  EXPECT_TRUE(got.key_spent);
  EXPECT_EQ(rng.left(), 0u);
  // Slot 9 may have been reused, so only a key still lying there is wrong. The contains test goes
  // first because indexing a missing key of a mutable object would insert a null entry.
  EXPECT_FALSE(bag().contains("9") && bag()["9"]["type"] == KEY);
  EXPECT_EQ(bag()["4"], plain(44105, 1));
}

// Room is tested per stack against the bag as it stands: two stacks that each fit alone
// but not together open the chest, and what does not fit waits in the owed-item queue. A
// stack that does not fit alone refuses, nothing spent.
TEST_F(Chests, GodsChestTestsRoomPerStack) {
  // Picks 0 and 1 give one RED and one BLUE, which need a slot each.
  tolls(Json::array({Json{{"items", {RED, BLUE}}, {"qty", 2}}}));
  fill(96);
  bag()["0"] = plain(CHEST, 2);  // stacks that stay: no slot is freed by the spend
  bag()["1"] = plain(KEY, 2);
  // Slot 95 is the last of 96 and now the only free one, so either stack fits alone and the two
  // together do not.
  bag().erase("95");
  Scripted keyed({0.5, std::uint64_t{0}, std::uint64_t{1}, 0.9, 0.9, 0.9});
  const ChestOpened got = open_gods_chest(*rig, id, CHAR, 0, &keyed, 0);
  ASSERT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.stacks, (Stacks{{RED, 1}, {BLUE, 1}}));
  // The sums do not fix which of the two stacks got the slot, only that one unit was placed and
  // the other is owed.
  EXPECT_EQ(count_items(live(), Json(RED)) + count_items(live(), Json(BLUE)), 1);
  EXPECT_EQ(owed_count(&live(), RED) + owed_count(&live(), BLUE), 1);
  fill(96);
  // Single items this time: spending them would free two slots, yet the chest refuses, because
  // room is tested before anything is spent.
  bag()["0"] = plain(CHEST, 1);
  bag()["1"] = plain(KEY, 1);
  const Json full = bag();
  Scripted again({0.5, std::uint64_t{0}, std::uint64_t{1}, 0.9, 0.9, 0.9});
  EXPECT_EQ(open_gods_chest(*rig, id, CHAR, 0, &again, 0).refusal, std::string(REFUSE_NO_ROOM_INSIDE));
  EXPECT_EQ(bag(), full);
}

// An entry under a key that names no slot is no key and no gem: nothing crashes, nothing
// opens for free, and what the bag holds stays.
TEST_F(Chests, KeysUnderKeysThatNameNoSlotAreNotRead) {
  // A slot key has to be the plain decimal text of a number within the bag: "07" is not slot 7,
  // and 200 lies past the last slot, 95.
  for (const std::string key : {"07", "x", "200", "-1", ""}) {
    SCOPED_TRACE("the key under \"" + key + "\"");
    bag() = Json{{"0", plain(CHEST, 1)}, {key, plain(KEY, 1)}};
    Json before = bag();
    // The refusals come before any draw, so an empty script is enough for both boxes.
    Scripted none({});
    EXPECT_EQ(open_gods_chest(*rig, id, CHAR, 0, &none, items::CHEST_USE_KEY).refusal,
              std::string(REFUSE_NO_MASTER_KEY));
    EXPECT_EQ(bag(), before);
    bag() = Json{{"0", plain(items::SEALED_BOX, 2)}, {key, plain(items::SEALED_BOX_KEY, 1)}};
    before = bag();
    EXPECT_EQ(sealed_box_key_slot(live()), std::nullopt);
    EXPECT_EQ(open_sealed_box(*rig, id, CHAR, 0, &none).refusal, std::string(REFUSE_SEALED_SHUT));
    EXPECT_EQ(bag(), before);
  }
}

// A box needs its gem in the bag, and each opening spends one box and one gem. The order is
// refusals first, then the draws, with a full bag leaving both items in place.
TEST_F(Chests, SealedBox) {
  const auto z = std::uint64_t{0};
  // The roll's chance, the pool's weight (0.7 falls on the 0.4 pool of five 49142), the pick.
  const std::vector<Scripted::Value> roll{0.5, 0.7, z};
  bag() = Json{{"0", plain(items::SEALED_BOX, 3)}};
  Scripted unused({});
  EXPECT_EQ(open_sealed_box(*rig, id, CHAR, 0, &unused).refusal, std::string(REFUSE_SEALED_SHUT));
  // Slot 4 is empty, and an empty slot is refused as not being a sealed box.
  EXPECT_EQ(open_sealed_box(*rig, id, CHAR, 4, &unused).refusal, std::string(REFUSE_NOT_A_SEALED_BOX));
  bag()["3"] = plain(items::SEALED_BOX_KEY, 1);
  bag()["7"] = plain(items::SEALED_BOX_KEY, 1);
  EXPECT_EQ(sealed_box_key_slot(live()), "3");
  Scripted rng(roll);
  const BoxOpened got = open_sealed_box(*rig, id, CHAR, 0, &rng);
  ASSERT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.prizes, (Stacks{{49142, 5}}));
  EXPECT_TRUE(got.rare.empty()) << "a common pool is told to nobody";
  EXPECT_EQ(bag()["0"]["qty"], 2);
  EXPECT_EQ(sealed_box_key_slot(live()), "7");  // the gem of slot 3 was spent
  // 0.27 falls on the pool of one 44204, marked to be told to everyone.
  Scripted rare({0.5, 0.27, z});
  const BoxOpened found = open_sealed_box(*rig, id, CHAR, 0, &rare);
  ASSERT_EQ(found.refusal, std::nullopt);
  EXPECT_EQ(found.prizes, (Stacks{{44204, 1}}));
  // A marked pool repeats its prizes in the rare list, where the common pool above left that list
  // empty.
  EXPECT_EQ(found.rare, found.prizes);
  // A full bag: the prize does not fit, nothing is spent.
  fill(96);
  bag()["0"] = plain(items::SEALED_BOX, 2);
  bag()["7"] = plain(items::SEALED_BOX_KEY, 1);
  const Json full = bag();
  Scripted again(roll);
  EXPECT_EQ(open_sealed_box(*rig, id, CHAR, 0, &again).refusal, std::string(REFUSE_NO_ROOM_INSIDE));
  EXPECT_EQ(bag(), full);
}

TEST_F(Chests, GoldBox) {
  // The rows sit on the edges of both limits. Ids 600 and 919 are in while 599 and 920 are out; +1
  // and +10 are in while +0, +11 and a name without a plus are out. Two pieces remain, so index 1
  // in the scripts below means 919.
  put_items("gear.json",
            Json::array({entry(599, "Low Armor +5"), entry(600, "Iron Armor +1"), entry(919, "Jade Helm +10"),
                         entry(920, "Far Armor +5"), entry(700, "Iron Armor +11"), entry(701, "Plain Robe"),
                         entry(702, "Iron Boots +0")}));
  EXPECT_EQ(gold_box_pieces(), (std::vector<std::int64_t>{600, 919}));
  // Two boxes in a full bag: no room, both kept.
  fill(96);
  // Two boxes in one slot: spending one leaves the slot taken, so the piece has nowhere to go.
  // This type, 84048, is opened as a gold box just like 49195.
  bag()["0"] = plain(84048, 2);
  const Json full = bag();
  Scripted rng({std::uint64_t{1}});
  EXPECT_EQ(open_gold_box(*rig, id, CHAR, 0, &rng).first, std::string(REFUSE_NO_ROOM_INSIDE));
  EXPECT_EQ(bag(), full);
  // A lone box needs no room test: its own slot takes the piece.
  bag()["0"] = plain(49195, 1);
  Scripted lone({std::uint64_t{1}});
  const auto opened = open_gold_box(*rig, id, CHAR, 0, &lone);
  EXPECT_EQ(opened, (std::pair<std::optional<std::string>, std::int64_t>{std::nullopt, 919}));
  EXPECT_EQ(bag()["0"]["type"], 919);
  bag()["0"] = plain(RED, 1);
  EXPECT_EQ(open_gold_box(*rig, id, CHAR, 0).first, std::string(REFUSE_NOT_A_GOLD_BOX));
  // A damaged box that holds a count of none is not spent, so it gives no piece either; a
  // box stored without a count is one box.
  const Json none = plain(49195, 0);
  bag() = Json{{"0", none}};
  Scripted draw({std::uint64_t{0}});
  // Only the presence of a refusal is checked, not its text.
  EXPECT_NE(open_gold_box(*rig, id, CHAR, 0, &draw).first, std::nullopt);
  EXPECT_EQ(bag(), (Json{{"0", none}}));
  bag() = Json{{"0", Json{{"type", 49195}}}};
  Scripted one({std::uint64_t{1}});
  EXPECT_EQ(open_gold_box(*rig, id, CHAR, 0, &one).first, std::nullopt);
  EXPECT_NE(bag()["0"]["type"], 49195);
}

// Both chances are strict upper bounds: 0.029 wins against 0.03 and 0.03 itself does not. Index 7
// of the eight scrolls is 22010, while index 0 is 22002 in the tests below, so the ids are not one
// unbroken run and cannot be worked out by adding the index.
TEST_F(Chests, WildDrops) {
  struct Case {
    const char* name;
    bool gold;
    std::vector<Scripted::Value> script;
    // The type won and how many went into the bag; no value means the chance missed or there is no
    // such character.
    std::optional<std::pair<std::int64_t, std::int64_t>> want;
  };
  const std::vector<Case> cases{
      {"a gold box under 0.03", true, {0.029}, std::make_pair(std::int64_t{49195}, std::int64_t{1})},
      {"no gold box at 0.03", true, {0.03}, std::nullopt},
      {"a rumor scroll under 0.0001, the last of eight",
       false,
       {0.00005, std::uint64_t{7}},
       std::make_pair(std::int64_t{22010}, std::int64_t{1})},
      {"no rumor scroll at 0.0001", false, {0.0001}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    Scripted rng(c.script);
    EXPECT_EQ(c.gold ? roll_gold_box(*rig, id, CHAR, &rng) : roll_rumor_drop(*rig, id, CHAR, &rng), c.want);
    EXPECT_EQ(rng.left(), 0u);
  }
  fill(96);
  Scripted full({0.0});
  // A win with a full bag is still reported, with a count of 0, which a caller must tell apart
  // from no win at all.
  EXPECT_EQ(roll_gold_box(*rig, id, CHAR, &full), std::make_pair(std::int64_t{49195}, std::int64_t{0}));
  Scripted none({});
  EXPECT_EQ(roll_gold_box(*rig, id, 99, &none), std::nullopt);
}

// The operator's drop switches: exactly "1" makes a won wild fight's drop certain with no
// draw for its chance; any other text leaves the chance in force.
TEST_F(Chests, AWonWildFightHonoursTheDropSwitches) {
  struct Case {
    const char* name;
    const char* gold;
    const char* rumor;
    std::vector<Scripted::Value> script;
    std::vector<std::int64_t> want;
  };
  const std::vector<Case> cases{
      {"the gold box forced", "1", nullptr, {0.5}, {49195}},
      {"the scroll forced", nullptr, "1", {0.5, std::uint64_t{7}}, {22010}},
      {"both forced", "1", "1", {std::uint64_t{0}}, {49195, 22002}},
      {"other texts leave the chances", "true", "2", {0.5, 0.5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    // A null text removes the variable, so a switch set by one case does not carry over into the
    // next.
    for (const auto& [name, value] :
         {std::pair{"KS2_GOLD_BOX_FORCE", c.gold}, {"KS2_RUMOR_DROP_FORCE", c.rumor}})
      value ? setenv(name, value, 1) : unsetenv(name);
    Scripted rng(c.script);
    EXPECT_EQ(wild_win_drops(*rig, id, CHAR, &rng), c.want);
    EXPECT_EQ(rng.left(), 0u);
  }
  // Later tests in this process count on the chances being in force. The loop uses EXPECT and not
  // ASSERT, so a failed check still reaches this clean-up.
  unsetenv("KS2_GOLD_BOX_FORCE");
  unsetenv("KS2_RUMOR_DROP_FORCE");
}

// The two drops are independent: a missed gold box costs one value and the scroll's own chance
// follows. A scroll that hits takes one more value for its pick.
TEST_F(Chests, AWonWildFightRollsTheGoldBoxThenTheRumorScroll) {
  struct Case {
    const char* name;
    std::vector<Scripted::Value> script;
    std::vector<std::int64_t> want;
  };
  const std::vector<Case> cases{
      {"both", {0.0, 0.0, std::uint64_t{0}}, {49195, 22002}},
      {"the scroll alone", {0.5, 0.0, std::uint64_t{7}}, {22010}},
      {"nothing", {0.5, 0.5}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    Scripted rng(c.script);
    EXPECT_EQ(wild_win_drops(*rig, id, CHAR, &rng), c.want);
    EXPECT_EQ(rng.left(), 0u);
    // The returned list alone does not show a hand-out, so the bag is counted as well.
    for (const std::int64_t item : c.want) EXPECT_EQ(count_items(live(), Json(item)), 1) << item;
  }
}

}  // namespace
}  // namespace ks2::server::accounts
