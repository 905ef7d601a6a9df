/*
 * Pins the session's message numbers, limits and word tables to literal values, and checks where
 * the skill catalog is looked for. The numbers travel in frames, so changing one here means that
 * the other end of the connection must change with it.
 */
#include "client/net/session/consts.h"

#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/platform/paths.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

// The state values are fixed at both ends, 1 and 8, so a state inserted between them breaks the
// test.
TEST(MessageNumbers, PairsAndOddOnes) {
  EXPECT_EQ(SUB_HELLO_MYSTERY, 0x9000);
  EXPECT_EQ(OP_STATUS, 0x07);
  EXPECT_EQ(OP_STATUS_TABLE, 0x05);
  EXPECT_EQ(OP_ACTION, 0x0C);
  // One number, three meanings: always tested with the operation.
  EXPECT_EQ(SUB_CREATE, 0x0E);
  EXPECT_EQ(SUB_SHOP_STOCK, 0x0E);
  EXPECT_EQ(SUB_AUTH_TOKEN_ISSUE, 0x0E);
  EXPECT_EQ(SUB_GAMBLE, 0x4A);
  EXPECT_EQ(SUB_GEM_REQUEST, 0x4B);
  EXPECT_EQ(SUB_GEM_RESULT, 0x4C);
  EXPECT_EQ(SUB_SOCKETS, 0x4D);
  EXPECT_EQ(SUB_FRIEND_LIST, 0xB2);
  EXPECT_EQ(SUB_SPOUSE, 0xBF);
  EXPECT_EQ(SELL_CONFIRM, DISPOSE_GO);
  EXPECT_EQ(Session::ADMIN_TARGET_PET, 1u);
  EXPECT_EQ(Session::ADMIN_MODE_LEVEL, 1u);
  EXPECT_EQ(static_cast<int>(State::DISCONNECTED), 1);
  EXPECT_EQ(static_cast<int>(State::ERROR), 8);
  EXPECT_EQ(::testing::PrintToString(State::LOADING_LIST), "LOADING_LIST");
}

TEST(SessionConstants, TablesAndLimits) {
  EXPECT_EQ(detail::ST_MIN_LEN, 152u);
  EXPECT_EQ(detail::ST_BODY + detail::ST_TAIL, 172u);
  EXPECT_EQ(FIGHT_END_BASE, FIGHT_END_PET);
  EXPECT_EQ(lookup(REDEEM_REASON_KEYS, REDEEM_POOL_EMPTY), "empty");
  EXPECT_EQ(lookup(REDEEM_REASON_KEYS, REDEEM_NO_POOL), "empty");
  // A success code has no entry, so nullopt means there is nothing to tell. Two different codes
  // may share one word, as the two "empty" ones do.
  EXPECT_EQ(lookup(REDEEM_REASON_KEYS, REDEEM_OK), std::nullopt);
  EXPECT_EQ(lookup(VENDOR_WORDS, VENDOR_OK), std::nullopt);
  EXPECT_EQ(lookup(VENDOR_WORDS, VENDOR_CLOSED), std::nullopt);
  EXPECT_EQ(lookup(VENDOR_WORDS, VENDOR_SOLD), "That has already been sold.");
  EXPECT_EQ(lookup(CHAT_NAMES, CHAT_PM), "PM");
  EXPECT_EQ(lookup(GIVE_OUTCOMES, 3), "max");
  EXPECT_EQ(lookup(QUEST_STATE_NAMES, 2), "done");
  EXPECT_LE(VENDOR_MAX_PRICE, 0x7FFFFFFFu);
  // The strict comparison leaves at least one byte of the name field free behind the longest name.
  EXPECT_LT(VENDOR_NAME_MAX, VENDOR_NAME_BYTES);
  EXPECT_EQ(EQUIP_SLOTS[6], "ring");
}

TEST(SessionConstants, SkillCatalogBesideTheProgram) {
  test::IsolatedUser user;
  EXPECT_EQ(skills_path(), user.tree() / "data" / "skills.json");
  // The variable is set after a first call, so the path has to be worked out again on each call; a
  // cached one would fail here.
  test::ScopedEnv tables("KS2_DATA_DIR", (user.dir() / "world" / "data").string());
  EXPECT_EQ(skills_path(), user.dir() / "world" / "data" / "skills.json");
}

}  // namespace
}  // namespace ks2::client::net::session
