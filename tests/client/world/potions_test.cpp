#include "client/world/potions.h"

#include <gtest/gtest.h>

#include "client/net/session/consts.h"
#include "core/json.h"
#include "rules/items/bag.h"
#include "tests/support/item_tables.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"

namespace ks2::client::world::potions {
namespace {

using core::Json;
using rules::items::RestoreBlock;

// Bag types: 200-point food (value 10), 500-point potion (50), 20% potion (5), two
// 300-point potions (40 and 30), an MP-only item, a restore-both item, a ward.
class PotionsTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    ItemTablesTest::SetUp();
    const auto item = [](std::int64_t id, std::int64_t value, Json restore) {
      Json e = entry(id, "Item " + std::to_string(id), value);
      e["restore"] = std::move(restore);
      return e;
    };
    Json ward = entry(20000, "Ward", 20);  // a monster-warding item
    put_items("items.json", Json::array({item(2001, 10, {{"hp", 200}}), item(2002, 50, {{"hp", 500}}),
                                         item(2003, 5, {{"hp_pct", 20}}), item(2004, 40, {{"hp", 300}}),
                                         item(2005, 30, {{"hp", 300}}), item(2006, 15, {{"mp", 400}}),
                                         item(2007, 60, {{"hp", 100}, {"mp", 100}}), ward}));
  }
  static void status(net::Session& s, std::int64_t hp, std::uint32_t max_hp, std::int64_t mp,
                     std::uint32_t max_mp) {
    net::session::Vitals v;
    v.hp = hp, v.max_hp = max_hp, v.mp = mp, v.max_mp = max_mp;
    s.vitals = v;
  }
  static void battle_pet(net::Session& s, std::int32_t hp, std::int32_t max_hp, std::int32_t mp,
                         std::int32_t max_mp) {
    net::session::Pet p;
    p.uid = 77, p.hp = hp, p.max_hp = max_hp, p.mp = mp, p.max_mp = max_mp;
    s.pets = {p};
    s.active_pet_uid = 77;
  }
};

TEST_F(PotionsTest, RestorePointsChooseAndStrongest) {
  EXPECT_EQ(restore_points(RestoreBlock{100, 0, 15, 0}, "hp", 1999), 399);
  EXPECT_EQ(restore_points(RestoreBlock{0, 0, 0, 1}, "mp", 50), 0);
  EXPECT_EQ(restore_points(RestoreBlock{0, 400, 0, 0}, "hp", 1000), 0);

  const Inventory bag{{1, {2001, 3}}, {2, {2002, 1}}, {3, {2003, 2}},
                      {4, {2004, 1}}, {5, {2005, 1}}, {6, {2006, 4}}};
  struct Case {
    const char* name;
    std::string_view bar;
    std::int64_t missing, max;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {"least waste among covering, cheaper on a tie", "hp", 300, 1000, 5u},
      {"nothing covers: the largest", "hp", 600, 1000, 2u},
      {"20% of 1000 ties the 200-point food: the cheaper", "hp", 150, 1000, 3u},
      {"a gap equal to the points is covered", "hp", 200, 1000, 3u},
      {"mp only from the mp item", "mp", 50, 1000, 6u},
  };
  for (const auto& c : cases) EXPECT_EQ(choose(bag, c.bar, c.missing, c.max), c.want) << c.name;
  // Equal points and value: the first slot met.
  EXPECT_EQ(choose({{8, {2005, 1}}, {9, {2005, 1}}}, "hp", 10, 1000), 8u);
  // Quantity 0 is skipped; a restore-both item serves either bar.
  EXPECT_EQ(choose({{1, {2002, 0}}, {2, {2007, 1}}}, "hp", 10, 1000), 2u);
  EXPECT_EQ(choose({{2, {2007, 1}}}, "mp", 10, 1000), 2u);
  EXPECT_FALSE(choose({{1, {2006, 1}}}, "hp", 10, 1000));
  EXPECT_EQ(strongest(bag, "hp", 1000), 2u);  // whatever is missing
  EXPECT_EQ(strongest({{9, {2005, 1}}, {4, {2005, 1}}}, "hp", 1000), 4u);
  EXPECT_FALSE(strongest({}, "hp", 1000));
}

