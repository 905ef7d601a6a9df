// A guild's life by the clock and the session on a real character store and a real guild
// store in a temporary folder: the reset day's upkeep charged once (a clock stepping back
// charges nothing), a guild under the floor twice disbanded and its member's record let go,
// the Titan board's week turned and its holder paid, a member's online time banked on its
// guild and its entry seen, and the Guild Shop's purchase behind its War EXP locks and
// weekly potions; each change read again after the stores were opened anew.
#include "server/serve/handlers/guild_life.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>

#include "core/bytes.h"
#include "core/files.h"
#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/chat/chat.h"
#include "rules/encounters/tables.h"
#include "rules/guilds/blessings.h"
#include "rules/guilds/gods.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/records.h"
#include "rules/guilds/standing.h"
#include "rules/guilds/store.h"
#include "rules/guilds/texts.h"
#include "rules/guilds/titan.h"
#include "rules/guilds/upkeep.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/items/named.h"
#include "rules/quests/definitions.h"
#include "server/accounts/bag/counts.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/location.h"
#include "server/accounts/money/shop.h"
#include "server/accounts/store/record.h"
#include "server/serve/handlers/calendar.h"
#include "server/serve/handlers/families.h"
#include "server/world/fights.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/serve/serve_fixture.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::serve {
namespace {

namespace guilds = rules::guilds;
namespace gf = guilds::test_fixture;
namespace ns = proto;
namespace fs = std::filesystem;
using core::Json;
using test_fixture::ServeRig;

constexpr std::int64_t GUILD = 7, QUARTERMASTER = 600;
constexpr std::int64_t ME = accounts::test_fixture::CHAR;
constexpr std::int64_t RED = accounts::test_fixture::RED;
constexpr std::int64_t WAR_FIGHTER = 9450, PHOENIX = 83030;
constexpr double DAY = 86400.0;

struct GuildLife : ServeRig {
  void SetUp() override {
    ServeRig::SetUp();
    fake.items[WAR_FIGHTER] = {"War Fighter Potion", true, 99};
    fake.items[PHOENIX] = {"Phoenix Stone", true, 99};
    put_items("items.json", Json::array({entry(RED, "Red Potion"), entry(WAR_FIGHTER, "War Fighter Potion"),
                                         entry(PHOENIX, "Phoenix Stone")}));
    put_json("shops.json", Json::parse(R"({"shops": [{"id": 38, "war": true, "items": [
      {"type": 20001, "price": 20}, {"type": 9450, "price": 50}, {"type": 83030, "price": 10}]}]})"));
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 600, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"shop": 38}, {"guild_challenge": "fire"}, {"guild_god_fight": "fire"}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    rules::npcgate::testing::reset();
    Json g = gf::guild_json(GUILD, "Ours", {{ME, "Ab", guilds::RANK_GUILD_MASTER, 1'000'000}});
    g["gold"] = 2'000'000;
    guild_store.emplace(std::move(g));
    live()["guild"] = GUILD;
    live()["gold"] = 0;
    ctx->stores.guilds = &**guild_store;
    players.enter({.character = ME, .name = "Ab", .spot = {1, 1700, 1250}});
    at(gf::T0);
    war_at(gf::T0);
  }
  void TearDown() override {
    rules::guildwar::reset_clock();
    ServeRig::TearDown();
  }
  void at(double t) { rig.loop.fake_clock().set(t); }
  // The war's own clock (its clock file), which may differ from the server's.
  void war_at(double t) {
    core::write_atomic(war_clock, std::to_string(t) + "\n");
    rules::guildwar::reset_clock();
  }
  // Both stores written and opened anew, as a restart of the server reads them.
  void restart() {
    (*guild_store)->flush();
    reopen(nullptr);
    guild_store->open();
    ctx->stores.guilds = &**guild_store;
  }
  guilds::Guild stored_guild() {
    const auto g = guilds::get(**guild_store, GUILD);
    EXPECT_TRUE(g);
    return g ? *g : guilds::Guild{};
  }
  std::vector<std::string> lines_left(std::int64_t id) {
    std::vector<std::string> out;
    for (const world::Push& p : players.take(id))
      if (p.op == ns::OP_CHAT && p.sub == ns::SUB_CHAT_LINE) out.emplace_back(p.body.begin(), p.body.end());
    return out;
  }
  std::optional<gf::Guilds> guild_store;
  test::TempDir war_dir;
  fs::path war_clock = war_dir.path() / "clock";
  test::ScopedEnv war_clock_env{"KS2_GUILD_WAR_CLOCK", war_clock.string()};
};

