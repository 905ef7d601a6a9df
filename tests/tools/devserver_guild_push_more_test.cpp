// What one member of Amberwatch earns or moves for the guild shows in another member's
// session without a request of its own, two players on their own accounts: the Guild EXP
// a quest pays (the guild's figure in both players' guild state), and the Guild Bank's
// saved gold after the head's deposit and withdrawal at the guild banker (shown closed to
// the member who watches).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/headless/player.h"
#include "rules/bank.h"
#include "rules/guilds/membership.h"
#include "rules/quests/wire.h"
#include "server/accounts/character/growth.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_guild_desk.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/guild.h"
#include "tools/devserver/server.h"

namespace ks2::devserver {
namespace {

namespace headless = client::headless;
namespace guilds = rules::guilds;
namespace rb = rules::bank;
namespace qw = rules::quests;
namespace ns = client::net::session;
using core::Json;

constexpr std::int64_t GUARD = 9002;
constexpr std::int64_t BANKER = rb::GUILD_BANKERS[0];
constexpr std::uint32_t GUARDS_TRIAL = 2;  // pays 500 Guild EXP
// A spot of the start map in reach of the guild banker.
constexpr std::uint32_t NEAR_BANKER_X = 1300, NEAR_BANKER_Y = 1000;
// What the players wait for at most, on a loaded machine.
constexpr double PATIENCE = 60.0;

headless::Options patient(headless::Options o) {
  o.timeout = PATIENCE;
  return o;
}

// The development character, head of Amberwatch, in the world, and a player of an
// account of its own that the head has taken into Amberwatch.
struct GuildPushMore : ::testing::Test {
  void enter_both(std::optional<std::pair<std::uint32_t, std::uint32_t>> head_spot = std::nullopt) {
    ServerCore& core = server.core();
    const Hero first = dev_characters(core).front();
    if (head_spot) {
      ASSERT_TRUE(place_dev_character(core, first.id, SPAWN_MAP, head_spot->first, head_spot->second));
    }
    head = std::make_unique<headless::Player>(patient(test::player_options(server)));
    head->connect();
    head->log_in();
    head->enter();
    head->wait_for("the head's guild", [&] { return head->session().is_guild_head(); });

    other = std::make_unique<headless::Player>(test::own_account_options(server, "guildpushmore", PATIENCE));
    other->connect();
    other->register_account();
    other->log_in();
    other->enter("Guildmo");
    const std::int64_t other_id = other->character().id;
    const auto stored = [&](std::int64_t id) {
      return core.call([&] {
        const auto found = core.characters().find_character_by_id(Json(id));
        return found ? StoredCharacter{found->identity, id} : StoredCharacter{};
      });
    };
    const StoredCharacter member = stored(other_id);
    ASSERT_TRUE(core.call([&] {
      return server::accounts::admin_set_level(core.characters(), member.identity, member.id,
                                               guilds::JOIN_LEVEL);
    }));
    const auto amberwatch = head->session().guild->id;
    test::guild_desk(core, member, {guilds::ACTION_APPLY, amberwatch, ""});
    test::guild_desk(core, stored(first.id),
                     {guilds::ACTION_ACCEPT, static_cast<std::uint32_t>(other_id), ""});
    other->wait_for("the member in Amberwatch", [&] {
      const auto& g = other->session().guild;
      return g && g->id == amberwatch;
    });
  }

  test::TempDir state;
  DevServer server{test::players_server(state.path())};
  std::unique_ptr<headless::Player> head, other;
};

TEST_F(GuildPushMore, AQuestsGuildExpShowsInEveryMembersGuildState) {
  ASSERT_NO_FATAL_FAILURE(enter_both());
  ns::Session& s = head->session();
  const auto stage_of = [&](std::uint32_t quest) -> std::optional<ns::QuestEntry> {
    if (!s.quest_state || !s.quest_state->contains(quest)) return std::nullopt;
    return s.quest_state->at(quest);
  };
  ASSERT_EQ(other->session().guild->exp, 0u);
  ASSERT_TRUE(s.talk(GUARD));
  ASSERT_TRUE(s.send_quest_action(GUARDS_TRIAL, qw::ACTION_ACCEPT));
  head->wait_for("the trial taken", [&] { return stage_of(GUARDS_TRIAL).has_value(); });
  ASSERT_TRUE(s.send_quest_action(GUARDS_TRIAL, qw::ACTION_ADVANCE));
  head->wait_for("the trial's second stage", [&] { return stage_of(GUARDS_TRIAL)->stage == 1; });
  ASSERT_TRUE(s.send_quest_action(GUARDS_TRIAL, qw::ACTION_ADVANCE));
  head->wait_for("the trial done", [&] { return stage_of(GUARDS_TRIAL)->state == ns::QuestState::Done; });
  // The member asks nothing; the head's own state follows too.
  other->wait_for("the Guild EXP in the member's state", [&] { return other->session().guild->exp == 500u; });
  head->wait_for("the Guild EXP in the head's state", [&] { return s.guild->exp == 500u; });
}

TEST_F(GuildPushMore, TheGuildBanksGoldShowsInTheOtherMembersSession) {
  ASSERT_NO_FATAL_FAILURE(enter_both(std::pair{NEAR_BANKER_X, NEAR_BANKER_Y}));
  ns::Session& s = head->session();
  const auto answered = [&](std::int64_t action, std::int64_t a) {
    const auto seen = s.guild_bank_version;
    EXPECT_TRUE(s.bank_request(action, a, 0, {}, {}, true));
    head->wait_for("the Guild Bank's answer to action " + std::to_string(action),
                   [&] { return s.guild_bank_version != seen; });
    return s.guild_bank->code;
  };
  ASSERT_TRUE(s.talk(BANKER));
  ASSERT_EQ(answered(rb::ACTION_UNLOCK, BANKER), rb::CODE_OK);
  const struct {
    std::int64_t action, gold;
    std::uint64_t saved;  // what the member's session shows after
  } moves[] = {{rb::ACTION_DEPOSIT, 100, 100}, {rb::ACTION_WITHDRAW, 40, 60}};
  for (const auto& m : moves) {
    SCOPED_TRACE(m.action);
    EXPECT_EQ(answered(m.action, m.gold), rb::CODE_OK);
    const std::uint64_t saved = m.saved;
    ns::Session& watcher = other->session();
    other->wait_for("the Guild Bank's gold in the member's session",
                    [&] { return watcher.guild_bank && watcher.guild_bank->gold == saved; });
    EXPECT_FALSE(watcher.guild_bank->open);
  }
  EXPECT_EQ(answered(rb::ACTION_CLOSE, 0), rb::CODE_OK);
}

}  // namespace
}  // namespace ks2::devserver
