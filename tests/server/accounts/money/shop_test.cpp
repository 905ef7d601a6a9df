/*
 * Buys, sells and drops items against a character's bag and purse, pays for guild shop goods with
 * Service Rate, and keeps each week's list of war fighters bought. Most tests are tables that set
 * bag and gold anew for each row and compare the refusal, the purse and the bag. Refusals are
 * returned as text constants, and the order of the checks decides which one a player hears. The
 * first test also makes the disk fail, to show that a purchase stands only once it is written.
 */
#include "server/accounts/money/shop.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "core/files.h"
#include "rules/bank.h"
#include "rules/guilds/store.h"
#include "rules/items/shops.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

struct Shop : BagRig {
  Json plain(std::int64_t type, std::int64_t qty) { return Json{{"type", type}, {"qty", qty}}; }
};

TEST_F(Shop, APurchaseThatCannotBeWrittenIsPutBackAndRefusedUntilWritesSucceed) {
  live()["gold"] = 500;
  bag() = Json::object();
  // Brings the files level with the 500 gold and the empty bag before any fault is set.
  rig->save(id);
  ASSERT_EQ(buy_item(*rig, id, CHAR, RED, 2, 10).refusal, std::nullopt);
  {
    // The store's folder answers writes with ENOSPC until the block ends.
    core::WriteFault full(rig.path().parent_path(), ENOSPC);
    // Repeated so that a failed purchase can't add up: each try would cost 30, yet the purse must
    // stay at 500 - 20 = 480 and the stack at 2.
    for (int attempt = 0; attempt < 3; ++attempt) {
      const Bought got = buy_item(*rig, id, CHAR, RED, 3, 10);
      EXPECT_EQ(got.refusal, std::string(REFUSE_NOT_WRITTEN));
      EXPECT_TRUE(got.slots.empty());
      EXPECT_EQ(live()["gold"], 480);
      EXPECT_EQ(bag()["0"], plain(RED, 2));
      EXPECT_FALSE(rig->writable());
    }
  }
  // What a kill leaves now: the first purchase, none of the refused ones.
  Rig after(3.0, false);
  // Copied before anything else is saved, so the copy holds what the failed writes left on disk.
  fs::copy(rig.path().parent_path(), after.path().parent_path(), fs::copy_options::recursive);
  after.open();
  EXPECT_EQ(after->record(id, CHAR)->at("gold"), 480);
  EXPECT_EQ(after->record(id, CHAR)->at("inventory")["0"], plain(RED, 2));
  // Served again once the disk takes writes.
  EXPECT_EQ(buy_item(*rig, id, CHAR, RED, 3, 10).refusal, std::nullopt);
  EXPECT_TRUE(rig->writable());
  // The same purchase goes through now, once: 480 - 3 x 10 = 450.
  EXPECT_EQ(live()["gold"], 450);
}

