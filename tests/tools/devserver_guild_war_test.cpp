// The development server's Guild War and mines, worked by their rules on stores in the
// server's state folder and read back by the client's session: the registration at the
// diplomat (the head alone, inside the week's window), the entry into the battleground
// inside a round's window with the war state of the guild's match, the arena's gates and
// the way out, the Finals' champion and the week's reward; the Secretary's word on the
// guild mines and the mine doors by the two champions; a GM's crowns. A refusal changes
// nothing; a restart keeps what was done.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "client/net/session.h"
#include "client/net/session/bodies.h"
#include "core/files.h"
#include "rules/charnames.h"
#include "rules/common/data_dir.h"
#include "rules/gm.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/records.h"
#include "rules/guildwar/arena.h"
#include "rules/guildwar/bracket.h"
#include "rules/guildwar/calendar.h"
#include "rules/guildwar/rewards.h"
#include "rules/guildwar/state.h"
#include "rules/guildwar/store.h"
#include "rules/mentor/pact.h"
#include "rules/mines/table.h"
#include "rules/mines/war.h"
#include "rules/npcgate.h"
#include "rules/quests/definitions.h"
#include "server/accounts/prizes/redeem.h"
#include "server/accounts/store/world_stores.h"
#include "server/serve/handlers/families.h"
#include "server/world/guild_war.h"
#include "server/world/mine_doors.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wire_bytes.h"
#include "tests/tools/devserver_guild_desk.h"
#include "tests/tools/devserver_guild_rig.h"
#include "tests/tools/devserver_state.h"
#include "tools/devkit/devworld_talk.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/play.h"

namespace ks2::devserver {
namespace {

namespace ns = client::net::session;
namespace guilds = rules::guilds;
namespace war = rules::guildwar;
namespace mines = rules::mines;
namespace mentor = rules::mentor;
using core::Json;

constexpr std::int64_t ROOK = 9006, SECRETARY = 9007;
constexpr std::uint32_t NEAR_X = 1300, NEAR_Y = 1000;
// A war week of standard time all through.
constexpr std::string_view WEEK = "2026-01-09";

// A development server's stores on a state folder of the test's own, with the war's clock
// a file the test sets, and the development character's guild requests mirrored into a
// client's session.
struct DevServerGuildWar : test::GuildRig {
  void SetUp() override {
    war::reset_clock();
    at(times.reg_open + 60);
    GuildRig::SetUp();
    // The arena is read afresh from the served world's battleground.
    war::reset_arena();
  }
  void TearDown() override {
    release();
    war::reload();
    mines::reload_war();
    war::reset_clock();
    war::reset_arena();
    restore();
  }
  // A restart: the server and the war's rules read their stores afresh.
  void restart() {
    stop();
    war::reload();
    mines::reload_war();
    start();
  }
  // The war's present moment.
  void at(double epoch) { core::write_atomic(clock_file, fmt::format("{:.3f}\n", epoch)); }
  // The war's steps due at its present moment, taken as the world's tick takes them.
  void steps() {
    core->call([&] {
      server::world::catch_up_war(core->characters(), core->guilds(), core->players(), war::clock());
    });
  }

  // The development character in play, on the town's map, at every start.
  void started() override {
    core->call([&] {
      core->players().enter({.character = HERO, .name = "Hero", .spot = {SPAWN_MAP, NEAR_X, NEAR_Y}});
    });
  }
  // Asks the development character's guild through the request layer's row, at the desk
  // that serves it, and reads the answer back: the result's text, with "refused: " before a
  // refusal.
  std::string ask(std::uint32_t action, std::uint32_t arg = 0) {
    return read(test::guild_desk(*core, who, {action, arg, ""}));
  }
  // The mine rule's refusal of a door into the map for the development character ("": none).
  std::string door(std::int64_t map) {
    return core
        ->call([&] {
          return server::world::mine_door_refusal(core->characters(), core->guilds(), core->players(),
                                                  who.identity, who.id, map, war::clock());
        })
        .value_or("");
  }
  // The development character follows (or leads) a party.
  void follow(bool follows) {
    core->call([&] {
      core->players().find(HERO)->party = follows ? std::optional<std::int64_t>(HERO + 1) : std::nullopt;
    });
  }
  std::string read(const std::vector<Reply>& answer) {
    feed(answer);
    const auto results = o->s.poll_guild_results();
    if (results.empty()) return "no result";
    return (results.back().code == guilds::OK ? "" : "refused: ") + results.back().text;
  }
  std::string war_file() {
    return core::try_read_file(state.path() / std::string(server::accounts::WAR_STORE_FILE)).value_or("");
  }
  std::optional<guilds::Guild> guild_named(std::string_view name) {
    return core->call([&] { return guilds::by_name(core->guilds(), name); });
  }
  // Registers a guild of the townsfolk as its head would.
  void register_townsfolk(std::string_view name) {
    const auto g = guild_named(name);
    ASSERT_TRUE(g);
    ASSERT_TRUE(war::register_guild(*g).first);
  }
  std::string refused(std::string_view text) { return "refused: " + std::string(text); }

