// The development server's chat answers: each SAY echoed on its channel (the bubble flag
// on Local and Party, links resolved), a whisper to the second player answered by her,
// and the refusals, as one table.
#include "tools/devserver/chat.h"

#include <gtest/gtest.h>

#include "rules/chat/chat.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace chat = rules::chat;

TEST(DevServerChat, EverySayIsAnsweredAsTheGameServerWould) {
  const Speaker me{77, "Ayla"};
  struct Case {
    const char* name;
    std::uint32_t channel;
    std::string text, target;
    std::vector<chat::Line> lines;
  };
  const std::string answer(VISITOR_ANSWER);
  const std::vector<Case> cases{
      {"local", chat::LOCAL, "hi #05", "", {{chat::LOCAL, 77, "Ayla", 0, 0, chat::FLAG_BUBBLE, "hi #05"}}},
      {"party", chat::PARTY, "go", "", {{chat::PARTY, 77, "Ayla", 0, 0, chat::FLAG_BUBBLE, "go"}}},
      {"world with a link", chat::WORLD, "buy #I12[Sword]#e", "", {{chat::WORLD, 77, "Ayla", 0, 0, 0, "buy #L12[Sword]#e"}}},
      {"whisper to Sable", chat::PM, "psst", "sable",
       {{chat::PM, 77, "Ayla", VISITOR_ID, 0, 0, "psst"}, {chat::PM, VISITOR_ID, "Sable", 77, 0, 0, answer}}},
      {"whisper to nobody", chat::PM, "psst", "Nobody", {{chat::SYSTEM, 0, "System", 0, 0, 0, "Nobody is not online."}}},
      {"system", chat::SYSTEM, "hear me", "", {{chat::SYSTEM, 0, "System", 0, 0, 0, std::string(chat::NOT_GM)}}},
      {"blank", chat::LOCAL, "   ", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto replies = answer_say(chat::say_body(c.channel, c.text, c.target), me);
    std::vector<chat::Line> got;
    for (const auto& r : replies) got.push_back(*chat::parse_line(r.body));
    EXPECT_EQ(got, c.lines);
  }
  EXPECT_TRUE(answer_say(core::Bytes{1, 2}, me).empty());
}

}  // namespace
}  // namespace ks2::devserver
