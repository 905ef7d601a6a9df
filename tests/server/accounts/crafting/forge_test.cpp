/*
 * Checks crafting, reforging and Holy upgrades: what they take from the bag and the gold, what
 * they put in, and what they answer when refused. SetUp writes a small item catalog and drops
 * rules loaded earlier; each test then builds a forger and a bag, makes its calls, and reads the
 * live record. Refusals must leave the whole record and the number of saves as they were. The
 * price helpers are also called directly, with _cost_met asked before _pay_cost takes anything.
 */
#include "server/accounts/crafting/forge.h"

#include <gtest/gtest.h>

#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/titles.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/prizes/pools.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace forging = rules::forging;

// The two Holy ids are the first of their runs of eight, 9001 to 9008 for tier 1 and 9011 to 9018
// for tier 2.
constexpr std::int64_t PLATE5 = 605, PLATE10 = 610, SWORD10 = 620, HOLY_MAIL = 9001, HOLY_MAIL2 = 9011;
constexpr std::int64_t SUPER = 31014, BIG = 31013, DIAMOND = 38300;

struct Forge : BagRig {
  static Json piece(std::int64_t id, const std::string& name, const std::string& slot, int cls, int gender,
                    Json extra = Json::object()) {
    Json e = entry(id, name);
    e["stackable"] = false;
    e["max_stack"] = 1;
    e["equip"] = {{"slot", slot}, {"class", cls}, {"gender", gender}};
    // The extra keys are written last, so they can add to or replace the ones set above.
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
  void SetUp() override {
    BagRig::SetUp();
    forging::testing::reset();
    Json gear =
        Json::array({piece(PLATE5, "Plate +5", "armor", 0, 0), piece(PLATE10, "Plate +10", "armor", 0, 0),
                     piece(SWORD10, "Sword +10", "weapon", 0, 0)});
    // The index is split into class and gender, so the eight pieces of a tier cover classes 0 to 3
    // with both genders once. For example, i = 5 gives class 2, gender 1, with ids 9006 and 9016.
    for (int i = 0; i < 8; ++i) {
      gear.push_back(piece(9001 + i, "Holy Mail " + std::to_string(i), "armor", i / 2, i % 2,
                           {{"set", "holy"}, {"tier", 1}}));
      gear.push_back(piece(9011 + i, "Holy Mail II " + std::to_string(i), "armor", i / 2, i % 2,
                           {{"set", "holy"}, {"tier", 2}}));
    }
    put_items("gear.json", gear);
    Json stones = Json::array(
        {entry(SUPER, "Super Dragon Stone"), entry(BIG, "Big Dragon Stone"), entry(DIAMOND, "Big Diamond")});
    for (int level = 1; level <= 10; ++level)
      stones.push_back(entry(forging::ore_for(level), "Ore " + std::to_string(level)));
    put_items("items.json", stones);
    put_json("titles.json", Json{{"titles", Json::array()}});
    // The title table and the pools are reset after their files are written, so that nothing
    // loaded before is used in their place.
    rules::titles::invalidate();
    pool_cache::reset();
  }
  void TearDown() override {
    // The forging rules and titles are held outside the fixture, so they are reset here to keep
    // this test's tables from reaching the next one.
    forging::testing::reset();
    rules::titles::invalidate();
    BagRig::TearDown();
  }
  void forger(std::int64_t level, std::int64_t gold, const char* trade = "armor") {
    live()["forging_type"] = trade;
    // The level is not stored but follows from the experience, so the record gets the lowest
    // experience of the wanted level. The level must exist in the table, since the result is used
    // without a check.
    live()["forging_exp"] = *forging::exp_for_level(level);
    live()["gold"] = gold;
  }
  void put(std::int64_t slot, std::int64_t type, std::int64_t qty = 1) {
    bag()[std::to_string(slot)] = Json{{"type", type}, {"qty", qty}};
  }
};

TEST_F(Forge, CraftFigures) {
  struct Case {
    const char* name;
    std::int64_t level, piece;
    std::int64_t exp, after;
    std::int64_t gold_paid;
  };
  // A piece far below the forger's level earns nothing, while one at the same level earns 50. The
  // price depends on the piece: 700'000 for the +10 and 90'000 for the +5.
  const Case cases[] = {
      {"a level-13 forger's +10 earns nothing", 13, PLATE10, 0, 13, 700'000},
      {"a level-5 forger's +5 earns 50", 5, PLATE5, 50, 5, 90'000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The piece made in the case before still lies in slot 0, where this case expects its own.
    bag() = Json::object();
    forger(k.level, 1'000'000);
    const std::int64_t ore = forging::ore_for(k.piece == PLATE10 ? 10 : 5);
    put(3, ore, 2);
    const std::int64_t exp_before = live()["forging_exp"].get<std::int64_t>();
    const ForgeAnswer got = craft_item(*rig, id, CHAR, k.piece);
    EXPECT_EQ(got.refusal, std::nullopt);
    // For a craft, the answer names the ore that was used up, not the piece made. After a reforge
    // the same field names the new piece.
    EXPECT_EQ(got.item, ore);
    EXPECT_EQ(got.exp, k.exp);
    EXPECT_EQ(got.level_before, k.level);
    EXPECT_EQ(got.level_after, k.after);
    EXPECT_EQ(live()["gold"], 1'000'000 - k.gold_paid);
    EXPECT_EQ(bag()["3"]["qty"], 1);
    EXPECT_EQ(bag()["0"]["type"], k.piece);
    EXPECT_EQ(live()["forging_exp"], exp_before + k.exp);
  }
}

TEST_F(Forge, EveryRefusalTakesNothing) {
  const std::int64_t ore10 = forging::ore_for(10);
  struct Case {
    const char* name;
    // The fixture is passed in as an argument, so the table's functions act on whichever one runs
    // the case.
    std::function<void(Forge&)> setup;
    std::function<std::optional<std::string>(Forge&)> call;
    std::string want;
  };
  // This helper and the two after it build a call that keeps only the refusal text, so the three
  // operations fit one table.
  auto craft = [](std::int64_t type) {
    return [type](Forge& t) { return craft_item(*t.rig, t.id, CHAR, type).refusal; };
  };
  auto reforge = [](std::int64_t slot) {
    return [slot](Forge& t) { return reforge_item(*t.rig, t.id, CHAR, slot).refusal; };
  };
  auto upgrade = [](std::int64_t slot) {
    return [slot](Forge& t) { return upgrade_holy(*t.rig, t.id, CHAR, slot).refusal; };
  };
  // The bag and forger set before each case can pay for everything tried here, so a row's setup or
  // its argument is the sole reason for the refusal. Slots that are negative or too large for 32
  // bits answer like an empty slot.
  const std::vector<Case> cases = {
      {"no trade", [](Forge& t) { t.live().erase("forging_type"); }, craft(PLATE10),
       std::string(forging::REFUSE_NOT_FORGER)},
      {"another trade's piece", {}, craft(SWORD10), std::string(forging::REFUSE_NOT_YOUR_TRADE)},
      {"a plain item", {}, craft(RED), std::string(forging::REFUSE_NOT_YOUR_TRADE)},
      {"above the forger's level", [](Forge& t) { t.forger(9, 1'000'000); }, craft(PLATE10),
       forging::refuse_level("armor", 9)},
      {"one gold short", [](Forge& t) { t.live()["gold"] = 699'999; }, craft(PLATE10),
       forging::refuse_cost(forging::craft_cost(10))},
      {"no ore", [=](Forge& t) { t.bag().erase("3"); }, craft(PLATE10),
       forging::refuse_cost(forging::craft_cost(10))},
      {"the only room is the ore it uses up",
       [=](Forge& t) {
         t.fill(96);
         // With a single ore, its slot would come free once it was paid. The refusal shows that
         // room is looked for before the payment, without counting on that slot.
         t.put(3, ore10, 1);
       },
       craft(PLATE10), std::string(forging::REFUSE_NO_ROOM)},
      {"reforge an empty slot", {}, reforge(40), std::string(forging::REFUSE_NOT_TEN)},
      {"reforge another trade's +10", [](Forge& t) { t.put(5, SWORD10); }, reforge(5),
       std::string(forging::REFUSE_NOT_TEN)},
      {"reforge at level 10", [](Forge& t) { t.forger(10, 5'000'000); }, reforge(4),
       forging::refuse_reforge()},
      {"reforge without the stone", [](Forge& t) { t.bag().erase("6"); }, reforge(4),
       forging::refuse_cost(forging::reforge_cost())},
      {"upgrade an empty slot", {}, upgrade(40), std::string(REFUSE_NOT_IN_BAG)},
      {"upgrade slot 2^40", {}, upgrade(std::int64_t{1} << 40), std::string(REFUSE_NOT_IN_BAG)},
      {"upgrade slot -1", {}, upgrade(-1), std::string(REFUSE_NOT_IN_BAG)},
      {"upgrade a plain piece", {}, upgrade(4), std::string(REFUSE_NOT_HOLY)},
      {"upgrade at level 11", [](Forge& t) { t.forger(11, 5'000'000); }, upgrade(7),
       forging::refuse_upgrade(2)},
      {"upgrade the top tier", [](Forge& t) { t.put(7, HOLY_MAIL2); }, upgrade(7),
       std::string(forging::REFUSE_TOP_TIER)},
      {"upgrade without the diamond", [](Forge& t) { t.bag().erase("8"); }, upgrade(7),
       forging::refuse_cost(forging::upgrade_cost(2))},
      {"upgrade another trade's piece", [](Forge& t) { t.live()["forging_type"] = "weapon"; }, upgrade(7),
       forging::refuse_trade("weapon")},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    forger(13, 5'000'000);
    put(3, ore10, 2);
    put(4, PLATE10);
    put(6, SUPER, 3);
    put(7, HOLY_MAIL);
    put(8, DIAMOND);
    // An empty function in the table tests as false and means that the standard bag is used as it
    // is.
    if (k.setup) k.setup(*this);
    // Taken after the setup, so the setup's own changes do not count as a difference. The number
    // of saves is compared as well, because a save that rewrites the same record would not show in
    // it.
    const Json before = live();
    const auto saved = saves();
    EXPECT_EQ(k.call(*this), k.want);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(saves(), saved);
  }
  EXPECT_EQ(craft_item(*rig, id, 77, PLATE10).refusal, "no character");
}

TEST_F(Forge, ThePriceIsCountedInTheStoneItNames) {
  // Two Super Dragon Stones do not meet a price named in Big Dragon Stones, and the later payment
  // leaves them alone.
  put(1, SUPER, 2);
  const forging::Cost big{.stones = 2, .stone = BIG, .diamonds = 0, .gold = 0};
  EXPECT_FALSE(_cost_met(live(), big));
  // The stones lie in two slots with one in each, so the count has to add up slots to reach 2.
  put(2, BIG, 1);
  put(3, BIG, 1);
  EXPECT_TRUE(_cost_met(live(), big));
  _pay_cost(live(), big);
  EXPECT_EQ(_held_of(live(), {BIG}), 0);
  EXPECT_EQ(_held_of(live(), {SUPER}), 2);
  // Big Diamonds of both kinds add up.
  put(4, 38300, 1);
  put(5, 49200, 1);
  EXPECT_TRUE(_cost_met(live(), forging::Cost{.stones = 0, .stone = 0, .diamonds = 2, .gold = 0}));
}

// A stone stored without its count is one stone of the price, and is taken as one.
TEST_F(Forge, AStoneStoredWithoutItsCountPaysAsOne) {
  bag()["2"] = Json{{"type", BIG}};
  put(3, BIG, 1);
  const forging::Cost big{.stones = 2, .stone = BIG, .diamonds = 0, .gold = 0};
  ASSERT_TRUE(_cost_met(live(), big));
  _pay_cost(live(), big);
  // A slot paid down to nothing is removed from the bag; no count of 0 stays behind.
  EXPECT_FALSE(bag().contains("2"));
  EXPECT_FALSE(bag().contains("3"));
}

// A Holy craft priced in Big Diamonds checks and takes them with the stones and the gold.
TEST_F(Forge, AHolyCraftTakesTheBigDiamondsOfItsPrice) {
  put_json("forging.json",
           Json{{"holy_craft", {{"1", {{"stones", 1}, {"stone", SUPER}, {"diamonds", 2}, {"gold", 1000}}}}}});
  // The rules were already reset in SetUp, but the new price file came later, so they are reset
  // again to have it read.
  forging::testing::reset();
  forger(13, 5'000);
  put(6, SUPER, 1);
  // One diamond of the two is missing while the stone and the gold suffice, so the first craft is
  // refused for the diamonds alone and must take none of the rest.
  put(8, DIAMOND, 1);
  const Json short_one = bag();
  EXPECT_EQ(craft_item(*rig, id, CHAR, HOLY_MAIL).refusal, forging::refuse_cost(forging::craft_cost(11)));
  EXPECT_EQ(bag(), short_one);
  EXPECT_EQ(live()["gold"], 5'000);
  // The second diamond has the other id, so the price is met by one of each kind.
  put(9, 49200, 1);
  const ForgeAnswer got = craft_item(*rig, id, CHAR, HOLY_MAIL);
  ASSERT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(_held_of(live(), {DIAMOND, 49200}), 0);
  EXPECT_EQ(_held_of(live(), {SUPER}), 0);
  EXPECT_EQ(live()["gold"], 4'000);
  EXPECT_EQ(_held_of(live(), {HOLY_MAIL}), 1);
}

TEST_F(Forge, ReforgeAndUpgradeMakeTheNextPiece) {
  forger(13, 5'000'000);
  put(4, PLATE10);
  put(6, SUPER, 3);
  put(8, DIAMOND, 1);
  // The seed makes the draws repeatable. The checks accept the whole range of a tier, so they do
  // not depend on which piece is drawn.
  rules::rng::Pcg64Source pick(3);
  ForgeAnswer got = reforge_item(*rig, id, CHAR, 4, &pick);
  EXPECT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(got.exp, forging::exp_per_craft());
  const std::int64_t made = got.item;
  EXPECT_GE(made, 9001);
  EXPECT_LE(made, 9008);
  // The new piece replaces the old one in the same slot, which is why the upgrade below is also
  // given slot 4.
  EXPECT_EQ(bag()["4"]["type"], made);
  EXPECT_EQ(live()["gold"], 4'000'000);
  const UpgradeAnswer up = upgrade_holy(*rig, id, CHAR, 4, &pick);
  EXPECT_EQ(up.refusal, std::nullopt);
  EXPECT_EQ(up.old_type, made);
  EXPECT_GE(up.new_type, 9011);
  EXPECT_EQ(bag()["4"]["type"], up.new_type);
  EXPECT_FALSE(bag().contains("8"));
  // The reforge took 1'000'000 and the upgrade 2'000'000 of the 5'000'000 at the start.
  EXPECT_EQ(live()["gold"], 2'000'000);
}

}  // namespace
}  // namespace ks2::server::accounts
