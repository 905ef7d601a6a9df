// The world's jobs on the loop's own timers, over a real character store and Kung Fu board
// on a manual loop: the board's week closes once its clock lies in a later week, however
// many connections there are and with no connection's tick at all, the king in play paid
// at once and every player in play sent the board again; a week that stands closes
// nothing; the jobs stop as their object goes. A map's presence records go out on the
// loop's own timer with no connection taking its frames, and what is left for an actor is
// dropped there. The owner's ticker lines go to everyone in play one by one, at the
// interval the file sets.
#include "server/serve/world_jobs.h"

#include <gtest/gtest.h>

#include <memory>

#include "proto/wire.h"
#include "rules/announcements.h"
#include "rules/pvpboard/week.h"
#include "server/accounts/record.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;

constexpr std::int64_t OTHER = 3;
constexpr double SATURDAY = 1'766'250'000.0;  // 2025-12-20 (Eastern)

struct Jobs : ServeRig {
  std::unique_ptr<rules::pvpboard::Board> board;
  void SetUp() override {
    ServeRig::SetUp();
    board = std::make_unique<rules::pvpboard::Board>(dir / "pvp_board.json");
    ctx->stores.kung_fu = board.get();
    rig.loop.fake_clock().set(SATURDAY);
    players.enter({.character = CHAR, .name = "Ab"});
    players.enter({.character = OTHER, .name = "Cd"});
    const rules::pvpboard::Beaten beaten{OTHER, true};
    board->score_win(id, CHAR, "Ab", std::span(&beaten, 1), SATURDAY);
  }
  // The boards sent to `who` since the last look.
  std::size_t boards_sent(std::int64_t who) {
    std::size_t n = 0;
    for (const Answer& p : players.take(who)) n += p.sub == proto::SUB_PVP_BOARD ? 1 : 0;
    return n;
  }
};

TEST_F(Jobs, TheKungFuWeekClosesOnceOnTheLoopsTimer) {
  const std::int64_t gold = accounts::int_field(live(), "gold");
  auto jobs = std::make_unique<WorldJobs>(rig.loop, *ctx);
  rig.loop.advance(120);
  EXPECT_EQ(boards_sent(CHAR), 0u) << "the week stands";
  EXPECT_EQ(accounts::int_field(live(), "gold"), gold);

  const double sunday = static_cast<double>(rules::pvpboard::week_start(SATURDAY)) + 7 * 86400.0 + 3600.0;
  rig.loop.fake_clock().set(sunday);
  rig.loop.advance(1);
  EXPECT_EQ(boards_sent(CHAR), 1u);
  EXPECT_EQ(boards_sent(OTHER), 1u);
  EXPECT_EQ(accounts::int_field(live(), "gold"), gold + rules::pvpboard::prize(1).gold)
      << "the king in play paid";
  rig.loop.advance(600);
  EXPECT_EQ(boards_sent(CHAR), 0u) << "closed once";
  EXPECT_EQ(accounts::int_field(live(), "gold"), gold + rules::pvpboard::prize(1).gold);

  // Gone, the jobs look no more: a week that ends later is closed by nobody.
  jobs.reset();
  const rules::pvpboard::Beaten beaten{OTHER, true};
  board->score_win(id, CHAR, "Ab", std::span(&beaten, 1), sunday + 60);
  rig.loop.fake_clock().set(sunday + 8 * 86400.0);
  rig.loop.advance(120);
  EXPECT_EQ(boards_sent(CHAR), 0u);
}

TEST_F(Jobs, AMapsPresenceIsToldOnTheLoopsTimerWithNoConnectionTaking) {
  players.batch_presence();
  players.move(CHAR, {1, 100, 200}, 1.0);
  players.move(OTHER, {1, 150, 200}, 1.0);
  players.take(OTHER);
  auto jobs = std::make_unique<WorldJobs>(rig.loop, *ctx);
  players.tell_here(1, CHAR, world::Body({1, 2, 3}));
  // Nothing takes the waiting records but the world's own timer.
  std::vector<world::Push> seen = players.take_batched(OTHER);
  EXPECT_TRUE(seen.empty()) << "the record waits for the map's flush";
  rig.loop.advance(WorldJobTimes{}.presence);
  seen = players.take(OTHER);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.bytes(), (core::Bytes{1, 2, 3}));

  jobs.reset();  // gone, no timer flushes
  players.tell_here(1, CHAR, world::Body({4}));
  rig.loop.advance(1.0);
  EXPECT_TRUE(players.take_batched(OTHER).empty());
}

TEST_F(Jobs, WhatIsLeftForAnActorIsDroppedAtEachFlush) {
  auto jobs = std::make_unique<WorldJobs>(rig.loop, *ctx);
  jobs->unread({OTHER});
  players.push_all({proto::OP_WORLD, proto::SUB_PVP_BOARD, core::Bytes{1}});
  rig.loop.advance(WorldJobTimes{}.presence);
  EXPECT_TRUE(players.take_batched(OTHER).empty()) << "nobody reads an actor's frames";
  EXPECT_EQ(players.take_batched(CHAR).size(), 1u) << "a player's wait for its connection";
}

TEST_F(Jobs, TheOwnersTickerLinesGoRoundToEveryoneInPlayAtTheFilesInterval) {
  put_json("announcements.json",
           core::Json::parse(R"({"ticker": {"every_seconds": 30, "lines": ["#YOne", "  ", "Two"]}})"));
  rules::announcements::testing::reset_caches();
  const auto ticker_lines = [&](std::int64_t who) {
    std::vector<std::string> got;
    for (const Answer& p : players.take(who))
      if (p.op == proto::OP_CHAT && p.sub == proto::SUB_CHAT_TICKER)
        got.emplace_back(p.body.bytes().begin(), p.body.bytes().end());
    return got;
  };
  auto jobs = std::make_unique<WorldJobs>(rig.loop, *ctx);
  rig.loop.advance(29);
  EXPECT_TRUE(ticker_lines(CHAR).empty()) << "the first line waits one interval";
  rig.loop.advance(1);
  EXPECT_EQ(ticker_lines(CHAR), std::vector<std::string>{"#YOne"});
  EXPECT_EQ(ticker_lines(OTHER), std::vector<std::string>{"#YOne"});
  rig.loop.advance(60);
  EXPECT_EQ(ticker_lines(CHAR), (std::vector<std::string>{"Two", "#YOne"}))
      << "round the list, blanks left out";

  put_json("announcements.json", core::Json::parse(R"({"ticker": {"every_seconds": 30, "lines": []}})"));
  rules::announcements::testing::reset_caches();
  rig.loop.advance(300);
  EXPECT_TRUE(ticker_lines(CHAR).empty()) << "an empty list sends nothing";
  rules::announcements::testing::reset_caches();
}

}  // namespace
}  // namespace ks2::server::serve