TEST_F(GuildLife, TheUpkeepIsChargedOncePerResetDayAndNotAgainWhenTheClockStepsBack) {
  const std::string today = guilds::day_key(gf::T0);
  GuildDay d = guild_days(*ctx);
  EXPECT_EQ(d.day, today);
  EXPECT_EQ(d.charged, std::vector<std::int64_t>{GUILD});
  // 1% of the one balance of 1,000,000 off the balance and off the purse.
  restart();
  EXPECT_EQ(stored_guild().gold, 1'990'000);
  EXPECT_EQ(stored_guild().members.front().contribute, 990'000);
  EXPECT_EQ(stored_guild().upkeep_day, today);
  // Later the same day, and the day before (the clock stepped back): nothing more.
  for (const double t : {gf::T0 + 3600.0, gf::T0 - DAY}) {
    at(t);
    EXPECT_TRUE(guild_days(*ctx).charged.empty());
  }
  restart();
  EXPECT_EQ(stored_guild().gold, 1'990'000);
  // The next reset day charges again: 1% of 990,000.
  at(gf::T0 + DAY);
  EXPECT_EQ(guild_days(*ctx).charged, std::vector<std::int64_t>{GUILD});
  EXPECT_EQ(stored_guild().gold, 1'980'100);
}

TEST_F(GuildLife, AGuildUnderTheFloorAtTwoChargesIsDisbandedAndItsMemberLetGo) {
  (*guild_store)->edit([](Json& doc, bool& changed) {
    (*guilds::doc::find(doc, GUILD))["gold"] = 100;
    changed = true;
  });
  guild_days(*ctx);
  // Under the floor once: warned, still a guild; warned again at an entry.
  EXPECT_EQ(lines_left(ME).size(), 1u);
  EXPECT_TRUE(stored_guild().under_floor);
  ctx->out.take();
  calendar_entry(session, *ctx);
  const auto entry = ctx->out.take();
  EXPECT_TRUE(std::ranges::any_of(entry, [](const Answer& a) {
    return a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE &&
           std::string(a.body.begin(), a.body.end()).find("Ours") != std::string::npos;
  }));
  at(gf::T0 + DAY);
  const GuildDay d = guild_days(*ctx);
  EXPECT_EQ(d.disbanded, std::vector<std::int64_t>{GUILD});
  const auto told = lines_left(ME);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_NE(told.front().find("Ours"), std::string::npos);
  restart();
  EXPECT_FALSE(guilds::get(**guild_store, GUILD));
  EXPECT_FALSE(live().contains("guild"));
}

TEST_F(GuildLife, TheTitanWeekTurnsAndItsHolderIsPaid) {
  const double last_week = gf::T0 - 7 * DAY;
  (*guild_store)->edit([&](Json& doc, bool& changed) {
    doc["titan"] = Json{{"week", guilds::week_key(last_week)},
                        {"best", Json{{"seconds", 600.0},
                                      {"guild", GUILD},
                                      {"guild_name", "Ours"},
                                      {"members", Json::array({Json::array({ME, "Ab"})})}}}};
    changed = true;
  });
  const GuildDay d = guild_days(*ctx);
  EXPECT_EQ(d.titan_paid, GUILD);
  restart();
  const Json board = guilds::titan_board(**guild_store);
  EXPECT_EQ(board["week"], guilds::week_key(gf::T0));
  EXPECT_FALSE(board.contains("best"));
  EXPECT_EQ(stored_guild().exp, guilds::TITAN_GUILD_EXP);
  EXPECT_EQ(live()["gold"], guilds::TITAN_GOLD);
  // The week is paid once.
  at(gf::T0 + 3600.0);
  EXPECT_FALSE(guild_days(*ctx).titan_paid);
  EXPECT_EQ(stored_guild().exp, guilds::TITAN_GUILD_EXP);
}

TEST_F(GuildLife, OnlineTimeIsBankedOnTheGuildAndTheEntryIsSeen) {
  // The record carries a name the guild's copy lags behind.
  live()["name"] = "Abe";
  calendar_entry(session, *ctx);
  EXPECT_EQ(stored_guild().members.front().last_seen, static_cast<std::int64_t>(gf::T0));
  EXPECT_EQ(stored_guild().members.front().name, "Abe");
  at(gf::T0 + 1800.0);
  online_report(session, *ctx, 1800);
  logged_off(*ctx, session.identity, ME, 1800);
  restart();
  const guilds::Guild g = stored_guild();
  EXPECT_EQ(g.online_seconds, 3600);
  EXPECT_EQ(g.members.front().online_seconds, 3600);
  EXPECT_EQ(g.members.front().last_seen, static_cast<std::int64_t>(gf::T0 + 1800.0));
  EXPECT_EQ(guilds::reputation_hours(g), 1);
}

TEST_F(GuildLife, TheGuildShopSellsForServiceRateOnlyWhatTheWarExpOpens) {
  Router router;
  router.add(shop_rows());
  session.talk = QUARTERMASTER;
  guilds::gm_set_service(**guild_store, GUILD, ME, 200);
  std::optional<std::uint64_t> told_service;  // what the purchase's guild state said
  const auto buy = [&](std::int64_t row) {
    const auto out = ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(1).u16(row).take());
    const Answer* state = find(out, guilds::OP_GUILD, guilds::SUB_GUILD_STATE);
    const auto parsed = state ? guilds::parse_state(state->body) : std::nullopt;
    told_service = parsed ? parsed->service : std::nullopt;
    const Answer* a = find(out, ns::OP_SHOP, ns::SUB_BUY_RESULT);
    if (!a || a->body.size() < 4) return std::string("no answer");
    return core::load_u32(a->body.data()) == ns::BUY_OK ? std::string("bought")
                                                        : std::string(a->body.begin() + 4, a->body.end());
  };
  const struct {
    const char* what;
    std::int64_t war_exp;
    std::int64_t row;
    std::string answer;
    std::int64_t service_left;
  } cases[] = {
      {"below the shop's first unlock", 0, 0, "Your guild needs 25 Guild War EXP for this (0 so far).", 200},
      {"a plain row once open", 100, 0, "bought", 180},
      {"a row that opens later", 100, 2, "Your guild needs 500 Guild War EXP for this (100 so far).", 180},
      {"the week's first potion", 100, 1, "bought", 130},
      {"the same potion again", 100, 1, std::string(rules::guildwar::SHOP_BOUGHT), 130},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    guilds::set_war_exp(**guild_store, GUILD, c.war_exp);
    EXPECT_EQ(buy(c.row), c.answer);
    const guilds::Guild g = stored_guild();
    EXPECT_EQ(guilds::service_balance(&g, ME), c.service_left);
    // A purchase tells the guild state, so that the Service plate shows the balance left.
    if (c.answer == "bought") {
      EXPECT_EQ(told_service, static_cast<std::uint64_t>(c.service_left));
    }
  }
  restart();
  const guilds::Guild g = stored_guild();
  EXPECT_EQ(guilds::service_balance(&g, ME), 130);
  EXPECT_EQ(accounts::war_fighters_bought(*rig.store, id, rules::guildwar::week_key(gf::T0)),
            std::vector<std::int64_t>{WAR_FIGHTER});
  // Out of a guild nothing is sold.
  live()["guild"] = Json();
  (*guild_store)->edit([](Json& doc, bool& changed) {
    guilds::doc::erase(doc, GUILD);
    changed = true;
  });
  EXPECT_EQ(buy(0), std::string(rules::guildwar::SHOP_NO_GUILD));
}

