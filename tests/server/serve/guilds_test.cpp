// The guild desks through the router on a real character store and a real guild store: a
// guild of two members ("Ab", its Guild Master, and "Cd", a Soldier) and a guild clerk beside
// the crafters. The clerk's requests only at the clerk, the gold of a founding and a donation
// off the stored purse only once the rule is done, and the others in play told what moved.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "core/files.h"
#include "core/paced.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/resistance_rows.h"
#include "rules/guilds/store.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/location.h"
#include "server/serve/handlers/families.h"
#include "server/serve/handlers/guild_life.h"
#include "server/world/guild_war.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/temp_dir.h"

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

// A player's donations, more than a minute's share of its lines: each one made leaves its
// desk's line and its announcer's, never held back by the pace of the player's lines.
TEST_F(GuildRequests, EveryDonationMadeLeavesItsLinesPastThePlayersShare) {
  session.account = 1;
  test::LogCapture log;
  constexpr int DONATIONS = 2 * static_cast<int>(core::log::PACED_LINES);
  for (int i = 0; i < DONATIONS; ++i) ASSERT_EQ(request(guilds::ACTION_DONATE, 1)->code, guilds::OK) << i;
  std::size_t desk = 0, announced = 0;
  for (const auto& l : log.lines()) {
    desk += l.text.starts_with(fmt::format("guild request donate (1) of character {}: done", ME)) ? 1 : 0;
    announced += l.text.starts_with(fmt::format("guild {} is told announcer_donate", GUILD)) ? 1 : 0;
  }
  EXPECT_EQ(desk, static_cast<std::size_t>(DONATIONS));
  EXPECT_EQ(announced, static_cast<std::size_t>(DONATIONS));
  EXPECT_EQ(stored_guild()->gold, DONATIONS);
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
    if (!c.in_guild) {
      ASSERT_EQ(request(guilds::ACTION_QUIT, 0)->code, guilds::OK);
    }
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
  EXPECT_EQ(rank_of(other), guilds::RANK_SOLDIER - 1);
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

// The head raises the guild's level once its Guild EXP reaches the threshold, and a member
// chooses its blessings among the rows of the guild's gods: each on the stored guild.
TEST_F(GuildRequests, TheLevelRaiseAndTheBlessingChoiceAreStored) {
  Json g = gf::guild_json(GUILD, "Ours",
                          {{ME, "Ab", guilds::RANK_GUILD_MASTER}, {other, "Cd", guilds::RANK_SOLDIER}});
  g["exp"] = 60000;  // one level's worth; the guild's god is the God of War
  guild_store.emplace(g);
  ctx->stores.guilds = &**guild_store;
  const auto row = [](std::string_view key) { return static_cast<std::uint32_t>(*guilds::row_index(key)); };
  // A blessing's argument: the slot in the high half, the row in the low half.
  const auto as_major = [](std::uint32_t r) { return static_cast<std::uint32_t>(guilds::MAJOR) << 16 | r; };
  const auto as_minor = [](std::uint32_t r) { return static_cast<std::uint32_t>(guilds::MINOR) << 16 | r; };
  const std::uint32_t RAISE = guilds::ACTION_RAISE_LEVEL, BLESS = guilds::ACTION_BLESS;
  const std::uint32_t combo = row("combo"), berserk = row("berserk"), fire = row("fire");
  const struct {
    const char* what;
    bool head;
    std::uint32_t action, arg, code;
    std::int64_t level;
    std::optional<std::int64_t> major, minor;
  } steps[] = {
      {"a member may not raise the level", false, RAISE, 0, guilds::REFUSED, 1, {}, {}},
      {"the head raises it", true, RAISE, 0, guilds::OK, 2, {}, {}},
      {"not enough Guild EXP for the next", true, RAISE, 0, guilds::REFUSED, 2, {}, {}},
      {"a row of the guild's god", false, BLESS, as_major(combo), guilds::OK, 2, combo, {}},
      {"a row of a god it lacks", false, BLESS, as_minor(fire), guilds::REFUSED, 2, combo, {}},
      {"the same row in the other slot", false, BLESS, as_minor(combo), guilds::REFUSED, 2, combo, {}},
      {"no row", false, BLESS, as_minor(guilds::NO_ROW), guilds::REFUSED, 2, combo, {}},
      {"another row for the Minor", false, BLESS, as_minor(berserk), guilds::OK, 2, combo, berserk},
  };
  for (const auto& c : steps) {
    SCOPED_TRACE(c.what);
    session.identity = c.head ? id : other_id;
    session.character = c.head ? ME : other;
    const auto r = request(c.action, c.arg);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->code, c.code);
    // What the file holds once the store has written it.
    (*guild_store)->flush();
    const Json stored = guild_store->file()["guilds"][std::to_string(GUILD)];
    EXPECT_EQ(stored["level"], c.level);
    const Json& mine = stored["members"][std::to_string(other)];
    EXPECT_EQ(mine.contains("major") ? std::optional<std::int64_t>(mine["major"]) : std::nullopt, c.major);
    EXPECT_EQ(mine.contains("minor") ? std::optional<std::int64_t>(mine["minor"]) : std::nullopt, c.minor);
  }
}

