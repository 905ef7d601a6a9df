// The Guild War's steps on real stores: a character store, a guild store of two guilds and
// the war's store in a scratch folder, its clock a file the test sets; the lines the steps
// tell go to the players in play.
#include "server/world/guild_war.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "rules/chat/chat.h"
#include "rules/guilds/ranks.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/store.h"
#include "server/accounts/record.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

namespace guilds = rules::guilds;
namespace gf = guilds::test_fixture;
namespace war = rules::guildwar;
using accounts::test_fixture::CHAR;

struct GuildWarSteps : accounts::test_fixture::BagRig {
  void SetUp() override {
    BagRig::SetUp();
    war::reset_clock();
    at(t.reg_open + 60);
    war::place(dir.path() / "guild_war.json");
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 100, 100}});
  }
  void TearDown() override {
    war::reload();
    war::reset_clock();
    BagRig::TearDown();
  }
  void at(double epoch) {
    now = epoch;
    core::write_atomic(clock_file, fmt::format("{:.3f}\n", epoch));
  }
  void step() { catch_up_war(*rig, *store, players, now); }
  // The System lines waiting for the character in play.
  std::vector<std::string> told() {
    std::vector<std::string> out;
    for (const Push& p : players.take(CHAR))
      if (const auto l = rules::chat::parse_line(p.body)) out.push_back(l->text);
    return out;
  }

  test::TempDir dir;
  std::filesystem::path clock_file = dir.path() / "clock";
  test::ScopedEnv clock_env{"KS2_GUILD_WAR_CLOCK", clock_file.string()};
  war::Times t = war::times("2026-01-09");
  double now = 0;
  gf::Guilds store{gf::guild_json(1, "Ours", {{CHAR, "Ab", guilds::RANK_GUILD_MASTER}}),
                   gf::guild_json(2, "Theirs", {{900, "Zed", guilds::RANK_GUILD_MASTER}})};
  Players players;
};

TEST_F(GuildWarSteps, TheRegistrationIsTheHeadsAlone) {
  const struct {
    const char* what;
    std::int64_t who;
    bool done;
    std::string_view text;
  } cases[] = {{"no guild", 77, false, war::REFUSE_NO_GUILD},
               {"the head", CHAR, true, ""},
               {"again", CHAR, false, war::REFUSE_REGISTERED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WarRegistration r = register_for_war(*store, c.who);
    EXPECT_EQ(r.done, c.done);
    if (!c.text.empty()) EXPECT_EQ(r.text, c.text);
  }
  EXPECT_TRUE(war::registered(1));
}

TEST_F(GuildWarSteps, TheBracketIsDrawnThePairingToldOnceAndTheChampionCrowned) {
  ASSERT_TRUE(register_for_war(*store, CHAR).done);
  ASSERT_TRUE(war::register_guild(*guilds::get(*store, 2)).first);
  // Before the registration closes nothing is drawn.
  step();
  EXPECT_TRUE(war::doc(now)["rounds"].empty());
  at(t.reg_close + 1);
  step();
  EXPECT_EQ(war::doc(now)["rounds"].size(), 1u);
  // An hour before the Finals their pairing is told to everyone in play, once.
  at(t.rounds[3].announce + 1);
  step();
  const auto lines = told();
  const std::string paired[] = {war::pairing_line(3, "Ours", "Theirs"),
                                war::pairing_line(3, "Theirs", "Ours")};
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) {
    return l == paired[0] || l == paired[1];
  })) << lines.size();
  step();
  EXPECT_TRUE(told().empty());
  // Once the Finals are over a champion reigns.
  at(t.rounds[3].end + 1);
  step();
  ASSERT_TRUE(war::champion());
  EXPECT_TRUE(war::champion()->guild == 1 || war::champion()->guild == 2);
  EXPECT_FALSE(told().empty());  // the Finals' result line
}

}  // namespace
}  // namespace ks2::server::world
