// The development server's crafters over the development world's tables, served by the
// request layer's crafting family on the character store: the crafting stock on the bag's
// second page and the weapon forger of level 11 the development character starts as; a gem
// seated in the Iron Plate and a Carnelian roll of the Holy Blade, each answered with the
// stored bag, the sockets and lines pushes and the result; a clean that tells the stat the
// blade now asks; the refusals that change nothing; and the prices a craft, a reforge and a tier raise take
// from the stored purse; and an Armor of Dreams +1 that rolls at the enchanter.
#include <gtest/gtest.h>

#include <memory>

#include "client/net/session/consts.h"
#include "rules/common/data_dir.h"
#include "rules/forging/costs.h"
#include "rules/forging/refusals.h"
#include "rules/forging/rules.h"
#include "rules/forging/trade.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/holy/wire.h"
#include "rules/items/bonus.h"
#include "rules/items/catalog.h"
#include "rules/items/sacks.h"
#include "rules/stats/stats.h"
#include "server/accounts/crafting/forging.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;
namespace d = devkit::world::detail;
using core::Json;
using test::wire::u32s;

constexpr std::uint32_t HERO = 1001;
constexpr std::uint32_t NEAR_X = 1650, NEAR_Y = 1250;  // among the three crafters of map 1

struct DevServerWorkshop : ::testing::Test {
  void SetUp() override {
    before = rules::data_dir::get();
    rules::data_dir::set(test::world() / "data");
    core =
        std::make_unique<ServerCore>(CoreOptions{.state = state.path(), .save_delay = 0, .iterations = 1000});
    open_dev_account(*core);
    shared = std::make_unique<Shared>(Shared{w, *core, std::chrono::milliseconds(300)});
    ASSERT_TRUE(place_dev_character(*core, HERO, SPAWN_MAP, NEAR_X, NEAR_Y));
    play = std::make_unique<Play>(*shared);
    test::enter_dev_character(HERO, [this](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
      auto out = send(op, sub, std::move(body));
      entry.insert(entry.end(), out.begin(), out.end());
    });
  }
  void TearDown() override {
    play.reset();
    shared.reset();
    core.reset();
    rules::data_dir::set(before);
  }
  std::vector<Reply> send(std::uint16_t op, std::uint16_t sub, core::Bytes body = {}) {
    return play->handle(test::frame(op, sub, std::move(body)), Clock::now());
  }
  std::vector<Reply> at(std::int64_t npc, std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    send(ns::OP_QUEST, ns::SUB_TALK, u32s({static_cast<std::uint32_t>(npc)}));
    return send(op, sub, std::move(body));
  }
  std::vector<Reply> gem(std::vector<std::int64_t> slots) {
    return at(d::DEV_GEM_MASTER, gems::OP_STATUS, gems::SUB_GEM_REQUEST,
              gems::request_body(gems::SERVICE_IMBUE, d::DEV_GEM_MASTER, slots));
  }
  std::vector<Reply> holy_service(std::uint32_t service, std::int64_t piece,
                                  std::vector<std::int64_t> items) {
    return at(d::DEV_HOLY_ENCHANTER, holy::OP_STATUS, holy::SUB_HOLY_ROLL,
              holy::request_body(d::DEV_HOLY_ENCHANTER, piece, items, service));
  }
  std::vector<Reply> forge(std::uint32_t service, std::int64_t arg) {
    return at(d::DEV_FORGER, forging::OP_QUEST, forging::SUB_FORGE_REQUEST,
              forging::request_body(service, d::DEV_FORGER, arg));
  }
  static const Reply* find(const std::vector<Reply>& out, std::uint16_t op, std::uint16_t sub) {
    for (const Reply& r : out)
      if (r.opcode == op && r.subop == sub) return &r;
    return nullptr;
  }
  static gems::Result result(const std::vector<Reply>& out) {
    const Reply* r = find(out, gems::OP_STATUS, gems::SUB_GEM_RESULT);
    if (!r) r = find(out, forging::OP_QUEST, forging::SUB_FORGE_RESULT);
    EXPECT_TRUE(r);
    return r ? gems::parse_result(r->body).value_or(gems::Result{}) : gems::Result{};
  }
  // The stored record, and a change made to it on the loop.
  Json record() {
    return core->call([&] { return core->characters().find_character_by_id(Json(HERO))->record; });
  }
  template <class F>
  void edit(F&& f) {
    core->call([&] {
      const auto found = core->characters().find_character_by_id(Json(HERO));
      f(*core->characters().record(found->identity, HERO));
    });
  }
  std::int64_t type_at(std::int64_t slot) {
    const Json r = record();
    const std::string k = std::to_string(slot);
    return r["inventory"].contains(k) ? r["inventory"][k]["type"].get<std::int64_t>() : 0;
  }
  std::int64_t qty_at(std::int64_t slot) {
    const Json r = record();
    const std::string k = std::to_string(slot);
    return r["inventory"].contains(k) ? r["inventory"][k]["qty"].get<std::int64_t>() : 0;
  }

