// The crafting family through the router on a real character store: what the gem
// master, the Holy Enchanter and the forger take and give is the store's operations', so
// gold is taken, a forger's level and trade are checked, a full bag refuses before anything
// is spent, nothing is worked in a fight, a free combine keeps its stardust and a lost one
// keeps the first gem.
#include <gtest/gtest.h>

#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/wire.h"
#include "rules/gems/combine.h"
#include "rules/gems/table.h"
#include "rules/gems/wire.h"
#include "rules/holy/rules.h"
#include "rules/holy/wire.h"
#include "rules/titles.h"
#include "server/accounts/prizes/pools.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using accounts::test_fixture::RED;
using accounts::test_fixture::SWORD;
using core::Json;
namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;

// SetUp writes a gear.json entry for each of these ids, so a test that works another armor must
// add its entry there too.
constexpr std::int64_t PLATE5 = 605, PLATE10 = 610, HOLY_MAIL = 9001, HOLY_ROBE = 9002;
constexpr std::int64_t DUST = gems::IMPERFECT_STARDUST;
std::int64_t ruby(std::int64_t grade) {
  return gems::item_for("gem", 1, grade);
}

// Each helper sends one request through the router and returns the answers. put() and forger()
// write straight into the stored record, past the checks a request would meet, so a test can stage
// any bag, level or purse.
struct Crafting : ServeRig {
  // The keys of extra are laid over the entry last and one level deep: an "equip" in extra would
  // replace the whole slot, class and gender object, not add to it. The default extra is null,
  // which the object check skips.
  static Json piece(std::int64_t id, const std::string& name, const std::string& slot, Json extra = {}) {
    Json e = entry(id, name);
    e["stackable"] = false;
    e["max_stack"] = 1;
    e["equip"] = {{"slot", slot}, {"class", 0}, {"gender", 0}};
    if (extra.is_object())
      for (auto& [k, v] : extra.items()) e[k] = v;
    return e;
  }
  // A Holy armor that asks a figure of 120 in the stat its lines name.
  static Json robe() {
    Json e = piece(HOLY_ROBE, "Holy Robe", "armor", {{"set", "holy"}, {"tier", 1}});
    // Set after piece() returns, so that the slot, class and gender it wrote stay beside the
    // figure.
    e["equip"]["str"] = 120;
    return e;
  }
  // The base fixture is set up first and torn down last, because the files, the stored record and
  // the session used here are its own.
  void SetUp() override {
    ServeRig::SetUp();
    forging::testing::reset();
    gems::testing::reset();
    put_items("gear.json",
              Json::array({piece(PLATE5, "Plate +5", "armor"), piece(PLATE10, "Plate +10", "armor"),
                           piece(HOLY_MAIL, "Holy Mail", "armor", {{"set", "holy"}, {"tier", 1}}), robe()}));
    Json stones = Json::array({entry(31014, "Super Dragon Stone"), entry(38300, "Big Diamond")});
    // An ore for every level from 1 to 10, so that the ores the forger tests put in the bag are
    // known items.
    for (int level = 1; level <= 10; ++level)
      stones.push_back(entry(forging::ore_for(level), "Ore " + std::to_string(level)));
    put_items("items.json", stones);
    put_json("titles.json", Json{{"titles", Json::array()}});
    rules::titles::invalidate();
    accounts::pool_cache::reset();
    router.add(crafting_rows());
    // The tests count on an empty bag: ACraftTakesItsGoldAndTellsIt expects its plate in slot 0.
    bag() = Json::object();
  }
  // These resets take no object, so what they clear outlives one fixture; clearing it at both ends
  // keeps one test's tables from the next.
  void TearDown() override {
    forging::testing::reset();
    gems::testing::reset();
    rules::titles::invalidate();
    ServeRig::TearDown();
  }
  // Slots are keyed by their number as a string. A second put on a slot replaces its stack and
  // does not add to it.
  void put(std::int64_t slot, std::int64_t type, std::int64_t qty = 1) {
    bag()[std::to_string(slot)] = Json{{"type", type}, {"qty", qty}};
  }
  void forger(std::int64_t level, std::int64_t gold) {
    live()["forging_type"] = "armor";
    // The level is not stored as such: it follows from the experience, set here to the figure
    // exp_for_level gives. The level must have one, since the result is dereferenced unchecked.
    live()["forging_exp"] = *forging::exp_for_level(level);
    live()["gold"] = gold;
  }
  // The NPC is set as the one talked to and also named in the body, so the two agree. A combine's
  // slots are the two gems, then the stardust if there is any.
  std::vector<Answer> gem(std::uint32_t service, std::vector<std::int64_t> slots) {
    session.talk = GEM_MASTER;
    return ask(router, gems::OP_STATUS, gems::SUB_GEM_REQUEST,
               gems::request_body(service, GEM_MASTER, slots));
  }
  std::vector<Answer> forge(std::uint32_t service, std::int64_t arg) {
    session.talk = FORGER;
    return ask(router, forging::OP_QUEST, forging::SUB_FORGE_REQUEST,
               forging::request_body(service, FORGER, arg));
  }
  // Both piece and items are bag slots, not item types; a slot may be named more than once to take
  // several from its stack.
  std::vector<Answer> holy_roll(std::int64_t piece, std::vector<std::int64_t> items) {
    session.talk = ENCHANTER;
    return ask(router, holy::OP_STATUS, holy::SUB_HOLY_ROLL, holy::request_body(ENCHANTER, piece, items));
  }
  // The service's result, the last answer.
  static rules::service_result::Result result(const std::vector<Answer>& out) {
    // One parser reads the gem, Holy and forging results alike. An empty list fails the test
    // without stopping it, and a body that does not parse gives a default Result, so the caller's
    // own checks still run.
    EXPECT_FALSE(out.empty());
    return out.empty() ? rules::service_result::Result{}
                       : gems::parse_result(out.back().body).value_or(rules::service_result::Result{});
  }
  Router router;
};

