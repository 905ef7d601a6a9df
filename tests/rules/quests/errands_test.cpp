/*
 * Checks the rolls that make up an errand: its route, what is carried to each stop, the fights put
 * in between, the redo after a wrong answer, the stones and the delivery pay. Most tests build a
 * quest in memory and hand it to the roll; question lists and stage counts come from files in a
 * temporary data directory. Where the exact result matters, a Scripted generator supplies the
 * draws in order and records the calls, so changing the order or the bound of a draw breaks these
 * tests even if the odds stay the same.
 */
#include "rules/quests/errands.h"

#include <gtest/gtest.h>

#include <set>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/quests/definitions.h"
#include "rules/quiz.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::quests {
namespace {

using core::Json;
using Scripted = rng::Scripted;
using Ids = std::vector<std::int64_t>;

// Parcel values from here up are quiz questions, lower ones are items, and 0 marks a fight round.
constexpr std::int64_t Q = quiz::BASE;

class Errands : public ::testing::Test {
 protected:
  test::TempDir dir;
  Errands() {
    data_dir::set(dir.path());
    quiz::testing::reset();
    testing::reset();
  }
  ~Errands() override {
    data_dir::reset();
    quiz::testing::reset();
    testing::reset();
  }
  // Writes n questions with distinct ids. Calling it again within a test replaces the list, and
  // the next roll has to see the new one.
  void questions(int n) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i) rows.push_back(Json{{"id", "q" + std::to_string(i)}});
    core::write_atomic(dir / "wednesday_questions.json", Json{{"questions", rows}}.dump(), {.sync = false});
  }
  // Wraps an errand block in quest 60. With no stages given the "stages" key is absent, not an
  // empty list; the stone test relies on the id to find the quest's stages in quests.json.
  static Json errand(const char* block, int stages = 0) {
    Json q{{"id", 60}, {"errand", Json::parse(block)}};
    for (int i = 0; i < stages; ++i) q["stages"].push_back(Json{{"kind", "talk"}});
    return q;
  }
};

TEST_F(Errands, Routes) {
  struct Case {
    const char* block;
    int stages;
    Ids want;
  };
  // A lone NPC repeats, even as the starter, since leaving it out would empty the pool. Stops of 0
  // fall back to the number of stages, and with neither there is one stop. With two NPCs the route
  // alternates, beginning with the one that isn't the starter.
  const Case cases[] = {
      {R"({"npcs": [9], "starter": 9, "stops": 3})", 0, {9, 9, 9}},
      {R"({"npcs": [9], "stops": 0})", 3, {9, 9, 9}},
      {R"({"npcs": [9]})", 0, {9}},
      {R"({"npcs": [5, "6"], "starter": 5, "stops": 5})", 0, {6, 5, 6, 5, 6}},
  };
  for (const Case& c : cases) EXPECT_EQ(roll_route(errand(c.block, c.stages)), c.want) << c.block;
  EXPECT_FALSE(roll_route(Json{{"id", 1}}));
  EXPECT_FALSE(roll_route(errand(R"({"npcs": []})")));
  // Each stop draws among the pool less the NPC before it, repeats weighing twice.
  Scripted r{std::uint64_t{2}, std::uint64_t{0}};
  // Without the starter 4 the pool is 5, 5, 6 and draw 2 picks 6. Without 6 it is 4, 5, 5 and draw
  // 0 picks 4.
  EXPECT_EQ(roll_route(errand(R"({"npcs": [4, 5, 5, 6], "starter": 4, "stops": 2})"), &r), (Ids{6, 4}));
  EXPECT_EQ(r.calls(), (std::vector<std::string>{"below(3)", "below(3)"}));
  EXPECT_THROW(roll_route(errand(R"({"npcs": ["x"]})")), core::ValueError);
}

