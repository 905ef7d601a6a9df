/*
 * Follows a rumour through the store's functions: a scroll is spent to spread it, other characters
 * vote on it, and it is either believed and later spent or dies down after an hour. The tests
 * plant records under the character's "rumors" object, keyed by the item number as text, then read
 * the same object back to see what changed. Times are seconds on the rig's clock, which stands at
 * 1000 when a test begins.
 */
#include "server/accounts/character/rumors.h"

#include <gtest/gtest.h>

#include "rules/rumors/rumors.h"
#include "rules/titles.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace rumors = rules::rumors;

constexpr std::int64_t SURVIVAL = 22001;  // a task rumour
constexpr std::int64_t CASANOVA = 22002;  // a vanity rumour, title 86
constexpr std::int64_t BOSS = 22008;      // doubles 10 won fights

// Puts two of each scroll in the slot numbered item minus 22000, so 22001 lies in slot 1, 22002 in
// slot 2 and 22008 in slot 8. The slot arguments in the tests rely on this.
struct Rumors : BagRig {
  void SetUp() override {
    BagRig::SetUp();
    rumors::testing::reset();
    for (const std::int64_t s : {SURVIVAL, CASANOVA, BOSS})
      bag()[std::to_string(s - 22000)] = Json{{"type", s}, {"qty", 2}};
  }
  // Gives nullptr when no record is stored. Indexing adds a null "rumors" member if there was
  // none, hence the is_object check before the lookup.
  Json* rec(std::int64_t item) {
    Json& m = live()["rumors"];
    return m.is_object() && m.contains(std::to_string(item)) ? &m[std::to_string(item)] : nullptr;
  }
};

TEST_F(Rumors, EverySpreadRefusalKeepsTheScroll) {
  struct Case {
    const char* name;
    std::int64_t slot, item;
    std::function<void(Rumors&)> setup;
    std::uint32_t code;
  };
  const std::vector<Case> cases = {
      {"a slot holding another scroll", 2, SURVIVAL, {}, rumors::CODE_NOT_YET},
      {"an empty slot", 40, SURVIVAL, {}, rumors::CODE_NOT_YET},
      {"a slot past the bag", std::int64_t{1} << 40, SURVIVAL, {}, rumors::CODE_NOT_YET},
      {"a negative slot", -1, SURVIVAL, {}, rumors::CODE_NOT_YET},
      {"no such rumour", 1, 99999, {}, rumors::CODE_NOT_YET},
      {"the title held", 2, CASANOVA, [](Rumors& r) { r.live()["titles"] = Json::array({86}); },
       rumors::CODE_TITLED},
      {"one standing", 1, SURVIVAL,
       [](Rumors& r) {
         r.live()["rumors"] = {{"22001", {{"spread", 990}, {"heard", Json::array()}}}};
       },
       rumors::CODE_ALREADY},
      {"one believed long ago", 1, SURVIVAL,
       [](Rumors& r) {
         r.live()["rumors"] = {{"22001", {{"spread", 1}, {"believed", true}}}};
       },
       rumors::CODE_ALREADY},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    live().erase("rumors");
    live()["titles"] = Json::array();
    if (k.setup) k.setup(*this);
    // The whole record and the save count are compared, so a refusal that took a scroll, left an
    // empty record behind or asked for a save would fail here.
    const Json before = live();
    const auto saved = saves();
    EXPECT_EQ(spread_rumor(*rig, id, CHAR, k.slot, k.item), k.code);
    EXPECT_EQ(live(), before);
    EXPECT_EQ(saves(), saved);
  }
  EXPECT_EQ(spread_rumor(*rig, id, 77, 1, SURVIVAL), rumors::CODE_GONE);
}

