// The headless player against the development server in this process: a walk's ticks and
// saves put the character where the walk ended, a trade asked of it is answered and
// settled, a step whose answer never comes fails with a line that says which, and players
// of one character at once keep their conversations' guilds apart.
#include "client/headless/player.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/trade.h"
#include "tools/devserver/visitor.h"

namespace ks2::test {
namespace {

using namespace std::chrono_literals;

TEST(HeadlessPlayer, WalksWhereItSavesAnswersATradeAndNamesTheStepThatGetsNoAnswer) {
  IsolatedUser user;
  LogCapture log;
  TempDir state;
  devserver::Options options = players_server(state.path());
  options.trade_after = 300ms;  // Sable asks by herself
  devserver::DevServer server(options);
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  const auto me = p.enter();
  p.walk({{940, 950}, {940, 1010}});
  EXPECT_EQ(p.spot(), (headless::Spot{940, 1010}));

  const headless::TradeOutcome t = p.answer_trade({});
  EXPECT_TRUE(t.done()) << t.code;
  int sacks = 0;
  for (const auto& [slot, stack] : p.bag()) sacks += stack.first == devserver::GRIPESACK;
  EXPECT_EQ(sacks, 2);
  EXPECT_TRUE(log.contains("<- 0x03/0x01", "ks2.devserver")) << "no position tick went out";
  p.quit();

  // Nobody talked to offers fight 7: no fight starts.
  headless::Options quick = player_options(server);
  quick.timeout = 1.0;
  headless::Player q(quick);
  q.connect();
  q.log_in();
  EXPECT_EQ(q.enter().id, me.id);
  EXPECT_EQ(q.spot(), (headless::Spot{940, 1010})) << "the walk's end was not saved";
  try {
    q.fight(headless::FightAsk{PRACTICE_ASK.npc, 7});
    ADD_FAILURE() << "a fight started";
  } catch (const headless::PlayerError& e) {
    EXPECT_STREQ(e.what(), "the fight's start: no answer within 1 s");
  }
}

// The player asks a partner whose own ask to it stands: its ask is refused, it answers the
// partner's, and the trade that opens is settled rather than given up.
TEST(HeadlessPlayer, ATradeAskedOfAPartnerWhoseAskStandsAnswersItAndSettles) {
  IsolatedUser user;
  TempDir state;
  devserver::Options options = players_server(state.path());
  options.trade_after = 300ms;  // Sable asks by herself
  devserver::DevServer server(options);
  headless::Player p(player_options(server));
  p.connect();
  p.log_in();
  p.enter();
  p.wait_for("Sable's ask", [&] { return !p.session().trade_notices.empty(); });
  const headless::TradeOutcome t = p.trade(devserver::VISITOR_ID, {});
  EXPECT_TRUE(t.done()) << t.code;
  p.quit();
}

// Conversations of one character at once (eight at a time) each head a guild store of their
// own: none clears another's unfinished writes or finds the guild's name taken. The account
// is held by one connection at a time, so the log-ins queue; the wait is long enough for all
// of them on a loaded machine, where each turn can take a good part of a second.
TEST(HeadlessPlayer, ConversationsOfOneCharacterAtOnceKeepTheirGuildsApart) {
  IsolatedUser user;
  TempDir state;
  devserver::Options options = players_server(state.path());
  options.online_wait = 60s;
  // Eight players of one address, each coming back as soon as it left: more than the
  // default share of one address while the last connection of each is still closing.
  options.limits.per_address = 32;
  options.limits.connections = 32;
  devserver::DevServer server(options);
  headless::Options player = player_options(server);
  player.timeout = 60.0;
  LogCapture log;
  std::mutex mu;
  std::vector<std::string> failures;
  std::vector<std::jthread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      try {
        for (int k = 0; k < 4; ++k) {
          headless::Player p(player);
          p.connect();
          p.log_in();
          p.enter();
          p.pump_for(20ms);
        }
      } catch (const std::exception& e) {
        const std::lock_guard lock(mu);
        failures.emplace_back(e.what());
      }
    });
  }
  threads.clear();  // joins
  EXPECT_TRUE(failures.empty()) << failures.front();
  for (const auto& l : log.lines()) {
    EXPECT_NE(l.level, "warning") << "[" << l.logger << "] " << l.text;
    EXPECT_NE(l.level, "error") << "[" << l.logger << "] " << l.text;
  }
}

}  // namespace
}  // namespace ks2::test
