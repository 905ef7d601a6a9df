// Guild changes between two players on their own accounts: what the head of Amberwatch
// does to the other player's membership (accepting, promoting, demoting, handing the guild
// over, removing) shows in that player's session without a request of its own, and the
// other's application and hand-over back show in the head's the same way. Which guild
// requests are bound to an NPC: the Join Guild window's list and the rank ladder's
// promotion only at the NPC that offers them, the management window's demotion anywhere.
// The roster follows a member out of play and back.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "client/headless/player.h"
#include "rules/guilds/membership.h"
#include "rules/guilds/ranks.h"
#include "rules/guilds/wire.h"
#include "server/accounts/character/growth.h"
#include "server/serve/handlers/families.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace guilds = rules::guilds;
namespace ns = client::net::session;
using core::Json;

constexpr std::int64_t CLERK = 9003, SECRETARY = 9007, ROOK = 9006;
constexpr std::uint32_t COMMANDER_TOWNSMAN = 9101;  // Brannoch, Amberwatch's Commander
// What the players wait for at most, on a loaded machine.
constexpr double PATIENCE = 60.0;

headless::Options patient(headless::Options o) {
  o.timeout = PATIENCE;
  return o;
}

// The development character, head of Amberwatch, in the world at the spawn, in reach of
// the clerk, the Secretary and the Rook.
struct GuildPush : ::testing::Test {
  void SetUp() override {
    head = std::make_unique<headless::Player>(patient(test::player_options(server)));
    head->connect();
    head->log_in();
    head->enter();
    head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });
  }
  // A player of an account of its own beside the head, at the level an application needs.
  void add_other() {
    other = std::make_unique<headless::Player>(test::own_account_options(server, "guildpush", PATIENCE));
    other->connect();
    other->register_account();
    other->log_in();
    other->enter("Guildbo");
    other_id = other->character().id;
    ServerCore& core = server.core();
    ASSERT_TRUE(core.call([&] {
      const auto found = core.characters().find_character_by_id(Json(other_id));
      return found && server::accounts::admin_set_level(core.characters(), found->identity, other_id,
                                                        guilds::JOIN_LEVEL);
    }));
  }

  // Sends one guild request, after a talk to `npc` when one is named, and waits for its
  // answer: the result's text, or "listed" for a list.
  static std::string answer(headless::Player& p, std::int64_t npc, std::uint32_t action,
                            std::int64_t arg = 0) {
    ns::Session& s = p.session();
    (void)s.poll_guild_results();
    const auto listed = s.guild_list_version;
    if (npc != 0) {
      EXPECT_TRUE(s.talk(npc));
    }
    EXPECT_TRUE(s.guild_request(action, arg));
    std::string out;
    p.wait_for("the answer to guild request " + std::to_string(action), [&] {
      for (const auto& r : s.poll_guild_results()) {
        if (r.action == action) out = r.text;
      }
      if (out.empty() && s.guild_list_version != listed) out = "listed";
      return !out.empty();
    });
    return out;
  }

  test::TempDir state;
  DevServer server{test::players_server(state.path())};
  std::unique_ptr<headless::Player> head, other;
  std::uint32_t other_id = 0;
};

TEST_F(GuildPush, EachPlayerSeesTheOthersGuildChangesWithoutARequest) {
  ASSERT_NO_FATAL_FAILURE(add_other());
  const std::uint32_t amberwatch = head->session().guild->id;
  // The other applies at the clerk: the head's roster shows it waiting.
  EXPECT_EQ(answer(*other, CLERK, guilds::ACTION_APPLY, amberwatch), "Done.");
  head->wait_for("the application in the head's roster", [&] {
    const auto& r = head->session().guild_roster;
    return r && std::ranges::any_of(r->applicants, [&](const auto& a) { return a.id == other_id; });
  });
  // Each change is asked by one player and watched for by the other, who asks nothing.
  headless::Player* const players[] = {head.get(), other.get()};
  const std::uint32_t ids[] = {head->character().id, other_id};
  constexpr int HEAD = 0, OTHER = 1;
  const struct {
    const char* what;
    int by;            // who asks; the other one watches
    std::int64_t npc;  // talked to first, when not 0
    std::uint32_t action;
    std::uint32_t rank;  // the watcher's rank as its own session holds it after
  } steps[] = {
      {"accepted", HEAD, 0, guilds::ACTION_ACCEPT, guilds::RANK_SOLDIER},
      {"promoted at the Secretary", HEAD, SECRETARY, guilds::ACTION_PROMOTE, guilds::RANK_SOLDIER - 1},
      {"demoted", HEAD, 0, guilds::ACTION_DEMOTE, guilds::RANK_SOLDIER},
      {"handed the guild", HEAD, SECRETARY, guilds::ACTION_TRANSFER, guilds::RANK_LEADER},
      {"handed it back", OTHER, SECRETARY, guilds::ACTION_TRANSFER, guilds::RANK_LEADER},
      {"removed", HEAD, 0, guilds::ACTION_REMOVE, guilds::RANK_NONE},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.what);
    const int watcher = 1 - step.by;
    EXPECT_EQ(answer(*players[step.by], step.npc, step.action, ids[watcher]), "Done.");
    // The state and the roster come as two frames: both are waited for.
    const std::uint32_t rank = step.rank;
    ns::Session& s = players[watcher]->session();
    players[watcher]->wait_for(std::string("the watcher ") + step.what, [&] {
      const auto me = s.guild_me();
      return s.guild_rank() == rank && (rank == guilds::RANK_NONE ? !me : me && me->rank == rank);
    });
    EXPECT_EQ(s.in_guild(), rank != guilds::RANK_NONE);
    if (s.in_guild()) {
      EXPECT_EQ(s.guild_name(), DEV_GUILD_NAME);
    }
  }
}

