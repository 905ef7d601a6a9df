// The development server's skills and ingots: upgrade clicks priced until the rebirth
// ceiling, the answers' codes, a level reached exactly on its threshold, and mall
// purchases priced from the world's mall table.
#include <gtest/gtest.h>

#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "core/files.h"
#include "rules/skills/skills.h"
#include "tests/support/temp_dir.h"
#include "tools/devserver/shop.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

std::uint32_t word(const Reply& r, std::size_t i) {
  return core::load_u32(r.body.data() + 4 * i);
}

TEST(DevShop, UpgradesAndMallPurchases) {
  test::TempDir world;
  world.write("data/mall.json",
              R"({"tabs": {"new": [{"type": 7001, "gold": 5}, {"type": 7002, "gold": 9, "soon": true}]}})");
  DevShop shop(world.path());
  const auto click = [&](std::uint32_t id) { return shop.upgrade(core::ByteWriter().u32(id).take()); };
  // Spark: level 2 with 300; six clicks of 100 land on 900, level 3.
  for (int i = 0; i < 6; ++i) {
    const auto out = click(1);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(word(out[0], 0), ns::UP_OK);
    EXPECT_EQ(out[1].subop, ns::SUB_SKILL_TABLE);
  }
  EXPECT_EQ(shop.skills[0].level, 3u);
  EXPECT_EQ(shop.skills[0].invested, static_cast<std::uint32_t>(rules::skills::talent_threshold(3)));
  EXPECT_EQ(shop.talent, DEV_TALENT - 600);
  // Refusals: an unknown skill, one at the ceiling, not enough talent.
  EXPECT_EQ(word(click(99)[0], 0), ns::UP_UNKNOWN);
  EXPECT_EQ(word(click(3)[0], 0), ns::UP_AT_CAP);
  shop.talent = 10;
  EXPECT_EQ(word(click(2)[0], 0), ns::UP_NO_TALENT);
  // The mall: a sold row takes its price; a row not yet sold, too dear or unknown, nothing.
  const auto buy = [&](std::uint32_t tab, std::uint32_t item, std::uint32_t qty) {
    const auto out = shop.mall_buy(core::ByteWriter().u32(tab).u32(item).u32(qty).u32(1).take());
    return word(out.at(0), 1);
  };
  EXPECT_EQ(buy(0, 7001, 4), DEV_GOLD_INGOTS - 20);
  EXPECT_EQ(buy(0, 7002, 1), DEV_GOLD_INGOTS - 20);
  EXPECT_EQ(buy(0, 7001, 1000), DEV_GOLD_INGOTS - 20);
  EXPECT_EQ(buy(1, 7001, 1), DEV_GOLD_INGOTS - 20);
  EXPECT_TRUE(shop.mall_buy(core::Bytes(3, 0)).empty());
}

}  // namespace
}  // namespace ks2::devserver
