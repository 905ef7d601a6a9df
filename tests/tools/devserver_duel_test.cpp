// Duels on the development server: two players on their own accounts, standing in the
// duel square, fight a challenge out through the battle engine; the winner's Kung Fu
// points reach both boards and are still there after a restart. A challenge out of reach,
// into or out of a fight, to a player who refuses challenges, to or from prison is refused
// with its notice and changes nothing. The week's turn crowns the kings and pays each
// prize once. A moderator's /prison sends a player down (who can then neither challenge
// nor be challenged) until its time is served or /release frees it. Two parties duel side
// against side: only a leader challenges, and each winner earns over every loser.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "client/headless/player.h"
#include "client/net/session/bodies.h"
#include "client/net/session/consts.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/chat/chat.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/record.h"
#include "rules/prison/cells.h"
#include "rules/prison/sentence.h"
#include "rules/pvp/pvp.h"
#include "rules/pvpboard/board.h"
#include "rules/pvpboard/week.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/character/location.h"
#include "server/accounts/character/sentences.h"
#include "server/accounts/quests/kung_fu_week.h"
#include "server/combat/constants.h"
#include "server/serve/world_jobs.h"
#include "server/world/duels.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_company.h"
#include "tests/tools/devserver_friend_seat.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/core.h"
#include "tools/devserver/friends.h"
#include "tools/devserver/roster.h"
#include "tools/devserver/server.h"
#include "tools/devserver/store_bag.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace ns = client::net::session;
namespace pvp = rules::pvp;
using namespace std::chrono_literals;
using server::world::BLOOD_EFFECT;
using server::world::DuelStanding;

// The duel square (map 3) lies inside the home town's arena.
constexpr std::int64_t SQUARE = 3;

headless::Options account_of(const DevServer& server, const std::string& name) {
  headless::Options o = test::player_options(server);
  o.account = "duel" + name;
  o.email = o.account + "@example.com";
  o.password = "duel-password-" + name;
  o.timeout = 30.0;
  return o;
}

// A new account's new character `name`, entered once (at the spawn) and quit.
std::int64_t new_character(const DevServer& server, const std::string& name) {
  headless::Player p(account_of(server, name));
  p.connect();
  p.register_account();
  p.log_in();
  const std::int64_t id = p.enter(name).id;
  p.quit();
  return id;
}

// The same, then saved standing at (x, 300) of the duel square.
std::int64_t settle_in_square(const DevServer& server, ServerCore& core, const std::string& name,
                              std::int64_t x) {
  const std::int64_t id = new_character(server, name);
  core.call([&] {
    const auto found = core.characters().find_character_by_id(id);
    ASSERT_TRUE(found);
    ASSERT_TRUE(server::accounts::set_location(core.characters(), found->identity, id, SQUARE, x, 300));
  });
  return id;
}

std::unique_ptr<headless::Player> back_in(const DevServer& server, const std::string& name) {
  auto p = std::make_unique<headless::Player>(account_of(server, name));
  p->connect();
  p->log_in();
  p->enter(name);
  return p;
}

bool tops(const std::optional<ns::Board>& b, const std::string& name, std::uint32_t points) {
  return b && !b->top.empty() && b->top[0].name == name && b->top[0].points == points;
}

// Two players of their own accounts back in the duel square, both seen there by the hall.
struct InSquare {
  InSquare(DevServer& server, const std::string& a, const std::string& b)
      : ash_id(settle_in_square(server, server.core(), a, 300)),
        bo_id(settle_in_square(server, server.core(), b, 400)),
        ash(back_in(server, a)),
        bo(back_in(server, b)) {
    ash->wait_for("both seen in the square", [&] {
      return server.core().call([&] {
        const auto at = server.core().duels().standing_of(ash_id);
        const auto bt = server.core().duels().standing_of(bo_id);
        return at && bt && at->here[0] == SQUARE && bt->here[0] == SQUARE;
      });
    });
  }
  std::int64_t ash_id, bo_id;
  std::unique_ptr<headless::Player> ash, bo;
};

