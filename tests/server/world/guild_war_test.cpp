// The Guild War's steps on real stores: a character store, a guild store of two guilds and
// the war's store in a scratch folder, its clock a file the test sets; the lines the steps
// tell go to the players in play.
#include "server/world/guild_war.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "core/files.h"
#include "proto/messages.h"
#include "rules/announcements.h"
#include "rules/chat/chat.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/wire.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/scoring.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"
#include "rules/mines/entry.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "rules/npcgate.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/record.h"
#include "server/world/parties.h"
#include "server/world/presence.h"
#include "tests/rules/guilds/fixture.h"
#include "tests/server/accounts/bag_fixture.h"
#include "tests/support/temp_dir.h"

namespace ks2::server::world {
namespace {

namespace guilds = rules::guilds;
namespace gf = guilds::test_fixture;
namespace war = rules::guildwar;
using accounts::test_fixture::CHAR;
using core::Json;
namespace gw = rules::guilds;

// The war's home town spot as the rules hold it.
const Spot HOME{war::HOME.map, static_cast<std::int64_t>(war::HOME.x),
                static_cast<std::int64_t>(war::HOME.y)};

struct GuildWarSteps : accounts::test_fixture::BagRig {
  void SetUp() override {
    BagRig::SetUp();
    war::reset_clock();
    at(t.reg_open + 60);
    war::place(dir.path() / "guild_war.json");
    rules::mines::place_war(dir.path() / "mine_war.json");
    // The battleground's two statues; no map 250 here, so all of it counts as the arena.
    put_json("npcs.json", Json::parse(R"({"npcs": [
      {"id": 450, "map": "Map250", "x": 1000, "y": 1000},
      {"id": 449, "map": "Map250", "x": 3000, "y": 1000}]})"));
    rules::npcgate::testing::reset();
    war::reset_arena();
    players.enter({.character = CHAR, .name = "Ab", .spot = {1, 100, 100}});
  }
  void TearDown() override {
    rules::npcgate::testing::reset();
    war::reset_arena();
    rules::mines::reload_war();
    war::reload();
    war::reset_clock();
    BagRig::TearDown();
  }
  void at(double epoch) {
    now = epoch;
    core::write_atomic(clock_file, fmt::format("{:.3f}\n", epoch));
  }
  void step() { catch_up_war(*rig, *store, players, now); }
  WarAnswer ask(std::int64_t who, std::uint32_t action, std::uint32_t arg = 0) {
    return war_request(*rig, *store, players, id, who, action, arg, now, 0.0);
  }
  void look() { war_look(*rig, *store, players, now, 0.0); }
  // Both guilds registered and the Finals' preparation begun (every earlier round is byes).
  void to_the_finals() {
    ASSERT_TRUE(register_for_war(*store, CHAR).done);
    ASSERT_TRUE(war::register_guild(*guilds::get(*store, 2)).first);
    at(t.rounds[3].start + 10);
    for (const std::int64_t who : {RIVAL, OUTSIDER})
      players.enter({.character = who, .name = who == RIVAL ? "Zed" : "Oz", .spot = {1, 200, 200}});
    step();
  }
  // The war state last pushed to a character, taking what waits for it.
  std::optional<war::State> state_told(std::int64_t who) {
    std::optional<war::State> last;
    for (const Push& p : players.take(who))
      if (p.sub == war::SUB_WAR_STATE) last = war::parse_state(p.body);
    return last;
  }
  Spot spot(std::int64_t who) { return players.find(who)->spot; }
  static std::optional<war::State> state_of_answer(const WarAnswer& a) {
    std::optional<war::State> last;
    for (const Push& p : a.out)
      if (p.sub == war::SUB_WAR_STATE) last = war::parse_state(p.body);
    return last;
  }
  // The character moved beside a statue's NPC.
  void beside(std::int64_t who, std::int64_t statue_of_team) {
    const auto npc = rules::npcgate::npc(*war::for_team(war::STATUE_NPC, statue_of_team));
    ASSERT_TRUE(npc);
    players.move(who, {war::WAR_MAP, npc->x, npc->y + 40}, 0.0);
  }
  // The System lines waiting for the character in play.
  std::vector<std::string> told() {
    std::vector<std::string> out;
    for (const Push& p : players.take(CHAR))
      if (const auto l = rules::chat::parse_line(p.body)) out.push_back(l->text);
    return out;
  }

