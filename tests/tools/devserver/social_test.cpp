// The development server's social desk, read back through the client's own session: the
// answer to a challenge aimed at Sable (and silence for anyone else), and the crystal's
// roll after a practice fight with the acknowledgement of its pick. Her friend notice goes
// through the friend store (devserver_friends_test.cpp).
#include "tools/devserver/social.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "rules/petres.h"
#include "rules/pvp/pvp.h"
#include "tests/support/mirror_frames.h"
#include "tools/devserver/pets.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace pr = rules::petres;

core::Bytes u32s(std::initializer_list<std::uint32_t> xs) {
  core::ByteWriter w;
  for (auto x : xs) w.u32(x);
  return w.take();
}

struct Desk {
  void feed(const std::vector<Reply>& replies) {
    for (const Reply& r : replies) o.feed(r.opcode, r.subop, r.body);
  }
  void send(std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    const auto f = test::frame(op, sub, std::move(body));
    ASSERT_TRUE(SocialDesk::serves(f));
    feed(desk.handle(f));
  }
  test::OfflineSession o;
  SocialDesk desk{Clock::time_point{} + std::chrono::seconds(5)};
};

TEST(SocialDesk, AChallengeAimedAtSable) {
  Desk d;
  d.send(ns::OP_WORLD, ns::SUB_PVP_CHALLENGE, u32s({VISITOR_ID}));
  const auto refused = d.o.s.poll_pvp_notices();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(rules::pvp::line(refused[0].code, refused[0].name, refused[0].value),
            "That player cannot be challenged.");
  // Anyone else, or a short body: no answer. A friend request is not the desk's.
  EXPECT_TRUE(d.desk.handle(test::frame(ns::OP_WORLD, ns::SUB_PVP_CHALLENGE, u32s({42}))).empty());
  EXPECT_TRUE(d.desk.handle(test::frame(ns::OP_WORLD, ns::SUB_PVP_CHALLENGE, core::Bytes{1, 2})).empty());
  EXPECT_FALSE(SocialDesk::serves(test::frame(ns::OP_WORLD, ns::SUB_FRIEND_ADD, u32s({VISITOR_ID}))));
}

TEST(SocialDesk, TheCrystalsRollAndItsPick) {
  Desk d;
  // No roll waits: a pick is not answered.
  EXPECT_TRUE(
      d.desk.handle(test::frame(ns::OP_STATUS_TABLE, ns::SUB_STONE_CHOICE, pr::choice_body(3))).empty());
  d.feed(d.desk.fight_over());
  EXPECT_TRUE(d.desk.fight_over().empty());  // one roll until it is answered
  const auto rolls = d.o.s.poll_pet_rolls();
  ASSERT_EQ(rolls.size(), 1u);
  EXPECT_EQ(rolls[0].pet_uid, DEV_FOX_UID);
  EXPECT_EQ(rolls[0].grade, 3u);
  EXPECT_NE(rolls[0].can_add, 0u);
  EXPECT_NE(rolls[0].can_save, 0u);
  d.send(ns::OP_STATUS_TABLE, ns::SUB_STONE_CHOICE, pr::choice_body(pr::CHOICE_ADD, DEV_FOX_UID));
  const auto acks = d.o.s.poll_pet_stone_acks();
  ASSERT_EQ(acks.size(), 1u);
  EXPECT_EQ(acks[0].code, pr::ACK_OK);
  EXPECT_EQ(acks[0].action, pr::CHOICE_ADD);
  EXPECT_EQ(acks[0].text, "The crystal's lines settle into your pet.");
}

}  // namespace
}  // namespace ks2::devserver