TEST_F(Errands, ParcelsAndQuestions) {
  questions(10);
  auto codes = [](const Ids& parcels) {
    return std::count_if(parcels.begin(), parcels.end(), [](std::int64_t v) { return v >= Q; });
  };
  EXPECT_TRUE(roll_parcels(errand(R"({"quiz": {"share": 1}, "stops": 4})")).empty())
      << "no items, no questions";
  // These rolls use real randomness, so the properties are checked over repeated runs.
  for (int i = 0; i < 20; ++i) {
    // An explicit count wins over the share: exactly 3 questions in 5 stops, whatever a share of
    // 0.5 would give.
    const Ids three =
        roll_parcels(errand(R"({"parcels": [3, 4], "stops": 5, "quiz": {"count": 3, "share": 0.5}})"));
    ASSERT_EQ(three.size(), 5u);
    EXPECT_EQ(codes(three), 3);
    std::set<std::int64_t> asked;
    for (std::int64_t v : three)
      if (v >= Q) asked.insert(v);
    EXPECT_EQ(asked.size(), 3u) << "question codes never repeat";
    // The count is capped by the stops: 50 wanted, 4 stops, 4 questions.
    EXPECT_EQ(codes(roll_parcels(errand(R"({"parcels": [3], "stops": 4, "quiz": {"count": 50}})"))), 4);
    // A count of 0 is a real count and turns questions off; it doesn't fall back to the share.
    EXPECT_EQ(
        codes(roll_parcels(errand(R"({"parcels": [3], "stops": 4, "quiz": {"count": 0, "share": 0.5}})"))),
        0);
    // The false argument switches questions off, even at a share of 1.
    EXPECT_EQ(codes(roll_parcels(errand(R"({"parcels": [3], "stops": 4, "quiz": {"share": 1}})"), false)), 0);
    const Ids alternating = roll_parcels(errand(R"({"parcels": [3, 7], "stops": 6})"));
    for (std::size_t k = 1; k < alternating.size(); ++k) EXPECT_NE(alternating[k], alternating[k - 1]);
  }
  EXPECT_EQ(roll_parcels(errand(R"({"parcels": [3], "stops": 3})")), (Ids{3, 3, 3}))
      << "a pool of one repeats";

  questions(2);
  // A share of 1 wants a question at each of the five stops, but two exist. They come first
  // without repeating, and the items fill the rest.
  const Ids two = roll_parcels(errand(R"({"parcels": [3], "stops": 5, "quiz": {"share": 1}})"));
  EXPECT_GE(two[0], Q);
  EXPECT_GE(two[1], Q);
  EXPECT_NE(two[0], two[1]);
  EXPECT_EQ((Ids{two[2], two[3], two[4]}), (Ids{3, 3, 3})) << "the offer ran out";

  // The item pool is the parcels, then the distinct bought items ascending: 3, 7, 12.
  Scripted r{std::uint64_t{2}, std::uint64_t{0}};
  // Draw 2 of 3, 7, 12 gives 12. The item just used is then left out, so draw 0 of 3, 7 gives 3.
  EXPECT_EQ(roll_parcels(errand(R"({"parcels": [3], "buy": [12, 7, 12], "stops": 2})"), true, &r),
            (Ids{12, 3}));
  EXPECT_EQ(r.calls(), (std::vector<std::string>{"below(3)", "below(2)"}));
}

TEST_F(Errands, ParcelKindsAndTheCurrentStop) {
  questions(3);
  const Json quest = errand(R"({"parcels": [3, 7], "buy": [7, 12]})");
  struct Case {
    Json value;
    bool question, fight, handed;
  };
  // Item 7 is both a parcel and a bought item; buying wins, so it isn't handed over. Numbers
  // written as strings are read like numbers.
  const Case cases[] = {
      {3, false, false, true},     {7, false, false, false},        {12, false, false, false},
      {Q + 1, true, false, false}, {"1000002", true, false, false}, {0, false, true, false},
      {"0", false, true, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_question(c.value), c.question) << c.value;
    EXPECT_EQ(is_fight_round(c.value), c.fight) << c.value;
    EXPECT_EQ(hands_parcel(quest, c.value), c.handed) << c.value;
  }
  // False and null would both convert to 0, yet neither may pass for a fight round.
  EXPECT_FALSE(is_fight_round(false));
  EXPECT_FALSE(is_fight_round(nullptr));
  EXPECT_THROW(hands_parcel(quest, "three"), core::ValueError);
  EXPECT_EQ(errand_buy(quest), (std::set<std::int64_t>{7, 12}));
  EXPECT_TRUE(errand_buy(nullptr).empty());

  // The stage is an index into the route and defaults to 0. A stage past the end, a negative one
  // or a missing route gives 0, meaning no target.
  const std::pair<const char*, std::int64_t> stops[] = {{R"({"stage": 1, "route": [8, 9, 10]})", 9},
                                                        {R"({"stage": 3, "route": [8, 9, 10]})", 0},
                                                        {R"({"route": [8, 9, 10]})", 8},
                                                        {R"({"stage": -1, "route": [8]})", 0},
                                                        {R"({"stage": 1})", 0}};
  for (const auto& [entry, npc] : stops) EXPECT_EQ(errand_target(Json::parse(entry)), npc) << entry;
}