TEST_F(Shop, BuyingTestsFundsThenRoomInOrder) {
  struct Case {
    const char* name;
    std::int64_t gold;
    std::int64_t fill;  // swords from slot 0
    std::int64_t qty;
    std::int64_t price;
    std::optional<std::string_view> refusal;
    std::int64_t gold_after;
  };
  // Two such factors make 2^80, which 64 bits can't hold. The total must count as more than the
  // purse and not wrap to a small number.
  const std::int64_t big = std::int64_t{1} << 40;
  // Quantity and price are judged first, then gold, then room. That is why an empty purse with a
  // quantity of 0 hears REFUSE_NOTHING_TO_BUY, and 5 gold with a full bag hears REFUSE_NO_GOLD.
  const std::vector<Case> cases{
      {"nothing to buy before any gold is looked at", 0, 0, 0, 10, REFUSE_NOTHING_TO_BUY, 0},
      {"a negative price is nothing to buy", 100, 0, 1, -5, REFUSE_NOTHING_TO_BUY, 100},
      {"a purse equal to the total buys", 150, 0, 15, 10, std::nullopt, 0},
      {"short of gold with a full bag hears the gold", 5, 96, 1, 10, REFUSE_NO_GOLD, 5},
      {"enough gold and a full bag", 500, 96, 1, 10, REFUSE_BAG_FULL, 500},
      {"a total past 64 bits", 500, 0, big, big, REFUSE_NO_GOLD, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    fill(c.fill);
    live()["gold"] = c.gold;
    const Json before_bag = bag();
    const auto saves_before = saves();
    const Bought got = buy_item(*rig, id, CHAR, RED, c.qty, c.price);
    EXPECT_EQ(got.refusal, c.refusal ? std::optional<std::string>(std::string(*c.refusal)) : std::nullopt);
    EXPECT_EQ(live()["gold"], c.gold_after);
    if (c.refusal) {
      EXPECT_EQ(bag(), before_bag);
      EXPECT_EQ(saves(), saves_before);
      EXPECT_TRUE(got.slots.empty());
    } else {
      EXPECT_EQ(got.slots, std::vector<std::int64_t>{0});
      EXPECT_EQ(bag()["0"], plain(RED, c.qty));
      EXPECT_GT(saves(), saves_before);
    }
  }
  const Bought missing = buy_item(*rig, id, 99, RED, 1, 1);
  // With no such character there is no record to hand back, so the field is empty besides the
  // refusal.
  EXPECT_FALSE(missing.record);
  EXPECT_EQ(missing.refusal, std::string(NO_CHARACTER));
}

TEST_F(Shop, GuildShopSpendsServiceRateNotGold) {
  using namespace rules::guilds::test_fixture;
  Json g = guild_json(7, "Hawks", {{CHAR, "Ab", 0}});
  g["members"][std::to_string(CHAR)]["service"] = 100;
  Guilds guilds(g);
  live()["gold"] = 40;
  live()["guild"] = 7;

  // 11 x 10 = 110 is more than the member's service of 100, while the 10 x 10 bought next uses it
  // up exactly. The 40 gold would cover neither, so the second purchase proves that the purse is
  // not asked.
  EXPECT_EQ(buy_item(*rig, id, CHAR, RED, 11, 10, true, guilds.store.get()).refusal,
            std::string(REFUSE_NO_SERVICE));
  EXPECT_FALSE(bag().contains("0"));
  const Bought got = buy_item(*rig, id, CHAR, RED, 10, 10, true, guilds.store.get());
  EXPECT_EQ(got.refusal, std::nullopt);
  EXPECT_EQ(live()["gold"], 40);
  EXPECT_EQ(bag()["0"], plain(RED, 10));
  // The guild file is read next, so the store's pending change has to be written out first.
  guilds->flush();
  EXPECT_EQ(guilds.file()["guilds"]["7"]["members"][std::to_string(CHAR)]["service_spent"], 100);
  // Out of a guild, or without the guild store, there is no Service Rate at all.
  EXPECT_EQ(buy_item(*rig, id, CHAR, RED, 1, 0, true, nullptr).refusal, std::string(REFUSE_NO_SERVICE));
  // The purchase before this one has a price of 0 and is refused as well, so it is the lack of a
  // guild store that decides, not the sum.
  EXPECT_EQ(buy_item(*rig, id, CHAR, RED, 1, 1, true, nullptr).refusal, std::string(REFUSE_NO_SERVICE));
}

TEST_F(Shop, WarFightersCountOneWeek) {
  create_character(*rig, id, "Cd", 0, 0);  // id 3
  note_war_fighter(*rig, id, CHAR, 901, "w1");
  note_war_fighter(*rig, id, 3, 902, "w1");
  note_war_fighter(*rig, id, CHAR, 903, "w1");
  // The answer goes character by character, not in the order of the notes: both of CHAR's fighters
  // come before the 902 noted between them.
  EXPECT_EQ(war_fighters_bought(*rig, id, "w1"), (std::vector<std::int64_t>{901, 903, 902}));
  // A note for a new week replaces that character's old list, so 901 and 903 are gone from w1,
  // while the other character's 902 stays until it notes a later week.
  note_war_fighter(*rig, id, CHAR, 904, "w2");
  EXPECT_EQ(war_fighters_bought(*rig, id, "w1"), std::vector<std::int64_t>{902});
  EXPECT_EQ(war_fighters_bought(*rig, id, "w2"), std::vector<std::int64_t>{904});
  EXPECT_EQ(live()["war_shop"], (Json{{"week", "w2"}, {"types", {904}}}));
}

TEST_F(Shop, DroppingTakesTheWholeStack) {
  // A sack with potions in it can be dropped and its contents go with it, although selling a
  // filled sack is refused.
  bag()["0"] = Json{{"type", 49196}, {"qty", 1}, {"sack", {{"0", plain(RED, 5)}}}};
  bag()["1"] = plain(23001, 1);
  EXPECT_EQ(drop_item(*rig, id, CHAR, 5).refusal, std::string(REFUSE_EMPTY_SLOT));
  EXPECT_EQ(drop_item(*rig, id, CHAR, 1).refusal, std::string(REFUSE_QUEST_DROP));
  EXPECT_EQ(drop_item(*rig, id, CHAR, 0).refusal, std::nullopt);
  EXPECT_EQ(bag(), (Json{{"1", plain(23001, 1)}}));
}

TEST_F(Shop, SellingTrustsNoCount) {
  // Read from the item rules, so the expected sums follow the price there and no figure is fixed
  // here.
  const std::int64_t price = rules::items::sell_price(RED);
  const std::int64_t purse_max = rules::bank::PURSE_MAX;
  const std::string purse_full(*rules::bank::line(rules::bank::CODE_PURSE_FULL));
  struct Case {
    const char* name;
    Json entry;
    std::int64_t gold;
    std::int64_t qty;
    std::optional<std::string> refusal;
    std::int64_t sold;
  };
  // A count above the stack is cut to it, so 2^40 sells 5. The purse limit refuses the sale as a
  // whole: at PURSE_MAX - price one potion brings the purse exactly to the limit, and asking for
  // two sells none, not one.
  const std::vector<Case> cases{
      {"a count of 0", plain(RED, 5), 0, 0, std::string(REFUSE_NOTHING_TO_SELL), 0},
      {"a count of -1", plain(RED, 5), 0, -1, std::string(REFUSE_NOTHING_TO_SELL), 0},
      {"a count of 2^40 sells the stack", plain(RED, 5), 0, std::int64_t{1} << 40, std::nullopt, 5},
      {"part of a stack", plain(RED, 5), 0, 2, std::nullopt, 2},
      {"a sack with contents", Json{{"type", 49196}, {"qty", 1}, {"sack", {{"0", plain(23001, 1)}}}}, 0, 1,
       std::string(REFUSE_SACK_NOT_EMPTY), 0},
      {"a Gem Sack with gems in it", Json{{"type", 21085}, {"qty", 1}, {"mined", 3}}, 0, 1,
       std::string(REFUSE_SACK_NOT_EMPTY), 0},
      {"a Sealed Red Packet with gold in it", Json{{"type", 981}, {"qty", 1}, {"packet", 5000}}, 0, 1,
       std::string(REFUSE_PACKET_SEALED), 0},
      {"a quest item", plain(23001, 1), 0, 1, std::string(REFUSE_QUEST_ITEM), 0},
      {"a purse at PURSE_MAX", plain(RED, 5), purse_max, 1, purse_full, 0},
      {"a purse one sale short of PURSE_MAX", plain(RED, 5), purse_max - price, 1, std::nullopt, 1},
      {"a purse past PURSE_MAX after the sale", plain(RED, 5), purse_max - price, 2, purse_full, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json{{"4", c.entry}};
    live()["gold"] = c.gold;
    const auto saves_before = saves();
    const Sold got = sell_item(*rig, id, CHAR, 4, c.qty);
    EXPECT_EQ(got.refusal, c.refusal);
    EXPECT_EQ(got.sold, c.sold);
    EXPECT_EQ(got.paid, c.sold * price);
    EXPECT_EQ(live()["gold"], c.gold + c.sold * price);
    if (c.refusal) {
      EXPECT_EQ(bag(), (Json{{"4", c.entry}}));
      EXPECT_EQ(saves(), saves_before);
    } else if (c.sold == 5) {
      EXPECT_FALSE(bag().contains("4"));
    } else {
      EXPECT_EQ(bag()["4"]["qty"], 5 - c.sold);
    }
  }
  EXPECT_EQ(sell_item(*rig, id, CHAR, 60, 1).refusal, std::string(REFUSE_EMPTY_SLOT));
}

// A shop row is bought at the table's price; a row past the shop, a shop not there and a
// war shop are refused with nothing moved. A counted sale refuses a count the stack lacks.
TEST_F(Shop, AShopRowIsBoughtAtTheTablesPriceAndASaleCountsTheStack) {
  put_items("items.json", Json::array({entry(RED, "Red Potion")}));
  put_json("shops.json", Json::parse(R"({"shops": [{"id": 4, "items": [{"type": 20001, "price": 30}]},
    {"id": 5, "war": true, "items": [{"type": 20001, "price": 3}]}]})"));
  live()["gold"] = 100;
  bag() = Json::object();
  // Row 0 of shop 4 costs 30 a piece, so two leave 100 - 60 = 40. The caller passes shop, row and
  // count but no price.
  EXPECT_FALSE(buy_from_shop(*rig, id, CHAR, 4, 0, 2).refusal);
  EXPECT_EQ(live()["gold"], 40);
  EXPECT_EQ(bag()["0"], plain(RED, 2));
  // Shop 4 has a single row, so row 1 is past its end; shop 9 in the next call is not in the
  // table. Both get the same answer.
  EXPECT_EQ(buy_from_shop(*rig, id, CHAR, 4, 1, 1).refusal, std::string(REFUSE_NOTHING_TO_BUY));
  EXPECT_EQ(buy_from_shop(*rig, id, CHAR, 9, 0, 1).refusal, std::string(REFUSE_NOTHING_TO_BUY));
  // The 40 gold would pay the price of 3, but a war shop doesn't sell for gold through this call.
  EXPECT_EQ(buy_from_shop(*rig, id, CHAR, 5, 0, 1).refusal, std::string(REFUSE_NO_SERVICE));
  EXPECT_EQ(live()["gold"], 40);
  // Unlike sell_item, which cuts the count to the stack, sell_counted refuses 3 out of a stack of
  // 2. It also has its own answer for an empty slot, REFUSE_NOT_IN_BAG.
  EXPECT_EQ(sell_counted(*rig, id, CHAR, 0, 3).refusal, std::string(REFUSE_BAD_COUNT));
  EXPECT_EQ(sell_counted(*rig, id, CHAR, 0, 0).refusal, std::string(REFUSE_BAD_COUNT));
  EXPECT_EQ(sell_counted(*rig, id, CHAR, 7, 1).refusal, std::string(REFUSE_NOT_IN_BAG));
  EXPECT_EQ(bag()["0"], plain(RED, 2));
  EXPECT_EQ(sell_counted(*rig, id, CHAR, 0, 2).sold, 2);
  EXPECT_FALSE(bag().contains("0"));
}

}  // namespace
}  // namespace ks2::server::accounts