// The weekly potions count by the war's week on the war's own clock, the one its reward
// claim reads: a war clock a week on opens a new week while the server's clock stands still.
TEST_F(GuildLife, TheGuildShopsPotionWeekFollowsTheWarsClock) {
  Router router;
  router.add(shop_rows());
  session.talk = QUARTERMASTER;
  guilds::gm_set_service(**guild_store, GUILD, ME, 200);
  guilds::set_war_exp(**guild_store, GUILD, 100);
  const auto buy = [&] {
    const auto out = ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(1).u16(1).take());
    const Answer* a = find(out, ns::OP_SHOP, ns::SUB_BUY_RESULT);
    if (!a || a->body.size() < 4) return std::string("no answer");
    return core::load_u32(a->body.data()) == ns::BUY_OK ? std::string("bought")
                                                        : std::string(a->body.begin() + 4, a->body.end());
  };
  const double next_war_week = gf::T0 + 7 * DAY;
  war_at(next_war_week);
  EXPECT_EQ(buy(), "bought");
  EXPECT_EQ(accounts::war_fighters_bought(*rig.store, id, rules::guildwar::week_key(next_war_week)),
            std::vector<std::int64_t>{WAR_FIGHTER});
  EXPECT_TRUE(accounts::war_fighters_bought(*rig.store, id, rules::guildwar::week_key(gf::T0)).empty());
  EXPECT_EQ(buy(), std::string(rules::guildwar::SHOP_BOUGHT));
  // The war's clock a week further on: the same potion sells again.
  war_at(next_war_week + 7 * DAY);
  EXPECT_EQ(buy(), "bought");
}