// The roster stands by rank, then by name whatever the order the members joined in.
TEST_F(GuildRequests, TheRosterStandsByRankThenByName) {
  guild_store.emplace(gf::guild_json(GUILD, "Ours",
                                     {{9001, "bob", guilds::RANK_SOLDIER},
                                      {ME, "Zed", guilds::RANK_GUILD_MASTER},
                                      {9003, "Alice", guilds::RANK_SOLDIER},
                                      {9002, "carl", guilds::RANK_COMMANDER}}));
  ctx->stores.guilds = &**guild_store;
  const auto info = ask(router, ns::OP_GUILD, ns::SUB_GUILD_INFO, {});
  const Answer* roster = find(info, ns::OP_GUILD, ns::SUB_GUILD_ROSTER);
  ASSERT_NE(roster, nullptr);
  const auto parsed = guilds::parse_roster(roster->body);
  ASSERT_TRUE(parsed);
  std::vector<std::string> names;
  for (const auto& m : parsed->members) names.push_back(m.name);
  EXPECT_EQ(names, (std::vector<std::string>{"Zed", "carl", "Alice", "bob"}));
}

// Each member's offline figure is 0 in play, else the seconds since its guild last saw it;
// the rebirths of the reborn ride the roster's tail. A member's coming into play leaves the
// roster again with the others in play.
TEST_F(GuildRequests, TheRosterTellsWhoIsInPlayAndComesAgainWhenAMemberEnters) {
  const auto now = static_cast<std::int64_t>(rig.loop.clock().now());
  (**guild_store).edit([&](Json& doc, bool& changed) {
    doc["guilds"][std::to_string(GUILD)]["members"][std::to_string(other)]["last_seen"] = now - 300;
    changed = true;
  });
  (*rig->record(other_id, other))["reborn"] = 3;
  players.enter({.character = ME, .name = "Ab"});
  const auto figures = [&](const core::Bytes& body) {
    std::map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>> out;  // id -> (offline, reborn)
    const auto parsed = guilds::parse_roster(body);
    for (const auto& m : parsed->members) out[m.id] = {m.offline, m.reborn};
    return out;
  };
  const auto info = ask(router, ns::OP_GUILD, ns::SUB_GUILD_INFO, {});
  const Answer* roster = find(info, ns::OP_GUILD, ns::SUB_GUILD_ROSTER);
  ASSERT_NE(roster, nullptr);
  EXPECT_EQ(figures(roster->body), (std::map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>>{
                                       {ME, {0, 0}}, {other, {300, 3}}}));
  players.enter({.character = other, .name = "Cd"});
  ctx->call([&] { tell_guild_roster(*ctx, other); });
  const auto waiting = players.take(ME);
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].sub, ns::SUB_GUILD_ROSTER);
  EXPECT_EQ(figures(waiting[0].body),
            (std::map<std::int64_t, std::pair<std::uint32_t, std::uint32_t>>{{ME, {0, 0}}, {other, {0, 3}}}));
  EXPECT_TRUE(players.take(other).empty()) << "the one who came is not told of itself";
}

TEST_F(GuildRequests, TheInformationAndTheListAreReadFromTheStore) {
  guild_store.emplace(gf::guild_json(GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER}}),
                      gf::guild_json(8, "Theirs", {{9000, "Zed", guilds::RANK_GUILD_MASTER}}));
  ctx->stores.guilds = &**guild_store;
  const auto info = ask(router, ns::OP_GUILD, ns::SUB_GUILD_INFO, {});
  // The info block comes first: the guild's name and the viewer's rank in its fixed fields.
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info[0].sub, ns::SUB_GUILD_INFO);
  ASSERT_EQ(info[0].body.size(), guilds::INFO_BLOCK);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info[0].body.data())), "Ours");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(info[0].body.data() + 48)), "Guild Master");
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