  std::filesystem::path before;
  test::TempDir state;
  DevWorld w{test::world()};
  std::unique_ptr<ServerCore> core;
  std::unique_ptr<Shared> shared;
  std::unique_ptr<Play> play;
  std::vector<Reply> entry;
};

TEST_F(DevServerWorkshop, TheCraftingItemsLieOnTheSecondPage) {
  EXPECT_EQ(type_at(24), d::DEV_HOLY_BLADES);
  EXPECT_EQ(qty_at(25), 4);
  EXPECT_TRUE(record()["inventory"]["24"].contains("holy")) << "the blade is born with its lines";
  const Reply* state = find(entry, forging::OP_QUEST, forging::SUB_FORGING_STATE);
  ASSERT_TRUE(state);
  EXPECT_EQ(forging::parse_state(state->body),
            (forging::State{static_cast<std::uint32_t>(*forging::exp_for_level(DEV_FORGING_LEVEL)), "weapon",
                            static_cast<std::uint32_t>(DEV_FORGING_LEVEL)}));
  const Reply* lines = find(entry, holy::OP_STATUS, holy::SUB_HOLY_LINES);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(holy::parse_lines(lines->body).first.contains(24));
}

TEST_F(DevServerWorkshop, AGemIsSeatedAndARollDrawsTheLinesAnew) {
  auto out = gem({35, 29});
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().subop, ns::SUB_INVENTORY);  // the bag comes first
  EXPECT_EQ(result(out).code, gems::GEM_OK) << result(out).text;
  EXPECT_EQ(qty_at(29), 2);
  EXPECT_EQ(record()["inventory"]["35"]["gems"], Json::array({34001}));
  const Reply* sockets = find(out, gems::OP_STATUS, gems::SUB_SOCKETS);
  ASSERT_TRUE(sockets);
  EXPECT_EQ(gems::parse_sockets(sockets->body).first.at(35).front(), 34001u);
  // A later bag dump still tells the seated gem.
  const auto dump = send(ns::OP_STATUS, ns::SUB_INVENTORY);
  const Reply* again = find(dump, gems::OP_STATUS, gems::SUB_SOCKETS);
  ASSERT_TRUE(again);
  EXPECT_TRUE(gems::parse_sockets(again->body).first.contains(35));
  // The roll: four Carnelians of one stack, the rolled lines drawn anew, the stack spent.
  out = holy_service(holy::ROLL, 24, {25, 25, 25, 25});
  const auto r = result(out);
  EXPECT_EQ(r.code, gems::GEM_OK) << r.text;
  EXPECT_EQ(r.service, holy::SERVICE_ROLL);
  EXPECT_EQ(qty_at(25), 0);
  const Json rolled = holy::lines_of(record()["inventory"]["24"]).at("rolled");
  EXPECT_FALSE(rolled.empty());
  const Reply* pushed = find(out, holy::OP_STATUS, holy::SUB_HOLY_LINES);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(holy::parse_lines(pushed->body).first.at(24).at("rolled"), rolled);
}