TEST_F(GuildLife, AGuildShopPurchaseTheDiskRefusesIsPutBackAndRefused) {
  Router router;
  router.add(shop_rows());
  session.talk = QUARTERMASTER;
  guilds::set_war_exp(**guild_store, GUILD, 100);
  guilds::gm_set_service(**guild_store, GUILD, ME, 200);
  const auto buy = [&] {
    const auto out = ask(router, ns::OP_SHOP, ns::SUB_BUY, core::ByteWriter().u16(1).u16(0).take());
    const Answer* a = find(out, ns::OP_SHOP, ns::SUB_BUY_RESULT);
    if (!a || a->body.size() < 4) return std::string("no answer");
    return core::load_u32(a->body.data()) == ns::BUY_OK ? std::string("bought")
                                                        : std::string(a->body.begin() + 4, a->body.end());
  };
  const auto held = [&] { return accounts::count_items(live(), Json(RED)); };
  // Each store's folder failing in turn: neither the item nor the Service Rate moves.
  for (const fs::path& folder : {rig.path().parent_path(), guild_store->dir.path()}) {
    SCOPED_TRACE(folder.string());
    {
      core::WriteFault full(folder, ENOSPC);
      EXPECT_EQ(buy(), std::string(accounts::REFUSE_NOT_WRITTEN));
      EXPECT_EQ(held(), 0);
      const guilds::Guild g = stored_guild();
      EXPECT_EQ(guilds::service_balance(&g, ME), 200);
    }
    restart();
    EXPECT_EQ(held(), 0);
    const guilds::Guild g = stored_guild();
    EXPECT_EQ(guilds::service_balance(&g, ME), 200);
  }
  // Served once the disk takes writes again, and the purchase outlives a restart.
  EXPECT_EQ(buy(), "bought");
  restart();
  EXPECT_EQ(held(), 1);
  const guilds::Guild g = stored_guild();
  EXPECT_EQ(guilds::service_balance(&g, ME), 180);
}

