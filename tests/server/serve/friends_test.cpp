// The friends window's requests through the router on a real character store and a real
// friend store in the test's folder: every row is served only in the world and with its
// body, an add of an id or a name that is no character is refused with nothing changed
// and nothing told, and an add of a player in play beside the asker tells that player; adds
// and deletes are paced, and the other side is told only of a change of its own tabs.
#include <gtest/gtest.h>

#include "rules/chat/chat.h"
#include "rules/friends/lists.h"
#include "rules/friends/messages.h"
#include "rules/friends/store.h"
#include "rules/friends/wire.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace fr = rules::friends;

constexpr std::int64_t BO = 3;

struct FriendRequests : ServeRig {
  Router router;
  std::unique_ptr<fr::FriendStore> friends;
  void SetUp() override {
    ServeRig::SetUp();
    router.add(friend_rows());
    accounts::create_character(*rig, accounts::test_fixture::identity('b'), "Bo", 0, 0);
    friends =
        std::make_unique<fr::FriendStore>(fr::Settings{.path = dir / "friends.json", .save_delay = 0.0});
    ctx->stores.friends = friends.get();
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
  }
  Json doc() {
    return friends->read([](const Json& d) { return d; });
  }
  std::vector<std::uint32_t> notices(const std::vector<Answer>& out) {
    std::vector<std::uint32_t> codes;
    for (const Answer& a : out)
      if (a.op == ns::OP_WORLD && a.sub == ns::SUB_FRIEND_NOTICE)
        codes.push_back(fr::parse_notice(a.body).code);
    return codes;
  }
  static core::Bytes word(std::uint32_t v) { return core::ByteWriter().u32(v).take(); }
};

TEST_F(FriendRequests, EveryRowWantsTheWorldAndItsBody) {
  const struct {
    std::uint16_t sub;
    core::Bytes whole;
  } rows[] = {
      {ns::SUB_FRIEND_ADD, word(BO)},
      {ns::SUB_FRIEND_REMOVE, word(BO)},
      {ns::SUB_FRIEND_BLOCK, fr::block_body(BO, true)},
      {ns::SUB_FRIEND_SEND, fr::send_body(BO, "hi")},
      {ns::SUB_FRIEND_READ, word(1)},
      {ns::SUB_FRIEND_SETTING, fr::settings_body(true, false)},
      {ns::SUB_FRIEND_INFO_REQUEST, word(BO)},
      {ns::SUB_FRIEND_SEARCH, fr::search_body(0, "Bo")},
      {ns::SUB_FRIEND_HISTORY_REQUEST, word(BO)},
  };
  const Json before = doc();
  for (const auto& r : rows) {
    SCOPED_TRACE(r.sub);
    Routed why{};
    // One byte short of the head its reader takes: two words for a block and the settings.
    const bool two_words = r.sub == ns::SUB_FRIEND_BLOCK || r.sub == ns::SUB_FRIEND_SETTING;
    const core::Bytes short_body(r.whole.begin(), r.whole.begin() + (two_words ? 7 : 3));
    EXPECT_TRUE(ask(router, ns::OP_WORLD, r.sub, short_body, &why).empty());
    EXPECT_EQ(why, Routed::SHORT);
    session.stage = Stage::Roster;
    EXPECT_TRUE(ask(router, ns::OP_WORLD, r.sub, r.whole, &why).empty());
    EXPECT_EQ(why, Routed::STAGE);
    session.stage = Stage::World;
  }
  EXPECT_EQ(doc(), before);
  // In the world with its body, the Status check reads the stored character.
  const auto out = ask(router, ns::OP_WORLD, ns::SUB_FRIEND_INFO_REQUEST, word(BO));
  const Answer* info = find(out, ns::OP_WORLD, ns::SUB_FRIEND_INFO);
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(fr::parse_info(info->body).name, "Bo");
  EXPECT_EQ(fr::parse_info(info->body).online, 0u);
}

TEST_F(FriendRequests, AnAddOfNoCharacterIsRefusedWithNothingChanged) {
  players.enter({.character = BO, .name = "Bo", .spot = {1, 1650, 1250}});
  const Json before = doc();
  for (const core::Bytes& body : {word(999), word(0)}) {
    EXPECT_EQ(notices(ask(router, ns::OP_WORLD, ns::SUB_FRIEND_ADD, body)),
              std::vector<std::uint32_t>{fr::NO_SUCH});
  }
  // A search for a name that is no character finds nothing either.
  const auto out = ask(router, ns::OP_WORLD, ns::SUB_FRIEND_SEARCH, fr::search_body(0, "Nobody"));
  const Answer* result = find(out, ns::OP_WORLD, ns::SUB_FRIEND_SEARCH_RESULT);
  ASSERT_NE(result, nullptr);
  EXPECT_FALSE(fr::parse_result(result->body).has_value());
  EXPECT_EQ(doc(), before);
  EXPECT_TRUE(players.take(BO).empty());
  EXPECT_TRUE(players.take(CHAR).empty());
}