  test::TempDir dir;
  std::filesystem::path clock_file = dir.path() / "clock";
  test::ScopedEnv clock_env{"KS2_GUILD_WAR_CLOCK", clock_file.string()};
  war::Times t = war::times("2026-01-09");
  double now = 0;
  static constexpr std::int64_t RIVAL = 900, OUTSIDER = 901;
  static constexpr std::int64_t ALLY = 902;
  gf::Guilds store{
      gf::guild_json(1, "Ours",
                     {{CHAR, "Ab", guilds::RANK_GUILD_MASTER}, {ALLY, "Al", guilds::RANK_COMMANDER + 1}}),
      gf::guild_json(2, "Theirs", {{RIVAL, "Zed", guilds::RANK_GUILD_MASTER}}),
      gf::guild_json(3, "Others", {{OUTSIDER, "Oz", guilds::RANK_GUILD_MASTER}})};
  Players players;
};

TEST_F(GuildWarSteps, TheRegistrationIsTheHeadsAlone) {
  const struct {
    const char* what;
    std::int64_t who;
    bool done;
    std::string_view text;
  } cases[] = {{"no guild", 77, false, war::REFUSE_NO_GUILD},
               {"the head", CHAR, true, ""},
               {"again", CHAR, false, war::REFUSE_REGISTERED}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const WarRegistration r = register_for_war(*store, c.who);
    EXPECT_EQ(r.done, c.done);
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text);
    }
  }
  EXPECT_TRUE(war::registered(1));
}

TEST_F(GuildWarSteps, TheBracketIsDrawnThePairingToldOnceAndTheChampionCrowned) {
  ASSERT_TRUE(register_for_war(*store, CHAR).done);
  ASSERT_TRUE(war::register_guild(*guilds::get(*store, 2)).first);
  // Before the registration closes nothing is drawn.
  step();
  EXPECT_TRUE(war::doc(now)["rounds"].empty());
  at(t.reg_close + 1);
  step();
  EXPECT_EQ(war::doc(now)["rounds"].size(), 1u);
  // An hour before the Finals their pairing is told to everyone in play, once.
  at(t.rounds[3].announce + 1);
  step();
  const auto lines = told();
  const std::string paired[] = {war::pairing_line(3, "Ours", "Theirs"),
                                war::pairing_line(3, "Theirs", "Ours")};
  EXPECT_TRUE(std::ranges::any_of(lines, [&](const std::string& l) {
    return l == paired[0] || l == paired[1];
  })) << lines.size();
  step();
  EXPECT_TRUE(told().empty());
  // Once the Finals are over a champion reigns.
  at(t.rounds[3].end + 1);
  step();
  ASSERT_TRUE(war::champion());
  EXPECT_TRUE(war::champion()->guild == 1 || war::champion()->guild == 2);
  EXPECT_FALSE(told().empty());  // the Finals' result line
  // The Finals' winner is granted their War EXP, the loser the loss's (the byes before none).
  const std::int64_t champion = war::champion()->guild;
  EXPECT_EQ(guilds::get(*store, champion)->war_exp, war::WIN_WAR_EXP[3]);
  EXPECT_EQ(guilds::get(*store, champion == 1 ? 2 : 1)->war_exp, war::LOSS_WAR_EXP);
}