TEST_F(Rumors, TheFifthBelieverMakesItTrue) {
  // With the clock at 11000, the record spread at 100 ended at 3700, so it does not block the new
  // scroll and is replaced whole.
  rig.advance(10000);
  live()["rumors"] = {{"22001", {{"spread", 100}}}};  // a dead record, not yet struck
  ASSERT_EQ(spread_rumor(*rig, id, CHAR, 1, SURVIVAL), rumors::CODE_SPREAD);
  EXPECT_EQ(bag()["1"]["qty"], 1);
  EXPECT_EQ(*rec(SURVIVAL),
            Json::parse(R"({"spread": 11000, "heard": [], "believers": 0, "believed": false})"));
  struct Vote {
    std::int64_t voter;
    bool believe;
    std::pair<std::uint32_t, bool> want;
  };
  // The votes run in order on one record. The believers are 10, 12, 13, 15 and 16, so 16 is the
  // fifth and gets the true flag; the doubts of 11 and 14 do not count towards it. 17 comes too
  // late and is turned away.
  const Vote votes[] = {
      {CHAR, true, {rumors::CODE_GONE, false}},  // one's own
      {10, true, {rumors::CODE_VOTED, false}},  {11, false, {rumors::CODE_VOTED, false}},
      {11, true, {rumors::CODE_GONE, false}},  // a doubter cannot believe later
      {12, true, {rumors::CODE_VOTED, false}},  {13, true, {rumors::CODE_VOTED, false}},
      {14, false, {rumors::CODE_VOTED, false}}, {15, true, {rumors::CODE_VOTED, false}},
      {16, true, {rumors::CODE_VOTED, true}},   {17, true, {rumors::CODE_GONE, false}},
  };
  for (const Vote& v : votes) {
    SCOPED_TRACE(v.voter);
    EXPECT_EQ(hear_rumor(*rig, v.voter, CHAR, SURVIVAL, v.believe), v.want);
  }
  // Doubters are listed along with believers. The spreader and 17 are absent, because a refused
  // vote is not recorded.
  EXPECT_EQ((*rec(SURVIVAL))["heard"], Json::parse("[10, 11, 12, 13, 14, 15, 16]"));
  EXPECT_EQ(hear_rumor(*rig, 10, 77, SURVIVAL, true), (std::pair{rumors::CODE_GONE, false}));
  EXPECT_EQ(expire_rumors(*rig, 1e9),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{}));  // believed stays
  EXPECT_TRUE(rumor_believed(&live(), SURVIVAL));
  EXPECT_TRUE(take_rumor(*rig, id, CHAR, SURVIVAL));
  EXPECT_FALSE(take_rumor(*rig, id, CHAR, SURVIVAL));
  EXPECT_EQ(live()["rumors"], Json::object());
}

TEST_F(Rumors, AnHourUnbelievedDiesDown) {
  ASSERT_EQ(spread_rumor(*rig, id, CHAR, 1, SURVIVAL), rumors::CODE_SPREAD);
  EXPECT_FALSE(take_rumor(*rig, id, CHAR, SURVIVAL));  // standing, unbelieved
  EXPECT_EQ(spend_rumor_fight(*rig, id, CHAR, SURVIVAL), std::nullopt);
  // The end of the hour is exclusive: a rumour spread at 1000 can be heard at 4599 but not at
  // 4600. The sweep keeps the same limit, so at 4600 a record may be hidden from listeners while
  // still stored.
  EXPECT_EQ(hearable_rumors(*rig, 10, 1000.0 + 3599).size(), 1u);
  EXPECT_TRUE(hearable_rumors(*rig, 10, 1000.0 + 3600).empty());
  EXPECT_TRUE(expire_rumors(*rig, 1000.0 + 3599).empty());
  const auto saved = saves();
  test::LogCapture log;
  EXPECT_EQ(expire_rumors(*rig, 1000.0 + 3600),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{CHAR, SURVIVAL}}));
  EXPECT_EQ(saves() - saved, 1u);
  EXPECT_TRUE(log.contains("rumor: 1 rumour(s) died down: [(2, 22001)]"));
}