// The roster tells each member's time offline (0 in play) and its rebirths, and comes again
// to the members in play when another leaves play or comes back.
TEST_F(GuildPush, TheRosterFollowsAMemberOutOfPlayAndBack) {
  ASSERT_NO_FATAL_FAILURE(add_other());
  EXPECT_EQ(answer(*other, CLERK, guilds::ACTION_APPLY, head->session().guild->id), "Done.");
  EXPECT_EQ(answer(*head, 0, guilds::ACTION_ACCEPT, other_id), "Done.");
  ServerCore& core = server.core();
  ASSERT_TRUE(core.call([&] {
    const auto found = core.characters().find_character_by_id(Json(other_id));
    if (!found) return false;
    (*core.characters().record(found->identity, other_id))["reborn"] = 2;
    core.characters().save(found->identity);
    return true;
  }));
  const auto seen = [&](auto&& holds) {
    const auto& r = head->session().guild_roster;
    return r && std::ranges::any_of(r->members, [&](const auto& m) { return m.id == other_id && holds(m); });
  };
  other.reset();
  head->wait_for("the other offline in the head's roster",
                 [&] { return seen([](const auto& m) { return m.offline >= 1 && m.reborn == 2; }); });
  other = std::make_unique<headless::Player>(test::own_account_options(server, "guildpush", PATIENCE));
  other->connect();
  other->log_in();
  other->enter("Guildbo");
  head->wait_for("the other online again in the head's roster",
                 [&] { return seen([](const auto& m) { return m.offline == 0 && m.reborn == 2; }); });
  const auto& mine = head->session().guild_roster->members;
  const auto me = std::ranges::find(mine, head->character().id, &guilds::Member::id);
  ASSERT_NE(me, mine.end());
  EXPECT_EQ(me->offline, 0u) << "the head is in play";
}

// The head's requests, in order (a talk is held until the next): what each is answered
// with where it is sent.
TEST_F(GuildPush, TheListAndThePromotionAreAnsweredOnlyAtTheirNpc) {
  const std::string refused(server::serve::NO_GUILD_DESK_HERE);
  const struct {
    const char* what;
    std::int64_t npc;  // talked to first, when not 0
    std::uint32_t action, arg;
    std::string answer;
  } rows[] = {
      {"the list, at no NPC", 0, guilds::ACTION_LIST, 0, refused},
      {"a demotion, at no NPC", 0, guilds::ACTION_DEMOTE, COMMANDER_TOWNSMAN, "Done."},
      {"the list, at the Rook", ROOK, guilds::ACTION_LIST, 0, refused},
      {"the list, at the clerk", CLERK, guilds::ACTION_LIST, 0, "listed"},
      {"a promotion, at the clerk", 0, guilds::ACTION_PROMOTE, COMMANDER_TOWNSMAN, refused},
      {"a promotion, at the Secretary", SECRETARY, guilds::ACTION_PROMOTE, COMMANDER_TOWNSMAN, "Done."},
      {"a demotion, at the Secretary", 0, guilds::ACTION_DEMOTE, COMMANDER_TOWNSMAN, "Done."},
  };
  for (const auto& row : rows) EXPECT_EQ(answer(*head, row.npc, row.action, row.arg), row.answer) << row.what;
  EXPECT_EQ(head->session().guild_list.size(), 2u);
}

}  // namespace
}  // namespace ks2::devserver