TEST_F(GuildLife, TheGuildBlessingFollowsTheMembersGodsAndBalance) {
  // The guild holds the God of War, who grants the Melee Resistance row (row 4).
  (*guild_store)->edit([](Json& doc, bool& changed) {
    Json& m = (*guilds::doc::find(doc, GUILD))["members"][std::to_string(ME)];
    m["major"] = 4;
    m["contribute"] = guilds::BLESS_CAP / 2;
    changed = true;
  });
  guilds::GuildStore* store = &**guild_store;
  const accounts::Blessing blessing = guild_blessing([&] { return store; });
  // Half the balance the blessing's full figure asks: half the Major's 15, rounded down.
  EXPECT_EQ(rules::stats::bonus_value(blessing(live()), "res_physical"), 7.0);
  store = nullptr;
  EXPECT_TRUE(blessing(live()).empty());
}

// The gods' challenge and fight through the guild request's row, with the fights registry
// and the God of Fire's fight (one dummy) authored.
struct GuildGods : GuildLife {
  void SetUp() override {
    GuildLife::SetUp();
    skills.write(Json::array());
    put("quests.json", R"({"quests": [{"id": 39, "name": "The Gods' Challenge", "category": "guild",
      "repeatable": true, "stages": [{"kind": "god"}]}]})");
    put_json("monsters.json", Json::parse(R"({"monsters": [{"id": 90, "name": "Dummy", "file": 101,
      "level": 1, "hp": 1, "atk": 1, "spd": 1, "exp": 10, "def": 0}]})"));
    put_json("encounters.json", Json::parse(R"({"zones": [], "fights": [{"id": 9114, "monsters": [90]}]})"));
    rules::quests::testing::reset();
    rules::encounters::testing::reset();
    guilds::reset_god_fights_for_tests();
    fights.emplace(*rig.store, random, players);
    ctx->fights = &*fights;
    router.add(guild_rows());
    session.talk = QUARTERMASTER;
  }
  void TearDown() override {
    fights.reset();
    rules::encounters::testing::reset();
    rules::quests::testing::reset();
    GuildLife::TearDown();
  }
  std::optional<guilds::Result> request(std::uint32_t action, std::uint32_t arg) {
    const auto out = ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(action, arg));
    const Answer* r = find(out, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
    return r ? guilds::parse_result(r->body) : std::nullopt;
  }
  std::string answer(std::uint32_t action, std::uint32_t arg) {
    const auto r = request(action, arg);
    return !r ? "no result" : r->code == guilds::OK ? "done" : r->text;
  }
  ks2::test::SkillCatalog skills;
  Router router;
  std::optional<world::Fights> fights;
};

constexpr std::uint32_t FIRE = 2, WAR = 0, MYSTERY = 5;