TEST(DevDuel, AChallengeInTheSquareIsFoughtAndItsPointsReachBothBoardsAndOutlastARestart) {
  test::TempDir state;
  std::string winner;
  {
    DevServer server(test::players_server(state.path(), 3000ms));
    InSquare two(server, "Duelash", "Duelbo");
    auto& ash = two.ash;
    auto& bo = two.bo;
    ASSERT_TRUE(ash->session().challenge(static_cast<std::uint32_t>(two.bo_id)));
    const auto [ash_end, bo_end] = test::both_fight(*ash, *bo);
    ASSERT_NE(ash_end.won(), bo_end.won()) << "one side wins the duel";
    headless::Player& won = ash_end.won() ? *ash : *bo;
    winner = ash_end.won() ? "Duelash" : "Duelbo";
    std::vector<ns::PvpNotice> told;
    won.wait_for("the winner's points", [&] {
      for (const auto& n : won.session().poll_pvp_notices()) told.push_back(n);
      return !told.empty();
    });
    EXPECT_EQ(told[0].code, pvp::NOTICE_POINTS);
    EXPECT_EQ(told[0].value, 24u);
    for (headless::Player* p : {ash.get(), bo.get()}) {
      p->wait_for("the board", [&] { return tops(p->session().pvp_board, winner, 24); });
    }
    // The duel wrote nothing to the characters: both are back to fight again.
    ash->quit();
    bo->quit();
  }
  DevServer again(test::players_server(state.path(), 3000ms));
  auto bo = back_in(again, "Duelbo");
  bo->wait_for("the board after the restart", [&] { return tops(bo->session().pvp_board, winner, 24); });
}

TEST(DevDuel, ACountedWinAfterTheWeekTurnedCountsInTheNewWeek) {
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  InSquare two(server, "Turnash", "Turnbo");
  // Last week's board still stands, its king's win not yet closed by the minute's job.
  server.core().call([&] {
    const rules::pvpboard::Beaten beaten[] = {{4243, true}};
    server.core().duels().board().score_win(std::string(64, 'e'), 4242, "Oldking", beaten,
                                            server.core().characters().now() - 7 * 86400.0);
  });
  ASSERT_TRUE(two.ash->session().challenge(static_cast<std::uint32_t>(two.bo_id)));
  const auto [ash_end, bo_end] = test::both_fight(*two.ash, *two.bo);
  ASSERT_NE(ash_end.won(), bo_end.won());
  const std::string winner = ash_end.won() ? "Turnash" : "Turnbo";
  const auto named = [](const std::vector<ns::BoardRow>& rows, const std::string& name) {
    return std::any_of(rows.begin(), rows.end(), [&](const ns::BoardRow& r) { return r.name == name; });
  };
  for (headless::Player* p : {two.ash.get(), two.bo.get()}) {
    p->wait_for("the board with the win", [&] {
      const auto& b = p->session().pvp_board;
      return b && named(b->top, winner);
    });
    // The old week was closed first: its king is last week's, and the win stands alone.
    const auto& b = *p->session().pvp_board;
    EXPECT_TRUE(tops(b, winner, 24));
    EXPECT_FALSE(named(b.top, "Oldking"));
    EXPECT_TRUE(named(b.last, "Oldking"));
  }
}

TEST(DevDuel, AFighterWhoDropsMidDuelFightsOnAwayAndTheDuelStillEnds) {
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  InSquare two(server, "Dropash", "Dropbo");
  auto& ash = two.ash;
  auto& bo = two.bo;
  ASSERT_TRUE(ash->session().challenge(static_cast<std::uint32_t>(two.bo_id)));
  const ns::FightEntry start = ash->wait_fight(client::net::session::FightKind::Start);
  bo->wait_fight(client::net::session::FightKind::Start);
  bo->vanish();
  const headless::FightOutcome end = ash->fight_started(start);
  EXPECT_GT(end.rounds, 0u);
  ash->wait_for("the duel let go", [&] {
    return server.core().call([&] { return !server.core().fights().fight_of(two.ash_id); });
  });
}

// A third player in the square watches the duel: it is sent the fight and every round to its
// end, and the duel ends as if nobody watched.
TEST(DevDuel, AThirdPlayerWatchesTheDuelToItsEnd) {
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  const std::int64_t cy_id = settle_in_square(server, server.core(), "Watchcy", 350);
  InSquare two(server, "Watchash", "Watchbo");
  auto cy = back_in(server, "Watchcy");
  ASSERT_TRUE(two.ash->session().challenge(static_cast<std::uint32_t>(two.bo_id)));
  two.ash->wait_for("the duel", [&] {
    return server.core().call([&] { return server.core().fights().fight_of(two.ash_id).has_value(); });
  });
  ASSERT_TRUE(cy->session().watch(static_cast<std::uint32_t>(two.ash_id)));
  headless::FightOutcome watched;
  std::exception_ptr failed;
  std::thread watcher([&] {
    try {
      watched = cy->fight_started(cy->wait_fight(client::net::session::FightKind::Start));
    } catch (...) {
      failed = std::current_exception();
    }
  });
  const auto [ash_end, bo_end] = test::both_fight(*two.ash, *two.bo);
  watcher.join();
  if (failed) std::rethrow_exception(failed);
  EXPECT_NE(ash_end.won(), bo_end.won());
  EXPECT_GT(watched.rounds, 0u) << "the watcher is sent the rounds";
  EXPECT_EQ(watched.end.exp, 0u) << "a watcher gains nothing";
  server.core().call([&] { EXPECT_FALSE(server.core().fights().watched_by(cy_id)); });
}