TEST_F(Errands, RedoAfterAWrongAnswer) {
  const Json quest = errand(R"({"npcs": [4, 5, 6, 7], "parcels": [3], "buy": [9]})");
  const Json entry = Json::parse(R"({"route": [4, 5, 6, 7]})");
  // Stop 2 belongs to NPC 6 and the next stop to 7, so the pool is 4, 5 and draw 1 picks 5. The
  // items are 3 and 9, and draw 1 picks 9. The NPC of the stop before stays allowed.
  Scripted mid{std::uint64_t{1}, std::uint64_t{1}};
  EXPECT_EQ(roll_errand_redo(quest, entry, 2, &mid), (std::pair<std::int64_t, std::int64_t>{5, 9}));
  EXPECT_EQ(mid.calls(), (std::vector<std::string>{"below(2)", "below(2)"})) << "4 or 5, never 6 or 7";
  // Stop 3 has no successor, so just NPC 7 is left out: draw 2 of 4, 5, 6 gives 6.
  Scripted last{std::uint64_t{2}, std::uint64_t{0}};
  EXPECT_EQ(roll_errand_redo(quest, entry, 3, &last).first, 6);
  EXPECT_EQ(last.calls().front(), "below(3)") << "only the last stop's NPC is avoided";
  // With no NPC or no item to draw from there is nothing to redo with, and the roll throws instead
  // of returning a placeholder.
  EXPECT_THROW(roll_errand_redo(errand(R"({"parcels": [3]})"), entry, 0), core::ValueError);
  EXPECT_THROW(roll_errand_redo(errand(R"({"npcs": [4]})"), entry, 0), core::ValueError);
}

TEST_F(Errands, FightRounds) {
  struct Case {
    const char* fights;
    Ids route;
    std::size_t parcels;
    Ids stops;
  };
  // The first stop is never a fight, so a route of one gets none and a count of 2 to 5 over three
  // stops gives at most two. No count, no fight NPCs, or parcels that don't match the route in
  // length also give none.
  const Case cases[] = {
      {R"({"npcs": [70], "count": [1, 1]})", {1}, 1, {}},
      {R"({"npcs": [70], "count": [1, 1]})", {1, 2}, 2, {1}},
      {R"({"npcs": [70], "count": [2, 5]})", {1, 2, 3}, 3, {1, 2}},
      {R"({"npcs": [70]})", {1, 2, 3}, 3, {}},
      {R"({"npcs": [], "count": [2, 2]})", {1, 2, 3}, 3, {}},
      {R"({"npcs": [70], "count": [2, 2]})", {1, 2, 3}, 2, {}},
  };
  for (const Case& c : cases) {
    // Fresh copies for each case, because the roll writes the fight NPCs and round marks into both
    // lists.
    Ids route = c.route;
    Ids parcels(c.parcels, 5);
    const Json quest{{"errand", {{"fights", Json::parse(c.fights)}}}};
    EXPECT_EQ(roll_errand_fights(quest, route, parcels), c.stops) << c.fights << " over " << c.route.size();
    for (std::int64_t s : c.stops) {
      EXPECT_EQ(route[static_cast<std::size_t>(s)], 70) << "the only fight NPC, even beside itself";
      EXPECT_EQ(parcels[static_cast<std::size_t>(s)], FIGHT_ROUND);
    }
  }
  // [3, 1] reads as [1, 3]; the fight NPC avoids both neighbours as they stand.
  const Json quest = Json::parse(R"({"errand": {"fights": {"npcs": [2, 70, 71], "count": [3, 1]}}})");
  Ids route{1, 2, 3, 4}, parcels{5, 5, 5, 5};
  // Draw 0 gives 1 round, draw 1 picks the second of stops 1, 2, 3, and draw 1 of the NPCs 70, 71
  // gives 71.
  Scripted r{std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{1}};
  EXPECT_EQ(roll_errand_fights(quest, route, parcels, &r), (Ids{2}));
  EXPECT_EQ(r.calls(), (std::vector<std::string>{"below(3)", "below(3)", "below(2)"}))
      << "one round (1 to 3), its stop among 1 to 3, its NPC among those beside neither 2 nor 4";
  EXPECT_EQ(route, (Ids{1, 2, 71, 4}));
  EXPECT_EQ(parcels, (Ids{5, 5, FIGHT_ROUND, 5}));
  EXPECT_EQ(errand_fight_npcs(quest), (std::set<std::int64_t>{2, 70, 71}));
  EXPECT_TRUE(errand_fight_npcs(nullptr).empty());
}

