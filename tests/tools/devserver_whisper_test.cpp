// Whispers on the development server, each side read back through the client's own
// session: a whisper to a character in play reaches it with the sender's echo; one to a
// receiver who blocks the sender or refuses messages, to nobody, to oneself or to a
// character out of play is answered with the "not online" System line and reaches nobody.
// Two players on their own accounts whisper over a real connection too.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/friends/lists.h"
#include "server/accounts/lifecycle.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/chat.h"
#include "tools/devserver/core.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/server.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace chat = rules::chat;
namespace fr = rules::friends;

// A character in play: its friend desk (which puts it in play) and the client's session.
struct Player {
  Player(ServerCore& core, std::int64_t id, std::string n)
      : name(n), desk(core, static_cast<std::uint32_t>(id), std::move(n)) {}
  void feed(const std::vector<Reply>& replies) {
    for (const Reply& r : replies) o.feed(r.opcode, r.subop, r.body);
  }
  // The lines its chat shows, as "channel from: text".
  std::vector<std::string> shown() const {
    std::vector<std::string> out;
    for (const auto& l : o.s.chat_lines)
      out.push_back(std::to_string(l.channel) + " " + l.from_name + ": " + l.text);
    return out;
  }

  std::string name;
  FriendDesk desk;
  test::OfflineSession o;
};

struct World {
  World() : core(test::test_core(state.path())) {
    for (const char* n : {"Ash", "Bo", "Cy"}) {
      ids.push_back(core.call([&] {
        return server::accounts::create_character(core.characters(), std::string(64, n[0]), n, 0, 0)["id"]
            .get<std::int64_t>();
      }));
    }
  }
  test::TempDir state;
  ServerCore core;
  std::vector<std::int64_t> ids;  // Ash, Bo, Cy (out of play)
};

using Lines = std::vector<std::string>;

std::string pm(std::string_view from, std::string_view text) {
  return std::to_string(chat::PM) + " " + std::string(from) + ": " + std::string(text);
}

std::string not_online(std::string_view name) {
  return std::to_string(chat::SYSTEM) +
         " System: " + core::text::replace_all(chat::NOT_ONLINE, "{name}", std::string(name));
}

TEST(DevWhisper, AWhisperReachesOnlyAReceiverInPlayWhoTakesIt) {
  struct Case {
    const char* what;
    std::string target;
    // What the friend store holds before the whisper: Ash's, Bo's ids.
    std::function<void(fr::FriendStore&, std::int64_t, std::int64_t)> before;
    Lines ash_sees, bo_sees;
  };
  const auto nothing = [](fr::FriendStore&, std::int64_t, std::int64_t) {};
  const std::vector<Case> cases{
      {"delivered", "bo", nothing, {pm("Ash", "psst")}, {pm("Ash", "psst")}},
      {"to Sable, who answers", "Sable", nothing, {pm("Ash", "psst"), pm("Sable", VISITOR_ANSWER)}, {}},
      {"blocked by the receiver",
       "Bo",
       [](fr::FriendStore& s, std::int64_t ash, std::int64_t bo) { fr::block(s, bo, ash); },
       {not_online("Bo")},
       {}},
      {"the receiver refuses messages",
       "Bo",
       [](fr::FriendStore& s, std::int64_t, std::int64_t bo) { fr::set_settings(s, bo, true, true); },
       {not_online("Bo")},
       {}},
      {"the sender's own block of the receiver does not stop it",
       "Bo",
       [](fr::FriendStore& s, std::int64_t ash, std::int64_t bo) { fr::block(s, ash, bo); },
       {pm("Ash", "psst")},
       {pm("Ash", "psst")}},
      {"unknown name", "Nobody", nothing, {not_online("Nobody")}, {}},
      {"no name",
       "",
       nothing,
       {std::to_string(chat::SYSTEM) + " System: " + std::string(chat::NO_TARGET)},
       {}},
      {"oneself", "Ash", nothing, {not_online("Ash")}, {}},
      {"a character out of play", "Cy", nothing, {not_online("Cy")}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w;
    Player ash(w.core, w.ids[0], "Ash"), bo(w.core, w.ids[1], "Bo");
    w.core.call([&] { c.before(w.core.friends().store(), w.ids[0], w.ids[1]); });
    // What entering in play left waiting (the online lines of friends) is not the whisper.
    (void)bo.desk.tick();
    ash.feed(answer_say(chat::say_body(chat::PM, "psst", c.target),
                        {static_cast<std::uint32_t>(w.ids[0]), "Ash"}, w.core));
    bo.feed(bo.desk.tick());
    EXPECT_EQ(ash.shown(), c.ash_sees);
    EXPECT_EQ(bo.shown(), c.bo_sees);
    if (!c.bo_sees.empty()) {
      ASSERT_EQ(bo.o.s.chat_lines.size(), 1u);
      EXPECT_EQ(bo.o.s.chat_lines[0].from_id, w.ids[0]);
      EXPECT_EQ(bo.o.s.chat_lines[0].to_id, w.ids[1]);
    }
  }
}

// A player of its own account, in the world as its own new character `name`.
std::unique_ptr<headless::Player> own_player(const DevServer& server, const std::string& name) {
  return test::own_player(server, "whisper", name, 0, true, test::player_options(server).timeout);
}

bool shows(headless::Player& p, std::string_view line) {
  for (const auto& l : p.session().chat_lines) {
    if (std::to_string(l.channel) + " " + l.from_name + ": " + l.text == line) return true;
  }
  return false;
}

TEST(DevWhisper, TwoPlayersWhisperOverTheirConnectionsUntilOneRefusesMessages) {
  test::TempDir state;
  DevServer server(test::players_server(state.path()));
  auto ash = own_player(server, "Whisash");
  auto bo = own_player(server, "Whisbo");
  ASSERT_TRUE(ash->session().say(chat::PM, "psst", "Whisbo"));
  bo->wait_for("the whisper", [&] { return shows(*bo, pm("Whisash", "psst")); });
  ash->wait_for("the echo", [&] { return shows(*ash, pm("Whisash", "psst")); });
  // The settings have no answer: the history asked behind them answers once they are kept.
  const auto asked = bo->session().friend_history_version;
  ASSERT_TRUE(bo->session().friend_settings(true, true));
  ASSERT_TRUE(bo->session().friend_history_request(VISITOR_ID));
  bo->wait_for("the history", [&] { return bo->session().friend_history_version != asked; });
  ASSERT_TRUE(ash->session().say(chat::PM, "again", "Whisbo"));
  ash->wait_for("the refusal", [&] { return shows(*ash, not_online("Whisbo")); });
  bo->pump_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(shows(*bo, pm("Whisash", "again")));
}

}  // namespace
}  // namespace ks2::devserver
