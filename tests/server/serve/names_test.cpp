// A player's rename through the router on a real character store beside a real friend
// store, guild store, mailbox and the two boards in the test's folder: the name rules'
// refusals (the cooldown since the last rename, a name another character holds or still
// holds as its old one, the rename quest not done, a purse short of the price) change
// nothing, and an accepted rename takes its price from the stored purse, asks for the
// connection to close and is what every one of those stores then shows.
#include <gtest/gtest.h>

#include "rules/charnames.h"
#include "rules/deific/board.h"
#include "rules/friends/messages.h"
#include "rules/friends/store.h"
#include "rules/guilds/store.h"
#include "rules/postbox.h"
#include "rules/pvpboard/board.h"
#include "server/accounts/character/lifecycle.h"
#include "server/serve/handlers/families.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using core::Json;
namespace ns = proto;
namespace charnames = rules::charnames;

constexpr std::int64_t OTHER = 3, NAMER = 158;

struct Renames : ServeRig {
  Router router;
  std::string other_id = accounts::test_fixture::identity('b');
  std::unique_ptr<rules::friends::FriendStore> friends;
  std::unique_ptr<rules::guilds::GuildStore> guilds;
  std::unique_ptr<rules::postbox::Postbox> letters;
  std::unique_ptr<rules::pvpboard::Board> kung_fu;
  std::unique_ptr<rules::deific::Board> deific;

  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 158, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"label": "Change my name", "rename": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    router.add(name_rows());
    accounts::create_character(*rig, other_id, "Efan", 0, 0);
    live()["name"] = "Abel";
    friends = std::make_unique<rules::friends::FriendStore>(
        rules::friends::Settings{.path = dir / "friends.json", .save_delay = 0, .write = {.sync = false}});
    guilds = std::make_unique<rules::guilds::GuildStore>(
        rules::guilds::Settings{.path = dir / "guilds.json", .save_delay = 0, .write = {.sync = false}});
    letters = std::make_unique<rules::postbox::Postbox>(dir / "postbox.json", 0.0,
                                                        core::AtomicWriteOptions{.sync = false});
    kung_fu = std::make_unique<rules::pvpboard::Board>(dir / "pvp_board.json");
    deific = std::make_unique<rules::deific::Board>(dir / "deific_board.json");
    ctx->stores = {.friends = friends.get(),
                   .guilds = guilds.get(),
                   .postbox = letters.get(),
                   .kung_fu = kung_fu.get(),
                   .deific = deific.get()};
    session.talk = NAMER;
    rig.loop.fake_clock().set(1'800'000'000.0);  // the cooldown counts from the epoch
    // What a rename needs: the rename quest done and the price in the purse, with some over.
    live()["gold"] = charnames::RENAME_GOLD + 1234;
    live()["quests"] = Json{{std::to_string(charnames::RENAME_QUEST), {{"state", "done"}}}};
  }
  double now() { return rig.store->now(); }
  std::vector<Answer> rename(std::string_view name, Routed* why = nullptr) {
    return ask(router, ns::OP_WORLD, ns::SUB_RENAME, charnames::encode(name, 16, true), why);
  }
  // The answer's accepted flag and line; the answer is the last to go out.
  static std::pair<bool, std::string> read(const std::vector<Answer>& out) {
    EXPECT_FALSE(out.empty());
    if (out.empty() || out.back().sub != ns::SUB_RENAME_ANSWER || out.back().body.size() < 2)
      return {false, "?"};
    const core::Bytes& b = out.back().body;
    return {b[0] == 1, std::string(b.begin() + 2, b.begin() + 2 + b[1])};
  }
};

TEST_F(Renames, ARenameInsideTheCooldownIsRefusedAndChangesNothing) {
  live()["rename"] =
      Json{{"at", now() - 5 * charnames::DAY}, {"old", "Ob"}, {"until", now() + 2 * charnames::DAY}};
  const Json before = live();
  const auto [ok, line] = read(rename("Zarevel"));
  EXPECT_FALSE(ok);
  EXPECT_EQ(line, "You may change your name again in 25 days.");
  EXPECT_EQ(live(), before);
  // Once the thirty days are past, the same name is taken.
  live()["rename"]["at"] = now() - 30 * charnames::DAY;
  EXPECT_TRUE(read(rename("Zarevel")).first);
  EXPECT_EQ(live()["name"], "Zarevel");
}

TEST_F(Renames, ARenameWithoutTheQuestOrThePriceIsRefusedWithNothingSpent) {
  struct Case {
    const char* what;
    Json quests;
    std::int64_t gold;
    std::string_view line;
  };
  const std::string quest = std::to_string(charnames::RENAME_QUEST);
  const Case cases[] = {
      {"the quest never taken", Json::object(), charnames::RENAME_GOLD, charnames::QUEST_LINE},
      {"the quest under way", Json{{quest, {{"state", "active"}}}}, charnames::RENAME_GOLD,
       charnames::QUEST_LINE},
      {"another quest done", Json{{"1", {{"state", "done"}}}}, charnames::RENAME_GOLD, charnames::QUEST_LINE},
      {"a gold short", Json{{quest, {{"state", "done"}}}}, charnames::RENAME_GOLD - 1, charnames::GOLD_LINE},
      {"an empty purse", Json{{quest, {{"state", "done"}}}}, 0, charnames::GOLD_LINE},
  };
  for (const Case& c : cases) {
    live()["quests"] = c.quests;
    live()["gold"] = c.gold;
    const Json before = live();
    const std::vector<Answer> out = rename("Zarevel");
    const auto [ok, line] = read(out);
    EXPECT_FALSE(ok) << c.what;
    EXPECT_EQ(line, c.line) << c.what;
    EXPECT_EQ(live(), before) << c.what;
    EXPECT_EQ(find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD), nullptr) << c.what;
    EXPECT_FALSE(ctx->out.take_close()) << c.what;  // a refusal keeps the player in the world
  }
}