// The Finals of two guilds ("Ours" and "Theirs", every earlier round byes) in their
// preparation, the character in play beside the battleground's keeper, the Secretary and
// a teleporter to the Super Mine's map, with the movement rows on the router too.
struct WarPlay : WarRegistration {
  static constexpr std::int64_t TELEPORTER = 700, SECRETARY = 9007, SUPER_MAP = 37;
  void SetUp() override {
    WarRegistration::SetUp();
    rules::mines::place_war(war_dir.path() / "mine_war.json");
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}},
      {"id": 195, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"war_enter": true}]}}}},
      {"id": 9007, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"guild_mines": true}]}}}},
      {"id": 700, "map": "Map001", "x": 1600, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"teleport": {"map": 37, "x": 500, "y": 500}}]}}}}]})"));
    rules::npcgate::testing::reset();
    guild_store.emplace(gf::guild_json(GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER}}),
                        gf::guild_json(8, "Theirs", {{9000, "Zed", guilds::RANK_GUILD_MASTER}}));
    ctx->stores.guilds = &**guild_store;
    ASSERT_TRUE(guildwar::register_guild(*guilds::get(**guild_store, GUILD)).first);
    ASSERT_TRUE(guildwar::register_guild(*guilds::get(**guild_store, 8)).first);
    at(times.rounds[3].start + 10);
    players.enter({.character = ME, .name = "Ab", .spot = HERE});
    moves.add(movement_rows());
  }
  void TearDown() override {
    rules::mines::reload_war();
    WarRegistration::TearDown();
  }
  std::optional<Json> saved_spot() { return accounts::location_for(*rig, id, ME); }

  static constexpr world::Spot HERE{1, 1650, 1250};
  Router moves;
};

// The battleground's entry is a row of the guild request: its checks first, then the war's
// answer on the players in play (the character moved to its team's prep area, saved there).
TEST_F(WarPlay, TheEntryIsTheKeepersAndMovesThePlayerIntoItsPrepArea) {
  const struct {
    const char* what;
    Stage stage;
    core::Bytes body;
    std::int64_t talk;
    Routed why;
    std::string text;
  } cases[] = {
      {"a body too short", Stage::World, core::ByteWriter().u32(guilds::ACTION_WAR_ENTER).take(),
       guildwar::BATTLEGROUND_NPC, Routed::SHORT, "That request does not read."},
      {"out of its stage", Stage::Roster, guilds::request_body(guilds::ACTION_WAR_ENTER, 0),
       guildwar::BATTLEGROUND_NPC, Routed::STAGE, ""},
      {"away from the keeper", Stage::World, guilds::request_body(guilds::ACTION_WAR_ENTER, 0),
       test_fixture::GEM_MASTER, Routed::NPC, "Nobody here keeps the guild rolls."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.stage = c.stage;
    session.talk = c.talk;
    Routed why{};
    const auto out = ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, c.body, &why);
    EXPECT_EQ(why, c.why);
    // Out of its stage a request is dropped unanswered.
    const Answer* r = find(out, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
    ASSERT_EQ(r != nullptr, !c.text.empty());
    if (r) {
      EXPECT_EQ(guilds::parse_result(r->body)->text, c.text);
    }
    EXPECT_EQ(players.find(ME)->spot, HERE);
    EXPECT_FALSE(players.find(ME)->war);
  }
  session.stage = Stage::World;
  session.talk = guildwar::BATTLEGROUND_NPC;
  std::vector<Answer> out;
  const auto r = request(guilds::ACTION_WAR_ENTER, 0, {}, &out);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->code, guilds::OK) << r->text;
  const Answer* state = find(out, ns::OP_GUILD, guildwar::SUB_WAR_STATE);
  ASSERT_NE(state, nullptr);
  const auto s = guildwar::parse_state(state->body);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->phase, guildwar::PHASE_PREP);
  EXPECT_EQ(s->own_name, "Ours");
  EXPECT_EQ(s->other_name, "Theirs");
  const auto spawn = *guildwar::for_team(guildwar::PREP_SPAWN, s->team);
  const world::Spot prep{guildwar::WAR_MAP, static_cast<std::int64_t>(spawn.x),
                         static_cast<std::int64_t>(spawn.y)};
  ASSERT_NE(find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE), nullptr);
  EXPECT_EQ(players.find(ME)->spot, prep);
  EXPECT_EQ(saved_spot().value_or(Json())["map"], guildwar::WAR_MAP);
}

