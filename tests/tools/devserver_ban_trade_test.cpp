// The operator's ban on the running server, over real TLS, while the banned player's trade
// waits on the partner's confirm: the ban's answer comes once the banned character is out of
// play, so the partner's confirm finds the trade cancelled and nothing leaves either
// account, and what the banned connection still sends is not served.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "client/headless/player.h"
#include "core/json.h"
#include "server/accounts/bag/bag.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_players.h"
#include "tools/devserver/admin.h"
#include "tools/devserver/server.h"

namespace ks2::test {
namespace {

namespace ns = client::net::session;
using core::Json;

// The stored gold and bag of a character.
std::pair<std::int64_t, Json> goods(devserver::DevServer& dev, std::int64_t id) {
  return on_stored(dev, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
    const Json* c = store.record(identity, id);
    return std::pair{server::accounts::number_at(*c, "gold"), c->value("inventory", Json::object())};
  });
}

// Whether `p` heard a trade notice of `code`, keeping in `codes` what it heard so far.
bool heard(headless::Player& p, std::vector<std::uint32_t>& codes, std::uint32_t code) {
  for (const ns::TradeNotice& n : p.session().poll_trade_notices()) codes.push_back(n.code);
  return std::ranges::find(codes, code) != codes.end();
}

TEST(DevServerBanTrade, ABanEndsTheConfirmedTradeOfItsPlayerBeforeItsAnswer) {
  TempDir state;
  devserver::DevServer server(players_server(state.path()));
  const auto hold = devserver::StateLock::take(state.path());  // as the program holds it
  ASSERT_TRUE(hold);
  auto ash = own_player(server, "banash", "Banash", true);
  auto bo = own_player(server, "banbo", "Banbo", true);
  const std::int64_t ash_id = ash->character().id, bo_id = bo->character().id;
  for (const std::int64_t id : {ash_id, bo_id})
    on_stored(server, id, [&](server::accounts::CharacterStore& store, const std::string& identity) {
      (*store.record(identity, id))["gold"] = 500;
      store.save(identity);
      return 0;
    });
  ns::Session& a = ash->session();
  ns::Session& b = bo->session();
  std::vector<std::uint32_t> ash_heard, bo_heard;
  ASSERT_TRUE(a.trade_ask(static_cast<std::uint32_t>(bo_id)));
  bo->wait_for("the ask", [&] { return heard(*bo, bo_heard, ns::TRADE_ASKED); });
  ASSERT_TRUE(b.trade_answer(static_cast<std::uint32_t>(ash_id), ns::TRADE_ACCEPT));
  ash->wait_for("the opening", [&] { return heard(*ash, ash_heard, ns::TRADE_OPENED) && a.in_trade(); });
  bo->wait_for("the opening", [&] { return heard(*bo, bo_heard, ns::TRADE_OPENED) && b.in_trade(); });
  ASSERT_TRUE(a.trade_offer(120, {{ash->bag().begin()->first, 1}}));
  ASSERT_TRUE(b.trade_offer(30, {}));
  ASSERT_TRUE(a.trade_action(ns::TRADE_LOCK));
  ASSERT_TRUE(b.trade_action(ns::TRADE_LOCK));
  bo->wait_for("both offers locked",
               [&] { return b.trade && b.trade->both_locked() && b.trade->their_gold == 120; });
  ASSERT_TRUE(a.trade_action(ns::TRADE_CONFIRM));
  bo->wait_for("Ash's confirm", [&] { return b.trade && b.trade->their_confirmed; });
  const auto ash_before = goods(server, ash_id), bo_before = goods(server, bo_id);

  std::ostringstream out, err;
  ASSERT_EQ(devserver::run_admin({"ban", "banash", "--state", state.path().string()}, out, err), 0)
      << err.str();
  // What the banned connection sends after the ban, and the partner's confirm that would
  // have settled the trade.
  (void)a.give_to_player(static_cast<std::uint32_t>(bo_id), 50, {});
  ASSERT_TRUE(b.trade_action(ns::TRADE_CONFIRM));
  bo->wait_for("the trade's end", [&] {
    return heard(*bo, bo_heard, ns::TRADE_CANCELLED) || heard(*bo, bo_heard, ns::TRADE_DONE);
  });
  EXPECT_TRUE(std::ranges::find(bo_heard, ns::TRADE_CANCELLED) != bo_heard.end()) << "the partner is told";
  ash->wait_for("the cut", [&] { return !ash->connected(); });
  bo->pump_for(std::chrono::milliseconds(300));
  (void)heard(*bo, bo_heard, 0);
  EXPECT_TRUE(std::ranges::find(bo_heard, ns::TRADE_DONE) == bo_heard.end()) << "the trade settled";
  EXPECT_TRUE(std::ranges::find(bo_heard, ns::TRADE_RECEIVED) == bo_heard.end()) << "the give was served";
  EXPECT_EQ(goods(server, ash_id), ash_before) << "goods left the banned account";
  EXPECT_EQ(goods(server, bo_id), bo_before);
  EXPECT_TRUE(bo->connected());
}

}  // namespace
}  // namespace ks2::test
