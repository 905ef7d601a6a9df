// The development server's crafters over the development world's tables: a gem seated in
// a sword, a Carnelian roll of the Holy Blade, a craft and a reforge at the forger, each
// answered with the bag, the lines and sockets pushes and the result, as the client's
// readers read them; and the refusals that change nothing.
#include <gtest/gtest.h>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/common/filewatch.h"
#include "rules/forging/rules.h"
#include "rules/forging/wire.h"
#include "rules/gems/wire.h"
#include "rules/holy/lines.h"
#include "rules/holy/rules.h"
#include "rules/holy/wire.h"
#include "rules/items/catalog.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/satchel.h"
#include "tools/devserver/workshop.h"

namespace ks2::devserver {
namespace {

namespace gems = rules::gems;
namespace holy = rules::holy;
namespace forging = rules::forging;
namespace d = devkit::world::detail;

class WorkshopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d::Tables tables;
    d::items_table(tables);
    d::gear_table(tables);
    d::holy_table(tables);
    d::gems_table(tables);
    d::forging_table(tables);
    for (const auto& [name, text] : tables) dir.write("data/" + name, text);
    forget();
    rules::data_dir::set(dir.path() / "data");
    shop.stock(satchel.bag);
    satchel.crafted = &shop.seated;
  }
  void TearDown() override {
    forget();
    rules::data_dir::reset();
  }
  static void forget() {
    rules::filewatch::testing::reset();
    rules::items::testing::reset();
    rules::holy::reset_cache();
    forging::testing::reset();
  }
  std::vector<Reply> ask(std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    return shop.handle(test::frame(op, sub, std::move(body)), satchel.bag, [this] { return satchel.dump(); });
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
  std::int64_t type_at(std::int64_t slot) const {
    return satchel.bag.contains(slot) ? satchel.bag.at(slot).first : 0;
  }
  std::int64_t qty_at(std::int64_t slot) const {
    return satchel.bag.contains(slot) ? satchel.bag.at(slot).second : 0;
  }

  test::TempDir dir;
  Satchel satchel;
  Workshop shop;
};

TEST_F(WorkshopTest, TheCraftingItemsLieOnTheSecondPage) {
  EXPECT_EQ(type_at(24), d::DEV_HOLY_BLADES);
  EXPECT_EQ(qty_at(25), 4);
  EXPECT_TRUE(shop.lines.contains(24));
  const auto entry = shop.entry(satchel.bag);
  const Reply* state = find(entry, forging::OP_QUEST, forging::SUB_FORGING_STATE);
  ASSERT_TRUE(state);
  EXPECT_EQ(forging::parse_state(state->body), (forging::State{DEV_FORGING_EXP, "weapon", 4}));
  const Reply* lines = find(entry, holy::OP_STATUS, holy::SUB_HOLY_LINES);
  ASSERT_TRUE(lines);
  EXPECT_TRUE(holy::parse_lines(lines->body).first.contains(24));
}

TEST_F(WorkshopTest, AGemIsSeatedAndARollDrawsTheLinesAnew) {
  auto out = ask(gems::OP_STATUS, gems::SUB_GEM_REQUEST,
                 gems::request_body(gems::SERVICE_IMBUE, 342, std::vector<std::int64_t>{35, 29}));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().subop, client::net::session::SUB_INVENTORY);  // the bag comes first
  EXPECT_EQ(result(out).code, gems::GEM_OK);
  EXPECT_EQ(qty_at(29), 2);
  EXPECT_EQ(shop.seated.at(35).front(), 34001);
  const Reply* sockets = find(out, gems::OP_STATUS, gems::SUB_SOCKETS);
  ASSERT_TRUE(sockets);
  EXPECT_EQ(gems::parse_sockets(sockets->body).first.at(35).front(), 34001u);
  // The roll: four Carnelians of one stack, the rolled lines drawn anew, the stack spent.
  out = ask(holy::OP_STATUS, holy::SUB_HOLY_ROLL,
            holy::request_body(382, 24, std::vector<std::int64_t>{25, 25, 25, 25}));
  const auto r = result(out);
  EXPECT_EQ(r.code, gems::GEM_OK) << r.text;
  EXPECT_EQ(r.service, holy::SERVICE_ROLL);
  EXPECT_FALSE(satchel.bag.contains(25));
  EXPECT_FALSE(holy::lines_of(shop.lines.at(24)).at("rolled").empty());
  const Reply* pushed = find(out, holy::OP_STATUS, holy::SUB_HOLY_LINES);
  ASSERT_TRUE(pushed);
  EXPECT_EQ(holy::parse_lines(pushed->body).first.at(24).at("rolled"),
            holy::lines_of(shop.lines.at(24)).at("rolled"));
}

