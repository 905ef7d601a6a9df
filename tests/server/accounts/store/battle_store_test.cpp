// The accounts-backed store of a fight: the bag and pet calls, and a member's pay written
// whole or, when a part is refused, not at all; a pet gone from the page only loses its share.
#include "server/accounts/store/battle_store.h"

#include <gtest/gtest.h>

#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/reserve.h"
#include "tests/server/accounts/fixture.h"
#include "tests/support/battle_services.h"
#include "tests/support/combat_probe.h"
#include "tests/support/skills_catalog.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

struct BattleStoreTest : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override {
    create_character(*rig, id, "Ab", 0, 0);
    Json& c = rig->accounts()[id][0];
    c["level"] = 10;
    c["hp"] = 900;
    c["mp"] = 300;
    c["gold"] = 5;
    c["pets"] = Json::array({Json{{"uid", 1}, {"name", "Pup"}, {"level", 1}, {"lifespan", 10}}});
  }
  std::int64_t char_id() { return rig->accounts()[id][0]["id"].get<std::int64_t>(); }
  Json stored() { return *rig->find_character(id, char_id()); }
};

TEST_F(BattleStoreTest, APayIsWrittenWhole) {
  AccountsBattleStore store(*rig);
  combat::MemberPay p{.identity_hex = id,
                      .char_id = char_id(),
                      .gold = 300,
                      .grant_exp = true,
                      .exp = 1,
                      .hp = 500,
                      .mp = 40};
  p.pets.push_back({.uid = 1, .grant = false, .exp = 0, .hp = 7, .mp = 3, .deaths = 0});
  const std::optional<combat::MemberPaid> paid = store.pay(p);
  ASSERT_TRUE(paid);
  EXPECT_EQ(stored()["gold"], 305);
  EXPECT_EQ(stored()["hp"], 500);
  ASSERT_EQ(paid->pets.size(), 1u);
  ASSERT_TRUE(paid->pets[0].record);
  EXPECT_EQ((*paid->pets[0].record)["hp"], 7);
  EXPECT_EQ((*paid->pets[0].record)["lifespan"], 9);
  EXPECT_EQ(store.find_pet(id, char_id(), 1)->value("lifespan", 0), 9);
  EXPECT_EQ(store.pet_count(id, char_id()), 1);
}

// A believed fight rumour: the store peeks what one more doubled win would leave, and a pay
// that names the rumour spends that win with the rest; with no believed rumour a pay that
// names one writes nothing at all.
TEST_F(BattleStoreTest, APayThatDoublesAWinSpendsTheRumourWithIt) {
  AccountsBattleStore store(*rig);
  const Json rumour{{"id", 22008}};
  rig->accounts()[id][0]["rumors"] = {{"22008", {{"spread", 1}, {"believed", true}, {"fights_left", 2}}}};
  EXPECT_EQ(store.rumor_left(id, char_id(), rumour), 1);
  combat::MemberPay p{.identity_hex = id, .char_id = char_id(), .gold = 10, .hp = 500, .mp = 40};
  p.rumor = rumour;
  ASSERT_TRUE(store.pay(p));
  EXPECT_EQ(stored()["rumors"]["22008"]["fights_left"], 1);
  EXPECT_EQ(stored()["gold"], 15);
  EXPECT_EQ(store.rumor_left(id, char_id(), rumour), 0);
  ASSERT_TRUE(store.pay(p));
  EXPECT_FALSE(stored()["rumors"].contains("22008")) << "the last doubled win strikes it";
  EXPECT_EQ(store.rumor_left(id, char_id(), rumour), std::nullopt);
  const Json before = stored();
  EXPECT_FALSE(store.pay(p));
  EXPECT_EQ(stored(), before);
}

