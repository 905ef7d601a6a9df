// The chat of the players in play: every channel's echo as one table (the bubble flag on
// Local and Party, links resolved, the System channel refused, a blank line unanswered),
// and the whispers a receiver's friend settings or block refuse, so that a block does not
// show, while the sender's own block of the receiver does not stop it.
#include "server/world/chat.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/friends/lists.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

namespace rc = rules::chat;
namespace fr = rules::friends;

constexpr std::int64_t ASH = 77, BO = 78;

std::vector<rc::Line> lines(const std::vector<Push>& out) {
  std::vector<rc::Line> got;
  for (const Push& p : out) got.push_back(*rc::parse_line(p.body));
  return got;
}

TEST(WorldChat, EverySayIsAnsweredToItsSenderOnItsChannel) {
  Players players;
  players.enter({.character = ASH, .name = "Ayla"});
  const struct {
    const char* name;
    std::uint32_t channel;
    std::string text;
    std::vector<rc::Line> lines;
  } cases[] = {
      {"local", rc::LOCAL, "hi #05", {{rc::LOCAL, ASH, "Ayla", 0, 0, rc::FLAG_BUBBLE, "hi #05"}}},
      {"party", rc::PARTY, "go", {{rc::PARTY, ASH, "Ayla", 0, 0, rc::FLAG_BUBBLE, "go"}}},
      {"world with a link",
       rc::WORLD,
       "buy #I12[Sword]#e",
       {{rc::WORLD, ASH, "Ayla", 0, 0, 0, "buy #L12[Sword]#e"}}},
      {"system", rc::SYSTEM, "hear me", {{rc::SYSTEM, 0, "System", 0, 0, 0, std::string(rc::NOT_GM)}}},
      {"a whisper with no target",
       rc::PM,
       "psst",
       {{rc::SYSTEM, 0, "System", 0, 0, 0, std::string(rc::NO_TARGET)}}},
      {"blank", rc::LOCAL, "   ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(lines(chat::say(players, nullptr, ASH, "Ayla", rc::say_body(c.channel, c.text))), c.lines);
  }
  EXPECT_TRUE(chat::say(players, nullptr, ASH, "Ayla", core::Bytes{1, 2}).empty());
  EXPECT_TRUE(players.take(ASH).empty());
}

TEST(WorldChat, AWhisperReachesOnlyAReceiverWhoTakesIt) {
  const std::string refused = core::text::replace_all(rc::NOT_ONLINE, "{name}", "Bo");
  const struct {
    const char* what;
    std::function<void(fr::FriendStore&)> before;
    bool delivered;
  } cases[] = {
      {"nothing stands between them", [](fr::FriendStore&) {}, true},
      {"blocked by the receiver", [](fr::FriendStore& s) { fr::block(s, BO, ASH); }, false},
      {"the receiver refuses messages", [](fr::FriendStore& s) { fr::set_settings(s, BO, true, true); },
       false},
      {"the sender's own block", [](fr::FriendStore& s) { fr::block(s, ASH, BO); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    fr::FriendStore friends({.path = dir.path() / "friends.json", .save_delay = 0.0});
    c.before(friends);
    Players players;
    players.enter({.character = ASH, .name = "Ash"});
    players.enter({.character = BO, .name = "Bo"});
    const auto echo = lines(chat::say(players, &friends, ASH, "Ash", rc::say_body(rc::PM, "psst", "Bo")));
    const auto got = lines(players.take(BO));
    if (c.delivered) {
      EXPECT_EQ(echo, (std::vector<rc::Line>{{rc::PM, ASH, "Bo", BO, 0, 0, "psst"}}));
      EXPECT_EQ(got, (std::vector<rc::Line>{{rc::PM, ASH, "Ash", BO, 0, 0, "psst"}}));
    } else {
      EXPECT_EQ(echo, (std::vector<rc::Line>{{rc::SYSTEM, 0, "System", 0, 0, 0, refused}}));
      EXPECT_TRUE(got.empty());
    }
  }
}

}  // namespace
}  // namespace ks2::server::world