// The war's look puts out a character standing in a guild mine it may no longer enter (no
// champion reigns, no Mine War runs): at the mine's home, saved, told the mine's refusal. A
// character in a mine open to everyone stays.
TEST_F(GuildWarSteps, ACharacterInAGuildMineItMayNoLongerEnterIsPutOut) {
  const struct {
    const char* what;
    std::int64_t map;
    bool put_out;
  } cases[] = {
      {"the Super Mine", 37, true},
      {"the Contested Mine", 95, true},
      {"a mine open to everyone", 34, false},
      {"no mine", 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    players.move(CHAR, {c.map, 500, 500}, 0.0);
    (void)players.take(CHAR);
    look();
    const auto pushes = players.take(CHAR);
    const rules::mines::Mine* mine = rules::mines::by_map(c.map);
    if (!c.put_out) {
      EXPECT_EQ(spot(CHAR), (Spot{c.map, 500, 500}));
      EXPECT_TRUE(
          std::ranges::none_of(pushes, [](const Push& p) { return p.sub == proto::SUB_EQUIP_REFUSE; }));
      continue;
    }
    ASSERT_NE(mine, nullptr);
    const Spot home{mine->home.map, mine->home.x, mine->home.y};
    EXPECT_EQ(spot(CHAR), home);
    EXPECT_EQ(live()["location"], (Json{{"map", home.map}, {"x", home.x}, {"y", home.y}})) << "saved";
    const auto why = rules::mines::refusal_for(*store, &live(), c.map, false);
    ASSERT_TRUE(why);
    const auto line =
        std::ranges::find_if(pushes, [](const Push& p) { return p.sub == proto::SUB_EQUIP_REFUSE; });
    ASSERT_NE(line, pushes.end());
    EXPECT_NE(std::string(line->body.begin(), line->body.end()).find(*why), std::string::npos);
    EXPECT_TRUE(
        std::ranges::any_of(pushes, [](const Push& p) { return p.sub == proto::SUB_LOCATION_STATE; }));
  }
}

// A week whose registration closed with one guild is called off and told so once; no
// bracket is drawn.
TEST_F(GuildWarSteps, AWeekOfOneGuildIsCalledOffOnce) {
  ASSERT_TRUE(register_for_war(*store, CHAR).done);
  const std::string week = war::doc(now)["week"].get<std::string>();
  step();
  EXPECT_FALSE(war::is_off(week)) << "not before the registration closes";
  at(t.reg_close + 1);
  step();
  EXPECT_TRUE(war::is_off(week));
  EXPECT_EQ(told(), std::vector<std::string>{rules::announcements::line("war_off")});
  step();
  EXPECT_TRUE(told().empty());
  EXPECT_TRUE(war::doc(now)["rounds"].empty());
}

// A request the war refuses answers nothing but its refusal and moves nobody: a guild not
// in the war at the keeper and at a herald, a follower, the gates before the battle.
TEST_F(GuildWarSteps, ARefusedWayMovesNobody) {
  ASSERT_NO_FATAL_FAILURE(to_the_finals());
  const struct {
    const char* what;
    std::int64_t who;
    std::uint32_t action;
    std::string_view text;
  } cases[] = {
      {"a guild not in the war enters", OUTSIDER, gw::ACTION_WAR_ENTER, war::REFUSE_NOT_PLAYING},
      {"a guild not in the war at the arena", OUTSIDER, gw::ACTION_WAR_ARENA, war::REFUSE_NOT_IN_WAR},
      {"a guild not in the war at a statue", OUTSIDER, gw::ACTION_WAR_STATUE, war::REFUSE_NOT_IN_WAR},
      {"a guild not in the war leaves", OUTSIDER, gw::ACTION_WAR_LEAVE, war::REFUSE_NOT_IN_WAR},
      {"the arena before entering", CHAR, gw::ACTION_WAR_ARENA, war::REFUSE_NOT_IN_WAR},
      {"not a GM", CHAR, gw::ACTION_WAR_GM, war::REFUSE_NOT_GM},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Spot was = spot(c.who);
    const WarAnswer a = ask(c.who, c.action, static_cast<std::uint32_t>(war::GM_CROWN_WAR));
    EXPECT_FALSE(a.done);
    EXPECT_EQ(a.text, c.text);
    EXPECT_TRUE(a.out.empty());
    EXPECT_EQ(spot(c.who), was);
    EXPECT_FALSE(players.find(c.who)->war);
  }
  // A follower leaves the way to its leader; its own leader again, it enters.
  players.find(CHAR)->party = RIVAL;
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_ENTER).text, war::REFUSE_FOLLOWER);
  EXPECT_EQ(spot(CHAR).map, 1);
  players.find(CHAR)->party.reset();
  const WarAnswer in = ask(CHAR, gw::ACTION_WAR_ENTER);
  ASSERT_TRUE(in.done) << in.text;
  EXPECT_EQ(spot(CHAR).map, war::WAR_MAP);
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_ARENA).text, war::REFUSE_GATES);
}