TEST_F(PotionsTest, DrinkRefusalsAndTheUseItSends) {
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  std::vector<std::string> said;
  const Notify note = [&](std::string_view l) { said.emplace_back(l); };
  struct Case {
    const char* groove;
    std::function<void()> set;
    std::string line;
  };
  const Case refusals[] = {
      {"hp", [&] { s.active_pet_uid = 0; }, "No pet is set to Battle."},
      {"php", [&] { s.vitals.reset(); }, "Nothing to heal yet."},
      {"php", [&] { status(s, 0, 0, 0, 0); }, "Your HP is full."},
      {"pmp", [&] { status(s, 10, 100, 120, 100); }, "Your MP is full."},
      {"mp", [&] { battle_pet(s, 10, 10, 10, 10); }, "Your pet's MP is full."},
      {"php",
       [&] {
         status(s, 10, 100, 10, 100), s.inventory = {{1, {2006, 1}}};
       },
       "Nothing in the bag restores HP."},
  };
  for (const auto& c : refusals) {
    said.clear();
    c.set();
    EXPECT_FALSE(drink(s, c.groove, note)) << c.line;
    EXPECT_EQ(said, std::vector<std::string>{c.line});
  }
  EXPECT_THROW(drink(s, "xp"), std::invalid_argument);
  s.inventory = {{1, {2001, 1}}, {4, {2004, 1}}};
  status(s, 700, 1000, 0, 100);
  EXPECT_TRUE(drink(s, "php", note));
  battle_pet(s, 1, 500, 0, 10);
  EXPECT_TRUE(drink(s, "hp"));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].key(), std::make_pair(net::session::OP_STATUS, net::session::SUB_INVENTORY_USE));
  EXPECT_EQ(got[0].body, test::u32s({0, 4, 0}));   // 300 covers 300 missing
  EXPECT_EQ(got[1].body, test::u32s({0, 4, 77}));  // nothing covers 499: the largest
}

// Between equal stacks the one that came into the bag first is drunk, also when a later one
// landed in a lower slot.
TEST_F(PotionsTest, EqualStacksGoInTheOrderTheyCameIntoTheBag) {
  namespace ns = net::session;
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  s.update({test::frame(ns::OP_STATUS, ns::SUB_INVENTORY,
                        rules::items::inventory_snapshot_body(Json{{"4", {{"type", 2005}, {"qty", 1}}}}))});
  const core::Bytes added[] = {rules::items::occupancy_record(1, 2005, 1)};
  s.update({test::frame(ns::OP_STATUS, ns::SUB_INVENTORY_DELTA, rules::items::occupancy_frame_body(added))});
  ASSERT_EQ(s.inventory.size(), 2u);
  status(s, 700, 1000, 0, 100);
  EXPECT_TRUE(drink(s, "php"));
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].body, test::u32s({0, 4, 0}));
}

TEST_F(PotionsTest, ADrinkThatCannotBeSentSaysSo) {
  test::OfflineSession o;
  status(o.s, 10, 100, 0, 0);
  o.s.inventory = {{1, {2001, 1}}};
  std::vector<std::string> said;
  EXPECT_FALSE(drink(o.s, "php", [&](std::string_view l) { said.emplace_back(l); }));
  EXPECT_EQ(said, std::vector<std::string>{std::string(NOT_SENT)});
}

