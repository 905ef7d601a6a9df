// A pack used from the bag through the router's item use row: it is spent and the stacks it
// holds land in the bag, its own slot counting as free; a bag without room for all of it
// keeps the pack shut.
#include <gtest/gtest.h>

#include <vector>

#include "proto/bodies.h"
#include "proto/messages.h"
#include "rules/items/containers.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/prizes/chests.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

namespace items = rules::items;
namespace ns = proto;
using core::Json;
using test_fixture::ServeRig;

struct Packs : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    router.add(item_rows());
    fake.items[inside] = {"Field Ration", true, 99};
    bag() = Json::object();
  }
  std::vector<Answer> use(std::uint32_t slot) {
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, test_fixture::u32s({0, slot, 0}));
  }
  std::int64_t count(std::int64_t type) { return accounts::count_items(live(), Json(type)); }

  Router router;
  const std::int64_t pack = items::UNPACKS().front().first;
  const std::int64_t inside = items::unpack_stacks(items::UNPACKS().front().second).front().first;
  const std::int64_t holds = items::unpack_stacks(items::UNPACKS().front().second).front().second;
};

TEST_F(Packs, APackOpensIntoWhatItHolds) {
  const struct {
    const char* what;
    std::int64_t packs;  // in slot 95, every other slot holding a sword
    bool opens;
  } cases[] = {{"its slot goes free", 1, true}, {"a full bag", 2, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    bag() = Json::object();
    fill(95);
    bag()["95"] = Json{{"type", pack}, {"qty", c.packs}};
    const std::vector<Answer> out = use(95);
    if (c.opens) {
      EXPECT_EQ(count(pack), c.packs - 1);
      EXPECT_EQ(count(inside), holds);
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.front().sub, ns::SUB_INVENTORY_DELTA);
    } else {
      EXPECT_EQ(count(pack), c.packs);
      EXPECT_EQ(count(inside), 0);
      const Answer* refused = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
      ASSERT_NE(refused, nullptr);
      EXPECT_EQ(ns::read_code_text(refused->body)->text, accounts::REFUSE_NO_ROOM_INSIDE);
    }
  }
}

}  // namespace
}  // namespace ks2::server::serve