// Two players of the two guilds meet in one arena: a point captured at the enemy's statue
// scores once, carried home, and both sides are told it each from its own side.
TEST_F(GuildWarSteps, AStatueTakenCountsOnce) {
  ASSERT_NO_FATAL_FAILURE(to_the_finals());
  for (const std::int64_t who : {CHAR, RIVAL}) ASSERT_TRUE(ask(who, gw::ACTION_WAR_ENTER).done);
  at(t.rounds[3].battle + 10);
  for (const std::int64_t who : {CHAR, RIVAL}) ASSERT_TRUE(ask(who, gw::ACTION_WAR_ARENA).done);
  const std::uint32_t mine = players.find(CHAR)->war->team, theirs = players.find(RIVAL)->war->team;
  ASSERT_EQ(mine + theirs, war::BLUE + war::RED);
  (void)state_told(RIVAL);
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_STATUE, theirs).text, STATUE_FAR);
  ASSERT_NO_FATAL_FAILURE(beside(CHAR, theirs));
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_STATUE, theirs).text,
            "The capture takes 10 seconds: click the statue again then.");
  at(now + 11);
  const WarAnswer taken = ask(CHAR, gw::ACTION_WAR_STATUE, theirs);
  EXPECT_EQ(taken.text, "Point captured: bring it to your statue.");
  EXPECT_TRUE(players.find(CHAR)->war->carrying);
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_STATUE, theirs).text, war::REFUSE_CARRYING);
  ASSERT_NO_FATAL_FAILURE(beside(CHAR, mine));
  const WarAnswer scored = ask(CHAR, gw::ACTION_WAR_STATUE, mine);
  EXPECT_EQ(scored.text, "Your guild scores a point.");
  const auto own = state_of_answer(scored);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->own, 1u);
  EXPECT_FALSE(own->carrying);
  const auto other = state_told(RIVAL);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->own, 0u);
  EXPECT_EQ(other->other, 1u);
  // The point is spent: the own statue again, and the enemy's at once, score nothing more.
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_STATUE, mine).text, war::REFUSE_OWN_STATUE);
  const Json m = war::doc(now)["rounds"][3][0];
  const std::pair<std::int64_t, std::int64_t> one_nil{1, 0};
  EXPECT_EQ(war::team_score(m, mine), one_nil);
}

