#include "server/accounts/crafting/holy_services.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/gems/sockets.h"
#include "rules/holy/rules.h"
#include "server/accounts/prizes/pools.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace forging = rules::forging;
namespace holy = rules::holy;
using rules::rng::Scripted;

constexpr std::int64_t HOLY_MAIL = 9001, HOLY_BOOTS = 9002, MAUVE = 9003;
constexpr std::int64_t DREAM1 = rules::gems::AOD_FIRST, DREAM2 = rules::gems::AOD_FIRST + 1,
                       DREAM5 = rules::gems::AOD_FIRST + 4;

struct HolyServices : BagRig {
  static Json piece(std::int64_t id, const std::string& name, const std::string& slot,
                    Json extra = Json::object()) {
    Json e = entry(id, name);
    e["stackable"] = false;
    e["max_stack"] = 1;
    e["equip"] = {{"slot", slot}};
    for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
  void SetUp() override {
    BagRig::SetUp();
    forging::testing::reset();
    const Json holy_set{{"set", "holy"}, {"tier", 1}};
    put_items(
        "gear.json",
        Json::array(
            {piece(HOLY_MAIL, "Holy Mail", "armor", holy_set),
             piece(HOLY_BOOTS, "Holy Boots", "boots", holy_set),
             piece(MAUVE, "Mauve Necklace", "necklace", holy_set), piece(DREAM1, "Dream Mail +1", "armor"),
             piece(DREAM2, "Dream Mail +2", "armor"), piece(DREAM5, "Dream Mail +5", "armor"),
             entry(38100, "Flame Carnelian"), entry(38300, "Big Diamond"), entry(40020, "Stone of Rainbow"),
             piece(9004, "Holy Plate", "armor", {{"set", "holy"}, {"tier", 1}, {"melee", {18, 18}}})}));
    pool_cache::reset();
    live()["forging_type"] = "armor";
    live()["forging_exp"] = *forging::exp_for_level(13);
  }
  void TearDown() override {
    forging::testing::reset();
    BagRig::TearDown();
  }
  void put(std::int64_t slot, std::int64_t type, std::int64_t qty = 1) {
    bag()[std::to_string(slot)] = Json{{"type", type}, {"qty", qty}};
  }
};

TEST_F(HolyServices, EveryRefusalChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(HolyServices&)> setup;
    std::function<HolyAnswer(HolyServices&)> call;
    std::string want;
    std::int64_t item;
  };
  auto roll = [](std::int64_t piece, std::vector<std::int64_t> slots) {
    return [=](HolyServices& t) { return roll_holy(*t.rig, t.id, CHAR, piece, slots); };
  };
  auto clean = [](std::int64_t piece, std::int64_t d) {
    return [=](HolyServices& t) { return clean_holy(*t.rig, t.id, CHAR, piece, d); };
  };
  auto stone = [](std::int64_t piece, std::int64_t s) {
    return [=](HolyServices& t) { return rainbow_holy(*t.rig, t.id, CHAR, piece, s); };
  };
  const std::int64_t big = std::int64_t{1} << 40;
  const std::vector<Case> cases = {
      {"an empty piece slot", {}, roll(40, {1, 1, 1, 1}), std::string(REFUSE_NOT_IN_BAG), 0},
      {"a piece slot of 2^40", {}, clean(big, 2), std::string(REFUSE_NOT_IN_BAG), 0},
      {"a piece slot of -1", {}, stone(-1, 3), std::string(REFUSE_NOT_IN_BAG), 0},
      {"not Holy", {}, roll(6, {1, 1, 1, 1}), std::string(REFUSE_NOT_HOLY), RED},
      {"no trade", [](HolyServices& t) { t.live().erase("forging_type"); }, roll(0, {1, 1, 1, 1}),
       std::string(forging::REFUSE_NOT_FORGER), HOLY_MAIL},
      {"another trade's piece", {}, clean(5, 2), forging::refuse_trade("armor"), HOLY_BOOTS},
      {"below the tier's level", [](HolyServices& t) { t.live()["forging_exp"] = 0; }, stone(0, 3),
       forging::refuse_holy(1), HOLY_MAIL},
      {"gems in the piece", [](HolyServices& t) { t.bag()["0"]["gems"] = Json::array({1}); }, clean(0, 2),
       std::string(holy::REFUSE_GEMMED), HOLY_MAIL},
      {"a Carnelian slot that is the piece",
       {},
       roll(0, {0, 1, 1, 1}),
       std::string(holy::REFUSE_FEW_CARNELIANS),
       HOLY_MAIL},
      {"a slot that holds no Carnelian",
       {},
       roll(0, {1, 6, 1, 1}),
       std::string(REFUSE_NO_CARNELIAN),
       HOLY_MAIL},
      {"an empty Carnelian slot", {}, roll(0, {1, 40, 1, 1}), std::string(REFUSE_NO_CARNELIAN), HOLY_MAIL},
      {"five Carnelians", {}, roll(0, {1, 1, 1, 1, 1}), std::string(holy::REFUSE_FEW_CARNELIANS), HOLY_MAIL},
      {"a stack short of its uses", [](HolyServices& t) { t.bag()["1"]["qty"] = 3; }, roll(0, {1, 1, 1, 1}),
       std::string(REFUSE_NOT_IN_BAG), HOLY_MAIL},
      {"the diamond slot is the piece", {}, clean(0, 0), std::string(holy::REFUSE_NO_DIAMOND), HOLY_MAIL},
      {"no diamond there", {}, clean(0, 6), std::string(holy::REFUSE_NO_DIAMOND), HOLY_MAIL},
      {"no stone there", {}, stone(0, 2), std::string(holy::REFUSE_NO_STONE), HOLY_MAIL},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Scripted none{};
    reopen_with(&none);
    bag() = Json::object();
    live()["forging_type"] = "armor";
    live()["forging_exp"] = *forging::exp_for_level(13);
    put(0, HOLY_MAIL);
    put(1, 38100, 8);  // a Carnelian of the Flame band
    put(2, holy::BIG_DIAMONDS[0]);
    put(3, RED);  // no Stone of Rainbow in this bag
    put(5, HOLY_BOOTS);
    put(6, RED);
    if (k.setup) k.setup(*this);
    const Json before = live();
    const auto saved = saves();
    const HolyAnswer got = k.call(*this);
    EXPECT_EQ(got.text, k.want);
    EXPECT_EQ(got.item, k.item);
    EXPECT_EQ(got.count, 0);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(saves(), saved);
  }
  EXPECT_EQ(roll_holy(*rig, id, 77, 0, {}).text, "no character");
}

