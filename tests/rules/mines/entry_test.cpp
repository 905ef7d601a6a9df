/*
 * Checks who may enter the guild-held mines and the line that tells a member which mines the guild
 * holds. The answers join three sources: the guild list, the Guild War's crown and the Mine War's
 * champion, the last two kept in stores that the fixture points at temporary files through
 * environment variables. Each test first reads the answers with no winner recorded, then records
 * winners and reads them again.
 */
#include "rules/mines/entry.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "rules/guilds/store.h"
#include "rules/guildwar/store.h"
#include "rules/mines/war.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::mines {
namespace {

using core::Json;
using namespace guilds::test_fixture;

class MineEntry : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KS2_GUILD_WAR_PATH", (dir / "guild_war.json").c_str(), 1);
    ::setenv("KS2_MINE_WAR_PATH", (dir / "mine_war.json").c_str(), 1);
    // Both stores are reloaded once the variables are set, so that they take the temporary paths.
    guildwar::reload();
    reload_war();
  }
  void TearDown() override {
    guildwar::reload();
    reload_war();
    ::unsetenv("KS2_GUILD_WAR_PATH");
    ::unsetenv("KS2_MINE_WAR_PATH");
  }
  // Writes the champion straight into the store, with no war fought. The name is always Stone,
  // whatever guild is given.
  void mine_champion(std::int64_t guild) {
    war_store().change([&](Json& d) {
      d["champion"] = Json{{"guild", guild}, {"name", "Stone"}, {"kills", 3}};
    });
  }
  test::TempDir dir;
  Guilds g{guild_json(12, "Stone", {{7, "Ann", 0}}), guild_json(13, "Elm", {{8, "Bo", 0}, {10, "Dev", 1}})};
  Json ann = Json{{"id", 7}, {"guild", 12}};
  Json bo = Json{{"id", 8}, {"guild", 13}};
  Json lone = Json{{"id", 9}};
  Json dev = Json{{"id", 10}, {"guild", 13}, {"gm", true}};
};

TEST_F(MineEntry, RefusalsForCharacters) {
  EXPECT_EQ(refusal_for(*g, &lone, 3), std::nullopt);
  // A null character counts as one with no guild and no pass: the regular mine is open to it, the
  // super mine is not.
  EXPECT_EQ(refusal_for(*g, nullptr, 34), std::nullopt);
  EXPECT_EQ(refusal_for(*g, nullptr, 37), std::string(REFUSE_SUPER));
  EXPECT_EQ(refusal_for(*g, nullptr, 95), std::string(REFUSE_CONTESTED));
  // The last argument says that the Mine War is on. The contested mine then asks only for some
  // guild, so Bo of Elm gets in and a character without one does not.
  EXPECT_EQ(refusal_for(*g, nullptr, 95, true), std::string(REFUSE_WAR_NO_GUILD));
  EXPECT_EQ(refusal_for(*g, &dev, 37), std::nullopt);
  EXPECT_EQ(refusal_for(*g, &dev, 95, true), std::nullopt);
  EXPECT_EQ(refusal_for(*g, &bo, 95, true), std::nullopt);
  guildwar::crown(12, "Stone");
  mine_champion(12);
  EXPECT_EQ(refusal_for(*g, &ann, 37), std::nullopt);
  EXPECT_EQ(refusal_for(*g, &bo, 37), std::string(REFUSE_SUPER));
  EXPECT_EQ(refusal_for(*g, &ann, 95), std::nullopt);
  EXPECT_EQ(refusal_for(*g, &bo, 95), "The Contested Mine belongs to Stone, the Mine War's winners");
}

TEST_F(MineEntry, GuildMinesLines) {
  const std::string super = "Super Mine (Dragonspine Mine)", contested = "Contested Mine (Redstone Mine)";
  const std::string war_open =
      "The Mine War is on: the " + contested + " is open to every guild until it ends";
  const std::string none = " holds no mine of its own. The " + super +
                           " answers to the Guild War's champions, the " + contested +
                           " to the Mine War's winners";
  EXPECT_EQ(guild_mines_line(*g, &lone), MINES_NO_GUILD);
  EXPECT_EQ(guild_mines_line(*g, &ann), "Stone" + none);
  // The gm mark lets Dev into both mines, yet the line speaks only of what the guild holds.
  EXPECT_EQ(guild_mines_line(*g, &dev), "Elm" + none) << "no developer's pass";
  EXPECT_EQ(guild_mines_line(*g, &ann, true), war_open);
  mine_champion(12);
  EXPECT_EQ(guild_mines_line(*g, &ann), "Stone holds the " + contested + ". Every member may go in");
  guildwar::crown(12, "Stone");
  EXPECT_EQ(guild_mines_line(*g, &ann),
            "Stone holds the " + super + " and the " + contested + ". Every member may go in");
  // While the war is on, the contested mine leaves the list of held mines even for its champion,
  // since it is open to every guild.
  EXPECT_EQ(guild_mines_line(*g, &ann, true),
            "Stone holds the " + super + ". Every member may go in. " + war_open);
  EXPECT_EQ(guild_mines_line(*g, &bo, true), war_open);
}

}  // namespace
}  // namespace ks2::rules::mines