  test::TempDir clock_dir;
  std::filesystem::path clock_file = clock_dir.path() / "clock";
  test::ScopedEnv clock_env{"KS2_GUILD_WAR_CLOCK", clock_file.string()};
  war::Times times = war::times(WEEK);
};

std::string confirmation(std::string_view guild, std::string_view nth) {
  return std::string(guild) + " is registered for Guild War, the " + std::string(nth) +
         " of 16. Round 1 is Saturday at 6:00 PM.";
}

// The registration: the head's guild inside the window, once; every refusal changes
// nothing; what was registered is kept across a restart.
TEST_F(DevServerGuildWar, TheHeadRegistersTheGuildOnceInsideTheWindow) {
  struct Row {
    const char* what;
    double moment;
    std::string answer;
  };
  const Row rows[] = {
      {"too early", times.reg_open - 1, refused(war::REFUSE_REG_CLOSED)},
      {"inside the window", times.reg_open + 60, confirmation(DEV_GUILD_NAME, "1st")},
      {"a second time", times.reg_open + 120, refused(war::REFUSE_REGISTERED)},
      {"at the close", times.reg_close, refused(war::REFUSE_REG_CLOSED)},
  };
  // The moment before the window stands in the week before; the store rolls from there on.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    at(row.moment);
    steps();  // what is due by then (at the close: a week of one guild called off)
    const std::string was = war_file();
    EXPECT_EQ(ask(guilds::ACTION_WAR_REGISTER), row.answer);
    if (row.answer.starts_with("refused") && !was.empty() && row.moment >= times.reg_open) {
      EXPECT_EQ(war_file(), was);
    }
  }
  // The store stands in the state folder, and a restart reads it back.
  at(times.reg_open + 180);
  restart();
  EXPECT_EQ(ask(guilds::ACTION_WAR_REGISTER), refused(war::REFUSE_REGISTERED));
  EXPECT_TRUE(war::registered(guild_named(DEV_GUILD_NAME)->id));
  register_townsfolk("Road Wardens");
  EXPECT_EQ(war::doc()["registered"].size(), 2u);
}

// A member who is not the head, and a character of no guild, are refused by the rules.
TEST_F(DevServerGuildWar, OnlyTheHeadOfAGuildRegistersIt) {
  const auto g = guild_named(DEV_GUILD_NAME);
  ASSERT_TRUE(g);
  ASSERT_TRUE(core->call([&] {
    return guilds::transfer(core->guilds(),
                            guilds::character_of(*core->characters().record(who.identity, HERO)), 9101)
        .ok();
  }));
  const std::string was = war_file();
  EXPECT_EQ(ask(guilds::ACTION_WAR_REGISTER), refused(war::REFUSE_NOT_HEAD));
  ASSERT_TRUE(core->call([&] {
    guilds::Character me = guilds::character_of(*core->characters().record(who.identity, HERO));
    me.guild = g->id;
    return guilds::quit(core->guilds(), me).ok();
  }));
  EXPECT_EQ(ask(guilds::ACTION_WAR_REGISTER), refused(war::REFUSE_NO_GUILD));
  EXPECT_EQ(war_file(), was);
  EXPECT_FALSE(war::registered(g->id));
}

// Two guilds meet in the Finals only (every earlier round is byes): the entry is refused
// outside a round's window and in a round the guild does not fight; in the Finals it is
// served with the war state of the match, the arena's gates open with the battle, and the
// way out leaves the character in no war. The Finals' winner is crowned once they end, and
// the character who fought for it takes the week's reward.
TEST_F(DevServerGuildWar, TheBattlegroundOpensInARoundsWindowForAGuildThatFights) {
  ASSERT_EQ(ask(guilds::ACTION_WAR_REGISTER), confirmation(DEV_GUILD_NAME, "1st"));
  register_townsfolk("Road Wardens");
  const auto& finals = times.rounds[3];
  struct Row {
    const char* what;
    double moment;
    std::uint32_t action;
    std::string answer;
    std::uint32_t phase;  // of the war state the session holds after the answer; 0: none
  };
  const Row rows[] = {
      {"before the first round", times.reg_close + 60, guilds::ACTION_WAR_ENTER,
       refused(war::REFUSE_NOT_OPEN), 0},
      {"the first round, a bye", times.rounds[0].start + 10, guilds::ACTION_WAR_ENTER,
       refused(war::REFUSE_NOT_PLAYING), 0},
      {"into the arena before entering", finals.start + 10, guilds::ACTION_WAR_ARENA,
       refused(war::REFUSE_NOT_IN_WAR), 0},
      {"the Finals", finals.start + 10, guilds::ACTION_WAR_ENTER, "Done.", war::PHASE_PREP},
      {"the gates before the battle", finals.start + 20, guilds::ACTION_WAR_ARENA, refused(war::REFUSE_GATES),
       war::PHASE_PREP},
      {"the arena in the battle", finals.battle + 30, guilds::ACTION_WAR_ARENA, "Done.", war::PHASE_BATTLE},
      {"out of the war", finals.battle + 40, guilds::ACTION_WAR_LEAVE, "Done.", 0},
      {"out again", finals.battle + 50, guilds::ACTION_WAR_LEAVE, refused(war::REFUSE_NOT_IN_WAR), 0},
      {"after the Finals", finals.end, guilds::ACTION_WAR_ENTER, refused(war::REFUSE_NOT_OPEN), 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    at(row.moment);
    EXPECT_EQ(ask(row.action), row.answer);
    EXPECT_EQ(o->s.war ? o->s.war->phase : 0u, row.phase);
    if (!o->s.war) continue;
    EXPECT_EQ(o->s.war->round, 3u);
    EXPECT_TRUE(o->s.war->team == war::BLUE || o->s.war->team == war::RED);
    EXPECT_EQ(o->s.war->own_name, DEV_GUILD_NAME);
    EXPECT_EQ(o->s.war->other_name, "Road Wardens");
    EXPECT_EQ(o->s.war->own, 0u);
    // A refusal pushes nothing: the session keeps the state of the last push.
    const double end = row.phase == war::PHASE_PREP ? finals.battle : finals.end;
    if (row.answer == "Done.") {
      EXPECT_EQ(o->s.war->left, static_cast<std::uint32_t>(end - row.moment));
    }
  }
  // The Finals over, settled at 0:0 for the first to register, whose guild now reigns and
  // holds the Super Mine; the bracket and the champion are kept across a restart.
  const std::string holds =
      std::string(DEV_GUILD_NAME) + " holds the Super Mine (Dragonspine Mine). Every member may go in";
  EXPECT_EQ(ask(guilds::ACTION_MINES), holds);
  const auto champion_titled = [&] {
    const Json titles =
        core->call([&] { return (*core->characters().record(who.identity, HERO))["titles"]; });
    return std::find(titles.begin(), titles.end(), Json(war::CHAMPION_TITLE)) != titles.end();
  };
  EXPECT_TRUE(champion_titled());
  // The character who fought in the Finals takes the champion's reward at the diplomat's
  // pool, once a war week, also across a restart.
  const auto claim = [&] {
    return core->call([&] {
      return server::accounts::redeem_roll(core->characters(), who.identity, HERO,
                                           devkit::world::WAR_REWARD_POOL);
    });
  };
  const auto gold = [&] {
    return core->call(
        [&] { return (*core->characters().record(who.identity, HERO))["gold"].get<std::int64_t>(); });
  };
  const std::int64_t had = gold();
  const auto paid = claim();
  EXPECT_EQ(paid.reason, mentor::REDEEM_OK);
  EXPECT_EQ(paid.kind, mentor::PRIZE_GOLD);
  EXPECT_EQ(paid.prize, war::reward_gold(war::Step::champion));
  EXPECT_EQ(gold(), had + war::reward_gold(war::Step::champion));
  EXPECT_EQ(claim().reason, mentor::REDEEM_NO_LUCK);
  restart();
  EXPECT_TRUE(champion_titled());
  EXPECT_EQ(claim().reason, mentor::REDEEM_NO_LUCK);
  EXPECT_EQ(gold(), had + war::reward_gold(war::Step::champion));
  const Json d = war::doc(finals.end);
  ASSERT_EQ(d["rounds"].size(), 4u);
  EXPECT_TRUE(war::live(d["rounds"][3][0]));
  EXPECT_EQ(d["rounds"][3][0]["winner"], guild_named(DEV_GUILD_NAME)->id);
  ASSERT_TRUE(war::champion());
  EXPECT_EQ(war::champion()->name, DEV_GUILD_NAME);
  EXPECT_EQ(ask(guilds::ACTION_MINES), holds);
  EXPECT_EQ(door(37), "");
}

// A follower of a party is refused the ways its leader takes and the statues, with
// nothing changed.
TEST_F(DevServerGuildWar, AFollowerLeavesTheBattlegroundToItsLeader) {
  ASSERT_EQ(ask(guilds::ACTION_WAR_REGISTER), confirmation(DEV_GUILD_NAME, "1st"));
  register_townsfolk("Road Wardens");
  at(times.rounds[3].battle + 10);
  follow(true);
  // The first request catches the bracket up with the clock; the refusals change nothing.
  EXPECT_EQ(ask(guilds::ACTION_WAR_ENTER), refused(war::REFUSE_FOLLOWER));
  const std::string was = war_file();
  for (const std::uint32_t action : {guilds::ACTION_WAR_ARENA, guilds::ACTION_WAR_LEAVE}) {
    SCOPED_TRACE(action);
    EXPECT_EQ(ask(action), refused(war::REFUSE_FOLLOWER));
  }
  EXPECT_EQ(ask(guilds::ACTION_WAR_STATUE, war::RED), refused(war::REFUSE_FOLLOWER_STATUE));
  EXPECT_FALSE(o->s.war);
  EXPECT_EQ(war_file(), was);
  // Its own leader again, it enters.
  follow(false);
  EXPECT_EQ(ask(guilds::ACTION_WAR_ENTER), "Done.");
  EXPECT_TRUE(o->s.war);
  EXPECT_NE(war_file(), was);
}

// The diplomat's and the keeper's requests are served only at them: at another NPC the
// gate refuses with nothing changed.
TEST_F(DevServerGuildWar, TheWarsRequestsAreServedOnlyAtItsDesks) {
  ASSERT_NO_FATAL_FAILURE(enter(SPAWN_MAP, NEAR_X, NEAR_Y));
  const auto request = [&](std::uint32_t action) {
    return read(send(ns::OP_GUILD, ns::SUB_GUILD_REQUEST, guilds::request_body(action, 0)));
  };
  const struct {
    std::int64_t npc;
    std::uint32_t action;
    std::string served;
  } rows[] = {
      {war::DIPLOMAT_NPC, guilds::ACTION_WAR_REGISTER, confirmation(DEV_GUILD_NAME, "1st")},
      {war::BATTLEGROUND_NPC, guilds::ACTION_WAR_ENTER, refused(war::REFUSE_NOT_OPEN)},
      {SECRETARY, guilds::ACTION_MINES, std::string(DEV_GUILD_NAME) + " holds no mine of its own."},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.action);
    talk(ROOK);
    const std::string was = war_file();
    EXPECT_EQ(request(row.action), refused(server::serve::NO_GUILD_DESK_HERE));
    EXPECT_EQ(war_file(), was);
    talk(row.npc);
    EXPECT_TRUE(request(row.action).starts_with(row.served));
  }
  // The way into the arena and out of the war are a herald's: asked of another NPC they
  // are refused by the gate.
  for (const std::uint32_t action : {guilds::ACTION_WAR_ARENA, guilds::ACTION_WAR_LEAVE}) {
    SCOPED_TRACE(action);
    talk(war::BATTLEGROUND_NPC);
    EXPECT_EQ(request(action), refused(server::serve::NO_GUILD_DESK_HERE));
  }
  // The week's reward is the diplomat's pool: nothing answers it elsewhere, and there it
  // pays nothing to one who has not fought.
  const auto claim = [&] {
    core::ByteWriter body;
    body.bytes(rules::charnames::encode(std::string(devkit::world::WAR_REWARD_POOL), 16, false)).u32(0);
    std::optional<std::uint32_t> reason;
    for (const Reply& r : send(ns::OP_QUEST, ns::SUB_REDEEM, body.take())) {
      const auto ack = r.subop == ns::SUB_REDEEM_ACK ? ns::parse_redeem_ack(r.body) : std::nullopt;
      if (ack) reason = ack->reason;
    }
    return reason;
  };
  talk(ROOK);
  EXPECT_EQ(claim(), std::nullopt);
  talk(war::DIPLOMAT_NPC);
  EXPECT_EQ(claim(), mentor::REDEEM_POOL_EMPTY);
}

// The Secretary's word on the guild mines and the doors into the two guild mines follow
// the Guild War's champion and the Mine War's winner and whether a Mine War runs; the
// champion is kept across a restart.
TEST_F(DevServerGuildWar, TheGuildMinesFollowTheTwoChampions) {
  const auto g = guild_named(DEV_GUILD_NAME);
  ASSERT_TRUE(g);
  const std::int64_t SUPER_MAP = 37, CONTESTED_MAP = 95, REGULAR_MAP = 34;
  const std::string super_name = "Super Mine (Dragonspine Mine)",
                    contested_name = "Contested Mine (Redstone Mine)";
  const std::string war_open =
      "The Mine War is on: the " + contested_name + " is open to every guild until it ends";
  struct Row {
    const char* what;
    std::function<void()> step;
    std::string line, super_door, contested_door;
  };
  const Row rows[] = {
      {"no champion", [] {},
       std::string(DEV_GUILD_NAME) + " holds no mine of its own. The " + super_name +
           " answers to the Guild War's champions, the " + contested_name + " to the Mine War's winners",
       std::string(mines::REFUSE_SUPER), std::string(mines::REFUSE_CONTESTED)},
      {"the Guild War's champion", [&] { war::crown(g->id, g->name); },
       std::string(DEV_GUILD_NAME) + " holds the " + super_name + ". Every member may go in", "",
       std::string(mines::REFUSE_CONTESTED)},
      {"a Mine War runs",
       [&] {
         mines::war_store().change([](Json& d) {
           d["live"] = Json{{"start", 1.0}, {"scores", Json::object()}};
         });
       },
       std::string(DEV_GUILD_NAME) + " holds the " + super_name + ". Every member may go in. " + war_open, "",
       ""},
      {"another guild won it",
       [&] {
         mines::war_store().change([](Json& d) {
           d["live"] = nullptr;
           d["champion"] = Json{{"guild", 999}, {"name", "Harrow Lamps"}, {"kills", 3}};
         });
       },
       std::string(DEV_GUILD_NAME) + " holds the " + super_name + ". Every member may go in", "",
       "The Contested Mine belongs to Harrow Lamps, the Mine War's winners"},
      {"the champion after a restart", [&] { restart(); },
       std::string(DEV_GUILD_NAME) + " holds the " + super_name + ". Every member may go in", "",
       "The Contested Mine belongs to Harrow Lamps, the Mine War's winners"},
      {"the champion cleared", [&] { war::uncrown(); },
       std::string(DEV_GUILD_NAME) + " holds no mine of its own. The " + super_name +
           " answers to the Guild War's champions, the " + contested_name + " to the Mine War's winners",
       std::string(mines::REFUSE_SUPER),
       "The Contested Mine belongs to Harrow Lamps, the Mine War's winners"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.step();
    EXPECT_EQ(ask(guilds::ACTION_MINES), row.line);
    EXPECT_EQ(door(SUPER_MAP), row.super_door);
    EXPECT_EQ(door(CONTESTED_MAP), row.contested_door);
    EXPECT_EQ(door(REGULAR_MAP), "");
    EXPECT_EQ(door(SPAWN_MAP), "");
  }
  EXPECT_TRUE(std::filesystem::exists(state.path() / std::string(server::accounts::MINE_WAR_STORE_FILE)));
}

// A GM's commands crown the GM's own guild in the war or the Contested Mine, and clear the
// war's champion; anyone else is refused with nothing changed.
TEST_F(DevServerGuildWar, AGmsCommandsCrownItsGuildAndClearTheChampion) {
  const auto g = guild_named(DEV_GUILD_NAME);
  ASSERT_TRUE(g);
  const auto titled = [&] {
    const Json titles =
        core->call([&] { return (*core->characters().record(who.identity, HERO))["titles"]; });
    return std::find(titles.begin(), titles.end(), Json(war::CHAMPION_TITLE)) != titles.end();
  };
  // The developer character's mark on a developer account's identity (as if the server had
  // made the account one), for this test alone.
  std::optional<std::uint64_t> developer;
  const auto mark = [&] {
    core->call([&] {
      (*core->characters().record(who.identity, HERO))["gm"] = true;
      core->characters().save(who.identity);
    });
  };
  const auto make_gm = [&] {
    developer =
        rules::gm::set_identity_check([id = who.identity](std::string_view hex) { return hex == id; });
  };
  struct Row {
    const char* what;
    std::function<void()> before;
    std::uint32_t code;
    std::string answer;
    std::optional<std::int64_t> champion;
    std::string contested_door;
  };
  const std::string sealed(mines::REFUSE_CONTESTED);
  const Row rows[] = {
      {"not a GM", [] {}, war::GM_CROWN_WAR, refused(war::REFUSE_NOT_GM), std::nullopt, sealed},
      {"the developer's mark on a player's account", mark, war::GM_CROWN_WAR, refused(war::REFUSE_NOT_GM),
       std::nullopt, sealed},
      {"the war's crown", make_gm, war::GM_CROWN_WAR,
       std::string(DEV_GUILD_NAME) + " reigns as the Guild War's champion.", g->id, sealed},
      {"the mine's crown", [] {}, war::GM_CROWN_MINE,
       std::string(DEV_GUILD_NAME) + " holds the Contested Mine.", g->id, ""},
      {"no such code", [] {}, 999, refused(war::REFUSE_NOT_IN_WAR), g->id, ""},
      {"the war's crown cleared", [] {}, war::GM_UNCROWN, "The Guild War has no champion.", std::nullopt, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    row.before();
    EXPECT_EQ(ask(guilds::ACTION_WAR_GM, row.code), row.answer);
    const auto champion = war::champion();
    EXPECT_EQ(champion ? std::optional(champion->guild) : std::nullopt, row.champion);
    EXPECT_EQ(titled(), row.champion.has_value());
    // The GM's own character passes every door: the rule reads another member's.
    EXPECT_EQ(rules::mines::refusal(95, false, false, false, g->id, mines::war_champion()).value_or(""),
              row.contested_door);
  }
  if (developer) rules::gm::clear_identity_check(*developer);
}

// A Guild War store that does not read stops the start (devserver_stores_on_disk_test.cpp);
// kept aside when the operator asks, it refuses nothing it cannot do: the war's rules start
// afresh beside it.
TEST_F(DevServerGuildWar, AWarStoreThatDoesNotReadIsKeptAsideWhenTheOperatorAsks) {
  core.reset();
  war::reload();
  core::write_atomic(state.path() / std::string(server::accounts::WAR_STORE_FILE), "{not json");
  set_aside_damaged = true;
  start();
  EXPECT_EQ(ask(guilds::ACTION_WAR_REGISTER), confirmation(DEV_GUILD_NAME, "1st"));
  bool kept = false;
  for (const auto& e : std::filesystem::directory_iterator(state.path()))
    kept = kept ||
           e.path().filename().string().starts_with(std::string(server::accounts::WAR_STORE_FILE) + ".bad-");
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace ks2::devserver