TEST_F(HolyServices, TheMauvePassesTheTradeGateForAnyone) {
  put(0, MAUVE);
  live().erase("forging_type");
  live()["forging_exp"] = 0;
  EXPECT_EQ(clean_holy(*rig, id, CHAR, 0, 9).text, forging::refuse_holy(1));
}

TEST_F(HolyServices, TheDreamsUpgradeRollsThroughTheInjectedSource) {
  struct Case {
    const char* name;
    std::int64_t type;
    std::vector<Scripted::Value> dice;
    std::optional<std::string> outcome;
    std::int64_t item, next;
    bool saved;
  };
  const Case cases[] = {
      {"below the odds wins", DREAM1, {0.79}, "win", DREAM1, DREAM2, true},
      {"at the odds fails", DREAM1, {0.8}, "fail", DREAM1, 0, true},
      {"+5 is the top", DREAM5, {}, "max", DREAM5, 0, false},
      {"not a Dreams piece", RED, {}, std::nullopt, 0, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    put(4, k.type);
    Scripted dice(k.dice);
    const auto before = saves();
    const HolyAnswer got = upgrade_aod(*rig, id, CHAR, 4, &dice);
    EXPECT_EQ(got.text, k.outcome);
    EXPECT_EQ(got.item, k.item);
    EXPECT_EQ(got.count, k.next);
    EXPECT_EQ(saves() > before, k.saved);
    if (k.outcome == "win") {
      EXPECT_EQ(bag()["4"]["type"], DREAM2);
    }
    if (k.outcome == "fail") {
      EXPECT_FALSE(bag().contains("4"));
    }
    EXPECT_EQ(dice.left(), 0u);
  }
  EXPECT_FALSE(upgrade_aod(*rig, id, 77, 4).record);
}

// KS2_AOD_FORCE decides the process's next upgrade rolls in turn, one word a roll that
// reaches the dice: "win" and "fail" (any case) without a draw, any other word used up
// while the dice decide; a top piece and a slot without a Dreams piece use up no word.
TEST_F(HolyServices, TheDreamsSwitchForcesTheNextRollsInTurn) {
  test::ScopedEnv force("KS2_AOD_FORCE", " win, FAIL, ,maybe ");
  reload_aod_force();
  EXPECT_EQ(aod_force(), (std::deque<std::string>{"win", "fail", "maybe"}));
  struct Case {
    const char* name;
    std::int64_t type;
    std::vector<Scripted::Value> dice;
    std::optional<std::string> outcome;
  };
  const Case cases[] = {
      {"a top piece uses up no word", DREAM5, {}, "max"},
      {"no Dreams piece uses up no word", RED, {}, std::nullopt},
      {"win, though the dice would fail", DREAM1, {}, "win"},
      {"fail, though the dice would win", DREAM1, {}, "fail"},
      {"another word: the dice decide", DREAM1, {0.1}, "win"},
      {"no word left: the dice decide", DREAM1, {0.9}, "fail"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    put(4, k.type);
    Scripted dice(k.dice);
    EXPECT_EQ(upgrade_aod(*rig, id, CHAR, 4, &dice).text, k.outcome);
    EXPECT_EQ(dice.left(), 0u);
  }
  EXPECT_TRUE(aod_force().empty());
  test::ScopedEnv unset("KS2_AOD_FORCE", std::nullopt);
  reload_aod_force();
  EXPECT_TRUE(aod_force().empty());
}

TEST_F(HolyServices, TheRollAndTheCleanSpendWhatTheyTake) {
  put(0, 9004);
  bag()["0"]["holy"] = Json{{"base", Json::array()},
                            {"fixed", Json::array()},
                            {"rolled", Json::array()},
                            {"melee", Json::array({Json::array({"base", "melee", 18})})},
                            {"rainbow", true}};
  put(1, 38100, 3);
  put(2, 38100, 1);
  put(3, holy::BIG_DIAMONDS[0], 1);
  HolyAnswer got = roll_holy(*rig, id, CHAR, 0, {1, 1, 2, 1});
  ASSERT_EQ(got.text, std::nullopt);
  EXPECT_EQ(got.count, 4);
  EXPECT_FALSE(bag().contains("1"));
  EXPECT_FALSE(bag().contains("2"));
  EXPECT_FALSE(bag()["0"]["holy"].contains("rainbow"));
  EXPECT_FALSE(bag()["0"]["holy"]["rolled"].empty());
  got = clean_holy(*rig, id, CHAR, 0, 3);
  ASSERT_EQ(got.text, std::nullopt);
  EXPECT_EQ(got.count, 1);
  EXPECT_FALSE(bag().contains("3"));
  EXPECT_EQ(bag()["0"]["holy"]["melee"], Json::array({Json::array({"base", "melee", 18})}));
  EXPECT_TRUE(bag()["0"]["holy"]["rolled"].empty());
}

TEST_F(HolyServices, TheStoneTakesTheGemsOutAndThenFindsNothingToStrike) {
  put(0, HOLY_MAIL);
  bag()["0"]["gems"] = Json::array({1, 2, 3});
  bag()["0"]["holy"] =
      Json{{"base", Json::array()}, {"fixed", Json::array()}, {"rolled", Json::array()}, {"rainbow", true}};
  put(2, 40020, 2);
  const HolyAnswer got = rainbow_holy(*rig, id, CHAR, 0, 2);
  EXPECT_EQ(got.text, std::nullopt);
  EXPECT_EQ(got.count, 3);
  EXPECT_FALSE(bag()["0"].contains("gems"));
  EXPECT_EQ(bag()["2"]["qty"], 1);
  const Json before = live();
  EXPECT_EQ(rainbow_holy(*rig, id, CHAR, 0, 2).text, std::string(holy::REFUSE_BARE));
  EXPECT_EQ(live(), before);
}

TEST_F(HolyServices, AStackWithoutACountIsOneAndIsSpent) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> spent;  // slots put without "qty", gone after the service
    std::function<HolyAnswer(HolyServices&)> call;
  };
  const std::vector<Case> cases = {
      {"roll",
       {1, 2, 3, 4},
       [](HolyServices& t) {
         return roll_holy(*t.rig, t.id, CHAR, 0, {1, 2, 3, 4});
       }},
      {"clean", {5}, [](HolyServices& t) { return clean_holy(*t.rig, t.id, CHAR, 0, 5); }},
      {"strike", {6}, [](HolyServices& t) { return rainbow_holy(*t.rig, t.id, CHAR, 0, 6); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    bag() = Json::object();
    put(0, HOLY_MAIL);
    if (std::string_view(k.name) == "strike") bag()["0"]["gems"] = Json::array({1});  // struck out
    for (const std::int64_t s : {1, 2, 3, 4}) bag()[std::to_string(s)] = Json{{"type", 38100}};
    bag()["5"] = Json{{"type", holy::BIG_DIAMONDS[0]}};
    bag()["6"] = Json{{"type", 40020}};
    const HolyAnswer got = k.call(*this);
    EXPECT_EQ(got.text, std::nullopt);
    for (const std::int64_t s : k.spent) EXPECT_FALSE(bag().contains(std::to_string(s))) << s;
  }
}

TEST_F(HolyServices, OwedLinesAreDrawnOnceAndSavedOnce) {
  Json& c = live();
  const auto before = saves();
  EXPECT_FALSE(ensure_melee_lines(*rig, id, c));
  EXPECT_EQ(saves(), before);
  Json empty = Json::object();
  EXPECT_FALSE(ensure_melee_lines(*rig, id, empty));
  // A worn piece owed its Melee line, on a record without a worn-lines map.
  live()["equipment"] = Json{{"armor", 9004}};
  live().erase("holy");
  EXPECT_TRUE(ensure_melee_lines(*rig, id, live()));
  EXPECT_EQ(saves() - before, 1u);
  ASSERT_TRUE(live()["holy"].is_object());
  EXPECT_EQ(live()["holy"].size(), 1u);
  EXPECT_TRUE(live()["holy"].contains("armor"));
  EXPECT_FALSE(ensure_melee_lines(*rig, id, live()));
  EXPECT_EQ(saves() - before, 1u);
}

}  // namespace
}  // namespace ks2::server::accounts