TEST(DevDuel, TheChallengedWhoFleesIsToldItsOwnEndAndTheChallengerWins) {
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  InSquare two(server, "Fleeash", "Fleebo");
  ASSERT_TRUE(two.ash->session().challenge(static_cast<std::uint32_t>(two.bo_id)));
  two.bo->wait_fight(client::net::session::FightKind::Start);
  ASSERT_TRUE(two.bo->session().send_fight_action({.cmd = server::combat::CMD_FLEE}));
  ns::FightEntry fled = two.bo->wait_fight(client::net::session::FightKind::End);
  EXPECT_EQ(fled.end.mode, server::combat::END_FLED);
  const headless::FightOutcome won =
      two.ash->fight_started(two.ash->wait_fight(client::net::session::FightKind::Start));
  EXPECT_TRUE(won.won());
  for (const std::int64_t id : {two.ash_id, two.bo_id}) {
    two.ash->wait_for("the duel let go", [&] {
      return server.core().call([&] { return !server.core().fights().fight_of(id); });
    });
  }
  two.bo->wait_for("the board", [&] { return tops(two.bo->session().pvp_board, "Fleeash", 24); });
}

// Two parties of two in the duel square: a member's challenge is refused (only a leader
// challenges); the leader's challenge of the other party's member fights all four, the other
// party's leader leading its side. Both of it flee: each winner earns a leader's and a
// member's points.
TEST(DevDuel, TwoPartiesDuelSideAgainstSideAndEachWinnerEarnsOverEveryLoser) {
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  ServerCore& core = server.core();
  const char* names[] = {"Partash", "Partam", "Partbo", "Partbe"};
  std::vector<std::int64_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(settle_in_square(server, core, names[i], 300 + 40 * i));
  std::vector<std::unique_ptr<headless::Player>> p;
  for (const char* n : names) p.push_back(back_in(server, n));
  p[0]->wait_for("all four seen in the square", [&] {
    return core.call([&] {
      return std::ranges::all_of(ids, [&](std::int64_t id) {
        const auto at = core.duels().standing_of(id);
        return at && at->here[0] == SQUARE;
      });
    });
  });
  test::form_party(*p[0], *p[1]);
  test::form_party(*p[2], *p[3]);
  if (testing::Test::HasFatalFailure()) return;

  ASSERT_TRUE(p[1]->session().challenge(static_cast<std::uint32_t>(ids[2])));
  const ns::PvpNotice refused =
      test::first_polled(*p[1], "the member's refusal", [&] { return p[1]->session().poll_pvp_notices(); });
  EXPECT_EQ(refused.code, pvp::NOTICE_NOT_LEADER);

  ASSERT_TRUE(p[0]->session().challenge(static_cast<std::uint32_t>(ids[3])));
  for (auto& one : p) (void)one->wait_fight(client::net::session::FightKind::Start);
  EXPECT_EQ(core.call([&] {
    const auto f = core.fights().fight_of(ids[0]);
    return f ? core.fights().fighters(*f) : std::vector<std::int64_t>{};
  }),
            ids)
      << "the other party's leader leads its side";
  for (int i : {2, 3}) {
    ASSERT_TRUE(p[i]->session().send_fight_action({.cmd = server::combat::CMD_FLEE}));
    EXPECT_EQ(p[i]->wait_fight(client::net::session::FightKind::End).end.mode, server::combat::END_FLED);
  }
  const std::uint32_t both =
      static_cast<std::uint32_t>(rules::pvpboard::LEAD_POINTS[0] + rules::pvpboard::MEMBER_POINTS[0]);
  for (int i : {0, 1}) {
    std::vector<ns::PvpNotice> told;
    p[i]->wait_for("the winner's points", [&] {
      for (const auto& n : p[i]->session().poll_pvp_notices()) told.push_back(n);
      return !told.empty();
    });
    EXPECT_EQ(told[0].code, pvp::NOTICE_POINTS) << names[i];
    EXPECT_EQ(told[0].value, both) << names[i];
  }
}