TEST_F(FriendRequests, AnAddMeetsItsFriendInPlayAndTellsIt) {
  const struct {
    const char* what;
    std::optional<world::Spot> bo_at;  // nothing: Bo out of play
    bool searched;
    std::uint32_t code;
  } cases[] = {
      {"out of play", std::nullopt, false, fr::NOT_HERE},
      {"on another map", world::Spot{2, 10, 10}, false, fr::NOT_HERE},
      {"found by a search", std::nullopt, true, fr::ADDED},
      {"beside the asker", world::Spot{1, 1600, 1250}, false, fr::ADDED},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fr::remove(*friends, CHAR, BO);
    players.leave(CHAR);
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 1650, 1250}});
    if (c.bo_at) players.enter({.character = BO, .name = "Bo", .spot = *c.bo_at});
    if (c.searched) ask(router, ns::OP_WORLD, ns::SUB_FRIEND_SEARCH, fr::search_body(0, "bo"));
    const auto out = ask(router, ns::OP_WORLD, ns::SUB_FRIEND_ADD, word(BO));
    EXPECT_EQ(notices(out), std::vector<std::uint32_t>{c.code});
    EXPECT_EQ(fr::relation(*friends, CHAR, BO) != fr::NONE, c.code == fr::ADDED);
    const auto told = players.take(BO);
    if (c.bo_at && c.code == fr::ADDED) {
      ASSERT_EQ(told.size(), 2u);
      EXPECT_EQ(fr::parse_notice(told[0].body), (fr::Notice{fr::ADDED_YOU, CHAR, "Ab"}));
      EXPECT_EQ(fr::parse_list(told[1].body).guests.at(0).name, "Ab");
    } else {
      EXPECT_TRUE(told.empty());
    }
    if (c.bo_at) players.leave(BO);
  }
}

// A friend's messages are paced as the chat paces lines, and each one sent reaches the
// receiver alone, however full its box.
TEST_F(FriendRequests, MessagesArePacedAndEachBringsTheReceiverItsUnreadBox) {
  players.enter({.character = BO, .name = "Bo", .spot = {1, 1600, 1250}});
  ASSERT_EQ(notices(ask(router, ns::OP_WORLD, ns::SUB_FRIEND_ADD, word(BO))),
            std::vector<std::uint32_t>{fr::ADDED});
  (void)players.take(BO);
  const struct {
    double after;
    const char* text;
    bool sent;
  } steps[] = {
      {0.0, "one", true},
      {0.0, "two", false},
      {rules::chat::RATE_SECONDS / 2, "three", false},
      {rules::chat::RATE_SECONDS / 2, "four", true},
      {rules::chat::RATE_SECONDS, "five", true},
  };
  std::size_t boxed = 0;
  for (const auto& step : steps) {
    SCOPED_TRACE(step.text);
    rig.loop.advance(step.after);
    const auto out = ask(router, ns::OP_WORLD, ns::SUB_FRIEND_SEND, fr::send_body(BO, step.text));
    const auto told = players.take(BO);
    if (!step.sent) {
      EXPECT_TRUE(notices(out).empty());
      EXPECT_NE(find(out, ns::OP_CHAT, ns::SUB_CHAT_LINE), nullptr) << "the chat's too fast line";
      EXPECT_TRUE(told.empty());
      continue;
    }
    ++boxed;
    EXPECT_EQ(notices(out), std::vector<std::uint32_t>{fr::SENT});
    // The receiver is given its whole unread box, the new message last.
    ASSERT_EQ(told.size(), 1u);
    const auto rows = fr::parse_mail(told[0].body);
    ASSERT_EQ(rows.size(), boxed);
    EXPECT_EQ(rows.back().text, step.text);
    EXPECT_EQ(rows.front().text, "one");
    EXPECT_EQ(fr::unread(*friends, BO).size(), boxed);
  }
}

