// The Mine War's run on a real store in a scratch folder, by an event calendar entry of the
// test's own (an hour a day from 20:00): the war begins with the opening, kills count for
// the killer's guild, the leader is told once a lead period, and the end crowns the leader
// for the Contested Mine (kept by the store), or nobody after a war without a kill.
#include "server/world/mine_doors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/chat/chat.h"
#include "rules/events/calendar.h"
#include "rules/events/table.h"
#include "rules/guilds/ranks.h"
#include "rules/mines/war.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

namespace guilds = rules::guilds;
namespace gf = guilds::test_fixture;
namespace mines = rules::mines;
using accounts::test_fixture::CHAR;
using core::Json;

struct MineWarRun : accounts::test_fixture::BagRig {
  void SetUp() override {
    BagRig::SetUp();
    put_json("events.json", Json::parse(R"({"events": {"mine_war": {"id": 90, "anchor": "2025-01-01",
        "every_days": 1, "times": ["20:00"], "minutes": 60}}})"));
    rules::events::testing::reset();
    mines::place_war(dir.path() / "mine_war.json");
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 100, 100}});
    start = *rules::events::next_start(*rules::events::event(mines::WAR_EVENT), 1'767'000'000.0);
  }
  void TearDown() override {
    mines::reload_war();
    rules::events::testing::reset();
    BagRig::TearDown();
  }
  // The System lines told to the character in play since the last look.
  std::vector<std::string> look(double now) {
    mine_war_look(players, now);
    std::vector<std::string> out;
    for (const Push& p : players.take(CHAR))
      if (const auto l = rules::chat::parse_line(p.body)) out.push_back(l->text);
    return out;
  }
  bool live() { return mine_war_live(); }

  test::TempDir dir;
  Players players;
  double start = 0;
  static constexpr std::int64_t NO_GUILD = 77;
  gf::Guilds store{gf::guild_json(1, "Ours", {{CHAR, "Ab", guilds::RANK_GUILD_MASTER}}),
                   gf::guild_json(2, "Theirs", {{900, "Zed", guilds::RANK_GUILD_MASTER}})};
};

TEST_F(MineWarRun, KillsCrownTheLeaderAtTheEnd) {
  EXPECT_TRUE(look(start - 10).empty());
  EXPECT_FALSE(live());
  EXPECT_FALSE(mine_war_kill(*store, CHAR, start - 5));
  EXPECT_TRUE(look(start + 1).empty());
  ASSERT_TRUE(live());
  EXPECT_EQ(mine_war_kill(*store, CHAR, start + 20), "Mine War: a kill for #GOurs#E (1 so far).");
  EXPECT_EQ(mine_war_kill(*store, 900, start + 30), "Mine War: a kill for #GTheirs#E (1 so far).");
  EXPECT_EQ(mine_war_kill(*store, CHAR, start + 40), "Mine War: a kill for #GOurs#E (2 so far).");
  EXPECT_EQ(mine_war_kill(*store, NO_GUILD, start + 50), std::string(mines::NO_GUILD_KILL));
  // The leader is told once for each lead period the war has run.
  EXPECT_EQ(look(start + mines::LEAD_SECONDS + 1),
            std::vector<std::string>{"#GOurs#E leads the Mine War with 2 kills!"});
  EXPECT_TRUE(look(start + mines::LEAD_SECONDS + 2).empty());
  // The opening over, the leader holds the Contested Mine, kept by the store.
  EXPECT_EQ(look(start + 3601), std::vector<std::string>{"#GOurs#E won the Mine War with 2 kills!"});
  EXPECT_FALSE(live());
  EXPECT_TRUE(look(start + 3602).empty());
  mines::reload_war();
  mines::place_war(dir.path() / "mine_war.json");
  const auto champion = mines::war_champion();
  ASSERT_TRUE(champion);
  EXPECT_EQ(champion->guild, 1);
  EXPECT_FALSE(live());
}

TEST_F(MineWarRun, AWarWithoutAKillLeavesNoChampion) {
  (void)look(start + 1);
  ASSERT_TRUE(mine_war_kill(*store, CHAR, start + 2));
  (void)look(start + 3601);
  ASSERT_TRUE(mines::war_champion());
  // The next day's war: nobody kills, and the mine stays sealed.
  const double next = start + 86'400;
  EXPECT_TRUE(look(next + 1).empty());
  EXPECT_TRUE(look(next + mines::LEAD_SECONDS + 1).empty());
  EXPECT_EQ(look(next + 3601), std::vector<std::string>{"Nobody won the Mine War this time."});
  EXPECT_FALSE(mines::war_champion());
}

}  // namespace
}  // namespace ks2::server::world
