/*
 * Checks how a mute is counted and how it is lifted, by a game master or at the character's own
 * request. The offence count outlives the mute and decides the terms of the next request. A
 * refused request must leave the gold alone.
 */
#include "server/accounts/character/mute.h"

#include <gtest/gtest.h>

#include "rules/chat/chat.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

struct Mute : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  Json& live() { return rig->accounts()[id][0]; }
};

TEST_F(Mute, MutesCountOnceAndUnmutesKeepTheCount) {
  test::LogCapture log;
  const Json first = *mute_character(*rig, id, 2, "spam\nline");
  EXPECT_EQ(first["mute"]["offenses"], 1);
  EXPECT_EQ(first["mute"]["since"], rig->now());
  // The line break in the reason is logged as a backslash and an n, so the entry stays on one
  // line.
  EXPECT_TRUE(log.contains("mute: char=2 muted (spam\\nline), offense 1", "ks2.accounts"));
  log.clear();
  // Muting a muted character is no new offence: the count stays at 1 and nothing is logged.
  EXPECT_EQ((*mute_character(*rig, id, 2, "again"))["mute"]["offenses"], 1);
  EXPECT_TRUE(log.lines().empty());
  const Outcome lifted = unmute_character(*rig, id, 2, true);
  EXPECT_FALSE(lifted.refusal);
  // "since" goes and "offenses" stays, which is how the next mute comes to 2.
  EXPECT_EQ((*lifted.record)["mute"], Json::parse(R"({"offenses":1})"));
  EXPECT_TRUE(log.contains("unmute: char=2 unmuted by a GM (offenses 1)", "ks2.accounts"));
  EXPECT_EQ(unmute_character(*rig, id, 2, true).refusal, std::string(rules::chat::UNMUTE_NOT_MUTED));
  rig.loop.fake_clock().advance(50);
  const Json second = *mute_character(*rig, id, 2, "x");
  EXPECT_EQ(second["mute"]["offenses"], 2);
  EXPECT_EQ(second["mute"]["since"], rig->now());
  EXPECT_FALSE(mute_character(*rig, id, 9, "x"));
  EXPECT_FALSE(unmute_character(*rig, id, 9).record);
}

TEST_F(Mute, OwnRequestsWaitAndPay) {
  mute_character(*rig, id, 2, "spam");
  live()["gold"] = 99999;
  rig.loop.fake_clock().advance(510);  // 90 s of the 600 s wait left
  // The 90 seconds left are rounded up to whole minutes, giving 2.
  EXPECT_EQ(unmute_character(*rig, id, 2).refusal, "You must wait 2 minutes before you can be unmuted.");
  rig.loop.fake_clock().advance(90);
  // Exactly 600 seconds are enough to end the wait. The gold is then one short of the price.
  EXPECT_EQ(unmute_character(*rig, id, 2).refusal, "Unmute costs 100,000 gold. You do not have it.");
  EXPECT_EQ(live()["gold"], 99999);
  live()["gold"] = 100000;
  test::LogCapture log;
  const Outcome paid = unmute_character(*rig, id, 2);
  EXPECT_FALSE(paid.refusal);
  EXPECT_EQ((*paid.record)["gold"], 0);
  EXPECT_TRUE(log.contains("unmuted for 100000 gold (offenses 1)", "ks2.accounts"));
  // Past the table of terms only a game master lifts it, and takes no gold.
  live()["mute"] = Json{{"offenses", 10}};
  mute_character(*rig, id, 2, "eleventh");
  live()["gold"] = 5;
  // No time has passed since this mute, yet the answer is the game-master line and not the wait,
  // so that check comes first.
  EXPECT_EQ(unmute_character(*rig, id, 2).refusal, std::string(rules::chat::UNMUTE_GM_ONLY));
  EXPECT_FALSE(unmute_character(*rig, id, 2, true).refusal);
  EXPECT_EQ(live()["gold"], 5);
}

}  // namespace
}  // namespace ks2::server::accounts