TEST_F(PotionsTest, TimedUseNotice) {
  test::OfflineSession o;
  EXPECT_EQ(timed_use_notice(20000, o.s, 5).back(), '.');
  EXPECT_NE(timed_use_notice(20000, o.s, 5), TEAR_MEMBER_NOTICE);  // no party
  o.s.party = net::session::PartyState{};
  o.s.party->id = 3;
  o.s.party->leader_id = 9;
  EXPECT_EQ(timed_use_notice(20000, o.s, 5), TEAR_MEMBER_NOTICE);
  EXPECT_NE(timed_use_notice(20000, o.s, 9), TEAR_MEMBER_NOTICE);  // the leader
}

TEST_F(PotionsTest, AutoPotFillsTheBarsItFoundLowOneItemPerSettle) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  AutoPot pot;
  EXPECT_EQ(pot.toggle(), AutoPot::BOTH);
  EXPECT_EQ(AutoPot::mode_text(pot.mode), "Auto-pot: character and pet.");
  s.inventory = {{1, {2001, 9}}};
  status(s, 899, 1000, 950, 1000);        // HP under 90%, MP over
  EXPECT_FALSE(pot.tick(s, 0.0, false));  // first sight of the maxima: records only
  pot.request();
  std::vector<std::string_view> drunk;
  // The injected clock: 0.1 s frames; the server's answers move the bars between steps.
  for (int frame = 0; frame < 40; ++frame) {
    if (auto bar = pot.tick(s, 0.1, frame == 5)) {
      drunk.push_back(*bar);
      s._pending_uses.clear();  // answered
      s.vitals->hp = std::min<std::int64_t>(1000, s.vitals->hp + 200);
      s.vitals->mp = 700;  // MP falling now is not served: it was not low at the start
    }
  }
  EXPECT_EQ(drunk, (std::vector<std::string_view>{"hp"}));  // 899 + 200 fills to 1000
  EXPECT_FALSE(pot.busy());
  // Exactly 90% is not topped up.
  status(s, 900, 1000, 1000, 1000);
  pot.request();
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(pot.tick(s, 0.1, false));
  // A rising maximum out of combat asks by itself; the pet's HP comes after the character's.
  battle_pet(s, 10, 500, 10, 10);
  s.vitals->max_hp = 1100;
  std::vector<std::pair<std::string_view, std::int64_t>> steps;
  for (int i = 0; i < 12; ++i)
    if (auto bar = pot.tick(s, 0.1, false)) {
      steps.emplace_back(*bar, s.battle_pet() ? 1 : 0);
      s._pending_uses.clear();
      if (s.vitals->hp < s.vitals->max_hp)
        s.vitals->hp = s.vitals->max_hp;
      else
        s.pets[0].hp = 500;
    }
  EXPECT_EQ(steps.size(), 2u);
  const auto got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[2].body, test::u32s({0, 1, 77}));
  // Off drops a running top-up; three presses come back to off.
  pot.request();
  EXPECT_EQ(pot.toggle(), AutoPot::CHAR);
  EXPECT_EQ(pot.toggle(), AutoPot::OFF);
  EXPECT_FALSE(pot.busy());
}

TEST_F(PotionsTest, AutoPotEndsOnAnUnsentUseAndCapsItsDrinks) {
  test::OfflineSession o;
  AutoPot pot(true);
  status(o.s, 10, 1000, 0, 0);
  o.s.inventory = {{1, {2001, 99}}};
  pot.request();
  EXPECT_FALSE(pot.tick(o.s, 1.0, false));
  EXPECT_FALSE(pot.busy());
  EXPECT_EQ(pot._drinks, 0);

  test::RequestRecorder rec(AutoPot::MAX_DRINKS);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  status(s, 10, 1000, 0, 0);
  s.inventory = {{1, {2001, 99}}};
  pot.request();
  int uses = 0;
  for (int i = 0; i < 100; ++i) {
    uses += pot.tick(s, 1.0, false).has_value();
    s._pending_uses.clear();  // each use answered, the bar unmoved
  }
  EXPECT_EQ(uses, AutoPot::MAX_DRINKS);  // the bar never moved: the cap ends it
  EXPECT_FALSE(pot.busy());
  // While a battle scene is up nothing runs down.
  pot.request();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(pot.tick(s, 1.0, true));
  EXPECT_DOUBLE_EQ(pot._wait, AutoPot::SETTLE);
}