// Once the Finals are over the champion is crowned once: a GM's clearing stands through
// every later look, and the fighters are sent home.
TEST_F(GuildWarSteps, ACrownIsGivenOnce) {
  ASSERT_NO_FATAL_FAILURE(to_the_finals());
  ASSERT_TRUE(ask(CHAR, gw::ACTION_WAR_ENTER).done);
  (void)players.take(CHAR);
  at(t.rounds[3].end + 1);
  look();
  ASSERT_TRUE(war::champion());
  EXPECT_EQ(spot(CHAR), HOME);
  EXPECT_FALSE(players.find(CHAR)->war);
  const auto home = state_told(CHAR);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->team, 0u);
  live()["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(id);
  const WarAnswer cleared = ask(CHAR, gw::ACTION_WAR_GM, static_cast<std::uint32_t>(war::GM_UNCROWN));
  EXPECT_TRUE(cleared.done) << cleared.text;
  EXPECT_FALSE(war::champion());
  for (int k = 0; k < 2; ++k) {
    at(now + 1);
    look();
    EXPECT_FALSE(war::champion());
  }
}
// A fighter who falls is sent home, out of the war; it (and a party that would take it
// along) enters again only once its wait is over, the fall kept by the war's store. A
// fighter in a fight, or a party member who cannot fight for the guild, holds the entry.
TEST_F(GuildWarSteps, TheFallenWaitToComeBack) {
  ASSERT_NO_FATAL_FAILURE(to_the_finals());
  const std::string ally_identity = accounts::test_fixture::identity('b');
  accounts::create_character(*rig, ally_identity, "Al", 0, 0, Json(ALLY));
  players.enter({.character = ALLY, .name = "Al", .spot = {1, 120, 100}});
  players.find(CHAR)->fight = 7;
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_ENTER).text, war::REFUSE_FIGHT);
  players.find(CHAR)->fight.reset();
  // The leader's party: a member of another guild holds it back, then one who fell.
  Parties& parties = players.parties();
  (void)parties.create(players, {.id = CHAR, .name = "Ab"});
  (void)parties.invite(players, CHAR, {.id = OUTSIDER, .name = "Oz"});
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_ENTER).text, "Oz cannot enter this battleground.");
  (void)parties.kick(players, CHAR, OUTSIDER);
  (void)parties.invite(players, CHAR, {.id = ALLY, .name = "Al"});
  const WarAnswer in = ask(CHAR, gw::ACTION_WAR_ENTER);
  ASSERT_TRUE(in.done) << in.text;
  // The party went along, each to its team's prep area.
  ASSERT_TRUE(players.find(ALLY)->war);
  EXPECT_EQ(spot(ALLY), spot(CHAR));
  EXPECT_EQ(spot(CHAR).map, war::WAR_MAP);

  war_fell(*rig, players, ALLY, now, 0.0);
  EXPECT_EQ(spot(ALLY), HOME);
  EXPECT_FALSE(players.find(ALLY)->war);
  const auto out = state_told(ALLY);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->team, 0u);
  EXPECT_EQ((*rig->record(ally_identity, ALLY))["location"].value("map", std::int64_t{0}), HOME.map);
  ASSERT_TRUE(ask(CHAR, gw::ACTION_WAR_LEAVE).done);
  players.move(CHAR, {1, 100, 100}, 0.0);
  players.move(ALLY, {1, 120, 100}, 0.0);
  at(now + 15);
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_ENTER).text,
            "Al fell in the war and can enter the battleground again in 1 minute 45 seconds.");
  (void)parties.leave(players, ALLY);
  // The fall is the war store's: read afresh, as after a restart, it still holds.
  war::reload();
  war::place(dir.path() / "guild_war.json");
  at(now + 45);
  EXPECT_EQ(ask(ALLY, gw::ACTION_WAR_ENTER).text,
            "You fell in the war. You can enter the battleground again in 1 minute.");
  EXPECT_EQ(spot(ALLY).map, 1);
  at(now + 61);
  EXPECT_TRUE(ask(ALLY, gw::ACTION_WAR_ENTER).done);
  EXPECT_EQ(spot(ALLY).map, war::WAR_MAP);
}