TEST_F(GuildGods, TheHeadTakesUpAChallengeOnlyWhereOfferedAndAsTheGodsAllow) {
  const struct {
    const char* what;
    std::int64_t talk;
    std::uint32_t arg;
    std::string answer;
  } cases[] = {
      {"away from an NPC that offers it", test_fixture::GEM_MASTER, FIRE + 1,
       "Nobody here keeps the guild rolls."},
      {"no god named", QUARTERMASTER, 0, std::string(guilds::REFUSE_CHALLENGE_PICK)},
      {"a god the guild holds", QUARTERMASTER, WAR + 1, "The God of War already stands with the guild."},
      {"a god it may win", QUARTERMASTER, FIRE + 1, "done"},
      {"a second challenge while one is held", QUARTERMASTER, MYSTERY + 1,
       guilds::fill_in(std::string(guilds::REFUSE_CHALLENGE_HELD), "god", "God of Fire")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    session.talk = c.talk;
    EXPECT_EQ(answer(guilds::ACTION_CHALLENGE, c.arg), c.answer);
  }
  restart();
  EXPECT_EQ(guilds::chosen_god(live()), std::optional<std::int64_t>(FIRE));
}

TEST_F(GuildGods, AGodFightIsTheChosenGodsAndItsWinAddsTheGod) {
  EXPECT_EQ(answer(guilds::ACTION_GOD_FIGHT, FIRE), guilds::REFUSE_NO_CHALLENGE);
  ASSERT_EQ(answer(guilds::ACTION_CHALLENGE, FIRE + 1), "done");
  EXPECT_EQ(answer(guilds::ACTION_GOD_FIGHT, MYSTERY),
            guilds::fill_in(std::string(guilds::REFUSE_NOT_CHOSEN), "god", "God of Fire"));
  EXPECT_FALSE(session.fight);
  EXPECT_EQ(answer(guilds::ACTION_GOD_FIGHT, FIRE), "done");
  ASSERT_TRUE(session.fight);
  // The fight fought out away and settled: the dummy falls.
  fights->drop(ME);
  rig.advance(5.0);
  fights->tick(world::FightClock::now());
  fights.reset();
  ctx->fights = nullptr;
  restart();
  EXPECT_EQ(stored_guild().gods, (std::vector<std::int64_t>{WAR, FIRE}));
  // The won challenge is closed: the head holds none and may take up the next.
  EXPECT_EQ(live()["quests"]["39"]["state"], "done");
  EXPECT_FALSE(guilds::chosen_god(live()));
}

// The fighters of a god are the asker and its party in play beside it: the head must stand
// among them and every one of them be of its guild.
TEST_F(GuildGods, AGodIsFacedByTheChallengersPartyOfOneGuild) {
  const std::string cd_identity = accounts::test_fixture::identity('b');
  const std::int64_t cd =
      accounts::create_character(*rig.store, cd_identity, "Cd", 0, 0).at("id").get<std::int64_t>();
  ASSERT_EQ(answer(guilds::ACTION_CHALLENGE, FIRE + 1), "done");
  const std::string me_identity = session.identity;
  const struct {
    const char* what;
    bool cd_member, party, cd_asks;
    std::string answer;
  } cases[] = {
      {"a member alone, the head away", true, false, true, std::string(guilds::REFUSE_CHALLENGER_ABSENT)},
      {"the head beside one of no guild", false, true, false, std::string(guilds::REFUSE_PARTY_GUILD)},
      {"a member beside its head", true, true, true, "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    (*guild_store)->edit([&](Json& d, bool& changed) {
      Json& members = (*guilds::doc::find(d, GUILD))["members"];
      if (c.cd_member)
        members[std::to_string(cd)] = guilds::member_entry("Cd", guilds::RANK_SOLDIER, 1);
      else
        members.erase(std::to_string(cd));
      changed = true;
      return 0;
    });
    (*rig.store->record(cd_identity, cd))["guild"] = c.cd_member ? Json(GUILD) : Json();
    players.find(ME)->party.reset();
    players.leave(cd);
    players.enter({.character = cd, .name = "Cd", .spot = {1, 1700, 1250}});
    if (c.party) {
      players.find(ME)->party = 5;
      players.find(cd)->party = 5;
    }
    session.identity = c.cd_asks ? cd_identity : me_identity;
    session.character = c.cd_asks ? cd : ME;
    EXPECT_EQ(answer(guilds::ACTION_GOD_FIGHT, FIRE), c.answer);
  }
  // Both stand in the one fight.
  ASSERT_TRUE(session.fight);
  EXPECT_EQ(players.find(ME)->fight, session.fight);
  EXPECT_EQ(players.find(cd)->fight, session.fight);
}