TEST_F(Crafting, AFreeCombineKeepsItsStardust) {
  // Stops the test if the table ever asks stardust at grade 6, since the kept stardust would then
  // prove nothing.
  ASSERT_FALSE(gems::needs_stardust(6));
  put(1, ruby(6));
  put(2, ruby(6));
  put(3, DUST);
  const auto out = gem(gems::SERVICE_COMBINE, {1, 2, 3});
  const auto r = result(out);
  EXPECT_EQ(r.code, gems::GEM_OK) << r.text;
  EXPECT_EQ(r.item, ruby(7));
  EXPECT_EQ(bag()["3"], (Json{{"type", DUST}, {"qty", 1}})) << "a grade that takes no stardust leaves it";
  // The bag the client is told is the stored one, before the result.
  ASSERT_TRUE(find(out, proto::OP_STATUS, proto::SUB_INVENTORY));
  EXPECT_TRUE(find(out, gems::OP_STATUS, gems::SUB_SOCKETS));
}

TEST_F(Crafting, ALostCombineKeepsTheFirstGem) {
  ASSERT_TRUE(gems::needs_stardust(7));
  rules::rng::Scripted lose{0.999};
  // The scripted 0.999 is the draw that loses the combine. The bag is laid after the reopen, so
  // that it does not depend on what the reopened store read.
  reopen(&lose);
  bag() = Json::object();
  put(1, ruby(7));
  put(2, ruby(7));
  put(3, DUST);
  const auto r = result(gem(gems::SERVICE_COMBINE, {1, 2, 3}));
  EXPECT_EQ(r.code, gems::GEM_FAILED) << r.text;
  EXPECT_EQ(bag()["1"], (Json{{"type", ruby(7)}, {"qty", 1}}));
  EXPECT_FALSE(bag().contains("2"));
  EXPECT_FALSE(bag().contains("3")) << "the stardust a grade takes is spent";
}