// The sweep strikes each unbelieved rumour at the end of its own hour and no earlier,
// whoever holds it and in whatever order they were given; a believed one never; a record
// that came with a document loaded in place of the old one is swept by that document.
TEST_F(Rumors, EachRumourDiesDownAtTheEndOfItsOwnHour) {
  using Struck = std::vector<std::pair<std::int64_t, std::int64_t>>;
  create_character(*rig, identity('b'), "Cd", 0, 0);
  Json& other = rig->record(identity('b'), 3)->operator[]("inventory");
  other["1"] = Json{{"type", CASANOVA}, {"qty", 1}};
  // A sweep that finds nothing must not keep later sweeps from seeing rumours spread after it.
  EXPECT_TRUE(expire_rumors(*rig, 1000.0).empty());
  ASSERT_EQ(spread_rumor(*rig, id, CHAR, 1, SURVIVAL), rumors::CODE_SPREAD);  // at 1000
  rig.advance(500);
  ASSERT_EQ(spread_rumor(*rig, identity('b'), 3, 1, CASANOVA), rumors::CODE_SPREAD);  // at 1500
  rig.advance(100);
  ASSERT_EQ(spread_rumor(*rig, id, CHAR, 8, BOSS), rumors::CODE_SPREAD);  // at 1600
  (*rec(BOSS))["believed"] = true;
  // The hours end at 1000 + 3600 = 4600 and 1500 + 3600 = 5100. The second sweep at 4600 is empty
  // because the first removed the record. BOSS would have ended at 5200 but is believed, so even
  // 1e9 leaves it.
  const struct {
    double at;
    Struck struck;
  } sweeps[] = {
      {4599, {}}, {4600, {{CHAR, SURVIVAL}}}, {4600, {}}, {5099, {}}, {5100, {{3, CASANOVA}}}, {1e9, {}},
  };
  for (const auto& k : sweeps) {
    SCOPED_TRACE(k.at);
    EXPECT_EQ(expire_rumors(*rig, k.at), k.struck);
  }
  EXPECT_NE(rec(BOSS), nullptr);
  EXPECT_EQ(rumor_pool(*rig).size(), 1u);

  Json doc = rig->document();
  // Spread at 10, this rumour ended at 3610. The sweep at 5000 must strike it even though one has
  // already run at 1e9, so nothing kept from the old document may decide the result.
  doc["accounts"][identity('b')][0]["rumors"] = {{"22003", {{"spread", 10}, {"heard", Json::array()}}}};
  rig->replace_document(doc);
  EXPECT_EQ(rumor_pool(*rig).size(), 2u);
  EXPECT_EQ(expire_rumors(*rig, 5000.0), (Struck{{3, 22003}}));
}

TEST_F(Rumors, AFightRumourCountsItsWinsDown) {
  live()["rumors"] = {{"22008", {{"spread", 1}, {"believed", true}}}};
  // The planted record carries no count, so the first win starts from 10 and leaves 9. The tenth
  // returns 0 and removes the record, after which there is nothing to spend.
  for (std::int64_t left = 9; left >= 0; --left) EXPECT_EQ(spend_rumor_fight(*rig, id, CHAR, BOSS), left);
  EXPECT_EQ(spend_rumor_fight(*rig, id, CHAR, BOSS), std::nullopt);
  EXPECT_EQ(rec(BOSS), nullptr);
}