bool shown(headless::Player& p, const std::string& text) {
  for (const auto& l : p.session().chat_lines) {
    if (l.text == text) return true;
  }
  return false;
}

std::string with(std::string_view words, std::string_view name, std::string_view time = {}) {
  return core::text::replace_all(core::text::replace_all(words, "{name}", name), "{time}", time);
}

TEST(DevDuel, AModeratorSendsAPlayerToPrisonUntilItsTimeIsServedOrItIsReleased) {
  namespace pr = rules::prison;
  test::TempDir state;
  constexpr const char* GM_PASSWORD = "devgm-password";
  const test::ScopedEnv gm_password(GM_PASSWORD_ENV, GM_PASSWORD);
  DevServer server(test::players_server(state.path()));
  InSquare two(server, "Jailer", "Jailbo");
  const std::int64_t bo_id = two.bo_id;
  auto& bo = two.bo;
  // A player's slash line is refused with the line naming it, even on the developer
  // character's mark: only a moderator's is a command.
  server.core().call([&] {
    const auto found = server.core().characters().find_character_by_id(two.ash_id);
    ASSERT_TRUE(found);
    (*server.core().characters().record(found->identity, two.ash_id))["gm"] = true;
  });
  ASSERT_TRUE(two.ash->session().say(rules::chat::LOCAL, "/prison Jailbo 5"));
  two.ash->wait_for("the refusal", [&] {
    return shown(*two.ash, core::text::replace_all(rules::chat::NOT_GM_COMMAND, "{verb}", "prison"));
  });
  // The moderator: the developer character of the account the server made, in the square.
  headless::Options o = test::own_account_options(server, "devgm", 30.0);
  o.password = GM_PASSWORD;
  std::int64_t gm_id = 0;
  {
    headless::Player first(o);
    first.connect();
    first.log_in();
    gm_id = first.enter().id;
    first.quit();
  }
  server.core().call([&] {
    const auto found = server.core().characters().find_character_by_id(gm_id);
    ASSERT_TRUE(found);
    ASSERT_TRUE(
        server::accounts::set_location(server.core().characters(), found->identity, gm_id, SQUARE, 350, 300));
  });
  auto gm = std::make_unique<headless::Player>(o);
  gm->connect();
  gm->log_in();
  gm->enter();
  gm->wait_for("the moderator seen in the square", [&] {
    return server.core().call([&] {
      const auto at = server.core().duels().standing_of(gm_id);
      return at && at->here[0] == SQUARE;
    });
  });
  struct Step {
    std::string typed;
    std::string gm_sees;
    std::string bo_sees;  // empty: nothing to wait for
  };
  const std::vector<Step> steps{
      {"/prison Jailbo", std::string(pr::GM_USAGE), ""},
      {"/prison Nobody 5", with(rules::chat::GM_NO_CHARACTER, "Nobody"), ""},
      {"/release Jailbo", with(pr::GM_NOT_JAILED, "Jailbo"), ""},
      {"/prison Jailbo 30", with(pr::GM_JAILED, "Jailbo", "30 minutes"),
       with(pr::JAILED_BY_GM, "", "30 minutes")},
  };
  for (const Step& st : steps) {
    SCOPED_TRACE(st.typed);
    ASSERT_TRUE(gm->session().say(rules::chat::LOCAL, st.typed));
    gm->wait_for("the moderator's answer", [&] { return shown(*gm, st.gm_sees); });
    if (!st.bo_sees.empty()) bo->wait_for("the prisoner's notice", [&] { return shown(*bo, st.bo_sees); });
  }
  // A prisoner neither challenges nor is challenged: set down in a cell of the prison map,
  // it is no longer in the square.
  for (const auto& [who, target, code] :
       {std::tuple{bo.get(), gm_id, pvp::NOTICE_PRISON}, std::tuple{gm.get(), bo_id, pvp::NOTICE_NOT_HERE}}) {
    headless::Player* p = who;
    std::vector<ns::PvpNotice> told;
    ASSERT_TRUE(p->session().challenge(static_cast<std::uint32_t>(target)));
    p->wait_for("the refusal", [&] {
      for (const auto& n : p->session().poll_pvp_notices()) told.push_back(n);
      return !told.empty();
    });
    EXPECT_EQ(told[0].code, static_cast<std::uint32_t>(code));
  }
  ASSERT_TRUE(gm->session().say(rules::chat::LOCAL, "/release Jailbo"));
  gm->wait_for("the release", [&] { return shown(*gm, with(pr::GM_RELEASED, "Jailbo")); });
  bo->wait_for("the prisoner freed", [&] { return shown(*bo, std::string(pr::RELEASED_BY_GM)); });
  // A sentence of a second is served in the world and ends by itself.
  ASSERT_TRUE(gm->session().say(rules::chat::LOCAL, "/prison Jailbo 0.0125"));
  bo->wait_for("the short sentence", [&] { return shown(*bo, with(pr::JAILED_BY_GM, "", "1 minute")); });
  bo->wait_for("the time served", [&] { return shown(*bo, std::string(pr::RELEASED)); });
  EXPECT_FALSE(server.core().call([&] {
    const auto found = server.core().characters().find_character_by_id(bo_id);
    return found && server::accounts::jail_of(&found->record) != nullptr;
  }));
}