// The NPC's own offer decides the combine's cap: the Rookie's NPC works grade 5 and refuses
// grade 6 whatever service the request names, and the master takes no Rookie's request.
TEST_F(Crafting, TheRookiesCapFollowsTheNpcsOffer) {
  struct Case {
    const char* name;
    std::int64_t npc;
    std::uint32_t service;
    std::int64_t grade;
    std::uint32_t code;
    std::string text;  // empty: not compared
  };
  const std::string rookie_cap(gems::REFUSE_ROOKIE);
  // The two refusals tell which check spoke: the Rookie asked for the master's combine at grade 6
  // gets this one and not the cap, so the service is matched to the NPC before the grade is looked
  // at.
  const std::string elsewhere(NOT_WORKED_HERE);
  const Case cases[] = {
      {"the Rookie, grade 5", ROOKIE, gems::SERVICE_COMBINE_ROOKIE, 5, gems::GEM_OK, ""},
      {"the Rookie, grade 6", ROOKIE, gems::SERVICE_COMBINE_ROOKIE, 6, gems::GEM_REFUSED, rookie_cap},
      {"the Rookie asked for the master's combine", ROOKIE, gems::SERVICE_COMBINE, 6, gems::GEM_REFUSED,
       elsewhere},
      {"the master asked for the Rookie's combine", GEM_MASTER, gems::SERVICE_COMBINE_ROOKIE, 6,
       gems::GEM_REFUSED, elsewhere},
      {"the master, grade 6", GEM_MASTER, gems::SERVICE_COMBINE, 6, gems::GEM_OK, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    put(1, ruby(c.grade));
    put(2, ruby(c.grade));
    session.talk = c.npc;
    const auto r = result(ask(router, gems::OP_STATUS, gems::SUB_GEM_REQUEST,
                              gems::request_body(c.service, c.npc, std::vector<std::int64_t>{1, 2})));
    EXPECT_EQ(r.code, c.code) << r.text;
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text);
    }
    EXPECT_EQ(bag().contains("2"), c.code != gems::GEM_OK);
  }
}

// A level-4 forger is refused what its level does not reach, and in a fight everything;
// nothing moves.
TEST_F(Crafting, AForgerAtLevelFourIsRefusedWhatItsLevelDoesNotReach) {
  struct Case {
    const char* name;
    // Takes the fixture and runs later, once the loop has laid the bag, the level and the fight
    // for its case.
    std::function<std::vector<Answer>(Crafting&)> ask;
    std::string refusal;
    bool fighting = false;  // in a fight nothing is worked, before any other check
  };
  const Case cases[] = {
      {"a reforge", [](Crafting& t) { return t.forge(forging::REFORGE, 0); }, forging::refuse_reforge()},
      {"a craft above the level", [](Crafting& t) { return t.forge(forging::CRAFT, PLATE5); },
       forging::refuse_level("armor", 4)},
      {"a Holy roll",
       [](Crafting& t) {
         // Slot 2 is named four times, one for each item of the stack of 4 laid there.
         return t.holy_roll(1, {2, 2, 2, 2});
       },
       forging::refuse_holy(1)},
      {"a Holy roll in a fight",
       [](Crafting& t) {
         return t.holy_roll(1, {2, 2, 2, 2});
       },
       std::string(holy::REFUSE_FIGHT), true},
      {"a craft in a fight", [](Crafting& t) { return t.forge(forging::CRAFT, PLATE5); },
       std::string(forging::REFUSE_FIGHT), true},
      {"a trade taken up in a fight", [](Crafting& t) { return t.forge(forging::JOIN, 2); },
       std::string(forging::REFUSE_FIGHT), true},
  };
  for (const Case& c : cases) {
    bag() = Json::object();
    // Gold far above the 90,000 a level-5 craft costs, with the ore for it in slot 4, so that a
    // lack of means cannot be what refuses.
    forger(4, 5'000'000);
    put(0, PLATE10);
    put(1, HOLY_MAIL);
    put(2, 38001, 4);
    put(3, 31014, 3);
    put(4, forging::ore_for(5), 3);
    if (c.fighting) session.fight = 7;
    const Json before = live();
    const auto out = c.ask(*this);
    // Cleared before the checks: the next case sets a fight but never clears one, so a fight left
    // here would carry over.
    session.fight.reset();
    ASSERT_EQ(out.size(), 1u) << c.name << ": a refusal is the result alone";
    const auto r = result(out);
    EXPECT_EQ(r.code, gems::GEM_REFUSED) << c.name;
    EXPECT_EQ(r.text, c.refusal) << c.name;
    EXPECT_EQ(live(), before) << c.name;
  }
}

