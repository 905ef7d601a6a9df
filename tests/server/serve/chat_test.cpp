// The chat's SAY through the router, with the players in play and a real friend store: a
// SAY is served only in the world, a local line reaches the one beside the sender and not
// the one on another map, a moderator's prison command is served on the store (the
// sentence kept on the prisoner's record through the store opened again), a whisper to a
// character not in play is refused with the "not online" line and reaches nobody, and one
// between two players in play reaches its target once while the sender's echo names the
// target.
#include "rules/chat/chat.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "rules/chat/mute.h"
#include "rules/friends/store.h"
#include "rules/prison/sentence.h"
#include "server/accounts/bag/bag.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/sentences.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
namespace ns = proto;
namespace chat = rules::chat;

constexpr std::int64_t BO = 3, CY = 4;

struct ChatRequests : ServeRig {
  Router router;
  std::unique_ptr<rules::friends::FriendStore> friends;
  void SetUp() override {
    ServeRig::SetUp();
    router.add(chat_rows());
    accounts::create_character(*rig, accounts::test_fixture::identity('b'), "Bo", 0, 0);
    accounts::create_character(*rig, accounts::test_fixture::identity('c'), "Cy", 0, 0);
    friends = std::make_unique<rules::friends::FriendStore>(
        rules::friends::Settings{.path = dir / "friends.json", .save_delay = 0.0});
    ctx->stores.friends = friends.get();
    players.enter({.character = CHAR, .name = "Ab"});
    players.enter({.character = BO, .name = "Bo"});
  }
  std::vector<chat::Line> lines(const std::vector<Answer>& out) {
    std::vector<chat::Line> got;
    for (const Answer& a : out)
      if (a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE) got.push_back(*chat::parse_line(a.body));
    return got;
  }
  std::vector<chat::Line> say(std::uint32_t channel, std::string_view text, std::string_view target = "",
                              Routed* why = nullptr) {
    return lines(ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, chat::say_body(channel, text, target), why));
  }
};

TEST_F(ChatRequests, ASayIsServedInTheWorldAndALocalLineReachesOnlyTheOneBeside) {
  Routed why{};
  EXPECT_TRUE(ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, core::Bytes{1, 2}, &why).empty());
  EXPECT_EQ(why, Routed::SERVED);  // a body that does not read is answered with nothing
  session.stage = Stage::Roster;
  EXPECT_TRUE(say(chat::LOCAL, "hi", "", &why).empty());
  EXPECT_EQ(why, Routed::STAGE);
  session.stage = Stage::World;
  players.move(CHAR, {1, 1000, 1000}, 0.0);
  players.move(BO, {1, 1100, 1100}, 0.0);
  players.enter({.character = CY, .name = "Cy", .spot = {2, 1000, 1000}});
  const auto stamp = static_cast<std::uint32_t>(rig.loop.clock().now());
  EXPECT_EQ(say(chat::LOCAL, "hi", "", &why),
            (std::vector<chat::Line>{{chat::LOCAL, CHAR, "Ab", 0, stamp, chat::FLAG_BUBBLE, "hi"}}));
  EXPECT_EQ(why, Routed::SERVED);
  const auto got = players.take(BO);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(chat::parse_line(got[0].body)->text, "hi");
  EXPECT_TRUE(players.take(CY).empty());
  EXPECT_TRUE(players.take(CHAR).empty());
}

