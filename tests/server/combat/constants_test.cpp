// The codes that cross the fight wire: the flags without a gap, the rows' command lists.
#include <gtest/gtest.h>

#include <algorithm>

#include "proto/version.h"
#include "server/combat/battle.h"

namespace ks2::server::combat {
namespace {

// The order of the array is itself under test: the flag at index i must be bit i. A flag put in
// the middle of the list would move the ones after it and fail here, so a new one belongs at the
// end with the next free bit.
TEST(CombatConstants, FlagsAreThePowersOfTwoInOrderAndTheRowsKeepToTheirCommands) {
  const std::uint32_t flags[] = {
      FLAG_MISS,        FLAG_CRIT,      FLAG_DEFENDED,  FLAG_DIED,       FLAG_DODGED,   FLAG_CAPTURED,
      FLAG_UNCATCHABLE, FLAG_PETS_FULL, FLAG_STATUS_ON, FLAG_STATUS_OFF, FLAG_RESISTED, FLAG_HEAL,
      FLAG_SUPPRESSED,  FLAG_REFLECTED, FLAG_MANA,      FLAG_WEAK,       FLAG_BERSERK,  FLAG_NO_MP,
      FLAG_COMBO,       FLAG_DISOBEY,   FLAG_COUNTER,   FLAG_PIERCE,     FLAG_PROTECT,  FLAG_COUNTDOWN};
  for (std::size_t i = 0; i < std::size(flags); ++i) EXPECT_EQ(flags[i], 1u << i) << i;
  // BERSERK sits at index 16 and COUNTDOWN at 23, so these are 1 << 16 and 1 << 23, written out as
  // literals.
  EXPECT_EQ(FLAG_BERSERK, 65536u);
  EXPECT_EQ(FLAG_COUNTDOWN, 8388608u);
  auto holds = [](const auto& list, std::uint32_t c) {
    return std::find(list.begin(), list.end(), c) != list.end();
  };
  for (std::uint32_t c : {CMD_STATUS, CMD_RECALL}) EXPECT_FALSE(holds(PLAYER_COMMANDS, c)) << c;
  for (std::uint32_t c : {CMD_FLEE, CMD_CAPTURE, CMD_STATUS}) EXPECT_FALSE(holds(PET_COMMANDS, c)) << c;
  EXPECT_EQ(LOYALTY_FACE, 63u);
  EXPECT_EQ(CMD_CHANGE, 9u);
  // The packing format and the record size are separate constants, so a field added to one needs
  // the other changed with it.
  EXPECT_EQ(packed_size(EVENT_FORMAT), EVENT_RECORD);
  EXPECT_EQ(Battle::PER_UNIT, 1u);
  EXPECT_EQ(Battle::TURN_WAIT, 1u);
}

TEST(CombatConstants, EveryAdmittedClientReadsTheCountdownEvents) {
  // The countdown's version is one the server's oldest admitted client has reached.
  EXPECT_LE(proto::version::parse(COUNTDOWN_VERSION), proto::version::parse(proto::version::MIN_SUPPORTED));
  EXPECT_TRUE(proto::version::supported(proto::version::VERSION));
  // With the comparison above, this makes the countdown's version strictly older than the minimum,
  // not equal to it.
  EXPECT_FALSE(proto::version::supported(COUNTDOWN_VERSION));
}

}  // namespace
}  // namespace ks2::server::combat
