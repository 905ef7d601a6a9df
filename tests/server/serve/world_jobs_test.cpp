// The world's jobs on the loop's own timers, over a real character store and Kung Fu board
// on a manual loop: the board's week closes once its clock lies in a later week, however
// many connections there are and with no connection's tick at all, the king in play paid
// at once and every player in play sent the board again; a week that stands closes
// nothing; the jobs stop as their object goes. A map's presence records go out on the
// loop's own timer with no connection taking its frames, and what is left for an actor is
// dropped there; the look of a crowd's flush holds the loop from no request. The owner's ticker lines go to
// everyone in play one by one, at the interval the file sets.
#include "server/serve/world_jobs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <map>
#include <memory>
#include <string>

#include "proto/wire.h"
#include "rules/announcements.h"
#include "rules/pvpboard/week.h"
#include "server/accounts/store/record.h"
#include "server/world/presence.h"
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
  // The look comes back from the presence thread when it is done, and its batches go out a
  // part at a time, each part as many receivers as its moment of real time reaches: the loop
  // runs on until the flush is over, however slowly the machine goes.
  const double gap = std::chrono::duration<double>(world::PRESENCE_PART_GAP).count();
  for (int i = 0; i < 3000 && players.flushing(); ++i) {
    if (rig.loop.wait_posted(0.1) == 0) rig.loop.advance(gap);
  }
  ASSERT_FALSE(players.flushing()) << "the flush ends";
  seen = players.take(OTHER);
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].body.bytes(), (core::Bytes{1, 2, 3}));

  jobs.reset();  // gone, no timer flushes
  players.tell_here(1, CHAR, world::Body({4}));
  rig.loop.advance(1.0);
  EXPECT_TRUE(players.take_batched(OTHER).empty());
}

// A crowd's flush is looked at on the presence thread, the loop free meanwhile: held there
// (the look's seam), the loop answers a request at once, and a receiver who logs off and
// one who goes to another map while their batches are built are told nothing of the flush,
// nor anyone of them after their departure; the rest get one batch of every mover they see.
TEST_F(Jobs, ARequestIsAnsweredWhileAFlushIsLookedAtOffTheLoop) {
  players.batch_presence();
  constexpr std::int64_t FIRST = 100, CROWD = 300, LEAVER = 150, AWAY = 160;
  const auto body = [](std::int64_t id, std::uint8_t step) {
    core::Bytes b(8, step);
    for (std::size_t i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(id >> (8 * i));
    return world::Body::shared(std::move(b));
  };
  const auto leaver_mail = std::make_shared<world::Mail>(nullptr);
  for (std::int64_t id = FIRST; id < FIRST + CROWD; ++id) {
    players.enter({.character = id,
                   .name = "P" + std::to_string(id),
                   .spot = {1, 100 + id % 7, 200},
                   .mail = id == LEAVER ? leaver_mail : nullptr});
    players.tell_here(1, id, body(id, 1));
  }
  std::promise<void> entered, release;
  std::shared_future<void> go = release.get_future().share();
  players.fanout()->on_look = [&entered, go] {
    entered.set_value();
    go.wait();
  };
  auto jobs = std::make_unique<WorldJobs>(rig.loop, *ctx);
  rig.loop.advance(WorldJobTimes{}.presence);
  entered.get_future().wait();
  // The look is held on its thread; the loop goes on.
  EXPECT_TRUE(players.flushing());
  players.push(CHAR, {proto::OP_WORLD, proto::SUB_PVP_BOARD, core::Bytes{7}});
  const std::vector<world::Push> answered = players.take(CHAR);
  ASSERT_EQ(answered.size(), 1u) << "a request's frame goes while the look is away";
  EXPECT_EQ(answered[0].body.bytes(), core::Bytes{7});
  const std::int64_t told_map = 1;
  players.move(AWAY, {2, 100, 200}, 2.0);
  world::presence::left_map(players, AWAY, told_map);
  players.leave(LEAVER);
  world::presence::logged_off(players, LEAVER, 1);
  release.set_value();
  ASSERT_GT(rig.loop.wait_posted(), 0u) << "the look, back on the loop";
  rig.loop.advance(0);
  // The first part's receivers were left their frames; the next waits for the gap, so that
  // a crowd's frames reach the connections spread over a few milliseconds, not at once.
  EXPECT_TRUE(players.flushing());
  // A later flush's look, if one went, is waited for as it comes back, however slowly the
  // machine goes (the count of rounds only guards a hang).
  const double gap = std::chrono::duration<double>(world::PRESENCE_PART_GAP).count();
  for (int i = 0; i < 6000 && players.flushing(); ++i) {
    rig.loop.advance(gap);
    if (players.flushing()) rig.loop.wait_posted(0.05);
  }
  ASSERT_FALSE(players.flushing()) << "the flush ends";
  players.fanout()->on_look = nullptr;

  EXPECT_FALSE(leaver_mail->take()) << "nothing for a connection gone";
  EXPECT_TRUE(players.take(LEAVER).empty());
  EXPECT_TRUE(players.take(AWAY).empty()) << "no record of the map it left";
  for (const std::int64_t id : {FIRST, FIRST + 1, LEAVER + 1, FIRST + CROWD - 1}) {
    SCOPED_TRACE(id);
    const std::vector<world::Push> batched = players.take_batched(id);
    std::size_t records = 0;
    std::map<std::int64_t, std::size_t> gone_at;
    std::map<std::int64_t, std::size_t> last_record;
    std::size_t at = 0;
    for (const world::Push& p : batched) {
      const auto one = [&](const world::Body& b) {
        const std::int64_t about = core::load_u32(b.data());
        if (p.sub == proto::SUB_PLAYER_GONE) {
          gone_at[about] = at++;
        } else {
          last_record[about] = at++;
          ++records;
        }
      };
      if (p.batch)
        p.batch->each_for(id, one);
      else
        one(p.body);
    }
    EXPECT_EQ(records, CROWD - 3) << "every mover but itself and the two gone";
    for (const std::int64_t g : {LEAVER, AWAY}) {
      EXPECT_TRUE(gone_at.count(g));
      EXPECT_FALSE(last_record.count(g) && last_record[g] > gone_at[g]) << g << " told after its departure";
      EXPECT_FALSE(players.told_of(id, g));
    }
    EXPECT_TRUE(players.told_of(id, FIRST + 2));
  }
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