// Each match is fought on its own copy of the battleground: players of two matches share
// the map but neither see each other nor hear each other's local lines; off the
// battleground the copies do not count.
TEST_F(GuildWarSteps, EachMatchSeesOnlyItsOwnCopyOfTheBattleground) {
  const std::string their_identity = accounts::test_fixture::identity('e');
  const std::int64_t them =
      accounts::int_field(accounts::create_character(*rig, their_identity, "Ef", 0, 0), "id");
  players.enter({.character = them, .name = "Ef", .spot = {1, 120, 120}});
  const auto seat = [](std::int64_t match) {
    return WarSeat{.round = 3, .guild = 1, .team = war::BLUE, .week = "2026-01-09", .match = match};
  };
  const struct {
    const char* what;
    std::int64_t map;
    std::optional<WarSeat> mine, theirs;
    bool seen;
  } cases[] = {
      {"one match", war::WAR_MAP, seat(0), seat(0), true},
      {"two matches", war::WAR_MAP, seat(0), seat(1), false},
      {"one seated, one not", war::WAR_MAP, seat(0), std::nullopt, false},
      {"off the battleground", 1, seat(0), seat(1), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    players.move(CHAR, {c.map, 1000, 1000}, 0.0);
    players.move(them, {c.map, 1010, 1000}, 0.0);
    players.find(CHAR)->war = c.mine;
    players.find(them)->war = c.theirs;
    EXPECT_EQ(same_battleground_copy(*players.find(CHAR), *players.find(them)), c.seen);
    (void)players.take(CHAR);
    presence::show_map(presence::Reach{*rig, players}, CHAR);
    const auto shown = players.take(CHAR);
    EXPECT_EQ(std::ranges::count_if(shown, [](const Push& p) { return p.sub == proto::SUB_PLAYER_HERE; }),
              c.seen ? 1 : 0);
  }
}

// A fighter who falls leaves its match's copy: only the players of that copy are told it is
// gone, and the entry to its next map tells the battleground nothing more of it.
TEST_F(GuildWarSteps, AFighterLeavingItsCopyIsGoneOnlyFromThatCopy) {
  const auto seat = [](std::int64_t match) {
    return WarSeat{.round = 3, .guild = 1, .team = war::BLUE, .week = "2026-01-09", .match = match};
  };
  const struct {
    std::int64_t who;
    std::optional<WarSeat> seated;
    bool told;
  } standing[] = {{CHAR, seat(0), false}, {RIVAL, seat(0), true}, {OUTSIDER, seat(1), false}};
  for (const auto& p : standing) {
    if (p.who != CHAR) players.enter({.character = p.who, .name = "Zz", .spot = {1, 200, 200}});
    players.move(p.who, {war::WAR_MAP, 1000, 1000}, 0.0);
    players.find(p.who)->war = p.seated;
    players.find(p.who)->told_map = war::WAR_MAP;
    (void)players.take(p.who);
  }
  war_fell(*rig, players, CHAR, now, 0.0);
  EXPECT_EQ(spot(CHAR), HOME);
  for (const auto& p : standing) {
    if (p.who == CHAR) continue;
    const auto got = players.take(p.who);
    EXPECT_EQ(std::ranges::count(got, presence::gone(CHAR)), p.told ? 1 : 0) << p.who;
  }
  // Its entry at home: nothing more reaches the battleground.
  presence::enter_map(presence::Reach{*rig, players}, CHAR);
  for (const auto& p : standing)
    if (p.who != CHAR) {
      EXPECT_TRUE(players.take(p.who).empty()) << p.who;
    }
}

// A fighter logging off on the battleground: its seat is gone with it, yet only the players
// of its match's copy are told it is gone.
TEST_F(GuildWarSteps, AFighterLoggingOffIsGoneOnlyFromItsCopy) {
  const auto seat = [](std::int64_t match) {
    return WarSeat{.round = 3, .guild = 1, .team = war::BLUE, .week = "2026-01-09", .match = match};
  };
  const struct {
    std::int64_t who;
    std::optional<WarSeat> seated;
    bool told;
  } standing[] = {{CHAR, seat(0), false}, {RIVAL, seat(0), true}, {OUTSIDER, seat(1), false}};
  for (const auto& p : standing) {
    if (p.who != CHAR) players.enter({.character = p.who, .name = "Zz", .spot = {1, 200, 200}});
    players.move(p.who, {war::WAR_MAP, 1000, 1000}, 0.0);
    players.find(p.who)->war = p.seated;
    players.find(p.who)->told_map = war::WAR_MAP;
    (void)players.take(p.who);
  }
  const std::optional<WarSeat> kept = players.find(CHAR)->war;
  ASSERT_TRUE(players.leave(CHAR));
  presence::logged_off(players, CHAR, war::WAR_MAP, kept);
  for (const auto& p : standing) {
    if (p.who == CHAR) continue;
    EXPECT_EQ(std::ranges::count(players.take(p.who), presence::gone(CHAR)), p.told ? 1 : 0) << p.who;
  }
}

// The GM test battleground outside every round: a GM alone is seated on its copy for Blue
// Test, its gates stand open, a capture and a point go through without a score kept, the
// war's look leaves it there, and the way out takes it home.
TEST_F(GuildWarSteps, OnlyAGmStandsOnTheTestBattlegroundWhoseGatesStandOpen) {
  const auto test_code = static_cast<std::uint32_t>(war::TEST_INSTANCE);
  const Spot road = spot(CHAR);
  EXPECT_EQ(ask(CHAR, gw::ACTION_WAR_GM, test_code).text, war::REFUSE_NOT_GM);
  EXPECT_EQ(spot(CHAR), road);
  live()["gm"] = true;  // the developer character, on a developer identity
  rig.gm_identities.insert(id);
  const WarAnswer seated = ask(CHAR, gw::ACTION_WAR_GM, test_code);
  ASSERT_TRUE(seated.done) << seated.text;
  const auto prep = *war::for_team(war::PREP_SPAWN, war::BLUE);
  EXPECT_EQ(spot(CHAR),
            (Spot{war::WAR_MAP, static_cast<std::int64_t>(prep.x), static_cast<std::int64_t>(prep.y)}));
  const auto state = state_of_answer(seated);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->team, war::BLUE);
  EXPECT_EQ(state->phase, war::PHASE_BATTLE);
  EXPECT_EQ(state->own_name, war::test_name(war::BLUE));
  EXPECT_EQ(state->other_name, war::test_name(war::RED));
  // Each step as the test copy answers it.
  const struct {
    const char* what;
    std::uint32_t action;
    std::int64_t beside_statue;  // 0: where it stands
    double later;
    std::string answer;
  } steps[] = {
      {"into the arena", gw::ACTION_WAR_ARENA, 0, 0, "Done."},
      {"the enemy statue", gw::ACTION_WAR_STATUE, war::RED, 0,
       "The capture takes 10 seconds: click the statue again then."},
      {"the capture", gw::ACTION_WAR_STATUE, war::RED, 11, "Point captured: bring it to your statue."},
      {"the point home", gw::ACTION_WAR_STATUE, war::BLUE, 0, "A point scored on the test battleground."},
  };
  for (const auto& c : steps) {
    SCOPED_TRACE(c.what);
    at(now + c.later);
    look();
    ASSERT_TRUE(players.find(CHAR)->war) << "the look keeps the test seat";
    if (c.beside_statue != 0) {
      ASSERT_NO_FATAL_FAILURE(beside(CHAR, c.beside_statue));
    }
    const std::uint32_t arg =
        c.action == gw::ACTION_WAR_STATUE ? static_cast<std::uint32_t>(c.beside_statue) : 0;
    EXPECT_EQ(ask(CHAR, c.action, arg).text, c.answer);
  }
  EXPECT_FALSE(players.find(CHAR)->war->carrying);
  ASSERT_TRUE(ask(CHAR, gw::ACTION_WAR_LEAVE).done);
  EXPECT_EQ(spot(CHAR), HOME);
  EXPECT_FALSE(players.find(CHAR)->war);
}

}  // namespace
}  // namespace ks2::server::world
