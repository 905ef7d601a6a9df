// The development server's friends on the friend store of its state folder, each answer
// read back through the client's own session: the development world's people on a new
// character's tabs once; adds, deletes, blocks and settings kept across a restart; every
// refusal answered with the rules' notice and the store left as it was; messages to a
// friend in play and out of it; the online mark of the characters in play; Sable's add
// and first message through the store; a rename and a deletion carried into the store;
// a damaged store kept aside; and the store's interval taken from the environment.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/net/session/consts.h"
#include "core/bytes.h"
#include "core/files.h"
#include "rules/charnames.h"
#include "rules/chat/chat.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/renames.h"
#include "server/accounts/character/roster.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_friend_seat.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/social.h"
#include "tools/devserver/visitor.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace fr = rules::friends;
namespace fs = std::filesystem;

core::Bytes id_body(std::uint32_t id) {
  return core::ByteWriter().u32(id).take();
}

// A moment past the chat's pace, which friend messages, adds and deletes keep.
void wait_the_pace() {
  std::this_thread::sleep_for(std::chrono::duration<double>(rules::chat::RATE_SECONDS) +
                              std::chrono::milliseconds(100));
}

// A character in play: its seat among the players in play and the client's session that
// reads its answers.
struct Player {
  Player(ServerCore& core, std::int64_t id, std::string name)
      : desk(core, static_cast<std::uint32_t>(id), std::move(name)) {
    feed({desk.lists()});
  }
  void feed(const std::vector<Reply>& replies) {
    for (const Reply& r : replies) o.feed(r.opcode, r.subop, r.body);
  }
  // Sends one request; the codes of the notices it answers.
  std::vector<std::uint32_t> ask(std::uint16_t sub, core::Bytes body) {
    const auto f = test::frame(ns::OP_WORLD, sub, std::move(body));
    feed(desk.handle(f));
    std::vector<std::uint32_t> codes;
    for (const auto& n : o.s.poll_friend_notices()) codes.push_back(n.code);
    return codes;
  }
  void tick() { feed(desk.tick()); }
  static std::vector<std::string> names(const std::vector<fr::Entry>& tab) {
    std::vector<std::string> out;
    for (const auto& e : tab) out.push_back(e.name + (e.online ? "*" : ""));
    return out;
  }
  std::vector<std::vector<std::string>> tabs() const {
    return {names(o.s.friend_buddies), names(o.s.friend_guests), names(o.s.friend_blocked)};
  }

  test::FriendSeat desk;
  test::OfflineSession o;
};

class DevFriends : public ::testing::Test {
 protected:
  DevFriends() {
    open();
    for (const char* name : {"Ash", "Bo", "Cy", "Dee"}) {
      ids.push_back(core->call([&] {
        return server::accounts::create_character(core->characters(), std::string(64, name[0]), name, 0,
                                                  0)["id"]
            .get<std::int64_t>();
      }));
    }
  }
  ~DevFriends() override { core.reset(); }
  // With the operator's option to set a damaged store aside when `set_aside_damaged`.
  void open() {
    CoreOptions options = test::test_core(state.path());
    options.set_aside_damaged = set_aside_damaged;
    core = std::make_unique<ServerCore>(options);
  }
  bool set_aside_damaged = false;
  // The servers' stop and start: every player out of play first.
  void restart() {
    core.reset();
    open();
  }
  std::unique_ptr<Player> enter(std::size_t who) {
    static const std::array<const char*, 4> names{"Ash", "Bo", "Cy", "Dee"};
    return std::make_unique<Player>(*core, ids[who], names[who]);
  }
  core::Json document() {
    return core->call([&] { return core->friends().store().read([](const core::Json& d) { return d; }); });
  }
  std::uint32_t id(std::size_t who) const { return static_cast<std::uint32_t>(ids[who]); }

  test::TempDir state;
  std::unique_ptr<ServerCore> core;
  std::vector<std::int64_t> ids;  // Ash, Bo, Cy, Dee
};

using Tabs = std::vector<std::vector<std::string>>;

// A request and the notice that answers it.
struct Ask {
  const char* what;
  std::uint16_t sub;
  core::Bytes body;
  std::uint32_t code;
};

