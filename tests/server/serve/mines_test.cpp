// The mines through the item use's row on a real character store: the row stops a short
// body and a use out of the world; a swing of the Pickaxe beside a crystal brings its haul
// into the stored bag, answered with the bag and a line naming the finds (in the notice box
// and on the chat), while one away from every crystal or within the swing wait yields
// nothing; and the map the server holds hands the Pickaxe on a mine and takes it back off
// the mines, once for each map.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "proto/messages.h"
#include "rules/items/sacks.h"
#include "rules/items/seam.h"
#include "rules/mines/mining.h"
#include "server/accounts/crafting/mining.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using core::Json;
namespace ns = proto;
namespace mn = rules::mines;

constexpr std::int64_t IRONVALE = 35;  // a mine with no Gem Sack mining
constexpr std::int64_t HOME = 1;

struct Mines : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    put_json("mines.json", Json::parse(R"({"nodes": {"35": [{"x": 1000, "y": 1000}]}})"));
    mn::reset_nodes();
    router.add(item_rows());
    bag() = Json::object();
    bag()["0"] = Json{{"type", rules::items::PICKAXE}, {"qty", 1}};
    stand(IRONVALE, 1000, 1000);
  }
  void TearDown() override {
    mn::reset_nodes();
    ServeRig::TearDown();
  }
  void stand(std::int64_t map, double x, double y) {
    spot.enc_map = map;
    spot.position = std::pair{x, y};
  }
  std::vector<Answer> swing(Routed* why = nullptr, std::size_t size = 12) {
    core::Bytes body = core::ByteWriter().u32(0).u32(0).u32(0).take();
    body.resize(size);
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, body, why);
  }
  std::vector<Answer> moved() {
    ctx->out.take();
    mines_moved(session, *ctx);
    return ctx->out.take();
  }
  static std::vector<std::string> notices(const std::vector<Answer>& out) {
    std::vector<std::string> got;
    for (const Answer& a : out)
      if (a.op == ns::OP_STATUS && a.sub == ns::SUB_EQUIP_REFUSE && a.body.size() >= 5)
        got.emplace_back(a.body.begin() + 4, a.body.end() - 1);
    return got;
  }
};

TEST_F(Mines, TheRowStopsShortBodiesAndOtherStages) {
  const Json before = live();
  Routed why{};
  swing(&why, 7);
  EXPECT_EQ(why, Routed::SHORT);
  session.stage = Stage::Roster;
  swing(&why);
  EXPECT_EQ(why, Routed::STAGE);
  EXPECT_EQ(live(), before);
}

TEST_F(Mines, ASwingAwayFromTheCrystalsOrWithinTheWaitYieldsNothing) {
  struct Case {
    const char* name;
    std::int64_t map;
    double x, y;
    std::string_view notice;
  };
  const Case away[] = {
      {"off the mines", HOME, 1000, 1000, mn::NOT_HERE},
      {"out of the crystal's reach", IRONVALE, 1000, 1000 + mn::REACH + 1, mn::NO_CRYSTAL},
  };
  for (const Case& c : away) {
    SCOPED_TRACE(c.name);
    stand(c.map, c.x, c.y);
    const Json before = live();
    Routed why{};
    const auto out = swing(&why);
    EXPECT_EQ(why, Routed::SERVED);
    EXPECT_EQ(notices(out), (std::vector<std::string>{std::string(c.notice)}));
    EXPECT_TRUE(system_lines(out).empty()) << "a refusal is the notice's alone";
    EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
    EXPECT_EQ(live(), before);
  }
  // Beside the crystal the haul lands, answered with the bag as stored and a line that
  // names every find that landed.
  stand(IRONVALE, 1000, 1000);
  Json before = live();
  auto out = swing();
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_NE(live()["inventory"], before["inventory"]);
  const std::vector<std::string> said = notices(out);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0].rfind("You mined ", 0), 0u) << said[0];
  // The chat keeps the haul's line, where it can be read again once the notice has gone.
  EXPECT_EQ(system_lines(out), said);
  // Each name once, with its count.
  std::vector<std::string> parts;
  const std::string finds = said[0].substr(10, said[0].size() - 11);
  for (std::size_t at = 0; at <= finds.size();) {
    const std::size_t comma = std::min(finds.find(", ", at), finds.size());
    const std::string part = finds.substr(at, comma - at);
    const std::size_t x = part.find(" x ");
    parts.push_back(x == std::string::npos ? part : part.substr(x + 3));
    at = comma + 2;
  }
  EXPECT_EQ(std::set<std::string>(parts.begin(), parts.end()).size(), parts.size()) << said[0];
  for (const auto& [slot, entry] : live()["inventory"].items()) {
    const std::int64_t type = entry.at("type").get<std::int64_t>();
    if (type != rules::items::PICKAXE) {
      EXPECT_NE(said[0].find(rules::items_seam::name(type)), std::string::npos) << said[0];
    }
  }
  // A second swing within the wait draws nothing.
  rig.advance(mn::SWING_SECONDS / 2);
  before = live();
  out = swing();
  EXPECT_EQ(notices(out), (std::vector<std::string>{std::string(mn::WAIT)}));
  EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_EQ(live(), before);
  rig.advance(mn::SWING_SECONDS);
  EXPECT_NE(find(swing(), ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
}

TEST_F(Mines, ThePickaxeFollowsTheHeldMap) {
  bag() = Json::object();
  stand(IRONVALE, 2400, 440);
  auto out = moved();
  EXPECT_EQ(notices(out), (std::vector<std::string>{std::string(mn::GIVEN)}));
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_TRUE(accounts::holds_pickaxe(&live()));
  EXPECT_TRUE(moved().empty()) << "the same map again";
  stand(HOME, 1650, 1250);
  out = moved();
  EXPECT_TRUE(notices(out).empty());
  EXPECT_NE(find(out, ns::OP_STATUS, ns::SUB_INVENTORY), nullptr);
  EXPECT_FALSE(accounts::holds_pickaxe(&live()));
  // No map held: nothing.
  spot.enc_map.reset();
  EXPECT_TRUE(moved().empty());
}

}  // namespace
}  // namespace ks2::server::serve