// A drink waits for the answer of the one before it, however many settles pass: the bars it
// reads then hold that drink's heal. Each drink after the first is counted in its line; a
// drink the server never answers ends the top-up.
TEST_F(PotionsTest, AutoPotWaitsForEachDrinksAnswerAndCountsItsDrinks) {
  test::RequestRecorder rec(2);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  const auto bag = [](std::uint32_t qty) { return test::u32s({1, 1, 0, qty, 2001, 0, 0}); };
  s.update({test::frame(net::session::OP_STATUS, net::session::SUB_INVENTORY, bag(9))});
  status(s, 100, 1000, 0, 0);
  AutoPot pot(true);
  pot.request();
  int uses = 0;
  for (int i = 0; i < 10; ++i) uses += pot.tick(s, 0.1, false).has_value();
  ASSERT_EQ(uses, 1);
  for (int i = 0; i < 30; ++i) uses += pot.tick(s, 0.1, false).has_value();
  EXPECT_EQ(uses, 1) << "a second bottle went out before the first was answered";
  // The answer: the bag's delta, then the bar it moved.
  s.update({test::frame(net::session::OP_STATUS, net::session::SUB_INVENTORY_DELTA, bag(8))});
  s.vitals->hp = 300;
  for (int i = 0; i < 10 && uses < 2; ++i) uses += pot.tick(s, 0.1, false).has_value();
  EXPECT_EQ(uses, 2);
  EXPECT_EQ(pot._drinks, 2);
  EXPECT_EQ(AutoPot::drank_line("Red Potion", "hp", false, pot._drinks),
            "Auto-pot: drank a Red Potion (HP); 2 bottles so far.");
  // Never answered: the top-up gives up.
  for (int i = 0; i < 30 && pot.busy(); ++i) EXPECT_FALSE(pot.tick(s, 0.5, false));
  EXPECT_FALSE(pot.busy());
  EXPECT_EQ(rec.frames().size(), 2u);
}

// A bottle staged for an offer (a trade's row, a shop's listing) is never drunk: the top-up
// takes the next bag stack that restores the bar, and names what it drank; with only staged
// bottles it ends having drunk nothing.
TEST_F(PotionsTest, AutoPotNeverDrinksAStagedBottleAndNamesWhatItDrank) {
  test::RequestRecorder rec(1);
  ASSERT_TRUE(rec.ready());
  net::Session& s = rec.session();
  AutoPot pot(true);
  // The 500-point potion in slot 2 fits best, but it is staged; slot 5's food is free.
  s.inventory = {{2, {2002, 3}}, {5, {2001, 4}}};
  status(s, 500, 1000, 0, 0);
  pot.request();
  std::optional<std::string_view> bar;
  for (int i = 0; i < 10 && !bar; ++i) bar = pot.tick(s, 0.1, false, {2});
  ASSERT_TRUE(bar);
  EXPECT_EQ(*bar, "hp");
  EXPECT_EQ(pot.drunk, std::optional<std::uint32_t>(2001));
  ASSERT_EQ(rec.frames().size(), 1u);
  EXPECT_EQ(rec.frames()[0].body, test::u32s({0, 5, 0}));
  EXPECT_EQ(AutoPot::drank_line("Red Potion", "hp", false), "Auto-pot: drank a Red Potion (HP).");
  EXPECT_EQ(AutoPot::drank_line("Blue Potion", "mp", true), "Auto-pot: drank a Blue Potion (pet's MP).");
  // Every bottle staged: nothing to drink, the top-up is over.
  AutoPot held(true);
  held.request();
  for (int i = 0; i < 10; ++i) EXPECT_FALSE(held.tick(s, 0.1, false, {2, 5}));
  EXPECT_FALSE(held.busy());
}

}  // namespace
}  // namespace ks2::client::world::potions