TEST_F(WorkshopTest, RefusalsChangeNothing) {
  const auto bag = satchel.bag;
  struct Case {
    std::uint16_t op, sub;
    core::Bytes body;
  };
  const Case cases[] = {
      {holy::OP_STATUS, holy::SUB_HOLY_ROLL,
       holy::request_body(382, 24, std::vector<std::int64_t>{25, 25, 25})},
      {holy::OP_STATUS, holy::SUB_HOLY_ROLL,
       holy::request_body(382, 25, std::vector<std::int64_t>{26, 26, 26, 26})},
      {holy::OP_STATUS, holy::SUB_HOLY_ROLL,
       holy::request_body(382, 36, std::vector<std::int64_t>{}, holy::UPGRADE)},
      {holy::OP_STATUS, holy::SUB_HOLY_ROLL,
       holy::request_body(382, 24, std::vector<std::int64_t>{28}, holy::CLEAN)},
      {gems::OP_STATUS, gems::SUB_GEM_REQUEST,
       gems::request_body(gems::SERVICE_IMBUE, 342, std::vector<std::int64_t>{24, 29})},
      {gems::OP_STATUS, gems::SUB_GEM_REQUEST,
       gems::request_body(gems::SERVICE_IMBUE, 342, std::vector<std::int64_t>{35, 90})},
      {forging::OP_QUEST, forging::SUB_FORGE_REQUEST,
       forging::request_body(forging::CRAFT, 9013, d::DEV_HOLY_BLADES)},
      {forging::OP_QUEST, forging::SUB_FORGE_REQUEST, forging::request_body(forging::REFORGE, 9013, 35)},
  };
  for (const Case& c : cases) {
    const auto out = ask(c.op, c.sub, c.body);
    EXPECT_NE(result(out).code, gems::GEM_OK);
    EXPECT_EQ(satchel.bag, bag);
  }
}

TEST_F(WorkshopTest, TheForgerCraftsAndReforges) {
  const std::int64_t sword4 = d::DEV_SWORDS + 3 * 8;
  auto out =
      ask(forging::OP_QUEST, forging::SUB_FORGE_REQUEST, forging::request_body(forging::CRAFT, 9013, sword4));
  EXPECT_EQ(result(out).code, forging::OK);
  EXPECT_EQ(qty_at(31), 4);  // one ore of level 4 spent
  EXPECT_EQ(shop.forging_exp, DEV_FORGING_EXP + 50);
  bool made = false;
  for (const auto& [slot, stack] : satchel.bag) made = made || stack.first == sword4;
  EXPECT_TRUE(made);
  EXPECT_TRUE(find(out, forging::OP_QUEST, forging::SUB_FORGING_STATE));
  out = ask(forging::OP_QUEST, forging::SUB_FORGE_REQUEST, forging::request_body(forging::REFORGE, 9013, 34));
  EXPECT_EQ(result(out).code, forging::OK);
  EXPECT_EQ(type_at(34), d::DEV_HOLY_BLADES);
  EXPECT_TRUE(shop.lines.contains(34));
  EXPECT_EQ(qty_at(33), 2);  // a Super Dragon Stone spent
}

TEST_F(WorkshopTest, ATierRaiseTakesItsPriceAndNoMaterial) {
  const auto out = ask(holy::OP_STATUS, holy::SUB_HOLY_ROLL,
                       holy::request_body(382, 24, std::vector<std::int64_t>{25}, holy::UPGRADE));
  EXPECT_EQ(result(out).code, gems::GEM_OK);
  EXPECT_EQ(type_at(24), d::DEV_HOLY_BLADES + 8);  // the same line one tier up
  EXPECT_EQ(qty_at(25), 4);                        // a Carnelian named is not spent
  EXPECT_EQ(qty_at(27), 1);                        // one Big Diamond
  EXPECT_EQ(qty_at(33), 2);                        // one Super Dragon Stone
}

}  // namespace
}  // namespace ks2::devserver
