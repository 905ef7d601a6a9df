// The development world's part of the chat: Sable answers a whisper the request layer
// shows delivered to her, and nothing else (a refused whisper, another channel, another
// message) brings her answer. (A SAY's own answers: the request layer's tests.)
#include "tools/devserver/chat.h"

#include <gtest/gtest.h>

#include "proto/wire.h"
#include "rules/chat/chat.h"
#include "tests/support/session_harness.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace chat = rules::chat;
namespace ns = proto;

Reply line(std::uint32_t channel, std::uint32_t from, std::string_view name, std::uint32_t to) {
  return {ns::OP_CHAT, ns::SUB_CHAT_LINE, chat::line_body(channel, from, name, "psst", to)};
}

TEST(DevServerChat, SableAnswersAWhisperDeliveredToHer) {
  const Reply answer{ns::OP_CHAT, ns::SUB_CHAT_LINE,
                     chat::line_body(chat::PM, VISITOR_ID, VISITOR_NAME, VISITOR_ANSWER, 77)};
  const auto say = test::frame(ns::OP_CHAT, ns::SUB_CHAT_SAY, chat::say_body(chat::PM, "psst", "Sable"));
  const struct {
    const char* what;
    proto::QKFrame asked;
    std::vector<Reply> answered;
    bool answers;
  } cases[] = {
      {"delivered to her", say, {line(chat::PM, 77, "Sable", VISITOR_ID)}, true},
      {"delivered to another", say, {line(chat::PM, 77, "Bo", 78)}, false},
      {"refused", say, {line(chat::SYSTEM, 0, "System", 0)}, false},
      {"another message",
       test::frame(ns::OP_WORLD, ns::SUB_FRIEND_ADD, {}),
       {line(chat::PM, 77, "Sable", VISITOR_ID)},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Reply> want = c.answered;
    if (c.answers) want.push_back(answer);
    EXPECT_EQ(with_visitor_answer(c.asked, c.answered), want);
  }
}

}  // namespace
}  // namespace ks2::devserver