TEST(DevDuel, APlayerKillOnAWildMapCostsTheLoserAndMaySendTheKillerToPrison) {
  namespace pr = rules::prison;
  test::WildField field;  // Amberfield has a wild table
  test::ScopedEnv dice(std::string(pr::SWITCH_ENV), "always");
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  ServerCore& core = server.core();
  // Each stands where it entered: Amberfield's spawn.
  const std::int64_t ash_id = new_character(server, "Killash");
  const std::int64_t bo_id = new_character(server, "Killbo");
  core.call([&] {
    const auto found = core.characters().find_character_by_id(ash_id);
    ASSERT_TRUE(found);
    core::Json& c = *core.characters().record(found->identity, ash_id);
    c["level"] = 90;  // sure to win
    c[std::string(BLOOD_EFFECT)] = core.characters().now() + 3600.0;
    // The loser fights alone: a battle pet of its own could stand the fight out past the
    // killer's last blow, and the kill is the character's.
    const auto loser = core.characters().find_character_by_id(bo_id);
    ASSERT_TRUE(loser);
    (*core.characters().record(loser->identity, bo_id))["active_pet"] = nullptr;
    // Every cell of the prison but the last already holds a prisoner.
    for (std::int64_t cell = 0; cell + 1 < static_cast<std::int64_t>(pr::cells().size()); ++cell) {
      const std::string identity(64, static_cast<char>('a' + cell));
      const std::string name = "Held" + std::to_string(cell);
      const std::int64_t id =
          server::accounts::create_character(core.characters(), identity, name, 0, 0)["id"]
              .get<std::int64_t>();
      ASSERT_TRUE(server::accounts::jail_character(core.characters(), identity, id, 3600, cell, "test"));
    }
  });
  auto ash = back_in(server, "Killash");
  auto bo = back_in(server, "Killbo");
  // Challenges off do not stop a player kill.
  ASSERT_TRUE(bo->session().set_allow_challenge(false));
  ash->wait_for("both seen on the field", [&] {
    return core.call([&] {
      const auto b = core.duels().standing_of(bo_id);
      return b && b->here[0] == 1;
    });
  });
  bo->pump_for(300ms);
  ASSERT_TRUE(ash->session().challenge(static_cast<std::uint32_t>(bo_id)));
  const auto [ash_end, bo_end] = test::both_fight(*ash, *bo);
  ASSERT_TRUE(ash_end.won());
  ASSERT_FALSE(bo_end.won());
  ash->wait_for("the kill", [&] { return shown(*ash, with(pr::KILL, "Killbo")); });
  ash->wait_for("the sentence", [&] { return shown(*ash, with(pr::JAILED, "", "1 hour")); });
  bo->wait_for("the loser wakes at home", [&] {
    const auto& at = bo->session().location;
    return at && at->map == pr::HOME_MAP;
  });
  bool slain = false;
  for (const auto& l : bo->session().chat_lines)
    slain = slain || l.text.starts_with(with(pr::SLAIN_HEAD, "Killash"));
  EXPECT_TRUE(slain);
  core.call([&] {
    const auto a = core.characters().find_character_by_id(ash_id);
    const auto b = core.characters().find_character_by_id(bo_id);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->record.value("pk_kills", 0), 1);
    const core::Json* jail = server::accounts::jail_of(&a->record);
    ASSERT_NE(jail, nullptr);
    // The killer is sent down into the one free cell, not beside another prisoner.
    EXPECT_EQ(jail->value("cell", -1), static_cast<std::int64_t>(pr::cells().size()) - 1);
    EXPECT_EQ(b->record["location"].value("map", 0), pr::HOME_MAP);
    EXPECT_EQ(server::accounts::jail_of(&b->record), nullptr);
  });
}

