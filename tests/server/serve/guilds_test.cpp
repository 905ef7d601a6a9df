// The guild desks through the router on a real character store and a real guild store: a
// guild of two members ("Ab", its Guild Master, and "Cd", a Soldier) and a guild clerk beside
// the crafters. The clerk's requests only at the clerk, the gold of a founding and a donation
// off the stored purse only once the rule is done, and the others in play told what moved.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "core/files.h"
#include "proto/messages.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/store.h"
#include "server/accounts/lifecycle.h"
#include "server/serve/handlers/families.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

namespace guilds = rules::guilds;
namespace gf = guilds::test_fixture;
namespace guildwar = rules::guildwar;
namespace ns = proto;
using core::Json;
using test_fixture::ServeRig;

constexpr std::int64_t CLERK = 600, GUILD = 7;
constexpr std::int64_t ME = accounts::test_fixture::CHAR;

struct GuildRequests : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 600, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"guild_found": true}, {"guild_join": true}, {"guild_donate": true}, {"guild_manage": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    other = accounts::int_field(accounts::create_character(*rig, other_id, "Cd", 0, 0), "id");
    guild_store.emplace(gf::guild_json(
        GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER}, {other, "Cd", guilds::RANK_SOLDIER}}));
    live()["guild"] = GUILD;
    live()["level"] = 60;
    live()["gold"] = 1000;
    (*rig->record(other_id, other))["guild"] = GUILD;
    (*rig->record(other_id, other))["level"] = 60;
    ctx->stores.guilds = &**guild_store;
    router.add(guild_rows());
    session.talk = CLERK;
  }

  // The guild result of one request, and what else went out into `out`.
  std::optional<guilds::Result> request(std::uint32_t action, std::uint32_t arg, std::string_view text = {},
                                        std::vector<Answer>* out = nullptr, Routed* why = nullptr) {
    auto answers =
        ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(action, arg, text), why);
    const Answer* r = find(answers, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
    auto parsed = r ? guilds::parse_result(r->body) : std::nullopt;
    if (out) *out = std::move(answers);
    return parsed;
  }
  std::optional<guilds::Guild> stored_guild(std::int64_t id = GUILD) {
    return guilds::get(**guild_store, id);
  }
  std::int64_t rank_of(std::int64_t char_id) {
    const auto g = stored_guild();
    return guilds::rank_of(g ? &*g : nullptr, char_id);
  }
  void as_other() {
    session.identity = other_id;
    session.character = other;
  }
  void enter(std::int64_t char_id, std::string name) {
    players.enter({.character = char_id, .name = std::move(name), .spot = {1, 1600, 1250}});
  }
  static std::uint32_t gold_told(const std::vector<Answer>& out) {
    const Answer* g = find(out, ns::OP_VITALS, ns::SUB_VITALS_GOLD);
    return g ? core::ByteReader(g->body).u32() : 0xFFFFFFFFu;
  }

  Router router;
  std::string other_id = accounts::test_fixture::identity('b');
  std::int64_t other = 0;
  std::optional<gf::Guilds> guild_store;
};

TEST_F(GuildRequests, ADonationIsGatedAndPaidFromTheStoredPurse) {
  const struct {
    const char* what;
    std::size_t body;
    Stage stage;
    std::int64_t talk;
    Routed routed;
    std::string refusal;
  } cases[] = {
      {"a body too short", 7, Stage::World, CLERK, Routed::SHORT, "That request does not read."},
      {"out of the world", 9, Stage::Roster, CLERK, Routed::STAGE, ""},
      {"away from the clerk", 9, Stage::World, test_fixture::GEM_MASTER, Routed::NPC,
       "Nobody here keeps the guild rolls."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.stage = c.stage;
    session.talk = c.talk;
    core::Bytes body = guilds::request_body(guilds::ACTION_DONATE, 300);
    body.resize(c.body);
    Routed why{};
    const auto out = ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, body, &why);
    EXPECT_EQ(why, c.routed);
    const Answer* r = find(out, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
    if (c.refusal.empty()) {
      EXPECT_EQ(r, nullptr);
    } else {
      ASSERT_NE(r, nullptr);
      EXPECT_EQ(guilds::parse_result(r->body)->text, c.refusal);
    }
    EXPECT_EQ(live()["gold"], 1000);
    EXPECT_EQ(stored_guild()->gold, 0);
  }
  session.stage = Stage::World;
  session.talk = CLERK;
  std::vector<Answer> out;
  const auto r = request(guilds::ACTION_DONATE, 300, {}, &out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, guilds::OK);
  EXPECT_EQ(live()["gold"], 700);
  EXPECT_EQ(gold_told(out), 700u);
  EXPECT_EQ(stored_guild()->gold, 300);
  const Answer* state = find(out, ns::OP_GUILD, ns::SUB_GUILD_STATE);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(guilds::parse_state(state->body)->gold, 300u);
}

TEST_F(GuildRequests, ADonationTheRulesRefuseTakesNoGold) {
  const struct {
    const char* what;
    std::uint32_t amount;
    bool in_guild;
  } cases[] = {{"more than the purse", 5000, true}, {"nothing", 0, true}, {"out of a guild", 100, false}};
  (*rig->record(other_id, other))["gold"] = 1000;
  as_other();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.in_guild) ASSERT_EQ(request(guilds::ACTION_QUIT, 0)->code, guilds::OK);
    std::vector<Answer> out;
    const auto r = request(guilds::ACTION_DONATE, c.amount, {}, &out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, guilds::REFUSED);
    EXPECT_EQ((*rig->record(other_id, other))["gold"], 1000);
    EXPECT_EQ(gold_told(out), 1000u);
    EXPECT_EQ(stored_guild()->gold, 0);
  }
}