TEST_F(DevFriends, AddsDeletesBlocksAndSettingsAreKeptAcrossARestart) {
  {
    auto ash = enter(0);
    auto bo = enter(1);
    // A new character's tabs: Sable online, a guest and a blocked name.
    EXPECT_EQ(ash->tabs(), (Tabs{{"Sable*"}, {"Tamsin"}, {"Grub"}}));
    const std::vector<Ask> steps{
        {"an add", ns::SUB_FRIEND_ADD, id_body(id(1)), fr::ADDED},
        {"a delete", ns::SUB_FRIEND_REMOVE, id_body(VISITOR_ID), fr::REMOVED},
        {"a block", ns::SUB_FRIEND_BLOCK, fr::block_body(GUEST_ID, true), fr::BLOCK_DONE},
        {"a delete of a blocked name lifts its block", ns::SUB_FRIEND_REMOVE, id_body(BLOCKED_ID),
         fr::UNBLOCK_DONE},
    };
    for (const Ask& s : steps) {
      // Adds and deletes go at the chat's pace: the next one a moment later.
      if (s.sub != ns::SUB_FRIEND_BLOCK && &s != &steps.front()) wait_the_pace();
      EXPECT_EQ(ash->ask(s.sub, s.body), std::vector<std::uint32_t>{s.code}) << s.what;
    }
    EXPECT_TRUE(ash->ask(ns::SUB_FRIEND_SETTING, fr::settings_body(false, true)).empty());
    EXPECT_EQ(ash->tabs(), (Tabs{{"Bo*"}, {}, {"Tamsin"}}));
    // Bo, in play, is told of the add and sees Ash among its guests.
    bo->tick();
    const auto told = bo->o.s.poll_friend_notices();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(fr::line(told[0].code, told[0].name), "Ash has added you.");
    EXPECT_EQ(bo->tabs(), (Tabs{{"Sable*"}, {"Tamsin", "Ash*"}, {"Grub"}}));
    // Bo leaves: Ash's lists show it offline, and Ash, who lists it, is told in its chat.
    bo.reset();
    ash->tick();
    EXPECT_EQ(ash->tabs(), (Tabs{{"Bo"}, {}, {"Tamsin"}}));
    // Only the friend's line: the world's own announcements (a Guild War called off on the
    // week's calendar) may stand beside it.
    std::vector<std::string> friend_lines;
    for (const auto& l : ash->o.s.chat_lines)
      if (l.text.find("Bo") != std::string::npos) friend_lines.push_back(l.text);
    EXPECT_EQ(friend_lines, std::vector<std::string>{fr::offline_line(1, "Bo")});
  }
  restart();
  auto ash = enter(0);
  EXPECT_EQ(ash->tabs(), (Tabs{{"Bo"}, {}, {"Tamsin"}}));  // the world's people are not put back
  auto cy = enter(2);
  EXPECT_EQ(cy->ask(ns::SUB_FRIEND_ADD, id_body(id(0))),
            std::vector<std::uint32_t>{fr::NO_ADDS});  // adds off
  EXPECT_EQ(cy->ask(ns::SUB_FRIEND_SEND, fr::send_body(id(0), "hello")),
            std::vector<std::uint32_t>{fr::NOT_FRIEND});
}

TEST_F(DevFriends, RefusalsAreAnsweredAndChangeNothing) {
  auto ash = enter(0);
  auto bo = enter(1);
  auto cy = enter(2);
  ASSERT_EQ(ash->ask(ns::SUB_FRIEND_ADD, id_body(id(1))), std::vector<std::uint32_t>{fr::ADDED});
  ASSERT_EQ(bo->ask(ns::SUB_FRIEND_BLOCK, fr::block_body(id(0), true)),
            std::vector<std::uint32_t>{fr::BLOCK_DONE});
  ASSERT_EQ(cy->ask(ns::SUB_FRIEND_BLOCK, fr::block_body(id(0), true)),
            std::vector<std::uint32_t>{fr::BLOCK_DONE});
  ASSERT_TRUE(bo->ask(ns::SUB_FRIEND_SETTING, fr::settings_body(true, false)).empty());
  const core::Json before = document();
  const std::vector<Ask> refusals{
      {"an add of nobody", ns::SUB_FRIEND_ADD, id_body(424242), fr::NO_SUCH},
      {"an add of oneself", ns::SUB_FRIEND_ADD, id_body(id(0)), fr::SELF},
      {"an add of a friend", ns::SUB_FRIEND_ADD, id_body(VISITOR_ID), fr::ALREADY},
      {"an add of a blocked name", ns::SUB_FRIEND_ADD, id_body(BLOCKED_ID), fr::BLOCKED_THEM},
      {"an add by a blocked sender", ns::SUB_FRIEND_ADD, id_body(id(2)), fr::NO_ADDS},
      {"an add of a stranger not met", ns::SUB_FRIEND_ADD, id_body(id(3)), fr::NOT_HERE},
      {"a delete of no friend", ns::SUB_FRIEND_REMOVE, id_body(id(2)), fr::NOT_BUDDY},
      {"a delete of nobody", ns::SUB_FRIEND_REMOVE, id_body(424242), fr::NO_SUCH},
      {"a block already made", ns::SUB_FRIEND_BLOCK, fr::block_body(BLOCKED_ID, true), fr::BLOCKED_THEM},
      {"a message to nobody", ns::SUB_FRIEND_SEND, fr::send_body(424242, "hello"), fr::NO_SUCH},
      {"a message to a blocked name", ns::SUB_FRIEND_SEND, fr::send_body(BLOCKED_ID, "hello"),
       fr::BLOCKED_THEM},
      {"a message from a blocked sender", ns::SUB_FRIEND_SEND, fr::send_body(id(1), "hello"), fr::REFUSES},
      {"a message to a stranger", ns::SUB_FRIEND_SEND, fr::send_body(id(2), "hello"), fr::NOT_FRIEND},
      {"a message of blanks", ns::SUB_FRIEND_SEND, fr::send_body(VISITOR_ID, "   "), fr::BAD_TEXT},
  };
  for (const Ask& r : refusals) {
    EXPECT_EQ(ash->ask(r.sub, r.body), std::vector<std::uint32_t>{r.code}) << r.what;
    EXPECT_EQ(document(), before) << r.what;
  }
  // The Search window's find may be added from anywhere (at the pace of adds: a moment
  // after the last one).
  wait_the_pace();
  ash->ask(ns::SUB_FRIEND_SEARCH, fr::search_body(0, "Dee"));
  ASSERT_TRUE(ash->o.s.friend_search_result.has_value());
  EXPECT_EQ(ash->ask(ns::SUB_FRIEND_ADD, id_body(id(3))), std::vector<std::uint32_t>{fr::ADDED});
  // A full Buddy tab: 47 more beside Sable, Bo and Dee fill it.
  core->call([&] {
    for (std::int64_t i = 0; i < 47; ++i) fr::add(core->friends().store(), ids[0], 5000 + i);
  });
  const core::Json full = document();
  EXPECT_EQ(ash->ask(ns::SUB_FRIEND_ADD, id_body(GUEST_ID)), std::vector<std::uint32_t>{fr::FULL});
  EXPECT_EQ(document(), full);
}

