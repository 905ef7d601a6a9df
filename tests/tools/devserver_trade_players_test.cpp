// Trades and gives between two real players over their own TLS connections to the
// development server, each driven through the client's own session: a trade moves both
// offers (stacks and gold) both ways, whole, as the store then holds them, and once ended
// is never shown open again to the side whose confirm settled it; a give moves
// at once; and the devserver program killed with SIGKILL a moment after a trade settled
// keeps the settled bags and purses through its restart, nothing doubled; a fight one side
// starts with both offers locked ends the trade for both at once, nothing moved whatever is
// confirmed after, and the fighter takes no give. (The trade's rules and refusals: the
// request layer's tests.)
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "client/headless/player.h"
#include "core/files.h"
#include "core/json.h"
#include "rules/chat/chat.h"
#include "server/accounts/bag/bag.h"
#include "server/serve/start.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"
#include "tests/tools/devserver_players.h"
#include "tests/tools/devserver_process.h"
#include "tests/tools/devserver_state.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace fs = std::filesystem;
namespace ns = client::net::session;
using namespace std::chrono_literals;
using core::Json;

// What the store holds of a character: its gold and its bag.
struct Held {
  std::int64_t gold = 0;
  Json bag;
};
Held held(devserver::DevServer& dev, std::int64_t id) {
  return on_stored(dev, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    const Json* c = store.record(identity, id);
    return Held{server::accounts::number_at(*c, "gold"), c->value("inventory", Json::object())};
  });
}

// How many of each item type a stored bag holds.
std::map<std::int64_t, std::int64_t> totals(const Json& bag) {
  std::map<std::int64_t, std::int64_t> out;
  for (const auto& [slot, e] : bag.items()) out[e.value("type", 0)] += e.value("qty", 0);
  return out;
}
std::map<std::int64_t, std::int64_t> both(const Held& a, const Held& b) {
  auto out = totals(a.bag);
  for (const auto& [type, qty] : totals(b.bag)) out[type] += qty;
  return out;
}

// The first stack of the server's bag dump: its slot.
std::uint32_t first_slot(headless::Player& p) {
  return p.bag().begin()->first;
}

struct Twins {
  std::unique_ptr<headless::Player> ash, bo;
  std::uint32_t ash_id = 0, bo_id = 0;
};
// Both made (a new character's purse is empty: each is given 500 gold in the store).
Twins twins(devserver::DevServer& dev, bool fresh) {
  Twins t;
  t.ash = own_player(dev, "tradeash", "Tradash", fresh);
  t.bo = own_player(dev, "tradebo", "Tradbo", fresh);
  t.ash_id = t.ash->character().id;
  t.bo_id = t.bo->character().id;
  for (const std::int64_t id : {std::int64_t{t.ash_id}, std::int64_t{t.bo_id}}) {
    on_stored(dev, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
      (*store.record(identity, id))["gold"] = 500;
      store.save(identity);
      return 0;
    });
  }
  return t;
}

// Both players trade: Ash asks and gives one of its first stack and 40 gold, Bo answers
// and gives its last stack and 25 gold. Answers both outcomes' codes.
std::pair<std::uint32_t, std::uint32_t> trade(Twins& t) {
  // Bo's last stack is another type than Ash's first (a piece whose lines cross with it).
  const std::uint32_t a_slot = first_slot(*t.ash), b_slot = t.bo->bag().rbegin()->first;
  std::uint32_t bo_code = 0;
  std::jthread answering([&] {
    try {
      bo_code = t.bo->answer_trade({{b_slot, 1}}, 25).code;
    } catch (const headless::PlayerError&) {
      // the server went while the answers were on their way (the kill test)
    }
  });
  const std::uint32_t ash_code = t.ash->trade(t.bo_id, {{a_slot, 1}}, 40).code;
  answering.join();
  return {ash_code, bo_code};
}

