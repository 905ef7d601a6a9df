/*
 * Seals gold from the purse into a Red Packet and opens sealed packets back into the purse.
 * Sealing turns the last packet of a stack into a sealed one where it lies, but splits one off a
 * larger stack and so needs a free slot. Opening removes the packet and pays its sum, unless that
 * would take the purse past PURSE_MAX. Both tests compare the whole record after a refusal, so no
 * gold or packet may move in part.
 */
#include "server/accounts/money/packets.h"

#include <gtest/gtest.h>

#include "rules/bank.h"
#include "rules/items/seam.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

constexpr std::int64_t PACKET = 21062;
constexpr std::int64_t SEALED = 981;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

struct Packets : BagRig {};

TEST_F(Packets, SealingTestsEverythingBeforeThePurse) {
  struct Case {
    const char* name;
    std::int64_t qty;     // Red Packets in slot 7
    std::int64_t others;  // swords filling every other slot (96: all)
    std::int64_t gold;
    std::int64_t amount;
    std::string refusal;
    // The slot where the sealed packet ends up: 7 when the single packet is sealed in place, 0
    // when one is split off a stack of 3 into the first free slot.
    std::optional<std::int64_t> slot;
  };
  const std::int64_t two_billion = 2'000'000'000;
  // The sum is judged first, from 1 to 2,000,000,000, then the gold, then the room: with 5 gold
  // against a sum of 10 and no free slot, the answer is about the gold. For 2,000,000,001 the
  // purse holds three times two billion, so the refusal can't come from lack of gold.
  const std::vector<Case> cases{
      {"1 gold", 1, 0, 10, 1, "", 7},
      {"2,000,000,000 gold", 1, 0, two_billion, two_billion, "", 7},
      {"0 gold", 1, 0, 10, 0, std::string(PACKET_AMOUNT), std::nullopt},
      {"a negative sum", 1, 0, 10, -5, std::string(PACKET_AMOUNT), std::nullopt},
      {"2,000,000,001 gold", 1, 0, 3 * two_billion, two_billion + 1, std::string(PACKET_AMOUNT),
       std::nullopt},
      {"the last packet in a full bag", 1, 96, 10, 10, "", 7},
      {"a stack with a free slot", 3, 0, 10, 10, "", 0},
      {"a stack and no free slot", 3, 96, 10, 10, std::string(rules::items_seam::BAG_FULL), std::nullopt},
      {"short of gold and no free slot", 3, 96, 5, 10, std::string(PACKET_NO_GOLD), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    // Slot 7 is kept for the packets, so 96 here means 95 swords and a full bag.
    for (std::int64_t s = 0; s < c.others; ++s)
      if (s != 7) bag()[std::to_string(s)] = plain(SWORD, 1);
    bag()["7"] = plain(PACKET, c.qty);
    live()["gold"] = c.gold;
    const Json before = live();
    const Sealed got = seal_packet(*rig, id, CHAR, 7, c.amount);
    EXPECT_EQ(got.refusal, c.refusal);
    EXPECT_EQ(got.slot, c.slot);
    if (c.slot) {
      EXPECT_EQ(bag()[std::to_string(*c.slot)], (Json{{"type", SEALED}, {"qty", 1}, {"packet", c.amount}}));
      EXPECT_EQ(live()["gold"], c.gold - c.amount);
      if (c.qty > 1) {
        EXPECT_EQ(bag()["7"]["qty"], c.qty - 1);
      }
    } else {
      EXPECT_EQ(live(), before);
    }
  }
  // A potion in the slot and a character not on the account get the same answer, PACKET_NONE.
  bag() = Json{{"7", plain(RED, 1)}};
  EXPECT_EQ(seal_packet(*rig, id, CHAR, 7, 1).refusal, PACKET_NONE);
  EXPECT_EQ(seal_packet(*rig, id, 42, 7, 1).refusal, PACKET_NONE);
}

TEST_F(Packets, OpeningNeverPassesThePurseMax) {
  const std::int64_t purse_max = rules::bank::PURSE_MAX;
  const std::string purse_full(*rules::bank::line(rules::bank::CODE_PURSE_FULL));
  struct Case {
    const char* name;
    Json entry;
    std::int64_t gold;
    // No value means nothing was opened, while 0 means a packet without a sum was opened and used
    // up. An unsealed Red Packet gives neither gold nor a refusal text.
    std::optional<std::int64_t> got;
    std::optional<std::string> refusal;
  };
  // A purse of PURSE_MAX - 500 takes 500 and stands exactly at the limit. One gold more, PURSE_MAX
  // - 499, would end one past it, so the packet stays sealed in the bag.
  const std::vector<Case> cases{
      {"a sealed packet", Json{{"type", SEALED}, {"qty", 1}, {"packet", 500}}, 10, 500, std::nullopt},
      {"no packet field", plain(SEALED, 1), 10, 0, std::nullopt},
      {"a Red Packet", plain(PACKET, 1), 10, std::nullopt, std::nullopt},
      {"up to PURSE_MAX", Json{{"type", SEALED}, {"qty", 1}, {"packet", 500}}, purse_max - 500, 500,
       std::nullopt},
      {"past PURSE_MAX", Json{{"type", SEALED}, {"qty", 1}, {"packet", 500}}, purse_max - 499, std::nullopt,
       purse_full},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json{{"3", c.entry}};
    live()["gold"] = c.gold;
    const Json before = live();
    const Opened got = open_packet(*rig, id, CHAR, 3);
    EXPECT_EQ(got.gold, c.got);
    EXPECT_EQ(got.refusal, c.refusal);
    if (c.got) {
      EXPECT_FALSE(bag().contains("3"));
      EXPECT_EQ(live()["gold"], c.gold + *c.got);
    } else {
      EXPECT_EQ(live(), before);
    }
  }
  EXPECT_FALSE(open_packet(*rig, id, CHAR, 50).gold);
}

}  // namespace
}  // namespace ks2::server::accounts