TEST_F(DevFriends, MessagesReachTheirRecipientInPlayOrAtItsNextEntry) {
  auto ash = enter(0);
  {
    auto bo = enter(1);
    ASSERT_EQ(bo->ask(ns::SUB_FRIEND_ADD, id_body(id(0))), std::vector<std::uint32_t>{fr::ADDED});
    // Ash writes to its guest Bo, in play: the message comes with Bo's next tick.
    ASSERT_EQ(ash->ask(ns::SUB_FRIEND_SEND, fr::send_body(id(1), "  see  you ")),
              std::vector<std::uint32_t>{fr::SENT});
    bo->tick();
    ASSERT_EQ(bo->o.s.friend_mail.size(), 1u);
    EXPECT_EQ(bo->o.s.friend_mail[0].text, "see you");
    EXPECT_EQ(bo->o.s.friend_mail[0].name, "Ash");
    // A second one while the first is unread: the push carries Bo's whole unread box.
    wait_the_pace();
    ASSERT_EQ(ash->ask(ns::SUB_FRIEND_SEND, fr::send_body(id(1), "again")),
              std::vector<std::uint32_t>{fr::SENT});
    bo->tick();
    ASSERT_EQ(bo->o.s.friend_mail.size(), 2u);
    EXPECT_EQ(bo->o.s.friend_mail[0].text, "see you");
    EXPECT_EQ(bo->o.s.friend_mail[1].text, "again");
    for (const auto& m : std::vector(bo->o.s.friend_mail))
      EXPECT_TRUE(bo->ask(ns::SUB_FRIEND_READ, id_body(m.id)).empty());
  }
  // Friend messages go at the chat's pace: the next one a moment later.
  wait_the_pace();
  ASSERT_EQ(ash->ask(ns::SUB_FRIEND_SEND, fr::send_body(id(1), "later")),
            std::vector<std::uint32_t>{fr::SENT});
  ash.reset();
  restart();
  auto bo = enter(1);
  bo->feed({bo->desk.mail()});
  ASSERT_EQ(bo->o.s.friend_mail.size(), 1u);  // the read one is gone
  EXPECT_EQ(bo->o.s.friend_mail[0].text, "later");
  // The history keeps all three; the Status check and the search find Ash as Bo's buddy.
  bo->ask(ns::SUB_FRIEND_HISTORY_REQUEST, fr::history_request_body(id(0)));
  ASSERT_TRUE(bo->o.s.friend_history.has_value());
  ASSERT_EQ(bo->o.s.friend_history->rows.size(), 3u);
  EXPECT_EQ(bo->o.s.friend_history->name, "Ash");
  bo->ask(ns::SUB_FRIEND_SEARCH, fr::search_body(0, "ash"));
  ASSERT_TRUE(bo->o.s.friend_search_result.has_value());
  EXPECT_EQ(bo->o.s.friend_search_result->id, id(0));
  EXPECT_EQ(bo->o.s.friend_search_result->relation, static_cast<std::uint32_t>(fr::BUDDY));
  EXPECT_EQ(bo->o.s.friend_search_result->online, 0u);
  bo->ask(ns::SUB_FRIEND_SEARCH, fr::search_body(0, "Nobody"));
  EXPECT_FALSE(bo->o.s.friend_search_result.has_value());
}