// An add and a delete are paced together as messages are: one sooner is refused with the
// chat's line, nothing changed and nothing told to the other; a refusal is never paced.
TEST_F(FriendRequests, AddsAndDeletesArePacedAsMessagesAre) {
  players.enter({.character = BO, .name = "Bo", .spot = {1, 1600, 1250}});
  const struct {
    double after;
    std::uint16_t sub;
    std::optional<std::uint32_t> code;  // nothing: refused as too fast
  } steps[] = {
      {0.0, ns::SUB_FRIEND_ADD, fr::ADDED},
      {0.0, ns::SUB_FRIEND_REMOVE, std::nullopt},
      {rules::chat::RATE_SECONDS / 2, ns::SUB_FRIEND_REMOVE, std::nullopt},
      {rules::chat::RATE_SECONDS / 2, ns::SUB_FRIEND_REMOVE, fr::REMOVED},
      {rules::chat::RATE_SECONDS / 4, ns::SUB_FRIEND_ADD, std::nullopt},
      {0.0, ns::SUB_FRIEND_REMOVE, fr::NOT_BUDDY},  // a refusal is answered at once
      {rules::chat::RATE_SECONDS, ns::SUB_FRIEND_ADD, fr::ADDED},
      {0.0, ns::SUB_FRIEND_ADD, fr::ALREADY},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(testing::Message() << step.sub << " after " << step.after);
    rig.loop.advance(step.after);
    const Json before = doc();
    const auto out = ask(router, ns::OP_WORLD, step.sub, word(BO));
    const auto told = players.take(BO);
    if (step.code) {
      EXPECT_EQ(notices(out), std::vector<std::uint32_t>{*step.code});
      EXPECT_EQ(told.empty(), *step.code == fr::NOT_BUDDY || *step.code == fr::ALREADY);
      continue;
    }
    EXPECT_TRUE(notices(out).empty());
    const Answer* line = find(out, ns::OP_CHAT, ns::SUB_CHAT_LINE);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(rules::chat::parse_line(line->body)->text.starts_with("Too fast, please wait"));
    EXPECT_EQ(doc(), before);
    EXPECT_TRUE(told.empty());
  }
}

// The other player is told a notice and fresh tabs only when the change moved its tabs.
TEST_F(FriendRequests, TheOtherIsToldOnlyWhenItsTabsMoved) {
  players.enter({.character = BO, .name = "Bo", .spot = {1, 1600, 1250}});
  const struct {
    const char* what;
    bool ab_lists_bo, bo_lists_ab, ab_blocks_bo;
    std::uint16_t sub;
    std::uint32_t code;
    std::vector<std::uint16_t> told;  // the frames left for Bo
  } cases[] = {
      {"a first add",
       false,
       false,
       false,
       ns::SUB_FRIEND_ADD,
       fr::ADDED,
       {ns::SUB_FRIEND_NOTICE, ns::SUB_FRIEND_LIST}},
      {"a re-add of one listed", true, false, false, ns::SUB_FRIEND_ADD, fr::ALREADY, {}},
      {"an add of one who lists the asker", false, true, false, ns::SUB_FRIEND_ADD, fr::ADDED, {}},
      {"a delete", true, false, false, ns::SUB_FRIEND_REMOVE, fr::REMOVED, {ns::SUB_FRIEND_LIST}},
      {"a delete of one who lists the asker", true, true, false, ns::SUB_FRIEND_REMOVE, fr::REMOVED, {}},
      {"a delete of one not listed", false, false, false, ns::SUB_FRIEND_REMOVE, fr::NOT_BUDDY, {}},
      {"a delete that lifts a block", false, false, true, ns::SUB_FRIEND_REMOVE, fr::UNBLOCK_DONE, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    rig.loop.advance(rules::chat::RATE_SECONDS);
    fr::remove(*friends, CHAR, BO);
    fr::remove(*friends, BO, CHAR);
    fr::unblock(*friends, CHAR, BO);
    if (c.ab_lists_bo) fr::add(*friends, CHAR, BO);
    if (c.bo_lists_ab) fr::add(*friends, BO, CHAR);
    if (c.ab_blocks_bo) fr::block(*friends, CHAR, BO);
    const auto out = ask(router, ns::OP_WORLD, c.sub, word(BO));
    EXPECT_EQ(notices(out), std::vector<std::uint32_t>{c.code});
    std::vector<std::uint16_t> told;
    for (const auto& p : players.take(BO)) told.push_back(p.sub);
    EXPECT_EQ(told, c.told);
  }
}

}  // namespace
}  // namespace ks2::server::serve