// What a settled trade leaves: each purse its own less what it gave plus what it got, and
// one item more or less of each side's first stack with nothing made or lost.
void expect_settled(const Held& ash_before, const Held& bo_before, const Held& ash_after,
                    const Held& bo_after) {
  EXPECT_EQ(ash_after.gold, ash_before.gold - 40 + 25);
  EXPECT_EQ(bo_after.gold, bo_before.gold - 25 + 40);
  EXPECT_EQ(both(ash_after, bo_after), both(ash_before, bo_before)) << "nothing made or lost";
  EXPECT_NE(ash_after.bag, ash_before.bag);
  EXPECT_NE(bo_after.bag, bo_before.bag);
}

TEST(DevTradePlayers, ATradeBetweenTwoPlayersMovesBothOffersWhole) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  Twins t = twins(server, true);
  const Held ash_before = held(server, t.ash_id), bo_before = held(server, t.bo_id);
  const auto [ash_code, bo_code] = trade(t);
  EXPECT_EQ(ash_code, ns::TRADE_DONE);
  EXPECT_EQ(bo_code, ns::TRADE_DONE);
  expect_settled(ash_before, bo_before, held(server, t.ash_id), held(server, t.bo_id));
  // Each side's client is given its gold from the store (after the trade's own answers).
  const auto stored_gold = static_cast<std::uint32_t>(held(server, t.ash_id).gold);
  t.ash->wait_for("the stored gold", [&] { return t.ash->session().gold == stored_gold; });
}

TEST(DevTradePlayers, AGiveMovesGoldAndAStackAtOnce) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  Twins t = twins(server, true);
  const Held ash_before = held(server, t.ash_id), bo_before = held(server, t.bo_id);
  ASSERT_TRUE(t.ash->session().give_to_player(t.bo_id, 30, {{first_slot(*t.ash), 1}}));
  const auto told = [](headless::Player& p, std::uint32_t code) {
    for (const auto& n : p.session().trade_notices)
      if (n.code == code) return true;
    return false;
  };
  t.ash->wait_for("the give's notice", [&] { return told(*t.ash, ns::TRADE_GIVEN); });
  t.bo->wait_for("the gift's notice", [&] { return told(*t.bo, ns::TRADE_RECEIVED); });
  const Held ash_after = held(server, t.ash_id), bo_after = held(server, t.bo_id);
  EXPECT_EQ(ash_after.gold, ash_before.gold - 30);
  EXPECT_EQ(bo_after.gold, bo_before.gold + 30);
  EXPECT_EQ(both(ash_after, bo_after), both(ash_before, bo_before));
}

// Whether `p` heard a trade notice of `code`, keeping in `codes` what it heard so far.
bool heard(headless::Player& p, std::vector<std::uint32_t>& codes, std::uint32_t code) {
  for (const ns::TradeNotice& n : p.session().poll_trade_notices()) codes.push_back(n.code);
  return std::ranges::find(codes, code) != codes.end();
}