TEST_F(DevFriends, SableAddsTheCharacterAndWritesToItOnceThroughTheStore) {
  auto ash = enter(0);
  SocialDesk social{Clock::time_point{} + std::chrono::seconds(5)};
  social.befriend = [&] { return ash->desk.added_by_visitor(); };
  EXPECT_TRUE(social.tick(Clock::time_point{} + std::chrono::seconds(4)).empty());
  ash->feed(social.tick(Clock::time_point{} + std::chrono::seconds(5)));
  const auto told = ash->o.s.poll_friend_notices();
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(fr::line(told[0].code, told[0].name), "Sable has added you.");
  EXPECT_FALSE(social.due());
  EXPECT_TRUE(ash->desk.added_by_visitor().empty());  // she lists the character already
  ash->desk.welcome();
  ash->desk.welcome();
  ash->feed({ash->desk.mail()});
  ASSERT_EQ(ash->o.s.friend_mail.size(), 1u);
  EXPECT_EQ(ash->o.s.friend_mail[0].text, WELCOME_TEXT);
  EXPECT_EQ(ash->o.s.friend_mail[0].from, VISITOR_ID);
}

TEST_F(DevFriends, ARenameAndADeletionReachTheFriendStore) {
  auto ash = enter(0);
  auto bo = enter(1);
  ASSERT_EQ(ash->ask(ns::SUB_FRIEND_ADD, id_body(id(1))), std::vector<std::uint32_t>{fr::ADDED});
  ASSERT_EQ(ash->ask(ns::SUB_FRIEND_SEND, fr::send_body(id(1), "hi")), std::vector<std::uint32_t>{fr::SENT});
  core->call([&] {
    // What a rename needs: its quest done and its price in the purse.
    core::Json& c = *core->characters().record(std::string(64, 'A'), id(0));
    c["gold"] = rules::charnames::RENAME_GOLD;
    c["quests"][std::to_string(rules::charnames::RENAME_QUEST)] = core::Json{{"state", "done"}};
    server::accounts::rename_player(core->characters(), {.friends = &core->friends().store()},
                                    std::string(64, 'A'), id(0), "Ashen");
  });
  bo->feed({bo->desk.mail(), bo->desk.lists()});
  ASSERT_EQ(bo->o.s.friend_mail.size(), 1u);
  EXPECT_EQ(bo->o.s.friend_mail[0].name, "Ashen");
  EXPECT_EQ(bo->tabs()[1], (std::vector<std::string>{"Tamsin", "Ashen*"}));
  // The spare's deletion takes it off every tab and out of every box.
  core->call(
      [&] { (*core->characters().record(std::string(64, 'A'), ids[0]))[std::string(SPARE_FIELD)] = true; });
  ash.reset();
  ASSERT_TRUE(core->call([&] {
    return server::accounts::delete_by_player(core->characters(), {.friends = &core->friends().store()},
                                              std::string(64, 'A'), id(0))
        .has_value();
  }));
  bo->feed({bo->desk.mail(), bo->desk.lists()});
  EXPECT_TRUE(bo->o.s.friend_mail.empty());
  EXPECT_EQ(bo->tabs(), (Tabs{{"Sable*"}, {"Tamsin"}, {"Grub"}}));
  EXPECT_EQ(document()["links"].count(std::to_string(ids[0])), 0u);
}

TEST_F(DevFriends, AFriendStoreThatDoesNotReadIsKeptAsideAndTheListsStartAfresh) {
  core.reset();
  core::write_atomic(state.path() / FRIENDS_FILE, std::string("{\"links\": [1, 2"));
  set_aside_damaged = true;  // the operator's option
  open();
  auto ash = enter(0);
  EXPECT_EQ(ash->tabs(), (Tabs{{"Sable*"}, {"Tamsin"}, {"Grub"}}));
  bool aside = false;
  for (const auto& e : fs::directory_iterator(state.path()))
    aside = aside || e.path().filename().string().starts_with("friends.json.bad-");
  EXPECT_TRUE(aside);
}

}  // namespace
}  // namespace ks2::devserver

namespace ks2::devserver {
namespace {

TEST(DevFriendSettings, AnIntervalThatDoesNotReadAsANumberStopsTheServerFromStarting) {
  test::TempDir state;
  const test::ScopedEnv hot("KS2_FRIENDS_HOT_SECONDS", "soon");
  EXPECT_THROW(ServerCore(test::test_core(state.path())), core::ValueError);
}

}  // namespace
}  // namespace ks2::devserver