TEST_F(GuildRequests, AFoundingWithoutThePriceTakesNothingAndFoundsNothing) {
  as_other();
  ASSERT_EQ(request(guilds::ACTION_QUIT, 0)->code, guilds::OK);
  const struct {
    const char* what;
    std::int64_t gold;
    std::uint32_t code;
    std::string refusal;
  } cases[] = {{"short of the price", guilds::FOUND_GOLD - 1, guilds::REFUSED, guilds::REFUSE_GOLD_FOUND},
               {"with the price", guilds::FOUND_GOLD + 5, guilds::OK, "Done."}};
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    (*rig->record(other_id, other))["gold"] = k.gold;
    std::vector<Answer> out;
    const auto r = request(guilds::ACTION_FOUND, CLERK, "Lamps", &out);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, k.code);
    EXPECT_EQ(r->text, k.refusal);
    const auto founded = guilds::by_name(**guild_store, "Lamps");
    const Json& now = *rig->record(other_id, other);
    if (k.code == guilds::OK) {
      ASSERT_TRUE(founded);
      EXPECT_EQ(now["gold"], 5);
      EXPECT_EQ(now["guild"], founded->id);
      EXPECT_EQ(guilds::rank_of(&*founded, other), guilds::RANK_GUILD_MASTER);
    } else {
      EXPECT_FALSE(founded);
      EXPECT_EQ(now["gold"], k.gold);
    }
    EXPECT_EQ(gold_told(out), static_cast<std::uint32_t>(now["gold"].get<std::int64_t>()));
  }
}

TEST_F(GuildRequests, APromotionByAMemberWhoIsNotTheHeadIsRefused) {
  as_other();
  const auto r = request(guilds::ACTION_PROMOTE, static_cast<std::uint32_t>(other));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, guilds::REFUSED);
  EXPECT_EQ(rank_of(other), guilds::RANK_SOLDIER);
  EXPECT_EQ(rank_of(ME), guilds::RANK_GUILD_MASTER);
  // The head's promotion goes through, and the member's record carries the new rank.
  session.identity = id;
  session.character = ME;
  ASSERT_EQ(request(guilds::ACTION_PROMOTE, static_cast<std::uint32_t>(other))->code, guilds::OK);
  EXPECT_EQ(rank_of(other), guilds::RANK_WARRIOR);
}

TEST_F(GuildRequests, ARemovedMemberInPlayIsToldAtOnce) {
  enter(ME, "Ab");
  enter(other, "Cd");
  std::vector<Answer> out;
  ASSERT_EQ(request(guilds::ACTION_REMOVE, static_cast<std::uint32_t>(other), {}, &out)->code, guilds::OK);
  EXPECT_TRUE((*rig->record(other_id, other))["guild"].is_null());
  // The removed member is left its state (no guild) and roster, without a request of its own.
  const auto left = players.take(other);
  const auto state =
      std::ranges::find_if(left, [](const world::Push& p) { return p.sub == ns::SUB_GUILD_STATE; });
  ASSERT_NE(state, left.end());
  EXPECT_EQ(guilds::parse_state(state->body)->id, 0u);
  EXPECT_NE(std::ranges::find_if(left, [](const world::Push& p) { return p.sub == ns::SUB_GUILD_ROSTER; }),
            left.end());
  // The head's own view came with its answer; nothing waits for it.
  EXPECT_TRUE(players.take(ME).empty());
  const Answer* roster = find(out, ns::OP_GUILD, ns::SUB_GUILD_ROSTER);
  ASSERT_NE(roster, nullptr);
  EXPECT_EQ(guilds::parse_roster(roster->body)->members.size(), 1u);
  // A refused request tells nobody.
  ASSERT_EQ(request(guilds::ACTION_REMOVE, static_cast<std::uint32_t>(other))->code, guilds::REFUSED);
  EXPECT_TRUE(players.take(other).empty());
}

