// The rumour and Survival Test messages of the session: the pushes read through the rules'
// readers from recorded frames, and the vote and survival requests byte for byte through
// the scripted TLS server; the quest family's bounded readers and the forging push.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string_view>

#include "client/net/session.h"
#include "client/net/session/pushes.h"
#include "core/error.h"
#include "core/files.h"
#include "rules/common/data_dir.h"
#include "rules/forging/rules.h"
#include "rules/quests/wire.h"
#include "rules/rumors/rumors.h"
#include "rules/rumors/wire.h"
#include "rules/survival/wire.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::cat;
using test::name_field;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(Rumors, PushesReplaceTheListAndQueueTheirCodes) {
  test::OfflineSession o;
  Session& s = o.s;
  // A list that promises three rows and holds two whole ones.
  o.feed(OP_QUEST, SUB_RUMORS,
         cat({u32s({rules::rumors::CODE_GONE, 3, 7, 22001}), name_field("Ann"), u32s({8, 22003}),
              name_field("Bo"), Bytes(10, 0)}));
  EXPECT_THAT(s.rumors, ElementsAre(Rumor{7, 22001, "Ann"}, Rumor{8, 22003, "Bo"}));
  o.feed(OP_QUEST, SUB_RUMORS, cat({u32s({rules::rumors::CODE_LIST, 1, 9, 22002}), name_field("Cy")}));
  EXPECT_THAT(s.rumors, ElementsAre(Rumor{9, 22002, "Cy"}));        // the whole list replaced
  o.feed(OP_QUEST, SUB_RUMORS, u32s({rules::rumors::CODE_VOTED}));  // under 8 bytes: ignored
  EXPECT_EQ(s.rumors.size(), 1u);
  EXPECT_THAT(s.poll_rumor_codes(), ElementsAre(rules::rumors::CODE_GONE));  // CODE_LIST queues nothing
  EXPECT_THAT(s.poll_rumor_codes(), IsEmpty());

  o.feed(OP_QUEST, SUB_RUMORS_MINE, u32s({0xFFFFFFFF, 22001, 2, 3}));
  EXPECT_THAT(s.my_rumors, ElementsAre(MyRumor{22001, 2, 3}));
  EXPECT_EQ(s.my_rumors_version, 1u);
  o.feed(OP_QUEST, SUB_RUMORS_MINE, u32s({0}));
  EXPECT_THAT(s.my_rumors, IsEmpty());
  EXPECT_EQ(s.my_rumors_version, 2u);

  // Disconnected: no vote, and the list stays.
  EXPECT_FALSE(s.vote_rumor(9, 22002, true, 154));
  EXPECT_EQ(s.rumors.size(), 1u);
}

TEST(Survival, PushesAreReadAsStates) {
  test::OfflineSession o;
  Session& s = o.s;
  EXPECT_FALSE(s.survival);
  const Bytes state = rules::survival::state_body(
      rules::survival::Run{1, 10}, rules::survival::FLAG_OFFER | rules::survival::FLAG_TIER_END);
  o.feed(OP_WORLD, SUB_SURVIVAL_STATE, cat({state, Bytes{9, 9}}));  // bytes past the 24th ignored
  o.feed(OP_WORLD, SUB_SURVIVAL_STATE, Bytes(23, 1));               // not a state: dropped
  o.feed(OP_WORLD, SUB_SURVIVAL_STATE, u32s({0, 0, 0, 0, 0, rules::survival::CODE_LOST}));
  const rules::survival::State lost{0, 0, 0, 0, 0, rules::survival::CODE_LOST};
  EXPECT_EQ(s.survival, lost);
  const std::vector<rules::survival::State> got = s.poll_survival();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].won, 10u);
  EXPECT_EQ(got[0].flags, rules::survival::FLAG_OFFER | rules::survival::FLAG_TIER_END);
  EXPECT_EQ(got[1], lost);
  EXPECT_THAT(s.poll_survival(), IsEmpty());
  EXPECT_FALSE(s.survival_request(rules::survival::ACTION_CLAIM));
}