// The bars the fight left are topped up from the reserve, which keeps what they could not take.
TEST_F(BattleStoreTest, AFightsBarsDrawOnTheReserve) {
  AccountsBattleStore store(*rig);
  ASSERT_TRUE(add_reserve(*rig, id, char_id(), "mp", 10000));
  ASSERT_TRUE(store.pay(combat::MemberPay{.identity_hex = id, .char_id = char_id(), .hp = 500, .mp = 40}));
  const std::int64_t max_mp = rig->services().char_stats(stored()).max_mp;
  ASSERT_GT(max_mp, 40);
  EXPECT_EQ(stored()["hp"], 500) << "no HP in the reserve";
  EXPECT_EQ(stored()["mp"], max_mp);
  const Json left = stored();
  EXPECT_EQ(reserve_of(&left)["mp"], 10000 - (max_mp - 40));
}

TEST_F(BattleStoreTest, APetGoneFromThePageLosesOnlyItsOwnShare) {
  AccountsBattleStore store(*rig);
  combat::MemberPay p{.identity_hex = id, .char_id = char_id(), .gold = 300, .hp = 1};
  p.pets.push_back({.uid = 77, .grant = true, .exp = 50, .hp = 4, .mp = 4});
  p.pets.push_back({.uid = 1, .grant = false, .exp = 0, .hp = 7, .mp = 3});
  const std::optional<combat::MemberPaid> paid = store.pay(p);
  ASSERT_TRUE(paid);
  EXPECT_EQ(stored()["gold"], 305);
  ASSERT_EQ(paid->pets.size(), 2u);
  EXPECT_FALSE(paid->pets[0].record);
  EXPECT_EQ(paid->pets[0].levels, 0);
  ASSERT_TRUE(paid->pets[1].record);
  EXPECT_EQ((*paid->pets[1].record)["lifespan"], 9);
  EXPECT_EQ(store.pet_count(id, char_id()), 1);
  EXPECT_FALSE(store.pay(combat::MemberPay{.identity_hex = id, .char_id = 999}));
}

TEST_F(BattleStoreTest, TheBag) {
  AccountsBattleStore store(*rig);
  rig->accounts()[id][0]["inventory"] = Json{{"4", Json{{"type", 30}, {"qty", 2}}}};
  const std::optional<combat::BagEntry> e = store.bag_entry(id, char_id(), 4);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->type, 30);
  EXPECT_EQ(e->qty, 2);
  EXPECT_FALSE(store.consume_item(id, char_id(), 4, 1, 31)) << "another type";
  EXPECT_TRUE(store.consume_item(id, char_id(), 4, 1, 30));
  EXPECT_EQ(store.bag_entry(id, char_id(), 4)->qty, 1);
  EXPECT_FALSE(store.bag_entry(id, char_id(), 5));
}

// A fight settled over the real store: nothing is handed out, and nothing is on disk,
// until the one save that holds the whole pay is written.
TEST_F(BattleStoreTest, ASettlementIsOnDiskWholeBeforeItsBodiesGoOut) {
  ks2::test::SkillCatalog catalog;
  catalog.write(Json::array());
  AccountsBattleStore store(*rig);
  ks2::test::PlainBattleServices services;
  services.store_ = &store;
  rules::rng::Scripted rng({std::uint64_t{0}});
  combat::BattleSetup setup;
  setup.identity_hex = id;
  setup.character = stored();
  setup.monsters = {Json{{"id", 1}, {"name", "Wolf"}, {"hp", 10}, {"atk", 1}, {"spd", 1}, {"file", 3}}};
  setup.wild = true;
  combat::Battle battle(services, rng, std::move(setup));
  probe(battle).exp_band() = Json{{"floor", 1}, {"ceiling", 99}};
  std::optional<combat::Battle::Settled> got;
  battle.finish_all(combat::END_VICTORY, [&](combat::Battle::Settled s) { got = std::move(s); });
  EXPECT_FALSE(got);
  EXPECT_EQ(stored()["gold"], 2505) << "paid in memory";
  EXPECT_EQ(std::filesystem::exists(rig.path()) ? rig.text().find("2505") : std::string::npos,
            std::string::npos)
      << "not yet on disk";
  rig.advance(3.0);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->bodies.size(), 1u);
  rig.open();  // the process comes back from what is on disk
  EXPECT_EQ(stored()["gold"], 2505) << "the whole pay was on disk before the body went out";
}

}  // namespace
}  // namespace ks2::server::accounts
