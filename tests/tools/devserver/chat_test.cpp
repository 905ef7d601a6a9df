// The development server's chat answers: each SAY echoed on its channel (the bubble flag
// on Local and Party, links resolved) and the refusal of a System line, as one table
// (whispers: devserver_whisper_test.cpp).
#include "tools/devserver/chat.h"

#include <gtest/gtest.h>

#include "rules/chat/chat.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/core.h"

namespace ks2::devserver {
namespace {

namespace chat = rules::chat;

TEST(DevServerChat, EverySayIsAnsweredAsTheGameServerWould) {
  const Speaker me{77, "Ayla"};
  test::TempDir state;
  ServerCore server(test::test_core(state.path()));
  struct Case {
    const char* name;
    std::uint32_t channel;
    std::string text, target;
    std::vector<chat::Line> lines;
  };
  const std::vector<Case> cases{
      {"local", chat::LOCAL, "hi #05", "", {{chat::LOCAL, 77, "Ayla", 0, 0, chat::FLAG_BUBBLE, "hi #05"}}},
      {"party", chat::PARTY, "go", "", {{chat::PARTY, 77, "Ayla", 0, 0, chat::FLAG_BUBBLE, "go"}}},
      {"world with a link",
       chat::WORLD,
       "buy #I12[Sword]#e",
       "",
       {{chat::WORLD, 77, "Ayla", 0, 0, 0, "buy #L12[Sword]#e"}}},
      {"system",
       chat::SYSTEM,
       "hear me",
       "",
       {{chat::SYSTEM, 0, "System", 0, 0, 0, std::string(chat::NOT_GM)}}},
      {"blank", chat::LOCAL, "   ", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto replies = answer_say(chat::say_body(c.channel, c.text, c.target), me, server);
    std::vector<chat::Line> got;
    for (const auto& r : replies) got.push_back(*chat::parse_line(r.body));
    EXPECT_EQ(got, c.lines);
  }
  EXPECT_TRUE(answer_say(core::Bytes{1, 2}, me, server).empty());
}

}  // namespace
}  // namespace ks2::devserver
