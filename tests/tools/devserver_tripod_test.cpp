// The Dragon Tripod on the development server over a real connection: a won wild fight on
// Amberfield's field, with the Tripod in the bag, draws a Warden Draught off the beaten
// training dummy (every roll hits under KS2_SHAPE_FORCE_DROP), told with the bag and a
// line; the draw that reaches the Tripod's charges spends it, and a win without a Tripod
// draws nothing; a Tripod spent in a full bag leaves its slot to what the bag was owed.
// The bag is kept across a restart.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "client/headless/player.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/store/services.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace sa = server::accounts;
using core::Json;

constexpr std::int64_t DRAUGHT = devkit::world::detail::DEV_ITEM_FIRST + 20;
constexpr std::int64_t STRONG_DRAUGHT = devkit::world::detail::DEV_ITEM_FIRST + 21;
constexpr std::int64_t SWORD = devkit::world::detail::DEV_ITEM_FIRST + 2;  // one to a slot

struct DragonTripod : ::testing::Test {
  void SetUp() override { start(); }
  void TearDown() override {
    p.reset();
    server.reset();
  }
  void start() {
    Options o = test::players_server(state.path());
    o.wild_fights = true;
    server = std::make_unique<DevServer>(o);
  }
  void enter() {
    p = test::dev_player(*server, 60.0);
    id = p->character().id;
  }
  template <class F>
  auto on_store(F&& f) {
    return test::on_stored(*server, id, [&](sa::CharacterStore& s, const std::string& who) {
      return f(s, who, *s.record(who, id));
    });
  }
  // What the bag and the record hold of the Tripod's: (draughts, tripods, absorbed).
  std::tuple<std::int64_t, std::int64_t, std::int64_t> held() {
    return on_store([](sa::CharacterStore&, const std::string&, const Json& c) {
      return std::tuple{sa::count_items(c, Json(DRAUGHT)) + sa::count_items(c, Json(STRONG_DRAUGHT)),
                        sa::count_items(c, Json(rules::shapeshift::DRAGON_TRIPOD)),
                        c.value("tripod_absorbed", std::int64_t{0})};
    });
  }
  // Out on the start map's field and back until a fight is won.
  void win() {
    const headless::Spot home = p->spot();
    bool won = false;
    for (int i = 0; i < 20 && !won; ++i)
      for (const headless::FightOutcome& f : p->walk({{home.x + 60, home.y}, home})) won = won || f.won();
    ASSERT_TRUE(won);
  }
  bool heard(std::string_view part) {
    return std::ranges::any_of(p->session().chat_lines, [&](const auto& l) {
      return l.from_id == 0 && l.text.find(part) != std::string::npos;
    });
  }

  test::WildField field;
  test::ScopedEnv forced{"KS2_SHAPE_FORCE_DROP", "1"};
  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> p;
  std::int64_t id = 0;
};

TEST_F(DragonTripod, AWonWildFightDrawsADraughtAndTheLastChargeSpendsTheTripod) {
  enter();
  const std::int64_t charges = sa::default_tripod_charges();
  const std::int64_t before = std::get<0>(held());
  ASSERT_EQ(std::get<1>(held()), 0);
  // Without a Tripod a win draws nothing.
  ASSERT_NO_FATAL_FAILURE(win());
  EXPECT_EQ(held(), std::tuple(before, std::int64_t{0}, std::int64_t{0}));

  // One Tripod, one draw short of its charges: the first win draws and spends it.
  on_store([&](sa::CharacterStore& s, const std::string& who, Json& c) {
    c["tripod_absorbed"] = charges - 2;
    return sa::add_item(s, who, id, rules::shapeshift::DRAGON_TRIPOD, 1).has_value();
  });
  ASSERT_NO_FATAL_FAILURE(win());
  p->wait_for("the first draught", [&] { return std::get<0>(held()) == before + 1; });
  EXPECT_EQ(held(), std::tuple(before + 1, std::int64_t{1}, charges - 1));
  p->wait_for("the draw told", [&] { return heard("The Dragon Tripod draws a "); });
  EXPECT_FALSE(heard("is spent"));
  ASSERT_NO_FATAL_FAILURE(win());
  p->wait_for("the second draught", [&] { return std::get<0>(held()) == before + 2; });
  EXPECT_EQ(held(), std::tuple(before + 2, std::int64_t{0}, std::int64_t{0}));
  p->wait_for("the Tripod spent told", [&] { return heard("The Dragon Tripod is spent."); });

  const auto kept = held();
  p.reset();
  server.reset();
  start();
  EXPECT_EQ(held(), kept);
}

// The last charge's draw into a full bag: the draught is owed, and the Tripod's spend leaves
// its slot, where what the bag was owed lands, told with the bag before the line.
TEST_F(DragonTripod, WhatTheFullBagWasOwedLandsWhereTheSpentTripodWas) {
  enter();
  const std::int64_t charges = sa::default_tripod_charges();
  std::optional<std::uint32_t> tripod;
  ASSERT_TRUE(on_store([&](sa::CharacterStore& s, const std::string& who, Json& c) {
    c["tripod_absorbed"] = charges - 1;
    // No draught stack to draw onto: the draw finds the bag full.
    Json& bag = c["inventory"];
    for (auto it = bag.begin(); it != bag.end();)
      if (const std::int64_t t = it->value("type", std::int64_t{0}); t == DRAUGHT || t == STRONG_DRAUGHT)
        it = bag.erase(it);
      else
        ++it;
    if (!sa::handed(sa::add_item(s, who, id, rules::shapeshift::DRAGON_TRIPOD, 1))) return false;
    sa::add_item(s, who, id, SWORD, 200);  // every slot taken
    s.record(who, id)->erase("owed_items");
    for (const auto& [slot, item] : s.record(who, id)->at("inventory").items())
      if (item.value("type", std::int64_t{0}) == rules::shapeshift::DRAGON_TRIPOD)
        tripod = static_cast<std::uint32_t>(std::stoul(slot));
    s.save(who);
    return tripod.has_value();
  }));
  ASSERT_NO_FATAL_FAILURE(win());
  p->wait_for("the Tripod spent told", [&] { return heard("The Dragon Tripod is spent."); });
  EXPECT_TRUE(p->session().inventory.contains(*tripod)) << "the Tripod's slot holds what was owed";
  EXPECT_TRUE(on_store([&](sa::CharacterStore&, const std::string&, const Json& c) {
    return core::member(c["inventory"], std::to_string(*tripod)).is_object();
  }));
}

}  // namespace
}  // namespace ks2::devserver
