// A guild's donations through the router on a real character store and a real guild store:
// a Hero Medal used from the bag (the item use's row) gives its gold to the user's guild and
// leaves the bag, the purse untouched; a donation at the clerk (the guild request's row) is
// paid from the purse. Each is told to the guild's members in play by the Guild Announcer,
// and the other members in play are left their guild state. A medal used out of a guild is
// refused and kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "core/files.h"
#include "core/text.h"
#include "proto/bodies.h"
#include "proto/messages.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/items/grants.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/families.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

namespace guilds = rules::guilds;
namespace gf = guilds::test_fixture;
namespace items = rules::items;
namespace ns = proto;
using core::Json;
using test_fixture::ServeRig;

constexpr std::int64_t CLERK = 600, GUILD = 7;
constexpr std::int64_t ME = accounts::test_fixture::CHAR;
constexpr std::int64_t MEDAL = items::HERO_MEDALS[1];

struct Donations : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"guild_donate": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    other = accounts::int_field(accounts::create_character(*rig, other_id, "Cd", 0, 0), "id");
    guild_store.emplace(gf::guild_json(
        GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER}, {other, "Cd", guilds::RANK_SOLDIER}}));
    live()["guild"] = GUILD;
    live()["gold"] = 1000;
    bag() = Json{{"3", Json{{"type", MEDAL}, {"qty", 2}}}};
    ctx->stores.guilds = &**guild_store;
    router.add(item_rows());
    router.add(guild_rows());
    session.talk = CLERK;
    players.enter({.character = ME, .name = "Ab", .spot = {1, 1600, 1250}});
    players.enter({.character = other, .name = "Cd", .spot = {1, 1600, 1250}});
  }
  std::vector<Answer> use_medal() {
    return ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, test_fixture::u32s({0, 3, 0}));
  }
  guilds::Guild stored_guild() { return *guilds::get(**guild_store, GUILD); }
  std::int64_t balance(std::int64_t id) {
    const auto g = stored_guild();
    return g.member(id) ? g.member(id)->contribute : -1;
  }
  // The Guild Announcer's lines left for `id` in play.
  std::vector<std::string> announced(std::int64_t id) {
    std::vector<std::string> got;
    for (const Answer& a : players.take(id)) {
      if (a.op != ns::OP_CHAT || a.sub != ns::SUB_CHAT_LINE) continue;
      const auto line = rules::chat::parse_line(a.body);
      if (line && line->from_name == "Guild Announcer") got.push_back(line->text);
    }
    return got;
  }
  // Whether a guild state was left for `id` in play (and drops what else was).
  bool state_left(std::int64_t id) {
    for (const Answer& a : players.take(id))
      if (a.op == ns::OP_GUILD && a.sub == ns::SUB_GUILD_STATE) return true;
    return false;
  }

  Router router;
  std::string other_id = accounts::test_fixture::identity('b');
  std::int64_t other = 0;
  std::optional<gf::Guilds> guild_store;
};

TEST_F(Donations, AHeroMedalGivesItsGoldToTheGuildAndLeavesTheBag) {
  const std::vector<Answer> out = use_medal();
  EXPECT_EQ(stored_guild().gold, items::HERO_MEDAL_GOLD);
  EXPECT_EQ(balance(ME), items::HERO_MEDAL_GOLD);
  EXPECT_EQ(balance(other), 0);
  EXPECT_EQ(live()["gold"], 1000) << "the medal is the gold: the purse is not charged";
  EXPECT_EQ(bag()["3"]["qty"], 1);
  // The used slot first (the client reads the use from it), the guild's figures as stored.
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front().sub, ns::SUB_INVENTORY_DELTA);
  const Answer* state = find(out, ns::OP_GUILD, ns::SUB_GUILD_STATE);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(guilds::parse_state(state->body)->gold, static_cast<std::uint32_t>(items::HERO_MEDAL_GOLD));
  const std::string line = rules::announcements::line(
      "announcer_bestow", {{"name", "Ab"}, {"gold", core::text::grouped(items::HERO_MEDAL_GOLD)}});
  EXPECT_NE(line.find("15,000,000"), std::string::npos) << line;
  EXPECT_EQ(announced(ME), std::vector<std::string>{line});
  // The other member in play: its guild state as it stands now, and the line.
  bool told_state = false;
  std::vector<std::string> lines;
  for (const Answer& a : players.take(other)) {
    told_state |= a.op == ns::OP_GUILD && a.sub == ns::SUB_GUILD_STATE;
    if (a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE)
      lines.push_back(rules::chat::parse_line(a.body)->text);
  }
  EXPECT_TRUE(told_state);
  EXPECT_EQ(lines, std::vector<std::string>{line});
  use_medal();
  EXPECT_EQ(stored_guild().gold, 2 * items::HERO_MEDAL_GOLD);
  EXPECT_FALSE(bag().contains("3"));
}

TEST_F(Donations, AHeroMedalOutOfAGuildIsRefusedAndKept) {
  session.identity = other_id;
  session.character = other;
  (*rig->record(other_id, other))["inventory"] = Json{{"3", Json{{"type", MEDAL}, {"qty", 1}}}};
  // Cd leaves the guild first.
  const auto quit =
      ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(guilds::ACTION_QUIT, 0));
  const Answer* r = find(quit, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(guilds::parse_result(r->body)->code, guilds::OK);
  players.take(ME);
  const std::vector<Answer> out = use_medal();
  const Answer* refused = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(proto::read_code_text(refused->body)->text, guilds::NOT_IN_GUILD);
  EXPECT_EQ((*rig->record(other_id, other))["inventory"]["3"]["qty"], 1);
  EXPECT_EQ(stored_guild().gold, 0);
  EXPECT_TRUE(announced(ME).empty());
}

// Each store's folder failing in turn: the use is refused, the medal stays and the guild
// holds nothing of it.
TEST_F(Donations, AHeroMedalWhoseChangeCannotBeWrittenIsRefusedAndKept) {
  for (const std::filesystem::path& folder : {rig.path().parent_path(), guild_store->dir.path()}) {
    SCOPED_TRACE(folder.string());
    core::WriteFault full(folder, ENOSPC);
    const std::vector<Answer> out = use_medal();
    const Answer* refused = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
    ASSERT_NE(refused, nullptr);
    EXPECT_EQ(proto::read_code_text(refused->body)->text, accounts::REFUSE_NOT_WRITTEN);
    EXPECT_EQ(bag()["3"]["qty"], 2);
    EXPECT_EQ(stored_guild().gold, 0);
    EXPECT_EQ(balance(ME), 0);
    EXPECT_TRUE(announced(ME).empty());
  }
}

TEST_F(Donations, ADonationAtTheClerkIsToldToTheGuildInPlay) {
  const auto out =
      ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(guilds::ACTION_DONATE, 1500));
  const Answer* r = find(out, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(guilds::parse_result(r->body)->code, guilds::REFUSED) << "more than the purse";
  EXPECT_TRUE(announced(ME).empty());
  ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(guilds::ACTION_DONATE, 1000));
  EXPECT_EQ(stored_guild().gold, 1000);
  EXPECT_EQ(live()["gold"], 0);
  const std::string line =
      rules::announcements::line("announcer_donate", {{"name", "Ab"}, {"gold", "1,000"}});
  EXPECT_EQ(announced(ME), std::vector<std::string>{line});
  EXPECT_EQ(announced(other), std::vector<std::string>{line});
}

}  // namespace
}  // namespace ks2::server::serve
