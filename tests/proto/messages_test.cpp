#include "proto/messages.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace ks2::proto {
namespace {

TEST(Messages, EveryPairAndEveryNameIsOneRow) {
  std::set<std::pair<std::uint16_t, std::uint16_t>> pairs;
  std::set<std::string_view> names;
  for (const Message& m : messages()) {
    EXPECT_TRUE(pairs.insert({m.op, m.sub}).second) << m.name << " repeats a pair";
    EXPECT_TRUE(names.insert(m.name).second) << m.name << " is named twice";
    EXPECT_EQ(find_message(m.op, m.sub), &m) << m.name;
    EXPECT_FALSE(operation_name(m.op).empty()) << m.name << " rides an operation the table lacks";
  }
  std::set<std::string_view> ops;
  for (const Operation& o : operations()) EXPECT_TRUE(ops.insert(o.name).second) << o.name;
}

TEST(Messages, EveryConstantIsItsRow) {
#define KS2_OPERATION(name, number) EXPECT_EQ(operation_name(name), #name);
#define KS2_MESSAGE(op, name, sub, direction, min, words) EXPECT_EQ(message_name(op, name), #name);
#include "proto/messages.def"
#undef KS2_OPERATION
#undef KS2_MESSAGE
}

TEST(Messages, LookupsByPair) {
  // One sub-operation number, three messages: the pair decides.
  ASSERT_NE(find_message(OP_AUTH, 0x0E), nullptr);
  EXPECT_EQ(find_message(OP_AUTH, 0x0E)->name, "SUB_AUTH_TOKEN_ISSUE");
  EXPECT_EQ(find_message(OP_AUTH, 0x0E)->direction, Direction::REQUEST);
  EXPECT_EQ(message_name(OP_WORLD, 0x0E), "SUB_CREATE");
  EXPECT_EQ(message_name(OP_STATUS, 0x0E), "SUB_SHOP_STOCK");
  EXPECT_EQ(find_message(OP_ACTION, SUB_FIGHT_END)->min_body, 28);
  EXPECT_EQ(find_message(OP_HELLO, 0x9000)->direction, Direction::PUSH);

  EXPECT_EQ(find_message(OP_ACTION, 0x99), nullptr);
  EXPECT_EQ(find_message(0x01, 0x22), nullptr);
  EXPECT_EQ(message_name(0xFFFF, 0xFFFF), "");
  EXPECT_EQ(operation_name(0x01), "");
  EXPECT_EQ(describe_pair(OP_ACTION, SUB_FIGHT_END), "0x0c/0x24 SUB_FIGHT_END");
  EXPECT_EQ(describe_pair(0x01, 0x22), "0x01/0x22");
}

// The logs' words for a pair come from the one table: its words where it has them, else its
// name; nothing for a pair the protocol does not hold.
TEST(Messages, TheLogsWordsForAPair) {
  struct Case {
    std::uint16_t op, sub;
    std::string_view want;
  };
  const Case cases[] = {
      {OP_SHOP, SUB_BUY, "purchase"},
      {OP_ACTION, SUB_FIGHT_ACK, "round played"},
      {OP_CONTENT, SUB_CONTENT_HAVE, "NPC file offer"},
      {OP_WORLD, SUB_PARTY_KICK, "SUB_PARTY_KICK"},
      {0x01, 0x22, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(message_words(c.op, c.sub), c.want) << describe_pair(c.op, c.sub);
  // No two pairs share words: a log line names one message.
  std::set<std::string_view> seen;
  for (const Message& m : messages()) {
    if (!m.words.empty()) {
      EXPECT_TRUE(seen.insert(m.words).second) << m.words;
    }
  }
}

}  // namespace
}  // namespace ks2::proto