// Both offers locked, Bo starts a fight at the guard: the server ends the trade for both,
// the confirms that follow settle nothing, and a give to Bo while he fights is refused.
TEST(DevTradePlayers, AFightStartedMidTradeEndsItForBothAndTheFighterTakesNoGive) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  Twins t = twins(server, true);
  const std::uint32_t slot = first_slot(*t.ash);
  const Held ash_before = held(server, t.ash_id), bo_before = held(server, t.bo_id);
  ns::Session& a = t.ash->session();
  ns::Session& b = t.bo->session();
  std::vector<std::uint32_t> ash_heard, bo_heard;
  ASSERT_TRUE(a.trade_ask(t.bo_id));
  t.bo->wait_for("the ask", [&] { return heard(*t.bo, bo_heard, ns::TRADE_ASKED); });
  ASSERT_TRUE(b.trade_answer(t.ash_id, ns::TRADE_ACCEPT));
  t.ash->wait_for("the opening", [&] { return heard(*t.ash, ash_heard, ns::TRADE_OPENED) && a.in_trade(); });
  t.bo->wait_for("the opening", [&] { return heard(*t.bo, bo_heard, ns::TRADE_OPENED) && b.in_trade(); });
  ASSERT_TRUE(a.trade_offer(40, {{slot, 1}}));
  ASSERT_TRUE(b.trade_offer(25, {}));
  ASSERT_TRUE(a.trade_action(ns::TRADE_LOCK));
  ASSERT_TRUE(b.trade_action(ns::TRADE_LOCK));
  t.ash->wait_for("both offers locked", [&] { return a.trade && a.trade->both_locked(); });
  t.bo->wait_for("both offers locked", [&] { return b.trade && b.trade->both_locked(); });

  ASSERT_TRUE(b.talk(PRACTICE_ASK.npc));
  ASSERT_TRUE(b.request_fight(PRACTICE_ASK.fight));
  (void)t.bo->wait_fight(client::net::session::FightKind::Start);
  t.ash->wait_for("the trade cancelled",
                  [&] { return heard(*t.ash, ash_heard, ns::TRADE_CANCELLED) && !a.in_trade(); });
  t.bo->wait_for("the trade cancelled",
                 [&] { return heard(*t.bo, bo_heard, ns::TRADE_CANCELLED) && !b.in_trade(); });
  ASSERT_TRUE(b.trade_action(ns::TRADE_CONFIRM));
  ASSERT_TRUE(a.trade_action(ns::TRADE_CONFIRM));
  ASSERT_TRUE(a.give_to_player(t.bo_id, 30, {}));
  t.ash->wait_for("the give refused", [&] { return heard(*t.ash, ash_heard, ns::TRADE_BUSY); });
  EXPECT_EQ(std::ranges::count(ash_heard, ns::TRADE_DONE), 0);
  const Held ash_after = held(server, t.ash_id), bo_after = held(server, t.bo_id);
  EXPECT_EQ(ash_after.gold, ash_before.gold);
  EXPECT_EQ(bo_after.gold, bo_before.gold);
  EXPECT_EQ(ash_after.bag, ash_before.bag);
}

// Bo confirms first and Ash's confirm settles: the state Bo's confirm left for Ash may not
// have gone out yet when Ash's confirm is answered with the closing state. Ash must never be
// shown the ended trade open again (its next trade would then offer into a trade not yet
// open, and settle without its side), and every trade moves both offers. Round after round,
// since Ash's connection sends what waits for it at its own pace and may send it first.
TEST(DevTradePlayers, ATradeThatEndedIsNeverShownOpenAgainAndEachRoundMovesBothOffers) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  Twins t = twins(server, true);
  const Held ash_before = held(server, t.ash_id), bo_before = held(server, t.bo_id);
  constexpr int ROUNDS = 8;
  constexpr std::uint32_t ASH_GIVES = 5, BO_GIVES = 2;
  ns::Session& a = t.ash->session();
  ns::Session& b = t.bo->session();
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<std::uint32_t> ash_heard, bo_heard;
    // Asks go at the chat's pace: the next round's a moment after the last.
    if (round > 0)
      std::this_thread::sleep_for(std::chrono::duration<double>(rules::chat::RATE_SECONDS) + 100ms);
    ASSERT_TRUE(a.trade_ask(t.bo_id));
    t.bo->wait_for("the ask", [&] { return heard(*t.bo, bo_heard, ns::TRADE_ASKED); });
    ASSERT_TRUE(b.trade_answer(t.ash_id, ns::TRADE_ACCEPT));
    for (const auto& [player, kept] :
         {std::pair{t.ash.get(), &ash_heard}, std::pair{t.bo.get(), &bo_heard}}) {
      headless::Player& p = *player;
      std::vector<std::uint32_t>& codes = *kept;
      p.wait_for("the opening", [&] { return heard(p, codes, ns::TRADE_OPENED) && p.session().in_trade(); });
    }
    ASSERT_TRUE(a.trade_offer(ASH_GIVES, {}));
    ASSERT_TRUE(b.trade_offer(BO_GIVES, {}));
    ASSERT_TRUE(a.trade_action(ns::TRADE_LOCK));
    ASSERT_TRUE(b.trade_action(ns::TRADE_LOCK));
    t.ash->wait_for("both offers locked", [&] {
      return a.trade && a.trade->both_locked() && a.trade->my_gold == ASH_GIVES &&
             a.trade->their_gold == BO_GIVES;
    });
    t.bo->wait_for("both offers locked", [&] {
      return b.trade && b.trade->both_locked() && b.trade->my_gold == BO_GIVES &&
             b.trade->their_gold == ASH_GIVES;
    });
    ASSERT_TRUE(b.trade_action(ns::TRADE_CONFIRM));
    t.bo->wait_for("Bo's confirm", [&] { return b.trade && b.trade->my_confirmed; });
    ASSERT_TRUE(a.trade_action(ns::TRADE_CONFIRM));
    t.ash->wait_for("the settlement", [&] { return heard(*t.ash, ash_heard, ns::TRADE_DONE); });
    t.bo->wait_for("the settlement", [&] { return heard(*t.bo, bo_heard, ns::TRADE_DONE); });
    // What waited for each side has gone out by the answer of its second request after it.
    for (headless::Player* p : {t.ash.get(), t.bo.get()}) {
      (void)p->bag();
      (void)p->bag();
    }
    EXPECT_FALSE(a.in_trade()) << "Ash is shown the ended trade open";
    EXPECT_FALSE(b.in_trade()) << "Bo is shown the ended trade open";
  }
  EXPECT_EQ(held(server, t.ash_id).gold, ash_before.gold - ROUNDS * (ASH_GIVES - BO_GIVES));
  EXPECT_EQ(held(server, t.bo_id).gold, bo_before.gold + ROUNDS * (ASH_GIVES - BO_GIVES));
}