// A moderator's guild commands typed on the chat line, judged on the stores: War EXP and a
// member's Service Rate set outright or told, the rest said as ordinary lines; typed by a
// player who is no moderator, refused.
TEST_F(GuildLife, AModeratorSetsWarExpAndServiceRateFromTheChatLine) {
  Router router;
  router.add(chat_rows());
  const auto said = [&](const std::string& text) {
    for (const Answer& a :
         ask(router, ns::OP_CHAT, ns::SUB_CHAT_SAY, rules::chat::say_body(rules::chat::WORLD, text)))
      if (a.op == ns::OP_CHAT && a.sub == ns::SUB_CHAT_LINE) return rules::chat::parse_line(a.body)->text;
    return std::string("no line");
  };
  EXPECT_EQ(said("/warexp Ours 40"), "Only a Game Moderator can use /warexp.");  // no moderator
  live()["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(id);
  const struct {
    std::string line, answer;
  } cases[] = {
      {"/warexp Ours 1200", "Ours's War EXP is now 1200."},
      {"/warexp ours", "Ours's War EXP is 1200."},
      {"/warexp Theirs 5", "There is no guild named Theirs."},
      {"/warexp Theirs", "There is no guild named Theirs."},
      {"/service Ab 300", "Ab's Service Rate in Ours is now 300."},
      {"/service Ab", "Ab's Service Rate in Ours is 300 (Guild Master, its founder)."},
      {"/service Nobody 3", "There is no character named Nobody."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(said(c.line), c.answer);
  }
  restart();
  EXPECT_EQ(stored_guild().war_exp, 1200);
  const guilds::Guild g = stored_guild();
  EXPECT_EQ(guilds::service_balance(&g, ME), 300);
}

// The headquarters' door at an NPC that offers it, and the sweep of a quest's spots on the
// headquarters map, by the guild request and by the Sweeper from the bag.
struct GuildHq : GuildLife {
  static constexpr std::int64_t DOOR = 601, SWEEP = 46;
  void SetUp() override {
    GuildLife::SetUp();
    fake.items[rules::items::SWEEPER] = {"Sweeper", true, 99};
    put_items("items.json", Json::array({entry(RED, "Red Potion"), entry(rules::items::SWEEPER, "Sweeper")}));
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 601, "map": "Map001", "x": 1700, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"guild_hq": true}]}}}},
      {"id": 342, "map": "Map001", "x": 1450, "y": 1250, "dialogue": {"nodes": {"a": {"choices": [
        {"gems": "imbue"}]}}}}]})"));
    put("quests.json", R"({"quests": [{"id": 46, "name": "Sweep", "category": "guild",
      "sweep": {"map": 240, "cols": 2, "rows": 1},
      "stages": [{"kind": "sweep"}, {"kind": "sweep"}, {"kind": "talk", "npc": 9060}]}]})");
    rules::npcgate::testing::reset();
    rules::quests::testing::reset();
    router.add(guild_rows());
    router.add(item_rows());
    session.talk = DOOR;
  }
  void TearDown() override {
    rules::quests::testing::reset();
    GuildLife::TearDown();
  }
  // The guild result's text ("done: <text>" once done) and the location push, if any.
  std::pair<std::string, std::optional<world::Spot>> ask_guild(std::uint32_t action) {
    return answered(ask(router, ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(action, 0)));
  }
  std::pair<std::string, std::optional<world::Spot>> answered(const std::vector<Answer>& out) {
    const Answer* r = find(out, ns::OP_GUILD, ns::SUB_GUILD_RESULT);
    const auto result = r ? guilds::parse_result(r->body) : std::nullopt;
    std::optional<world::Spot> moved;
    if (const Answer* at = find(out, ns::OP_WORLD, ns::SUB_LOCATION_STATE))
      moved = world::Spot{test_fixture::word_at(at->body, 0), test_fixture::word_at(at->body, 4),
                          test_fixture::word_at(at->body, 8)};
    if (!result) return {"no result", moved};
    return {(result->code == guilds::OK ? "done: " : "") + result->text, moved};
  }
  void stand(std::int64_t map, std::int64_t x, std::int64_t y) { players.move(ME, {map, x, y}, 0.0); }
  Router router;
};

