// Marlo, the development world's stall keeper, in a whole conversation read back through
// the client's own session: she walks in a little after the entry, her stall (opened on her
// stored bag at the world's listing prices) is browsed and bought from through the request
// layer, the buyer's stored purse paying hers and her stored bag giving the goods; a little
// after the first look another buyer takes a listing, so the browser sees the stall change;
// opened again, her stock is restocked first.
#include "tools/devserver/market.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver/stored_play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

struct MarketTest : ::testing::Test {
  MarketTest() : p(*env.shared, test_rig::ZAREDIR) {}
  void feed(const std::vector<Reply>& out) {
    for (const Reply& r : out) p.o.feed(r.opcode, r.subop, r.body);
  }
  // A stored figure of the character `who` (the player's, or Marlo's with her own identity).
  std::int64_t stored(const StoredCharacter& who, const char* key) {
    return env.edit([&](auto& store) {
      return store.record(who.identity, who.id)->at(key).template get<std::int64_t>();
    });
  }
  // How many of `type` Marlo's stored bag holds.
  std::int64_t keeper_holds(std::int64_t type) {
    return env.edit([&](auto& store) {
      const StoredCharacter marlo = stall_keeper(store);
      std::int64_t n = 0;
      for (const auto& [slot, e] : store.record(marlo.identity, marlo.id)->at("inventory").items())
        if (e.value("type", std::int64_t{0}) == type) n += e.value("qty", std::int64_t{0});
      return n;
    });
  }
  test_rig::StoredWorld env;
  test_rig::StoredPlay p;
};

constexpr std::int64_t RED_POTION = 7001;

TEST_F(MarketTest, MarlosStallSellsFromHerStoredBagAndChangesUnderTheBrowser) {
  const auto start = Clock::now();
  feed(p.play.tick(start + STALL_KEEPER_AFTER + std::chrono::milliseconds(10)));
  ASSERT_TRUE(p.o.s.players.contains(STALL_KEEPER_ID));
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BROWSE, u32s({STALL_KEEPER_ID}));
  ASSERT_TRUE(p.o.s.vendor_stall);
  ASSERT_EQ(p.o.s.vendor_stall->items.size(), 3u);
  // Her first listing: the ten Red Potions her stored bag holds, at 15 each.
  const auto [slot, type, qty, price] = p.o.s.vendor_stall->items[0];
  EXPECT_EQ(type, RED_POTION);
  EXPECT_EQ(qty, 10u);
  EXPECT_EQ(price, 15u);
  ASSERT_EQ(keeper_holds(RED_POTION), 10);
  const StoredCharacter me = env.stored(test_rig::ZAREDIR);
  const StoredCharacter marlo = env.edit([](auto& store) { return stall_keeper(store); });
  const std::int64_t before = stored(me, "gold"), hers = stored(marlo, "gold");
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, slot, 2}));
  EXPECT_EQ(p.o.s.poll_vendor_answers().back(), (ns::VendorAnswer{ns::VENDOR_OK, 2, "Red Potion"}));
  EXPECT_EQ(stored(me, "gold"), before - 30);
  EXPECT_EQ(p.o.s.gold, static_cast<std::uint32_t>(before - 30));
  EXPECT_EQ(stored(marlo, "gold"), hers + 30) << "the price goes into her stored purse";
  EXPECT_EQ(keeper_holds(RED_POTION), 8) << "the goods leave her stored bag";
  EXPECT_EQ(std::get<2>(p.o.s.vendor_stall->items[0]), 8u);
  // Another buyer takes the first listing while the character looks, out of her bag too.
  ASSERT_TRUE(p.play.due());
  feed(p.play.tick(Clock::now() + RIVAL_BUYER_AFTER + std::chrono::milliseconds(10)));
  ASSERT_EQ(p.o.s.vendor_stall->items.size(), 2u);
  EXPECT_EQ(keeper_holds(RED_POTION), 0);
  EXPECT_EQ(stored(marlo, "gold"), hers + 30 + 8 * 15);
  p.send(ns::OP_WORLD, ns::SUB_VENDOR_BUY, u32s({STALL_KEEPER_ID, ns::VENDOR_KIND_ITEM, slot, 1}));
  EXPECT_EQ(p.o.s.poll_vendor_answers().back().code, ns::VENDOR_SOLD);
  EXPECT_EQ(stored(me, "gold"), before - 30);
  // Her stall opened again (once it closed): her script restocked her bag first.
  const std::size_t listed = env.core->call([&] {
    env.core->players().stand(STALL_KEEPER_ID, std::nullopt);
    open_marlos_stall(env.core->characters(), env.core->players(), env.w.stall());
    return env.core->players().stall(STALL_KEEPER_ID)->items.size();
  });
  EXPECT_EQ(listed, 3u);
  EXPECT_EQ(keeper_holds(RED_POTION), 10);
}

// The stall table is read at start-up: one that is missing or does not read stops the
// server with a message naming the file and what is wrong.
TEST(StallTable, AMissingOrBadTableIsRefusedWithItsReason) {
  const std::string good = R"({"items": [{"type": 7001, "qty": 2, "price": 5}],
                                "pet": {"species": 1, "level": 3, "name": "Bramble", "price": 9}})";
  const StallListing read = parse_stall(good);
  EXPECT_EQ(read.items, (std::vector<StallListing::Item>{{7001, 2, 5}}));
  EXPECT_EQ(read.pet, (StallListing::Pet{1, 3, "Bramble", 9}));
  EXPECT_FALSE(parse_stall(R"({"items": []})").pet);
  struct Case {
    const char* text;
    const char* says;
  };
  const Case bad[] = {
      {"not json", "parse"},
      {R"({"rows": []})", "no \"items\" list"},
      {R"({"items": [7001]})", "item row 1 is not an object"},
      {R"({"items": [{"type": 7001, "price": 5}]})", "item row 1 has no whole number \"qty\""},
      {R"({"items": [{"type": 7001, "qty": 1, "price": 0}]})", "item row 1's \"price\" is 0"},
      {R"({"items": [{"type": 7001, "qty": 1, "price": 5000000000}]})", "\"price\" is 5000000000"},
      {R"({"items": [], "pet": {"species": 1, "level": 3, "price": 9}})", "no name"},
      {R"({"items": [], "pet": {"species": 1, "level": 0, "name": "B", "price": 9}})", "\"level\" is 0"},
  };
  for (const Case& c : bad) {
    try {
      parse_stall(c.text);
      ADD_FAILURE() << c.text << " was read";
    } catch (const core::DecodeError& e) {
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << ": " << e.what();
    }
  }
  // A world folder without the table, or with a bad one, does not start.
  test::TempDir dir;
  core::write_atomic(dir.path() / "data" / "npcs.json", R"({"npcs": []})");
  try {
    DevWorld w(dir.path());
    ADD_FAILURE() << "a world without its stall table was read";
  } catch (const core::NotFoundError& e) {
    EXPECT_NE(std::string(e.what()).find("stall.json cannot be read"), std::string::npos) << e.what();
  }
  core::write_atomic(dir.path() / "data" / "stall.json", R"({"items": {}})");
  try {
    DevWorld w(dir.path());
    ADD_FAILURE() << "a world with a bad stall table was read";
  } catch (const core::DecodeError& e) {
    EXPECT_NE(std::string(e.what()).find("stall.json does not read: the stall table holds no \"items\" list"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
}  // namespace ks2::devserver