TEST_F(Renames, ARenamesPriceIsTakenFromTheStoredPurseAndThePlayerLogsInAgain) {
  const std::vector<Answer> out = rename("Zarevel");
  EXPECT_TRUE(read(out).first);
  EXPECT_EQ(live()["gold"], 1234);
  const Answer* gold = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
  ASSERT_NE(gold, nullptr);
  EXPECT_EQ(core::load_u32(gold->body.data()), 1234u);
  EXPECT_TRUE(ctx->out.take_close());
  // What the store saved: the name and the purse the price left.
  reopen(nullptr);
  EXPECT_EQ(live()["name"], "Zarevel");
  EXPECT_EQ(live()["gold"], 1234);
}

TEST_F(Renames, ANameInUseOrStillHeldOrMisshapenIsRefused) {
  // The other character renamed itself yesterday: its old name is held for six more days.
  (*rig->record(other_id, OTHER))["rename"] =
      Json{{"at", now() - charnames::DAY}, {"old", "Zedd"}, {"until", now() + 6 * charnames::DAY}};
  struct Case {
    const char* name;
    std::string_view line;
  };
  const Case cases[] = {
      {"Efan", charnames::TAKEN_LINE}, {"eFAN", charnames::TAKEN_LINE},
      {"Zedd", charnames::TAKEN_LINE}, {"abel", charnames::SAME_LINE},
      {"A", charnames::SHAPE_LINE},    {"Admin", charnames::NOT_ALLOWED_LINE},
  };
  for (const Case& c : cases) {
    const auto [ok, line] = read(rename(c.name));
    EXPECT_FALSE(ok) << c.name;
    EXPECT_EQ(line, c.line) << c.name;
    EXPECT_EQ(live()["name"], "Abel") << c.name;
    EXPECT_FALSE(live().contains("rename")) << c.name;
  }
}

TEST_F(Renames, ARenameIsSeenByTheFriendGuildMailAndBoardStores) {
  rules::friends::post(*friends, OTHER, CHAR, "Abel", "Hello there");
  guilds->edit([](Json& d, bool& changed) {
    d["guilds"]["1"] = Json{{"id", 1},
                            {"name", "Wardens"},
                            {"founder", {{"id", CHAR}, {"name", "Abel"}}},
                            {"leader", {{"id", CHAR}, {"name", "Abel"}}},
                            {"members", {{"2", {{"name", "Abel"}, {"rank", 0}}}}}};
    changed = true;
  });
  letters->post(OTHER, CHAR, "Abel", "Hi", "A letter");
  const std::vector<rules::pvpboard::Beaten> beaten{{OTHER, true}};
  kung_fu->score_win(id, CHAR, "Abel", beaten);
  deific->add_points(id, CHAR, "Abel", 10);

  Routed why{};
  const auto [ok, line] = read(rename("Zarevel", &why));
  EXPECT_EQ(why, Routed::SERVED);
  EXPECT_TRUE(ok);
  EXPECT_EQ(line, "Your character has been renamed to Zarevel. Please log in again.");
  EXPECT_EQ(live()["name"], "Zarevel");
  EXPECT_EQ(live()["rename"]["old"], "Abel");
  EXPECT_EQ(rules::friends::unread(*friends, OTHER).at(0).name, "Zarevel");
  guilds->read([](const Json& d) {
    const Json& g = d["guilds"]["1"];
    EXPECT_EQ(g["members"]["2"]["name"], "Zarevel");
    EXPECT_EQ(g["founder"]["name"], "Zarevel");
    EXPECT_EQ(g["leader"]["name"], "Zarevel");
  });
  EXPECT_EQ(letters->box(OTHER).at(0)["from_name"], "Zarevel");
  EXPECT_EQ(kung_fu->ranking().at(0).name, "Zarevel");
  EXPECT_EQ(deific->ranking().at(0).name, "Zarevel");
  // The old name is held for its owner: the other character cannot take it.
  EXPECT_EQ(accounts::rename_refusal(*rig, other_id, OTHER, "Abel"), std::string(charnames::TAKEN_LINE));
}

TEST_F(Renames, TheRowIsServedOnlyInTheWorldAtAnNpcThatRenames) {
  const GateCase cases[] = {
      {"a body shorter than the name field", Stage::World, NAMER, core::Bytes(15, 'a'), Routed::SHORT},
      {"at the roster", Stage::Roster, NAMER, charnames::encode("Zarevel", 16, true), Routed::STAGE},
      {"talking to nobody", Stage::World, std::nullopt, charnames::encode("Zarevel", 16, true), Routed::NPC},
      {"talking to the gem master", Stage::World, GEM_MASTER, charnames::encode("Zarevel", 16, true),
       Routed::NPC},
  };
  expect_turned_away(router, ns::OP_WORLD, ns::SUB_RENAME, cases,
                     [&](const std::vector<Answer>&) { return live()["name"] == "Abel"; });
}

}  // namespace
}  // namespace ks2::server::serve