// ---- The rules of a challenge, on the world's duels over the server's own stores

struct Hall {
  Hall() : core(test::test_core(state.path())) {
    for (const char* n : {"Ash", "Bo"}) {
      const std::string identity(64, n[0]);
      const std::int64_t id = core.call([&] {
        return server::accounts::create_character(core.characters(), identity, n, 0, 0)["id"]
            .get<std::int64_t>();
      });
      who.push_back({identity, id});
      core.call([&] { core.duels().enter(core.characters(), {who.back().identity, who.back().id}, n); });
    }
  }
  // Each in play where the case puts it, in a fight of its own when the case says so.
  void stand(std::size_t i, const DuelStanding& st) {
    core.players().enter({.character = who[i].id, .name = i == 0 ? "Ash" : "Bo"});
    server::world::Player* p = core.players().find(who[i].id);
    p->spot = {st.here[0], st.here[1], st.here[2]};
    if (st.busy) p->fight = 99;
  }
  std::vector<server::world::Push> challenge() {
    return core.call([&] {
      const server::world::DuelHall hall{.chars = core.characters(),
                                         .players = core.players(),
                                         .fights = core.fights(),
                                         .random = core.random(),
                                         .guilds = &core.guilds(),
                                         .board = &core.duels().board()};
      return server::world::challenge(hall, who[0].identity, who[0].id, who[1].id, Clock::now(), 1s);
    });
  }
  test::TempDir state;
  ServerCore core;
  std::vector<StoredCharacter> who;  // Ash, Bo
};

// A player kill on Amberfield, the world's own wild map, is drawn on Amberfield's own wild
// backdrop (1), not the home town's (18); the challenged one who flees is told it fled.
TEST(DevDuel, APlayerKillIsDrawnOnTheMapsOwnBackdropAndOneWhoFleesIsToldSo) {
  namespace pr = rules::prison;
  test::ScopedEnv dice(std::string(pr::SWITCH_ENV), "never");
  test::TempDir state;
  DevServer server(test::players_server(state.path(), 3000ms));
  ServerCore& core = server.core();
  // Both out on the fields beside Amberfield, whose wild table makes it a map of kills.
  const std::int64_t ash_id = new_character(server, "Fledash");
  const std::int64_t bo_id = new_character(server, "Fledbo");
  for (const std::int64_t id : {ash_id, bo_id})
    ASSERT_TRUE(test::set_down(server, id, test::FIELD_MAP, test::FIELD_SPOT));
  core.call([&] {
    const auto found = core.characters().find_character_by_id(ash_id);
    ASSERT_TRUE(found);
    (*core.characters().record(found->identity, ash_id))[std::string(BLOOD_EFFECT)] =
        core.characters().now() + 3600.0;
  });
  auto ash = back_in(server, "Fledash");
  auto bo = back_in(server, "Fledbo");
  ash->wait_for("both seen on the field", [&] {
    return core.call([&] {
      const auto a = core.duels().standing_of(ash_id);
      const auto b = core.duels().standing_of(bo_id);
      return a && b && a->here[0] == test::FIELD_MAP && b->here[0] == test::FIELD_MAP;
    });
  });
  ASSERT_TRUE(ash->session().challenge(static_cast<std::uint32_t>(bo_id)));
  const ns::FightEntry start = bo->wait_fight(client::net::session::FightKind::Start);
  EXPECT_EQ(start.members.head, 1u) << "the fields' own wild backdrop";
  ASSERT_TRUE(bo->session().send_fight_action({.cmd = server::combat::CMD_FLEE}));
  EXPECT_EQ(bo->wait_fight(client::net::session::FightKind::End).end.mode, server::combat::END_FLED);
  EXPECT_TRUE(ash->fight_started(ash->wait_fight(client::net::session::FightKind::Start)).won());
  const std::string fled = with(pr::FLED_HEAD, "Fledash");
  bo->wait_for("told it fled", [&] {
    return std::ranges::any_of(bo->session().chat_lines,
                               [&](const auto& l) { return l.text.starts_with(fled); });
  });
  EXPECT_FALSE(std::ranges::any_of(bo->session().chat_lines, [&](const auto& l) {
    return l.text.starts_with(with(pr::SLAIN_HEAD, "Fledash"));
  }));
}