TEST_F(Errands, Stones) {
  // Removes any setting from the surrounding environment, which would otherwise decide the rolls
  // below.
  test::ScopedEnv unforced("KS2_ERRAND_STONE_ROUND", std::nullopt);
  const Json quest = errand(R"({"stone": {"item": 23017, "qty": [3, 1]}})");
  const Json five = Json::parse(R"({"route": [1, 2, 3, 4, 5], "stage": 4})");
  // At the last of five stops the chance is 1 in 1, so even 0.999 lands. The reversed quantity
  // reads as 1 to 3, and draw 2 gives 1 + 2 = 3.
  Scripted r{0.999, std::uint64_t{2}};
  EXPECT_EQ(roll_stone(quest, five, &r), 3) << "the last stop lands them";
  // Two stops remain at stage 3, and a draw equal to the chance of 0.5 misses.
  Scripted miss{0.5};
  EXPECT_EQ(roll_stone(quest, Json::parse(R"({"route": [1, 2, 3, 4, 5], "stage": 3})"), &miss), 0)
      << "1 in 2";
  // The entry already holds stones, so even the last stop adds none.
  EXPECT_EQ(roll_stone(quest, Json::parse(R"({"route": [1, 2], "stage": 1, "stone": 2})")), 0);
  EXPECT_EQ(roll_stone(errand(R"({"stone": {"item": 0}})"), five), 0);
  EXPECT_EQ(roll_stone(errand(R"({"stone": {"item": 9}})"), five), 1) << "one stone by default";

  {
    test::ScopedEnv forced("KS2_ERRAND_STONE_ROUND", "2");
    for (std::int64_t stage = 0; stage < 4; ++stage) {
      // No chance draw is scripted: a forced round skips the roll and needs just the quantity
      // draw.
      Scripted none{std::uint64_t{0}};
      const Json entry{{"route", {1, 2, 3, 4, 5}}, {"stage", stage}};
      // The setting counts rounds from 1 and stages count from 0, so round 2 is stage 1.
      EXPECT_EQ(roll_stone(quest, entry, &none) > 0, stage == 1) << stage;
    }
  }
  {
    test::ScopedEnv forced("KS2_ERRAND_STONE_ROUND", "9");
    Scripted none{std::uint64_t{0}};
    // Round 9 lies past the five stops and lands on the last one, stage 4.
    EXPECT_EQ(roll_stone(quest, five, &none), 1);
    EXPECT_EQ(roll_stone(quest, Json::parse(R"({"route": [1, 2, 3, 4, 5], "stage": 2})")), 0);
  }
  {
    test::ScopedEnv typo("KS2_ERRAND_STONE_ROUND", "2a");
    // Draw 0.0 lands at the first stop. Had "2a" been read as 2, this stop would have given
    // nothing.
    Scripted chance{0.0, std::uint64_t{0}};
    EXPECT_EQ(roll_stone(quest, Json::parse(R"({"route": [1, 2, 3], "stage": 0})"), &chance), 1)
        << "a malformed switch is ignored: the roll decides";
  }
  // Without a route the quest's stage count is the number of stops.
  core::write_atomic(dir / "quests.json", R"({"quests": [{"id": 60, "stages": [{}, {}, {}]}]})",
                     {.sync = false});
  // 0.34 lies just above one third. If the stages weren't counted and one stop assumed, the chance
  // would be 1 and a stone would land.
  Scripted third{0.34};
  EXPECT_EQ(roll_stone(quest, Json::object(), &third), 0) << "1 in 3 at the first of three stops";
}

