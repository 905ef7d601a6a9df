// A firework used from the bag through the router's item use row: it lights its bank at the
// spot the server holds the user on, for every character in play on that map (not another
// map's), and is spent whole, or one charge a use for a firework with charges.
#include <gtest/gtest.h>

#include <vector>

#include "proto/bodies.h"
#include "proto/messages.h"
#include "rules/items/chests.h"
#include "rules/items/grants.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

namespace items = rules::items;
namespace ns = proto;
using core::Json;
using test_fixture::ServeRig;

constexpr std::int64_t ME = accounts::test_fixture::CHAR, NEAR = 50, AWAY = 51;
constexpr std::int64_t SHOW = items::FIREWORKS[0].first;  // no charges: the generated show
constexpr std::int64_t SPARKS = items::CHARGED_FIREWORKS[0];

struct Fireworks : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    router.add(item_rows());
    bag() = Json{{"0", Json{{"type", SHOW}, {"qty", 1}}}, {"1", Json{{"type", SPARKS}, {"qty", 1}}}};
    players.enter({.character = ME, .name = "Ab", .spot = {1, 1600, 1250}});
    players.enter({.character = NEAR, .name = "Cd", .spot = {1, 900, 700}});
    players.enter({.character = AWAY, .name = "Ef", .spot = {2, 1600, 1250}});
  }
  std::vector<Answer> use(std::uint32_t slot) {
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, test_fixture::u32s({0, slot, 0}));
  }
  static std::vector<ns::Firework> lit(const std::vector<Answer>& out) {
    std::vector<ns::Firework> got;
    for (const Answer& a : out)
      if (a.op == ns::OP_WORLD && a.sub == ns::SUB_FIREWORKS) got.push_back(*ns::read_firework(a.body));
    return got;
  }
  Router router;
};

TEST_F(Fireworks, AFireworkLightsItsBankForTheMapAndIsSpent) {
  const std::vector<Answer> out = use(0);
  const ns::Firework shown{ME, static_cast<std::uint32_t>(items::FIREWORKS[0].second), 1600, 1250};
  EXPECT_EQ(lit(out), std::vector<ns::Firework>{shown});
  EXPECT_EQ(lit(players.take(NEAR)), std::vector<ns::Firework>{shown});
  EXPECT_TRUE(lit(players.take(AWAY)).empty()) << "another map sees none";
  EXPECT_TRUE(lit(players.take(ME)).empty()) << "the user's own comes with its answer";
  EXPECT_FALSE(bag().contains("0"));
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().sub, ns::SUB_INVENTORY_DELTA);
}

TEST_F(Fireworks, AFireworkWithChargesIsSpentAtItsLastCharge) {
  const std::int64_t charges = items::CHARGES().at(SPARKS);
  for (std::int64_t i = 1; i <= charges; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(lit(use(1)).size(), 1u);
    EXPECT_EQ(bag().contains("1"), i < charges);
  }
  EXPECT_TRUE(lit(use(1)).empty()) << "nothing left to light";
}

}  // namespace
}  // namespace ks2::server::serve