TEST(DevDuel, ARefusedChallengeAnswersItsNoticeAndChangesNothing) {
  struct Case {
    const char* what;
    DuelStanding ash, bo;
    bool bo_allows = true;
    const char* jailed = "";  // "ash" or "bo"
    bool bo_out = false;
    bool one_guild = false;
    std::uint32_t code;
    std::string name;
  };
  const DuelStanding square{{SQUARE, 300, 300}, false};
  const std::vector<Case> cases{
      {"on another map", square, {{1, 300, 300}, false}, true, "", false, false, pvp::NOTICE_NOT_HERE, ""},
      {"out of reach",
       square,
       {{SQUARE, 300 + 901, 300}, false},
       true,
       "",
       false,
       false,
       pvp::NOTICE_NOT_HERE,
       ""},
      {"not in play", square, square, true, "", true, false, pvp::NOTICE_NOT_HERE, ""},
      {"the target in a fight",
       square,
       {{SQUARE, 400, 300}, true},
       true,
       "",
       false,
       false,
       pvp::NOTICE_BUSY,
       "Bo"},
      {"the challenger in a fight",
       {{SQUARE, 300, 300}, true},
       square,
       true,
       "",
       false,
       false,
       pvp::NOTICE_SELF_BUSY,
       ""},
      {"challenges refused", square, square, false, "", false, false, pvp::NOTICE_CLOSED, ""},
      {"from prison", square, square, true, "ash", false, false, pvp::NOTICE_PRISON, ""},
      {"to a prisoner", square, square, true, "bo", false, false, pvp::NOTICE_PRISONER, "Bo"},
      {"to one's own guild", square, square, true, "", false, true, pvp::NOTICE_OWN_GUILD, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Hall h;
    h.core.call([&] {
      h.stand(0, c.ash);
      h.stand(1, c.bo);
      h.core.players().find(h.who[1].id)->challenges = c.bo_allows;
      if (c.bo_out) h.core.players().leave(h.who[1].id);
      if (c.one_guild) {
        // Ash founds a guild and takes Bo in.
        auto& chars = h.core.characters();
        std::vector<rules::guilds::Character> ch;
        for (const StoredCharacter& s : h.who) {
          core::Json& r = *chars.record(s.identity, s.id);
          r["level"] = 60;
          r["gold"] = 20'000'000;
          ch.push_back(rules::guilds::character_of(r));
        }
        const auto made = rules::guilds::found(h.core.guilds(), ch[0], "Duelists", h.core.random());
        ASSERT_TRUE(made.ok()) << made.refusal;
        ch[0].guild = made.guild->id;
        ASSERT_TRUE(rules::guilds::apply(h.core.guilds(), ch[1], made.guild->id).ok());
        const auto taken = rules::guilds::decide(h.core.guilds(), ch[0], h.who[1].id, true, ch[1]);
        ASSERT_TRUE(taken.ok()) << taken.refusal;
        for (const StoredCharacter& s : h.who) (*chars.record(s.identity, s.id))["guild"] = made.guild->id;
      }
      const std::string jailed(c.jailed);
      if (!jailed.empty()) {
        const StoredCharacter& j = h.who[jailed == "ash" ? 0 : 1];
        ASSERT_TRUE(server::accounts::jail_character(h.core.characters(), j.identity, j.id, 600, 0, "test"));
      }
    });
    const auto before = h.core.call([&] {
      return std::pair{*h.core.characters().record(h.who[0].identity, h.who[0].id),
                       *h.core.characters().record(h.who[1].identity, h.who[1].id)};
    });
    const std::vector<server::world::Push> out = h.challenge();
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].sub, ns::SUB_PVP_NOTICE);
    const auto notice = ns::parse_pvp_notice(out[0].body);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->code, c.code);
    EXPECT_EQ(notice->name, c.name);
    h.core.call([&] {
      EXPECT_FALSE(h.core.fights().fight_of(h.who[0].id));
      EXPECT_FALSE(h.core.fights().fight_of(h.who[1].id));
      EXPECT_EQ(*h.core.characters().record(h.who[0].identity, h.who[0].id), before.first);
      EXPECT_EQ(*h.core.characters().record(h.who[1].identity, h.who[1].id), before.second);
      EXPECT_TRUE(h.core.duels().board().ranking().empty());
    });
    EXPECT_FALSE(std::filesystem::exists(h.state.path() / std::string(rules::pvpboard::FILE_NAME)));
  }
}