// The Secretary tells the mines' line from the stores; a door into a guild mine the rule
// shuts is refused with its line and moves nothing.
TEST_F(WarPlay, TheMineRuleShutsTheDoorAndMovesNothing) {
  session.talk = SECRETARY;
  const auto line = request(guilds::ACTION_MINES, 0);
  ASSERT_TRUE(line);
  EXPECT_EQ(line->code, guilds::OK);
  EXPECT_TRUE(line->text.starts_with("Ours holds no mine of its own.")) << line->text;
  session.talk = TELEPORTER;
  const auto before = saved_spot();
  const auto out = ask(moves, ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST,
                       core::ByteWriter().u32(SUPER_MAP).u32(500).u32(500).take());
  const Answer* refused = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
  ASSERT_NE(refused, nullptr);
  const Answer* back = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(core::ByteReader(back->body).u32(), 1u);
  EXPECT_EQ(players.find(ME)->spot, HERE);
  EXPECT_EQ(saved_spot(), before);
  // The Guild War's champion holds the Super Mine: its door opens.
  guildwar::crown(GUILD, "Ours");
  ask(moves, ns::OP_WORLD, ns::SUB_TELEPORT_REQUEST,
      core::ByteWriter().u32(SUPER_MAP).u32(500).u32(500).take());
  EXPECT_EQ(players.find(ME)->spot.map, SUPER_MAP);
}
// A winged scroll marked in the Super Mine carries its user back only through the mine's
// door: refused with its line while the guild is no champion, the scroll kept and nobody
// moved; once the guild reigns it carries the character in.
TEST_F(WarPlay, AWingedScrollsReturnIntoAMinePassesTheMinesDoor) {
  Router items;
  items.add(item_rows());
  constexpr std::int64_t WINGED = 10000;
  const Json marked{{"type", WINGED}, {"qty", 1}, {"mark", {{"map", SUPER_MAP}, {"x", 500}, {"y", 500}}}};
  bag()["5"] = marked;
  const auto use = [&] {
    return ask(items, ns::OP_STATUS, ns::SUB_INVENTORY_USE, core::ByteWriter().u32(0).u32(5).u32(0).take());
  };
  const auto before = saved_spot();
  auto out = use();
  const Answer* refused = find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE);
  ASSERT_NE(refused, nullptr);
  EXPECT_NE(std::string(refused->body.begin(), refused->body.end()).find(rules::mines::REFUSE_SUPER),
            std::string::npos);
  EXPECT_EQ(bag()["5"], marked) << "the scroll is kept";
  EXPECT_EQ(players.find(ME)->spot, HERE);
  EXPECT_EQ(saved_spot(), before);
  guildwar::crown(GUILD, "Ours");
  out = use();
  EXPECT_EQ(find(out, ns::OP_STATUS, ns::SUB_EQUIP_REFUSE), nullptr);
  EXPECT_EQ(players.find(ME)->spot, (world::Spot{SUPER_MAP, 500, 500}));
  EXPECT_FALSE(bag().contains("5")) << "the scroll is spent";
}

// Each connection's tick asks for the war's look; one walk of the players in play a second
// serves them all: one left on the battleground outside a war is sent home by the first
// look, and by the next only once the second is past.
TEST_F(WarPlay, OneLookASecondServesEveryConnection) {
  const world::Spot field{guildwar::WAR_MAP, 700, 2500};
  players.move(ME, field, 0);
  war_look(session, *ctx);
  EXPECT_EQ(players.find(ME)->spot, (world::Spot{3, 2080, 1420}));
  players.move(ME, field, 0);
  war_look(session, *ctx);
  EXPECT_EQ(players.find(ME)->spot, field);
  rig.loop.advance(1.0);
  war_look(session, *ctx);
  EXPECT_EQ(players.find(ME)->spot, (world::Spot{3, 2080, 1420}));
}

// An application is told to the guild's approver in play, and to nobody else.
TEST_F(GuildRequests, AnApplicationIsToldToTheHeadInPlay) {
  guild_store.emplace(gf::guild_json(GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER}}));
  ctx->stores.guilds = &**guild_store;
  (*rig->record(other_id, other))["guild"] = nullptr;
  enter(ME, "Ab");
  enter(other, "Cd");
  as_other();
  ASSERT_EQ(request(guilds::ACTION_APPLY, GUILD)->code, guilds::OK);
  std::vector<std::string> told;
  for (const world::Push& p : players.take(ME))
    if (p.op == ns::OP_CHAT && p.sub == ns::SUB_CHAT_LINE)
      told.push_back(rules::chat::parse_line(p.body)->text);
  EXPECT_EQ(told, (std::vector<std::string>{"Cd asks to join Ours."}));
  for (const world::Push& p : players.take(other)) EXPECT_NE(p.op, ns::OP_CHAT);
}

}  // namespace
}  // namespace ks2::server::serve