TEST_F(GuildRequests, TheInformationAndTheListAreReadFromTheStore) {
  guild_store.emplace(gf::guild_json(GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER}}),
                      gf::guild_json(8, "Theirs", {{9000, "Zed", guilds::RANK_GUILD_MASTER}}));
  ctx->stores.guilds = &**guild_store;
  const auto info = ask(router, ns::OP_GUILD, ns::SUB_GUILD_INFO, {});
  const Answer* state = find(info, ns::OP_GUILD, ns::SUB_GUILD_STATE);
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(guilds::parse_state(state->body)->name, "Ours");
  ASSERT_NE(find(info, ns::OP_GUILD, ns::SUB_GUILD_ROSTER), nullptr);
  std::vector<Answer> out;
  request(guilds::ACTION_LIST, 0, {}, &out);
  const Answer* list = find(out, ns::OP_GUILD, ns::SUB_GUILD_LIST);
  ASSERT_NE(list, nullptr);
  const auto listed = guilds::parse_list(list->body);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].name, "Theirs");
  // The war's requests but its registration, and the mines' line, are not this row's.
  for (const std::uint32_t action : {guilds::ACTION_WAR_ENTER, guilds::ACTION_MINES}) {
    Routed why{};
    request(action, 0, {}, nullptr, &why);
    EXPECT_EQ(why, Routed::NO_ROW) << action;
  }
}

// The war's store in the test's folder, its clock a file the test sets.
struct WarRegistration : GuildRequests {
  void SetUp() override {
    GuildRequests::SetUp();
    guildwar::reset_clock();
    at(times.reg_open + 60);
    guildwar::place(war_dir.path() / "guild_war.json");
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 446, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"war_register": true}]}}}}]})"));
    rules::npcgate::testing::reset();
    session.talk = guildwar::DIPLOMAT_NPC;
  }
  void TearDown() override {
    guildwar::reload();
    guildwar::reset_clock();
    GuildRequests::TearDown();
  }
  void at(double epoch) { core::write_atomic(clock_file, fmt::format("{:.3f}\n", epoch)); }

  test::TempDir war_dir;
  std::filesystem::path clock_file = war_dir.path() / "clock";
  test::ScopedEnv clock_env{"KS2_GUILD_WAR_CLOCK", clock_file.string()};
  guildwar::Times times = guildwar::times("2026-01-09");
};

TEST_F(WarRegistration, TheHeadRegistersItsGuildAtTheDiplomat) {
  const struct {
    const char* what;
    bool head;
    std::int64_t talk;
    std::uint32_t code;
    std::string text;
  } cases[] = {
      {"away from the diplomat", true, test_fixture::GEM_MASTER, guilds::REFUSED,
       "Nobody here keeps the guild rolls."},
      {"by a member not the head", false, guildwar::DIPLOMAT_NPC, guilds::REFUSED,
       std::string(guildwar::REFUSE_NOT_HEAD)},
      {"by the head", true, guildwar::DIPLOMAT_NPC, guilds::OK,
       "Ours is registered for Guild War, the 1st of 16. Round 1 is Saturday at 6:00 PM."},
      {"a second time", true, guildwar::DIPLOMAT_NPC, guilds::REFUSED,
       std::string(guildwar::REFUSE_REGISTERED)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.identity = c.head ? id : other_id;
    session.character = c.head ? ME : other;
    session.talk = c.talk;
    const auto r = request(guilds::ACTION_WAR_REGISTER, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, c.code);
    EXPECT_EQ(r->text, c.text);
  }
  EXPECT_TRUE(guildwar::registered(GUILD));
}

}  // namespace
}  // namespace ks2::server::serve