TEST(RumorAndSurvivalRequests, SendTheRulesBodies) {
  test::RequestRecorder rec(3);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  s.rumors = {Rumor{7, 22001, "Ann"}, Rumor{7, 22003, "Ann"}, Rumor{8, 22001, "Bo"}};
  EXPECT_FALSE(s.vote_rumor(-7, 22001, true, 0));  // logged, nothing thrown or sent
  EXPECT_EQ(s.rumors.size(), 3u);                  // refused before anything changed
  EXPECT_FALSE(s.survival_request(1, 1LL << 32));  // logged, nothing sent
  EXPECT_TRUE(s.vote_rumor(7, 22001, true, 154));
  EXPECT_THAT(s.rumors,
              ElementsAre(Rumor{7, 22003, "Ann"}, Rumor{8, 22001, "Bo"}));  // gone before any answer
  EXPECT_TRUE(s.survival_request(rules::survival::ACTION_START, 1234));
  EXPECT_TRUE(s.survival_request(rules::survival::ACTION_CLAIM));
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_QUEST, SUB_RUMOR_REQUEST));
  EXPECT_EQ(test::hex_of(got[0].body), "0100000007000000f1550000010000009a000000");
  EXPECT_EQ(got[1].key(), std::make_pair(OP_WORLD, SUB_SURVIVAL_REQUEST));
  EXPECT_EQ(test::hex_of(got[1].body), "01000000d2040000");
  EXPECT_EQ(test::hex_of(got[2].body), "0300000000000000");
}

TEST(Quests, EachStateOfTheTableHasItsWord) {
  const struct {
    std::uint32_t code;
    QuestState state;
    std::string_view word;
  } cases[] = {{rules::quests::STATE_ACTIVE, QuestState::Active, "active"},
               {rules::quests::STATE_DONE, QuestState::Done, "done"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    EXPECT_EQ(quest_state_name(c.state), c.word);
    std::ostringstream printed;
    printed << c.state;
    EXPECT_EQ(printed.str(), c.word);
    // The snapshot's code is read into its state once: one record of quest 4 at stage 0.
    const QuestLog log = parse_quest_state(u32s({1, 4, c.code, 0}));
    ASSERT_TRUE(log.contains(4));
    EXPECT_EQ(log.at(4).state, c.state);
  }
}

TEST(Quests, HostileCountsEndAtTheBody) {
  const Bytes enlist = cat({u32s({0, 0xFFFFFFFF}), test::name_field("Al"), Bytes(10, 0)});
  EXPECT_THAT(parse_enlist_ack(enlist)->names, ElementsAre("Al"));
  EXPECT_THAT(parse_redeem_ack(u32s({0, 1, 2, 3, 0xFFFFFFFF}))->stacks, IsEmpty());
  EXPECT_THAT(parse_redeem_ack(u32s({0, 1, 2, 3, 2, 4, 5}))->stacks, ElementsAre(Stack{4, 5}));
  EXPECT_THAT(parse_redeem_ack(u32s({0, 1, 2, 3}))->stacks, IsEmpty());
  EXPECT_THAT(parse_quest_state(u32s({0xFFFFFFFF})), IsEmpty());
  test::OfflineSession o;
  o.feed(OP_QUEST, SUB_ENLIST_ACK, cat({u32s({4, 1}), test::name_field("Zed")}));
  EXPECT_THAT(o.s.last_enlisted, IsEmpty());  // a refusal keeps the last enlisting
  o.feed(OP_QUEST, SUB_REDEEM_ACK, u32s({3, 1, 2, 3}));
  EXPECT_FALSE(o.s.last_prize);
  o.feed(OP_QUEST, SUB_RUMORS, u32s({0, 0}));
  EXPECT_THAT(o.s.rumor_codes, IsEmpty());
  o.feed(OP_QUEST, SUB_QUEST_FORGING, Bytes{1, 0, 0, 0, 7});
  EXPECT_EQ(o.s.forging, (Forging{1, 0, 1}));
  // The older push, the balance alone: the level is worked out from it.
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({2250}));
  EXPECT_EQ(o.s.forging, (Forging{2250, 0, 4}));
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({60000, 0}));
  EXPECT_EQ(o.s.forging, (Forging{60000, 0, 13}));
}

// The forging push through recorded frames: the long form as sent, the short form at the
// level the rules file's ladder gives its balance.
TEST(Quests, ForgingPushFollowsTheRulesFile) {
  test::TempDir dir;
  rules::data_dir::set(dir.path());
  rules::forging::testing::reset();
  core::write_atomic(dir / "forging.json", R"({"levels": [100, 200, 300]})", {.sync = false});
  test::OfflineSession o;
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250}));
  EXPECT_EQ(o.s.forging, (Forging{250, 0, 3}));
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250, 4}));
  EXPECT_EQ(o.s.forging, (Forging{250, 0, 3}));
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250, 4, 9}));
  EXPECT_EQ(o.s.forging, (Forging{250, 4, 9})) << "the long form is taken as sent";
  o.feed(OP_QUEST, SUB_QUEST_FORGING, u32s({250, 7, 9}));
  EXPECT_EQ(o.s.forging, (Forging{250, 0, 9})) << "a code that is no trade reads as none";
  EXPECT_EQ(o.s.forging_exp, 250u);
  rules::data_dir::reset();
  rules::forging::testing::reset();
}

}  // namespace
}  // namespace ks2::client::net::session
