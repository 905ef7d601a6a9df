// The development server's quest book over the development world's quests: accepts roll
// what each quest's feature needs, a solo quest is refused in a party, advances walk the
// stages and the errand's route, a wrong answer keeps the stage.
#include "tools/devserver/quests.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "rules/quests/wire.h"
#include "tests/support/temp_dir.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {
namespace {

namespace qw = rules::quests;
using core::Json;

const std::filesystem::path& world() {
  static TempDir dir;
  static const bool written = (devkit::world::write_world(dir.path()), true);
  (void)written;
  return dir.path();
}

core::Bytes action(std::uint32_t quest, std::uint32_t act, std::uint32_t fight = 0, std::uint32_t answer = 0) {
  core::ByteWriter w;
  w.u32(quest).u32(act);
  if (fight || answer) w.u32(fight);
  if (answer) w.u32(answer);
  return w.take();
}

TEST(DevQuestBook, AcceptsRollsAndAdvances) {
  devserver::QuestBook book(world());
  auto replies = book.table();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(qw::parse_snapshot(replies[0].body).size(), 1u);  // the first quest is under way

  replies = book.act(action(2, qw::ACTION_ACCEPT), false);
  const auto picks = qw::parse_picks(replies[1].body);
  ASSERT_EQ(picks.count(2), 1u);
  EXPECT_EQ(picks.at(2).suspects.size(), 3u);
  EXPECT_NE(picks.at(2).target, 0u);

  // Alone only: refused in a party, taken outside one.
  replies = book.act(action(4, qw::ACTION_ACCEPT), true);
  EXPECT_EQ(qw::parse_snapshot(replies[0].body).count(4), 0u);
  replies = book.act(action(4, qw::ACTION_ACCEPT), false);
  EXPECT_EQ(qw::parse_picks(replies[1].body).at(4).target, 2u);

  replies = book.act(action(5, qw::ACTION_ACCEPT), false);
  EXPECT_EQ(qw::parse_treasure(replies[2].body).at(5), (qw::Spot{1, 40, 60}));

  // The errand: a bought parcel at the first stop, a question at the second.
  replies = book.act(action(6, qw::ACTION_ACCEPT), false);
  EXPECT_EQ(qw::parse_picks(replies[1].body).at(6).suspects.size(), 4u);
  replies = book.act(action(6, qw::ACTION_ADVANCE), false);
  EXPECT_EQ(qw::parse_snapshot(replies[0].body).at(6).stage, 1u);
  EXPECT_EQ(qw::parse_picks(replies[1].body).at(6).target, 154u);
  replies = book.act(action(6, qw::ACTION_ADVANCE, 0, 3), false);  // wrong
  EXPECT_EQ(qw::parse_snapshot(replies[0].body).at(6).stage, 1u);
  replies = book.act(action(6, qw::ACTION_ADVANCE, 0, devserver::RIGHT_ANSWER), false);
  EXPECT_EQ(qw::parse_snapshot(replies[0].body).at(6).stage, 2u);
  replies = book.act(action(6, qw::ACTION_ADVANCE), false);
  EXPECT_EQ(qw::parse_snapshot(replies[0].body).at(6).state, qw::STATE_DONE);

  EXPECT_TRUE(book.act(core::Bytes{1, 2, 3}, false).empty());  // a body that does not read
}

}  // namespace
}  // namespace ks2::test