TEST_F(ChatRequests, AModeratorsPrisonSentenceIsStoredAndOutlivesARestart) {
  live()["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(id);
  const std::int64_t seconds = rules::prison::gm_seconds(45);
  EXPECT_EQ(
      say(chat::WORLD, "/prison Cy 45"),
      (std::vector<chat::Line>{
          {chat::SYSTEM, 0, "System", 0, 0, 0,
           core::text::replace_all(core::text::replace_all(rules::prison::GM_JAILED, "{name}", "Cy"),
                                   "{time}", rules::prison::duration_label(static_cast<double>(seconds)))}}));
  for (const std::int64_t id : {CHAR, BO, CY}) EXPECT_TRUE(players.take(id).empty());
  rules::rng::Pcg64Source dice{3};
  reopen(&dice);
  const core::Json* jail = accounts::jail_of(rig->record(accounts::test_fixture::identity('c'), CY));
  ASSERT_NE(jail, nullptr);
  EXPECT_EQ(accounts::number_at(*jail, "left"), seconds);
  EXPECT_EQ((*jail)["by"], "Ab");
}

TEST_F(ChatRequests, AWhisperToACharacterNotInPlayReachesNobody) {
  for (const char* target : {"Cy", "Nobody", "Ab"}) {
    SCOPED_TRACE(target);
    rig.advance(5.0);  // past the chat's delay
    const std::string refused = core::text::replace_all(chat::NOT_ONLINE, "{name}", target);
    EXPECT_EQ(say(chat::PM, "psst", target),
              (std::vector<chat::Line>{{chat::SYSTEM, 0, "System", 0, 0, 0, refused}}));
    for (const std::int64_t id : {CHAR, BO, CY}) EXPECT_TRUE(players.take(id).empty());
  }
}

TEST_F(ChatRequests, AWhisperBetweenTwoPlayersInPlayReachesItsTargetOnceAndItsEchoNamesIt) {
  // Slot 7 holds nothing: the link stands as plain text.
  const auto stamp = static_cast<std::uint32_t>(rig.loop.clock().now());
  const auto echo = say(chat::PM, "psst #I7[Axe]#e", "Bo");
  EXPECT_EQ(echo, (std::vector<chat::Line>{{chat::PM, CHAR, "Bo", BO, stamp, 0, "psst [Axe]"}}));
  const auto got = players.take(BO);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(*chat::parse_line(got[0].body), (chat::Line{chat::PM, CHAR, "Ab", BO, stamp, 0, "psst [Axe]"}));
  EXPECT_TRUE(players.take(CHAR).empty());
  EXPECT_TRUE(players.take(BO).empty());
}

}  // namespace
}  // namespace ks2::server::serve

namespace ks2::server::serve {
namespace {

using namespace test_fixture;

// A mute a moderator or the flood left on the record is told at the next entry, with its
// wait, so that a client that logged in afresh does not offer a line it will be refused.
TEST_F(ServeRig, AStoredMuteIsToldAtEntry) {
  live()["mute"] = core::Json{{"offenses", 1}, {"since", rig.loop.clock().now() - 100}, {"reason", "test"}};
  chat_entry(session, *ctx);
  const std::vector<Answer> out = ctx->out.take();
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].sub, proto::SUB_MUTE_STATE);
  const auto state = rules::chat::parse_mute_state(out[0].body);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->muted);
  EXPECT_EQ(state->wait_left, 500);
}

// The Unmute NPC beside the character: the player's own request lifts the stored mute once
// its wait is over and the fee is in the purse, and is answered with a System line, the
// gold where the fee moved it and the mute state as the store then holds it.
constexpr std::int64_t UNMUTE = 720;

