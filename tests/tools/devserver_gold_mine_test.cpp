// The Gold Mine on the development server over real connections: the guide beside the
// spawn takes a character down to the mine, where its own chests stand, seen and opened by
// it alone; every chest opened pays its share of the trip's gold, which the purse holds in
// full across a restart. A believed gold mine rumour doubles a trip's gold, told to everyone
// in play, and a trip whose owner leaves the game is gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "rules/events/wire.h"
#include "rules/rumors/rumors.h"
#include "server/accounts/character/growth.h"
#include "server/world/spawns.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devkit/devworld_parts.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace ev = rules::events;
namespace sa = server::accounts;
namespace world = devkit::world;
using core::Json;
using server::world::Trip;

constexpr std::int64_t EVENT = world::detail::DEV_GOLD_MINE_EVENT;
constexpr std::int64_t MINE = world::detail::DEV_GOLD_MINE_MAP;

struct GoldMine : ::testing::Test {
  void SetUp() override { start(); }
  void TearDown() override {
    digby.reset();
    p.reset();
    server.reset();
  }
  void start() { server = std::make_unique<DevServer>(test::players_server(state.path())); }
  std::int64_t enter() {
    headless::Options o = test::player_options(*server);
    o.timeout = 60.0;
    p = std::make_unique<headless::Player>(o);
    p->connect();
    p->log_in();
    return p->enter().id;
  }
  std::int64_t gold(std::int64_t who) {
    return test::on_stored(
        *server, who, [&](sa::CharacterStore& s, const std::string& i) { return sa::gold_for(s, i, who); });
  }
  // The trip of `owner` as the board holds it (no chests: none runs).
  Trip trip(std::int64_t owner) {
    return server->core().call([&] {
      const Trip* t = server->core().event_spawns().trip(owner);
      return t ? *t : Trip{};
    });
  }
  // Walks from the spawn to the guide, asks for the trip (the Gold Mine's, or the Ashes
  // Pit's) and waits to stand in its mine.
  static void go_down(headless::Player& who, std::int64_t event = EVENT, std::int64_t map = MINE) {
    who.walk({{world::GREY_DRAGON_SPOT.x, world::GREY_DRAGON_SPOT.y + 20},
              {world::GOLD_MINE_GUIDE_SPOT.x, world::GOLD_MINE_GUIDE_SPOT.y + 20}});
    ASSERT_TRUE(who.session().talk(world::detail::DEV_GOLD_MINE_GUIDE));
    ASSERT_TRUE(who.session().event_request(static_cast<std::uint32_t>(event), ev::ACTION_ENTER));
    who.wait_for("the mine", [&] {
      const auto& at = who.session().relocation;
      return at && at->map == static_cast<std::uint32_t>(map);
    });
  }
  // The stored rumour of `item` believed by `who`.
  void believe(std::int64_t who, std::int64_t item) {
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    test::on_stored(*server, who, [&](sa::CharacterStore& s, const std::string& identity) {
      (*s.record(identity, who))["rumors"][std::to_string(item)] =
          Json{{"spread", now}, {"heard", Json::array()}, {"believers", 5}, {"believed", true}};
      s.save(identity);
      return true;
    });
  }
  // The chest ids the client was pushed on the mine's map.
  static std::set<std::int64_t> seen(headless::Player& who) {
    std::set<std::int64_t> ids;
    const auto it = who.session().event_spawn_sets.find({EVENT, MINE});
    if (it != who.session().event_spawn_sets.end())
      for (const auto& s : it->second.spawns) ids.insert(s.id);
    return ids;
  }
  static std::set<std::int64_t> ids(const Trip& t) {
    std::set<std::int64_t> out;
    for (const auto& c : t.chests) out.insert(c.id);
    return out;
  }
  static std::size_t lines(headless::Player& who, const std::string& head, const std::string& tail = {}) {
    return static_cast<std::size_t>(std::ranges::count_if(who.session().chat_lines, [&](const auto& l) {
      return l.from_id == 0 && l.text.starts_with(head) && l.text.ends_with(tail);
    }));
  }

  test::TempDir state;
  std::unique_ptr<DevServer> server;
  std::unique_ptr<headless::Player> p, digby;
};