TEST_F(Rumors, ThePoolIsTakenOnceForManyListeners) {
  create_character(*rig, identity('b'), "Cd", 0, 0);
  // Seen at 4000, 22002 has already been heard by 10, 22003 has no list yet and is still open,
  // 22004 ended at 3601, and 22005 is within its hour but its "heard" is no list, and no listener
  // below is offered it.
  rig->record(identity('b'), 3)->operator[]("rumors") =
      Json{{"22002", {{"spread", 900}, {"heard", {10}}}},
           {"22003", {{"spread", 900}}},
           {"22004", {{"spread", 1}}},
           {"22005", {{"spread", 950}, {"heard", "broken"}}}};
  live()["rumors"] = {{"22001", {{"spread", 900}}}, {"22008", {{"spread", 999}, {"believed", true}}}};
  const RumorPool pool = rumor_pool(*rig);
  // The pool gathers records without judging them, so dead, believed and malformed ones count too.
  // 22004, with the smallest spread time, leads.
  ASSERT_EQ(pool.size(), 6u);
  EXPECT_EQ(pool.front().item, 22004);
  const std::vector<Hearable> for10{{CHAR, 22001, "Ab"}, {3, 22003, "Cd"}};
  EXPECT_EQ(hearable_rumors(*rig, 10, 4000.0, &pool), for10);
  const std::vector<Hearable> for3{{CHAR, 22001, "Ab"}};
  EXPECT_EQ(hearable_rumors(*rig, 3, 4000.0, &pool), for3);
  // A vote counted after the pool was taken is seen by the same pool.
  EXPECT_EQ(hear_rumor(*rig, 10, CHAR, SURVIVAL, true).first, rumors::CODE_VOTED);
  EXPECT_EQ(hearable_rumors(*rig, 10, 4000.0, &pool), (std::vector<Hearable>{{3, 22003, "Cd"}}));
  // An empty pool is used as it is, whereas the last call below, given no pool, gathers its own.
  const RumorPool none;
  EXPECT_TRUE(hearable_rumors(*rig, 10, 4000.0, &none).empty());
  const std::vector<Hearable> for11{{CHAR, 22001, "Ab"}, {3, 22002, "Cd"}, {3, 22003, "Cd"}};
  EXPECT_EQ(hearable_rumors(*rig, 11, 4000.0), for11);
}

TEST_F(Rumors, HurricanesAndSurvivalScrolls) {
  EXPECT_TRUE(clear_hurricane(*rig, id, CHAR, 3));
  EXPECT_FALSE(clear_hurricane(*rig, id, CHAR, 2));
  EXPECT_FALSE(clear_hurricane(*rig, id, CHAR, 3));
  EXPECT_EQ(live()["hurricane"], 3);
  EXPECT_FALSE(clear_hurricane(*rig, id, 77, 9));

  bag()["30"] = Json{{"type", 5000}, {"qty", 2}};
  EXPECT_EQ(take_survival_scrolls(*rig, id, CHAR, {5000}, {}), (std::pair{true, false}));
  EXPECT_EQ(bag()["30"]["qty"], 1);
  EXPECT_EQ(take_survival_scrolls(*rig, id, CHAR, {4999}, {SURVIVAL}), (std::pair{false, true}));
  const auto saved = saves();
  EXPECT_EQ(take_survival_scrolls(*rig, id, CHAR, {4999}, {4998}), (std::pair{false, false}));
  EXPECT_EQ(saves(), saved);
  EXPECT_EQ(take_survival_scrolls(*rig, id, 77, {5000}, {SURVIVAL}), (std::pair{false, false}));
}

TEST_F(Rumors, ABelievedVanityRumourGivesItsTitleOnceAndIsSpent) {
  const auto believed = [this] {
    live()["rumors"] = {{"22001", {{"spread", 1}, {"believed", true}}},
                        {"22002", {{"spread", 1}, {"believed", true}}}};
  };
  struct Case {
    const char* name;
    std::int64_t item;
    Json titles;  // the world's titles table
    std::optional<std::string> came;
  };
  const std::vector<Case> cases{
      {"a task rumour gives no title", SURVIVAL, Json::parse(R"([{"id": 86, "name": "Casanova"}])"),
       std::nullopt},
      {"a title the table lacks", CASANOVA, Json::array(), std::nullopt},
      {"the vanity title given", CASANOVA, Json::parse(R"([{"id": 86, "name": "Casanova"}])"), "Ab"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // The table is written before the reset, so the next lookup reads this case's titles and not
    // those of the case before.
    put_json("titles.json", Json{{"titles", k.titles}});
    rules::titles::testing::reset();
    believed();
    live().erase("titles");
    EXPECT_EQ(vanity_come_true(*rig, CHAR, k.item), k.came);
    EXPECT_EQ(rumor_believed(&live(), k.item), !k.came);
    EXPECT_EQ(live().contains("titles") && live()["titles"].size() == 1, k.came.has_value());
  }
  EXPECT_EQ(vanity_come_true(*rig, 77, CASANOVA), std::nullopt);  // no such spreader
  rules::titles::testing::reset();
}

}  // namespace
}  // namespace ks2::server::accounts