struct UnmuteRequests : ServeRig {
  Router router;
  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", core::Json::parse(R"({"npcs": [
      {"id": 720, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"unmute": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(chat_rows());
    session.talk = UNMUTE;
    live()["gold"] = 150000;
  }
  // A mute of the `offenses`th offense that began `ago` seconds before now.
  void muted(std::int64_t offenses, double ago) {
    live()["mute"] =
        core::Json{{"offenses", offenses}, {"since", rig.loop.clock().now() - ago}, {"reason", "flood"}};
  }
  std::vector<Answer> unmute(core::Bytes body, Routed* why = nullptr) {
    return ask(router, proto::OP_QUEST, proto::SUB_UNMUTE_REQUEST, std::move(body), why);
  }
  std::vector<Answer> unmute() { return unmute(u32s({UNMUTE})); }
  static std::string system_text(const std::vector<Answer>& out) {
    const Answer* a = find(out, proto::OP_CHAT, proto::SUB_CHAT_LINE);
    const auto line = a ? rules::chat::parse_line(a->body) : std::nullopt;
    return line ? line->text : std::string("(no line)");
  }
  static std::optional<rules::chat::MuteState> state(const std::vector<Answer>& out) {
    const Answer* a = find(out, proto::OP_QUEST, proto::SUB_MUTE_STATE);
    return a ? rules::chat::parse_mute_state(a->body) : std::nullopt;
  }
};

TEST_F(UnmuteRequests, AMuteWhoseWaitIsOverIsLiftedForItsFee) {
  muted(1, 700);
  const std::vector<Answer> out = unmute();
  EXPECT_EQ(system_text(out), "You are unmuted. 100,000 gold paid.");
  const Answer* gold = find(out, proto::OP_VITALS, proto::SUB_VITALS_GOLD);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(gold->body, u32s({50000}));
  const auto told = state(out);
  ASSERT_TRUE(told);
  EXPECT_FALSE(told->muted);
  EXPECT_EQ(told->offenses, 1);
  reopen(nullptr);
  EXPECT_EQ(live()["gold"], 50000);
  EXPECT_EQ(live()["mute"], (core::Json{{"offenses", 1}}));
}

TEST_F(UnmuteRequests, ARefusalIsToldAndMovesNothing) {
  struct Case {
    const char* what;
    std::int64_t offenses;  // 0: not muted
    double ago;
    std::int64_t gold;
    std::string line;
  };
  const Case cases[] = {
      {"not muted", 0, 0, 150000, std::string(rules::chat::UNMUTE_NOT_MUTED)},
      {"inside the wait", 1, 100, 150000, "You must wait 9 minutes before you can be unmuted."},
      {"short of the fee", 1, 700, 99999, "Unmute costs 100,000 gold. You do not have it."},
      {"past the table", 11, 700, 150000, std::string(rules::chat::UNMUTE_GM_ONLY)},
  };
  for (const Case& c : cases) {
    if (c.offenses > 0)
      muted(c.offenses, c.ago);
    else
      live().erase("mute");
    live()["gold"] = c.gold;
    const core::Json before = live();
    const std::vector<Answer> out = unmute();
    EXPECT_EQ(system_text(out), c.line) << c.what;
    EXPECT_EQ(find(out, proto::OP_VITALS, proto::SUB_VITALS_GOLD), nullptr) << c.what;
    const auto told = state(out);
    ASSERT_TRUE(told) << c.what;
    EXPECT_EQ(told->muted, c.offenses > 0) << c.what;
    EXPECT_EQ(live(), before) << c.what;
  }
}

TEST_F(UnmuteRequests, OnlyTheUnmuteNpcTalkedToServesItInTheWorld) {
  const GateCase cases[] = {
      {"a body too short", Stage::World, UNMUTE, core::Bytes{0xD0, 0x02, 0x00}, Routed::SHORT},
      {"at the character choice", Stage::Roster, UNMUTE, u32s({UNMUTE}), Routed::STAGE},
      {"talking to nobody", Stage::World, std::nullopt, u32s({UNMUTE}), Routed::NPC},
      {"talking to an NPC who does not unmute", Stage::World, GEM_MASTER, u32s({GEM_MASTER}), Routed::NPC},
      {"naming another NPC than the one talked to", Stage::World, UNMUTE, u32s({GEM_MASTER}), Routed::NPC},
  };
  muted(1, 700);
  const core::Json before = live();
  expect_turned_away(router, proto::OP_QUEST, proto::SUB_UNMUTE_REQUEST, cases,
                     [&](const std::vector<Answer>& out) { return out.empty() && live() == before; });
}

}  // namespace
}  // namespace ks2::server::serve