// A clean is told with the stat the piece now asks and its figure.
TEST_F(Crafting, ACleanTellsTheStatThePieceNowAsks) {
  // With no gold at all the clean still goes through, so its price is the diamond alone.
  forger(11, 0);
  put(1, HOLY_ROBE);
  put(2, 38300);
  session.talk = ENCHANTER;
  // Built by hand because holy_roll() names no service, and a clean must.
  const auto r = result(ask(router, holy::OP_STATUS, holy::SUB_HOLY_ROLL,
                            holy::request_body(ENCHANTER, 1, std::vector<std::int64_t>{2}, holy::CLEAN)));
  ASSERT_EQ(r.code, gems::GEM_OK) << r.text;
  EXPECT_FALSE(bag().contains("2")) << "the Big Diamond is spent";
  // Which stat the clean settles on is read back from the stored piece, not fixed by the test; the
  // figure stays the 120 that robe() asks.
  const std::string need = bag()["1"]["holy"]["need"];
  EXPECT_EQ(r.text, holy::clean_line(need, "Holy Robe", 120));
}

TEST_F(Crafting, AFullBagRefusesBeforeAnythingIsSpent) {
  fill(94);
  // Three gems, not two: the combine takes two and one stays, so slot 94 is not freed for the
  // result.
  put(94, ruby(6), 3);
  put(95, RED, 5);
  Json owed = Json::array();
  // The list of owed items is filled to its limit as well, so the result cannot be set aside there
  // when the bag has no room.
  for (std::int64_t i = 0; i < accounts::OWED_MAX; ++i) owed.push_back(Json{{"type", SWORD}, {"qty", 1}});
  live()["owed_items"] = owed;
  const Json before = live();
  const auto r = result(gem(gems::SERVICE_COMBINE, {94, 94}));
  EXPECT_EQ(r.code, gems::GEM_REFUSED);
  EXPECT_EQ(r.text, accounts::REFUSE_BAG_FULL);
  EXPECT_EQ(live(), before) << "neither gem is spent";
}

TEST_F(Crafting, ACraftTakesItsGoldAndTellsIt) {
  forger(5, 100'000);
  // Two ores: the first craft takes one, and the one left means the second craft can fail on gold
  // alone.
  put(3, forging::ore_for(5), 2);
  const std::int64_t exp = live()["forging_exp"].get<std::int64_t>();
  const auto out = forge(forging::CRAFT, PLATE5);
  const auto r = result(out);
  EXPECT_EQ(r.code, forging::OK) << r.text;
  EXPECT_EQ(live()["gold"], 100'000 - 90'000);
  EXPECT_EQ(bag()["3"]["qty"], 1);
  // Slot 0 is the first free one, the ore being in slot 3.
  EXPECT_EQ(bag()["0"]["type"], PLATE5);
  EXPECT_EQ(live()["forging_exp"], exp + 50);
  const Answer* gold = find(out, proto::OP_VITALS, proto::SUB_VITALS_GOLD);
  ASSERT_TRUE(gold) << "the purse is told after the price";
  // The figure told is the purse after the price: 100,000 less 90,000.
  EXPECT_EQ(core::load_u32(gold->body.data()), 10'000u);
  const Answer* state = find(out, forging::OP_QUEST, forging::SUB_FORGING_STATE);
  ASSERT_TRUE(state);
  EXPECT_EQ(forging::parse_state(state->body).exp, exp + 50);
  // Short of the gold the next craft is refused, and nothing is taken.
  const Json before = live();
  // 10,000 is left against a price of 90,000, so the refusal names the whole cost and the record
  // stays as it was.
  EXPECT_EQ(result(forge(forging::CRAFT, PLATE5)).text, forging::refuse_cost(forging::craft_cost(5)));
  EXPECT_EQ(live(), before);
}

}  // namespace
}  // namespace ks2::server::serve