TEST_F(GoldMine, OnesOwnChestsPayTheTripsWholeGoldKeptAcrossARestart) {
  const std::int64_t me = enter();
  const std::int64_t before = gold(me);
  go_down(*p);
  const Trip mine = trip(me);
  ASSERT_EQ(mine.chests.size(), static_cast<std::size_t>(world::detail::DEV_GOLD_MINE_CHESTS));
  EXPECT_EQ(mine.total, world::detail::DEV_GOLD_MINE_GOLD);
  EXPECT_EQ(mine.map, MINE);
  p->wait_for("the chests", [&] { return seen(*p) == ids(mine); });

  // A second character believes the gold mine rumour: its own trip holds twice the gold,
  // the rumour is spent and everyone in play hears it.
  digby = test::own_player(*server, "goldmine", "Digby", true);
  const std::int64_t other = digby->character().id;
  believe(other, rules::rumors::GOLD_MINE_RUMOR);
  const std::int64_t other_before = gold(other);
  go_down(*digby);
  const Trip theirs = trip(other);
  EXPECT_EQ(theirs.total, 2 * world::detail::DEV_GOLD_MINE_GOLD);
  const std::string told = rules::rumors::came_line(rules::rumors::GOLD_MINE_RUMOR, "Digby");
  ASSERT_FALSE(told.empty());
  p->wait_for("the rumour come true", [&] { return lines(*p, told) > 0; });
  EXPECT_FALSE(
      test::stored_record(*server, other)["rumors"].contains(std::to_string(rules::rumors::GOLD_MINE_RUMOR)));

  // Each sees its own chests only; a click on the other's is refused with nothing moved.
  digby->wait_for("its chests", [&] { return seen(*digby) == ids(theirs); });
  const auto& target = mine.chests.front();
  digby->walk({{static_cast<std::uint32_t>(target.x), static_cast<std::uint32_t>(target.y)}});
  const std::uint64_t pushed = digby->session().spawns_version;
  ASSERT_TRUE(digby->session().event_fight(EVENT, target.id));
  digby->wait_for("the refusal", [&] { return digby->session().spawns_version != pushed; });
  EXPECT_EQ(ids(trip(me)), ids(mine));
  EXPECT_EQ(gold(other), other_before);
  EXPECT_TRUE(std::ranges::none_of(ids(mine), [&](std::int64_t id) { return seen(*digby).contains(id); }));
  EXPECT_TRUE(std::ranges::none_of(ids(theirs), [&](std::int64_t id) { return seen(*p).contains(id); }));

  // Leaving the game ends a trip.
  digby->quit();
  p->wait_for("the other's trip gone", [&] { return trip(other).chests.empty(); });

  // Every chest opened: its gold told, the trip over, the whole of it in the purse.
  std::size_t opened = 0;
  for (const auto& chest : mine.chests) {
    p->walk({{static_cast<std::uint32_t>(chest.x), static_cast<std::uint32_t>(chest.y)}});
    ASSERT_TRUE(p->session().event_fight(EVENT, chest.id));
    ++opened;
    p->wait_for("chest " + std::to_string(chest.id),
                [&] { return lines(*p, "You found ", " gold.") == opened; });
  }
  EXPECT_TRUE(trip(me).chests.empty());
  p->wait_for("no chest left", [&] { return seen(*p).empty(); });
  EXPECT_EQ(gold(me), before + world::detail::DEV_GOLD_MINE_GOLD);

  digby.reset();
  p.reset();
  server.reset();
  start();
  EXPECT_EQ(enter(), me);
  EXPECT_EQ(gold(me), before + world::detail::DEV_GOLD_MINE_GOLD);
  EXPECT_TRUE(trip(me).chests.empty());
}

// The same guide takes a character down to the Ashes Pit, whose own rumour, believed,
// doubles that trip's gold, is spent and told to everyone in play.
TEST_F(GoldMine, TheAshesPitsRumourDoublesATripDownThePit) {
  const std::int64_t me = enter();
  believe(me, rules::rumors::ASHES_PIT_RUMOR);
  go_down(*p, world::detail::DEV_ASHES_PIT_EVENT, world::detail::DEV_ASHES_PIT_MAP);
  const Trip pit = trip(me);
  EXPECT_EQ(pit.map, world::detail::DEV_ASHES_PIT_MAP);
  EXPECT_EQ(pit.total, 2 * world::detail::DEV_GOLD_MINE_GOLD);
  const std::string told = rules::rumors::came_line(rules::rumors::ASHES_PIT_RUMOR, p->character().name);
  ASSERT_FALSE(told.empty());
  p->wait_for("the rumour come true", [&] { return lines(*p, told) > 0; });
  EXPECT_FALSE(
      test::stored_record(*server, me)["rumors"].contains(std::to_string(rules::rumors::ASHES_PIT_RUMOR)));
}

}  // namespace
}  // namespace ks2::devserver