TEST_F(GuildHq, TheDoorLetsOnlyAGuildsMembersInAtTheHeadquartersSpawn) {
  const world::Spot spawn{guilds::HQ_MAP, guilds::HQ_SPAWN.x, guilds::HQ_SPAWN.y};
  const world::Spot road{1, 1700, 1250};
  // Who asks (a member or not), at which NPC, what the guild result says, where it goes.
  const struct {
    const char* what;
    bool member;
    std::int64_t talk;
    std::string answer;
    std::optional<world::Spot> moved;  // nothing: it stays on the road
  } cases[] = {
      {"one of no guild", false, DOOR, std::string(guilds::REFUSE_HQ_MEMBERS), std::nullopt},
      {"a member at an NPC without the door", true, 342, std::string(NO_GUILD_DESK_HERE), std::nullopt},
      {"a member at the door", true, DOOR, "done: Done.", spawn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stand(road.map, road.x, road.y);
    live()["guild"] = c.member ? Json(GUILD) : Json();
    (*guild_store)->edit([&](Json& doc, bool& changed) {
      Json& members = (*guilds::doc::find(doc, GUILD))["members"];
      if (!c.member) members.erase(std::to_string(ME));
      changed = !c.member;
    });
    session.talk = c.talk;
    const auto [answer, moved] = ask_guild(guilds::ACTION_ENTER_HQ);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(players.find(ME)->spot, c.moved.value_or(road));
    if (!c.member) {
      (*guild_store)->edit([&](Json& doc, bool& changed) {
        (*guilds::doc::find(doc, GUILD))["members"][std::to_string(ME)] =
            guilds::member_entry("Ab", guilds::RANK_GUILD_MASTER, 1);
        changed = true;
      });
    }
  }
  // The entry is the character's saved spot: a restart finds it in the headquarters.
  restart();
  const auto saved = accounts::location_for(*rig.store, id, ME);
  ASSERT_TRUE(saved);
  EXPECT_EQ((*saved)["map"], guilds::HQ_MAP);
}

TEST_F(GuildHq, TheSweepLeavesEachSpotOnlyWhereItLiesAndTheSweeperSweepsToo) {
  // Two spots of the floor, cells of the 16 x 8 grid a map without walk grid has.
  live()["quests"][std::to_string(SWEEP)] =
      Json{{"state", "active"},
           {"stage", 0},
           {"sweep", Json::array({Json{{"map", 240}, {"col", 10}, {"row", 20}},
                                  Json{{"map", 240}, {"col", 100}, {"row", 100}}})},
           {"treasure", Json{{"map", 240}, {"col", 10}, {"row", 20}}}};
  bag()["0"] = Json{{"type", rules::items::SWEEPER}, {"qty", 1}};
  const auto use_sweeper = [&] {
    return answered(
        ask(router, ns::OP_STATUS, ns::SUB_INVENTORY_USE, core::ByteWriter().u32(0).u32(0).take()));
  };
  const auto stage = [&] { return live()["quests"][std::to_string(SWEEP)].value("stage", -1); };
  const struct {
    const char* what;
    world::Spot at;
    bool sweeper;
    std::string answer;
    std::int64_t stage_after;
  } cases[] = {
      {"away from the first spot", {240, 1608, 900}, false, "Not here. The next spot is at (168, 164).", 0},
      {"on the first spot", {240, 170, 160}, false, "done: " + std::string(guilds::SWEEP_NEXT), 1},
      {"still on the first", {240, 170, 160}, true, "Not here. The next spot is at (1608, 804).", 1},
      {"on the second, with the Sweeper",
       {240, 1600, 800},
       true,
       "done: " + std::string(guilds::SWEEP_DONE),
       2},
      {"nothing left to sweep", {240, 1600, 800}, false, std::string(guilds::REFUSE_QUEST_NOT_HELD), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    stand(c.at.map, c.at.x, c.at.y);
    const auto [answer, moved] = c.sweeper ? use_sweeper() : ask_guild(guilds::ACTION_SWEEP);
    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(stage(), c.stage_after);
  }
  // The broom is kept.
  EXPECT_EQ(accounts::count_items(live(), Json(rules::items::SWEEPER)), 1);
}

}  // namespace
}  // namespace ks2::server::serve