class DevTradeKilled : public testing::TestWithParam<int> {};

TEST_P(DevTradeKilled, ASettledTradeOutlivesAKillOfTheServer) {
  const fs::path binary = devserver_binary();
  if (!fs::exists(binary)) GTEST_SKIP() << binary << " is not built";
  IsolatedUser user;
  TempDir state;
  std::int64_t ash_id = 0, bo_id = 0;
  Held ash_before, bo_before;
  {
    // The players made, their records as the store holds them before the trade.
    devserver::DevServer server(players_server(state.path()));
    Twins t = twins(server, true);
    ash_id = t.ash_id;
    bo_id = t.bo_id;
    ash_before = held(server, ash_id);
    bo_before = held(server, bo_id);
    t.ash->quit();
    t.bo->quit();
  }
  {
    ServerProcess process(binary, world(), state.path());
    ASSERT_GT(process.port(), 0) << "the devserver program did not start";
    Twins t;
    for (auto [who, account, name] :
         {std::tuple{&t.ash, "tradeash", "Tradash"}, std::tuple{&t.bo, "tradebo", "Tradbo"}}) {
      headless::Options o = player_options(process.port(), state.path());
      o.account = account;
      o.password = std::string(account) + "-password";
      o.timeout = 40.0;
      *who = std::make_unique<headless::Player>(o);
      (*who)->connect();
      (*who)->log_in();
      (*who)->enter(std::string(name));
    }
    t.ash_id = static_cast<std::uint32_t>(ash_id);
    t.bo_id = static_cast<std::uint32_t>(bo_id);
    // Killed once both players were told the trade is done, within the stores' save delay
    // (the settlement's line, in the audit file beside the log, is written before its change
    // is: a kill between them may take the trade, which nobody was told of yet).
    const auto [ash_code, bo_code] = trade(t);
    ASSERT_EQ(ash_code, ns::TRADE_DONE);
    ASSERT_EQ(bo_code, ns::TRADE_DONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(GetParam()));
    process.kill();
    ASSERT_NE(core::read_file(state.path() / std::string(server::serve::AUDIT_FILE)).find("trade settled"),
              std::string::npos)
        << "the trade's line";
  }
  // Started again on the same folder: the settlement as it was acknowledged, once.
  devserver::DevServer server(players_server(state.path()));
  expect_settled(ash_before, bo_before, held(server, ash_id), held(server, bo_id));
}

INSTANTIATE_TEST_SUITE_P(AfterTheSettlement, DevTradeKilled, testing::Values(5, 50, 250),
                         [](const testing::TestParamInfo<int>& i) { return std::to_string(i.param) + "ms"; });

}  // namespace
}  // namespace ks2::test