TEST_F(Errands, DeliveryPay) {
  struct Case {
    const char* rows;
    double draw;
    std::optional<Json> want;
  };
  // A missing weight counts as 1, a null or negative one as 0. A row of weight 0 can't be drawn
  // beside a positive one, but if the weights add up to 0 the rows share the chance equally: 0.4
  // takes the first of two, 0.6 the second. Rows without rewards, or that aren't objects, drop out
  // before the draw. Gold of 50.7 is cut to 50.
  const Case cases[] = {
      {R"([{"weight": 0, "rewards": {"gold": 10}}, {"rewards": {"gold": 20}}])", 0.0, Json{{"gold", 20}}},
      {R"([{"weight": 0, "rewards": {"gold": 10}}, {"rewards": {"gold": 20}}])", 0.99, Json{{"gold", 20}}},
      {R"([{"weight": 0, "rewards": {"gold": 10}}, {"weight": null, "rewards": {"gold": 20}}])", 0.4,
       Json{{"gold", 10}}},
      {R"([{"weight": 0, "rewards": {"gold": 10}}, {"weight": null, "rewards": {"gold": 20}}])", 0.6,
       Json{{"gold", 20}}},
      {R"([{"weight": -4, "rewards": {"gold": 10}}, {"weight": 1, "rewards": {"gold": 20}}])", 0.0,
       Json{{"gold", 20}}},
      {R"([{"weight": 5, "rewards": {}}, {"rewards": {"gold": 20}}])", 0.0, Json{{"gold", 20}}},
      {R"([{"rewards": {"gold": 50.7, "items": [[1, 2]], "redeem_points": 3}}])", 0.0,
       Json::parse(R"({"gold": 50, "items": [[1, 2]], "redeem_points": 3})")},
      {R"([{"weight": 5, "rewards": {}}, 7])", 0.0, std::nullopt},
      {R"([])", 0.0, std::nullopt},
  };
  for (const Case& c : cases) {
    Scripted r{c.draw};
    const Json quest{{"errand", {{"delivery", Json::parse(c.rows)}}}};
    EXPECT_EQ(roll_delivery(quest, &r), c.want) << c.rows << " at " << c.draw;
  }
  // The reversed range 300, 100 reads as 100 to 300, both ends included: 201 values, and draw 150
  // gives 100 + 150 = 250.
  Scripted r{0.0, std::uint64_t{150}};
  const auto paid =
      roll_delivery(Json::parse(R"({"errand": {"delivery": [{"rewards": {"exp": [300, 100]}}]}})"), &r);
  EXPECT_EQ(paid->at("exp"), 250);
  EXPECT_EQ(r.calls().back(), "below(201)");
  // A figure is a single number or a pair of bounds; a list of three is refused rather than cut.
  EXPECT_THROW(roll_figure(Json::array({1, 2, 3})), core::ValueError);
  EXPECT_EQ(roll_figure(true), 1);
  EXPECT_EQ(roll_figure(Json("12")), 12);
  EXPECT_THROW(roll_delivery(
                   Json::parse(R"({"errand": {"delivery": [{"weight": "heavy", "rewards": {"gold": 1}}]}})")),
               core::ValueError);
}

// Counts that drive the rolls' loops are checked when the definitions load: a definition
// with one out of range is left out (and logged), the rest of the table stands.
TEST_F(Errands, CountsAreCheckedAtLoad) {
  // Opened before the first load, which is when the messages about left-out quests are written.
  test::LogCapture log;
  core::write_atomic(dir / "quests.json", R"({"quests": [
      {"id": 1, "errand": {"npcs": [4], "stops": 1000000000}},
      {"id": 2, "errand": {"npcs": [4], "stops": -3}},
      {"id": 3, "errand": {"fights": {"npcs": [4], "count": [1, 2, 3]}}},
      {"id": 4, "errand": {"fights": {"npcs": [4], "count": [-2, 1]}}},
      {"id": 5, "errand": {"stone": {"item": 9, "qty": [1, 1e12]}}},
      {"id": 6, "errand": {"quiz": {"count": -1}}},
      {"id": 7, "errand": {"npcs": [4], "stops": "12", "quiz": {"count": 2}, "fights": {"count": [0, 3]}}},
      {"id": 8, "errand": {"fights": {"npcs": [4], "count": []}, "stone": {"item": 9, "qty": []}}},
      {"id": 9, "errand": {"fights": {"npcs": [4], "count": ""}, "stone": {"item": 9, "qty": {}}}}]})",
                     {.sync = false});
  const DefsPtr defs = quest_defs();
  // An empty count or quantity reads as its default, [0, 0] and [1, 1].
  EXPECT_EQ(defs->size(), 3u);
  // Quest 7 shows that a count may be written as a string, and that a fight count may start at 0.
  EXPECT_TRUE(defs->contains(7));
  EXPECT_TRUE(defs->contains(8));
  EXPECT_TRUE(defs->contains(9));
  EXPECT_TRUE(log.contains("quests.json: quest 1 is left out", "ks2.quests"));
  EXPECT_TRUE(log.contains("quests.json: quest 6 is left out", "ks2.quests"));
  // A definition handed in from elsewhere is refused by the roll itself.
  EXPECT_THROW(roll_route(errand(R"({"npcs": [4], "stops": 1000000000})")), core::ValueError);
  // Real lists of matching length, so the negative count is what makes the roll throw.
  Ids route{1, 2, 3}, parcels{5, 5, 5};
  EXPECT_THROW(roll_errand_fights(errand(R"({"fights": {"npcs": [4], "count": [-2, 1]}})"), route, parcels),
               core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::quests