TEST_F(DevServerWorkshop, RefusalsChangeNothing) {
  struct Case {
    const char* name;
    std::function<std::vector<Reply>(DevServerWorkshop&)> ask;
  };
  const Case cases[] = {
      {"three Carnelians",
       [](auto& t) {
         return t.holy_service(holy::ROLL, 24, {25, 25, 25});
       }},
      {"a roll of no Holy piece",
       [](auto& t) {
         return t.holy_service(holy::ROLL, 25, {26, 26, 26, 26});
       }},
      {"a helm raised by a weapon forger", [](auto& t) { return t.holy_service(holy::UPGRADE, 36, {}); }},
      {"a clean with a stone", [](auto& t) { return t.holy_service(holy::CLEAN, 24, {28}); }},
      {"a gem in an unstruck Holy piece",
       [](auto& t) {
         return t.gem({24, 29});
       }},
      {"a gem from an empty slot",
       [](auto& t) {
         return t.gem({35, 90});
       }},
      {"a Holy craft without its stones and gold",
       [](auto& t) { return t.forge(forging::CRAFT, d::DEV_HOLY_BLADES); }},
      {"a reforge of the plate", [](auto& t) { return t.forge(forging::REFORGE, 35); }},
  };
  for (const Case& c : cases) {
    const Json was = record();
    const auto out = c.ask(*this);
    EXPECT_EQ(result(out).code, gems::GEM_REFUSED) << c.name << ": " << result(out).text;
    EXPECT_EQ(record(), was) << c.name;
  }
}

// A Big Diamond cleans the Holy Blade: its lines and the stat it asks are drawn anew, and
// the answer tells that stat and the blade's figure.
TEST_F(DevServerWorkshop, ACleanTellsTheStatTheBladeAsks) {
  const auto out = holy_service(holy::CLEAN, 24, {27});
  const auto r = result(out);
  EXPECT_EQ(r.code, gems::GEM_OK) << r.text;
  EXPECT_EQ(r.service, holy::SERVICE_CLEAN);
  const std::string need = record()["inventory"]["24"]["holy"]["need"];
  EXPECT_EQ(r.text, holy::clean_line(need, "Holy Blade I", d::DEV_HOLY_BLADE_FIGURE));
  EXPECT_EQ(qty_at(27), 1);  // one Big Diamond spent
  EXPECT_TRUE(holy::lines_of(record()["inventory"]["24"]).at("rolled").empty());
}

// The forger's work is paid: with the development purse a craft and a reforge are refused
// for their gold; with the gold in hand they take it, the ore and the stone.
TEST_F(DevServerWorkshop, TheForgerCraftsAndReforgesForTheirPrice) {
  const std::int64_t sword4 = d::DEV_SWORDS + 3 * 8;
  const std::int64_t gold = record()["gold"].get<std::int64_t>();
  ASSERT_LT(gold, forging::craft_cost(4).gold);
  EXPECT_EQ(result(forge(forging::CRAFT, sword4)).text, forging::refuse_cost(forging::craft_cost(4)));
  EXPECT_EQ(result(forge(forging::REFORGE, 34)).text, forging::refuse_cost(forging::reforge_cost()));
  edit([](Json& c) { c["gold"] = 3'000'000; });
  auto out = forge(forging::CRAFT, sword4);
  EXPECT_EQ(result(out).code, forging::OK) << result(out).text;
  EXPECT_EQ(qty_at(31), 4);  // one ore of level 4 spent
  EXPECT_EQ(record()["gold"], 3'000'000 - forging::craft_cost(4).gold);
  EXPECT_TRUE(find(out, forging::OP_QUEST, forging::SUB_FORGING_STATE));
  const Reply* told = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_TRUE(told);
  EXPECT_EQ(core::load_u32(told->body.data()), 3'000'000 - forging::craft_cost(4).gold);
  bool made = false;
  const Json now = record();
  for (const auto& [slot, e] : now["inventory"].items()) made = made || e["type"] == sword4;
  EXPECT_TRUE(made);
  out = forge(forging::REFORGE, 34);
  EXPECT_EQ(result(out).code, forging::OK) << result(out).text;
  EXPECT_TRUE(rules::holy::is_holy(type_at(34)));
  EXPECT_EQ(qty_at(33), 2);  // a Super Dragon Stone spent
}

