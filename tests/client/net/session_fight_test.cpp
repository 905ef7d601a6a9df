// The fight family's bodies: the fight end with its pet part, gold and talent, and what
// a fight end too short to read does (nothing queued, no hold, a log line).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "core/error.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::u32s;
using ::testing::IsEmpty;

Bytes end_body(std::size_t size) {
  Bytes b = test::cat({u32s({1, 500, 1, 31, 0xFFFFFFFF, 40, 4}), u32s({9, 70, 0, 12, 80, 0xFFFFFFFF, 300}),
                       u32s({250, 6}), Bytes(8, 0xAB)});
  b.resize(size);
  return b;
}

TEST(FightEnd, ReadsAsFarAsTheBodyGoes) {
  const FightEnd base = parse_fight_end(end_body(28));
  EXPECT_EQ(base.mode, 1u);
  EXPECT_EQ(base.exp, 500u);
  EXPECT_EQ(base.hp, -1);
  EXPECT_EQ(base.unspent, 4u);
  EXPECT_FALSE(base.pet);
  EXPECT_EQ(base.gold, 0u);
  EXPECT_EQ(base.talent, 0u);
  EXPECT_FALSE(parse_fight_end(end_body(55)).pet);

  const FightEnd pet = parse_fight_end(end_body(56));
  ASSERT_TRUE(pet.pet);
  EXPECT_EQ(*pet.pet, (PetOutcome{9, 70, 0, 12, 80, -1, 300}));
  EXPECT_EQ(pet.gold, 0u);
  EXPECT_EQ(parse_fight_end(end_body(60)).gold, 250u);
  EXPECT_EQ(parse_fight_end(end_body(60)).talent, 0u);
  EXPECT_EQ(parse_fight_end(end_body(64)).talent, 6u);
  EXPECT_EQ(parse_fight_end(end_body(70)), parse_fight_end(end_body(64)));

  Bytes no_pet = end_body(64);
  std::fill(no_pet.begin() + 28, no_pet.begin() + 56, 0);
  ASSERT_TRUE(parse_fight_end(no_pet).pet);  // a zero tail is a pet part with uid 0
  EXPECT_EQ(parse_fight_end(no_pet).pet->uid, 0u);
  EXPECT_THROW(parse_fight_end(end_body(27)), core::DecodeError);
}

// A fight end that cannot be read must not start holding the system lines: the hold
// would only end when a battle scene closes, and none follows a frame that was dropped.
TEST(FightEnd, ShortBodyIsDroppedAndLoggedWithoutAHold) {
  test::LogCapture log;
  test::OfflineSession o;
  o.s.hold_spoils = true;
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(27));
  EXPECT_THAT(o.s.poll_fight_events(), IsEmpty());
  EXPECT_FALSE(o.s.held_spoils);
  EXPECT_TRUE(log.contains("dropped frame 0x0c/0x24", "ks2.session"));
  o.feed(OP_ACTION, SUB_FIGHT_END, end_body(64));  // the session keeps going
  const auto events = o.s.poll_fight_events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].end.talent, 6u);
  EXPECT_TRUE(o.s.held_spoils);
}

}  // namespace
}  // namespace ks2::client::net::session
