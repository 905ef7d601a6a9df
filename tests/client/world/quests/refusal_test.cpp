// The automatic accept against a real server that refuses it: the accept goes out once and
// the notice shows once, however often the check runs after the refusing snapshot.
#include <gtest/gtest.h>

#include "client/net/session/consts.h"
#include "client/world/quests/log.h"
#include "tests/client/world/quests/fixture.h"
#include "tests/support/session_harness.h"
#include "tests/support/user_env.h"

namespace ks2::test {
namespace {

namespace q = client::world::quests;
using core::Json;
using namespace client::net;
using namespace client::net::session;

using AutoAcceptRefusal = QuestsTest;

TEST_F(AutoAcceptRefusal, ARefusedQuestIsAskedForOnce) {
  IsolatedUser user;
  ScopedEnv tls{"KS2_TLS", std::nullopt};
  quests(Json::array({{{"id", 40}, {"name", "Alone"}, {"auto_accept", true}, {"solo", true}}}));
  SessionHarness h;
  // The server answers the accept with a snapshot that lacks the quest (a party member
  // may not take a solo quest), then keeps answering every further accept the same way.
  h.server.add(hello_script()
                   .expect_frame(OP_QUEST, SUB_QUEST_ACTION)
                   .send_frame(OP_QUEST, SUB_QUEST_STATE)
                   .expect_frame(OP_QUEST, SUB_QUEST_ACTION)
                   .send_frame(OP_QUEST, SUB_QUEST_STATE));
  ASSERT_TRUE(h.connect());
  q::QuestLog log([&](std::int64_t qid, std::int64_t action, std::int64_t fight, std::int64_t answer) {
    h.session.send_quest_action(qid, action, fight, answer);
  });
  log.bind(7);
  log.sync({});
  std::vector<std::string> shown = log.auto_accept(10);
  ASSERT_TRUE(h.pump_until([&] { return h.session.quest_state.has_value(); }));
  log.sync({});
  for (int i = 0; i < 3; ++i) {
    for (auto& line : log.auto_accept(10)) shown.push_back(line);
    h.pump_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"New quest: Alone"}));
  std::size_t accepts = 0;
  for (const QKFrame& f : h.sent()) accepts += f.opcode == OP_QUEST && f.subop == SUB_QUEST_ACTION;
  EXPECT_EQ(accepts, 1u);
  // Another character starts afresh.
  log.bind(8);
  log.sync({});
  EXPECT_EQ(log.auto_accept(10), (std::vector<std::string>{"New quest: Alone"}));
}

}  // namespace
}  // namespace ks2::test