// A tier raise asks its forging level first, then takes its price and no material.
TEST_F(DevServerWorkshop, ATierRaiseAsksItsLevelAndTakesItsPrice) {
  EXPECT_EQ(result(holy_service(holy::UPGRADE, 24, {25})).text, forging::refuse_upgrade(2));
  edit([](Json& c) {
    c["forging_exp"] = *forging::exp_for_level(12);
    c["gold"] = 2'500'000;
  });
  const auto out = holy_service(holy::UPGRADE, 24, {25});
  EXPECT_EQ(result(out).code, gems::GEM_OK) << result(out).text;
  EXPECT_EQ(rules::forging::holy_tier_of(type_at(24)), 2);
  EXPECT_EQ(qty_at(25), 4);  // a Carnelian named is not spent
  EXPECT_EQ(qty_at(27), 1);  // one Big Diamond
  EXPECT_EQ(qty_at(33), 2);  // one Super Dragon Stone
  EXPECT_EQ(record()["gold"], 2'500'000 - forging::upgrade_cost(2).gold);
}

// The Armor of Dreams +1 of the crafting stock climbs a plus at the enchanter or breaks;
// either way the roll is made rather than refused at the top rung.
TEST_F(DevServerWorkshop, ALowDreamsRungRollsAtTheEnchanter) {
  constexpr std::int64_t DREAMS = 37;
  const std::int64_t first = d::DEV_DREAM_ARMOR - d::DEV_DREAM_PLUS_TOP + 1;
  ASSERT_EQ(type_at(DREAMS), first);
  const auto r = result(holy_service(holy::UPGRADE, DREAMS, {}));
  if (r.code == gems::GEM_OK) {
    EXPECT_EQ(type_at(DREAMS), first + 1) << r.text;
    EXPECT_EQ(r.text, "The Armor of Dreams +1 becomes the Armor of Dreams +2.");
  } else {
    EXPECT_EQ(r.code, gems::GEM_FAILED) << r.text;
    EXPECT_EQ(r.text, "The Armor of Dreams +1 breaks.");
    EXPECT_EQ(type_at(DREAMS), 0);
  }
}

// The server starts with the gem and Holy Set readers in the item rules, so a worn
// piece's seated stones and Holy lines count in the wearer's figures on the server's side too, and a gem
// sack takes stones.
TEST(DevServerStart, SeatedStonesAndHolyLinesCountInTheWearersFigures) {
  rules::items::testing::reset();
  rules::items::set_gem_rule({});
  test::TempDir state;
  ServerCore core(CoreOptions{.state = state.path(), .save_delay = 0, .iterations = 1000});
  const Json sockets{{"armor", Json::array({34001, 34001})}};
  const Json holy = Json::parse(R"({"armor": {"fixed": [["b","res_fire",15]]}})");
  const rules::stats::BonusMap worn = rules::items::equip_bonus(Json::object(), sockets, holy);
  EXPECT_EQ(rules::stats::bonus_value(worn, "death"), 2);
  EXPECT_EQ(rules::stats::bonus_value(worn, "res_fire"), 15);
  EXPECT_TRUE(rules::items::sack_accepts(21085, 34001));
}

}  // namespace
}  // namespace ks2::devserver