// The week's close as the world jobs run it, on the server's own stores.
std::vector<rules::pvpboard::King> turn_week(ServerCore& core, double now) {
  return server::world::close_kung_fu_week(core.characters(), core.duels().board(), core.players(), now);
}

// A counted duel's win of `winner` over `loser` on the board, its week closed first when it
// has ended, as the duel's end counts it.
void credit(ServerCore& core, const StoredCharacter& winner, const std::string& name,
            const StoredCharacter& loser, double now) {
  turn_week(core, now);
  const std::vector<rules::pvpboard::Beaten> beaten{{loser.id, true}};
  core.duels().board().score_win(winner.identity, winner.id, name, beaten, now);
}

TEST(DevDuel, TheWeeksTurnCrownsTheKingsAndPaysEachPrizeOnce) {
  Hall h;
  // A Saturday noon, and the Sunday after it.
  const double saturday = 1'766'250'000.0;  // 2025-12-20 (Eastern)
  const double sunday = static_cast<double>(rules::pvpboard::week_start(saturday)) + 7 * 86400.0 + 3600.0;
  ASSERT_NE(rules::pvpboard::week_key(saturday), rules::pvpboard::week_key(sunday));
  test::FriendSeat ash_online(h.core, static_cast<std::uint32_t>(h.who[0].id),
                              "Ash");  // Ash is in play, Bo is not
  h.core.call([&] { h.core.duels().leave(h.who[1].id); });
  const auto gold = [&](int i) {
    return h.core.call([&] {
      return h.core.characters().record(h.who[i].identity, h.who[i].id)->value("gold", std::int64_t{0});
    });
  };
  const std::int64_t ash_gold = gold(0), bo_gold = gold(1);
  h.core.call([&] {
    credit(h.core, h.who[0], "Ash", h.who[1], saturday);
    credit(h.core, h.who[1], "Bo", h.who[0], saturday + 1);
    credit(h.core, h.who[0], "Ash", h.who[1], saturday + 2);
    EXPECT_TRUE(turn_week(h.core, saturday + 3).empty()) << "the week stands";
  });
  (void)ash_online.tick();
  const auto kings = h.core.call([&] { return turn_week(h.core, sunday); });
  ASSERT_EQ(kings.size(), 2u);
  EXPECT_EQ(kings[0].char_id, h.who[0].id);
  EXPECT_EQ(kings[0].points, 36);
  EXPECT_EQ(kings[1].char_id, h.who[1].id);
  // Ash, in play, is paid at once and told; Bo's prize waits for its entry.
  EXPECT_EQ(gold(0), ash_gold + rules::pvpboard::prize(1).gold);
  EXPECT_EQ(gold(1), bo_gold);
  test::OfflineSession seen;
  for (const Reply& r : ash_online.tick()) seen.feed(r.opcode, r.subop, r.body);
  const auto said = [&](const std::string& words) {
    for (const auto& l : seen.s.chat_lines) {
      if (l.text == words) return true;
    }
    return false;
  };
  EXPECT_TRUE(said(server::accounts::kung_fu_king_line(kings[0])));
  EXPECT_TRUE(said(server::accounts::kung_fu_king_line(kings[1])));
  EXPECT_TRUE(said("Your Kung Fu prize: " + rules::pvpboard::prize_line(1) + "."));
  for (int entry = 0; entry < 2; ++entry) {
    h.core.call([&] {
      (void)h.core.duels().enter(h.core.characters(), {h.who[1].identity, h.who[1].id}, "Bo");
      h.core.duels().leave(h.who[1].id);
    });
  }
  EXPECT_EQ(gold(1), bo_gold + rules::pvpboard::prize(2).gold);
  // The same week again, and a restart: nobody is paid twice.
  EXPECT_TRUE(h.core.call([&] { return turn_week(h.core, sunday + 60); }).empty());
  h.core.flush();
  {
    ServerCore again(test::test_core(h.state.path()));
    again.call([&] {
      EXPECT_TRUE(turn_week(again, sunday + 120).empty());
      EXPECT_TRUE(again.duels().board().owed_for(h.who[0].id).empty());
      EXPECT_TRUE(again.duels().board().owed_for(h.who[1].id).empty());
      ASSERT_EQ(again.duels().board().last().size(), 2u);
    });
  }
  EXPECT_EQ(gold(0), ash_gold + rules::pvpboard::prize(1).gold);
  EXPECT_EQ(gold(1), bo_gold + rules::pvpboard::prize(2).gold);
}

}  // namespace
}  // namespace ks2::devserver
