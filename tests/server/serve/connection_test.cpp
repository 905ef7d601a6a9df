// One connection's life through the server library, on a real character store and the
// players in play: the one connection an account may have, held until the conversation
// ends; the clock of its own ticks, due only once the character entered, its online time
// banked on the stored record at the report; and the log-off, which takes the character
// out of play once, its friends' connections then holding nothing more of it; and the
// operator's take-out of the account, after which nothing of it is served; and where a
// frame, read once, is served.
#include "server/serve/connection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

#include "proto/messages.h"
#include "proto/qkframe.h"
#include "server/accounts/store/record.h"
#include "tests/server/serve/serve_fixture.h"

namespace ks2::server::serve {
namespace {

using namespace test_fixture;
using accounts::test_fixture::CHAR;
using std::chrono::milliseconds;
using std::chrono::seconds;

struct Conversations : ServeRig {
  OnlineAccounts online;
  std::unique_ptr<Connection> make() {
    auto c = std::make_unique<Connection>(*ctx, "127.0.0.1", online, milliseconds(0));
    c->session() = session;
    return c;
  }
  void seat(Connection& c) {
    c.seat({.character = CHAR, .account = 1, .name = "Ab", .spot = {1, 1650, 1250}, .moved_at = 0});
  }
};

TEST_F(Conversations, AnAccountIsHeldUntilItsConversationEnds) {
  auto first = make();
  auto second = make();
  EXPECT_TRUE(first->context().door.hold(5));
  EXPECT_FALSE(second->context().door.hold(5)) << "one connection an account";
  EXPECT_TRUE(second->context().door.hold(6));
  first.reset();
  EXPECT_TRUE(second->context().door.hold(5)) << "let go as the first ended; the second lets go of 6";
  EXPECT_FALSE(online.held(6));
}

// Once its connection is gone a conversation starts no more work off the loop (a hash):
// a request that would wait for one fails at once, nothing started.
TEST_F(Conversations, AGoneConnectionStartsNoMoreHashes) {
  auto c = make();
  int started = 0;
  const auto ask = [&] {
    return c->context().call_async<int>([&](std::function<void(int)> done) {
      ++started;
      done(1);
    });
  };
  EXPECT_EQ(ask(), 1);
  c->when_gone()();
  EXPECT_THROW(ask(), std::runtime_error);
  EXPECT_EQ(started, 1);
}

TEST_F(Conversations, TheClockRunsFromTheEntryAndBanksTheOnlineTime) {
  auto c = make();
  EXPECT_FALSE(c->due()) << "nothing is due before the entry";
  seat(*c);
  EXPECT_FALSE(c->due());
  const auto now = ConnectionClock::now();
  c->entered(now, true);
  ASSERT_TRUE(c->due());
  EXPECT_LE(*c->due(), now + seconds(60)) << "the online report: a minute, the reputation hour being longer";
  const std::int64_t before = accounts::int_field(live(), "online_seconds");
  const auto report = now + seconds(60);
  c->tick(report);
  EXPECT_EQ(accounts::int_field(live(), "online_seconds"), before + 60)
      << "the minute banked, short of the hour";
  ASSERT_TRUE(c->due());
  EXPECT_GT(*c->due(), report) << "the next report is later";
}

TEST_F(Conversations, TheLogOffTakesTheCharacterOutOfPlayOnce) {
  auto c = make();
  seat(*c);
  EXPECT_TRUE(players.in_play(CHAR));
  EXPECT_TRUE(c->in_play());
  EXPECT_EQ(c->seated(), CHAR);
  players.push(CHAR, {1, 2, core::Bytes{3}});
  EXPECT_EQ(c->take_waiting(false).size(), 1u);
  EXPECT_TRUE(c->take_waiting(false).empty());
  c->log_off();
  EXPECT_FALSE(players.in_play(CHAR));
  EXPECT_FALSE(c->seated());
  EXPECT_FALSE(c->in_play());
  EXPECT_TRUE(c->tick(ConnectionClock::now()).empty());
  // A second log-off, and the end of the conversation, change nothing more.
  players.enter({.character = CHAR, .name = "Ab"});
  c->log_off();
  c.reset();
  EXPECT_TRUE(players.in_play(CHAR)) << "another connection's seat of the character stays";
}

// A connection that asked to be woken has the characters it seats carry its mail: a batch a
// flush leaves there wakes it, and its sender takes that batch first, then what waits among
// the players in play.
TEST_F(Conversations, ASeatedCharacterCarriesItsConnectionsMail) {
  auto c = make();
  int woken = 0;
  c->wake_with([&] { ++woken; });
  seat(*c);
  world::Player* p = players.find(CHAR);
  ASSERT_TRUE(p && p->mail);
  world::Push batch{.op = 3, .sub = 0x50, .made = 1, .batch = std::make_shared<world::Batch>()};
  ASSERT_TRUE(p->mail->leave(batch));
  p->mail->wake();
  EXPECT_EQ(woken, 1);
  players.push(CHAR, {1, 2, core::Bytes{3}});
  std::vector<world::Push> first = c->waiting(true);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_TRUE(first[0].batch);
  std::vector<world::Push> then = c->waiting(true);
  ASSERT_EQ(then.size(), 1u);
  EXPECT_EQ(then[0].op, 1);
  EXPECT_TRUE(c->waiting(true).empty());
}

// The operator takes the account out of play: its character leaves play at once, and from
// then on no request of its conversation is served, nor its tick run.
TEST_F(Conversations, AnAccountTakenOutOfPlayIsServedNothingMore) {
  auto c = make();
  ASSERT_TRUE(c->context().door.hold(1));
  c->session().account = 1;
  seat(*c);
  const proto::QKFrame status(proto::SERVER_ACK, proto::SUB_STATUS_TABLE, proto::OP_STATUS_TABLE, {});
  const auto before = c->route(status);
  ASSERT_TRUE(before && !before->empty());
  EXPECT_FALSE(c->taken_out());
  EXPECT_EQ(take_out_of_play(*ctx, online, 1, "You are banned."), std::vector<std::int64_t>{CHAR});
  EXPECT_FALSE(players.in_play(CHAR));
  EXPECT_TRUE(c->taken_out());
  const auto after = c->route(status);
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->empty());
  EXPECT_TRUE(c->tick(ConnectionClock::now() + std::chrono::hours(2)).empty());
  c.reset();
  EXPECT_FALSE(online.held(1));
}

// A frame is read once and its row says where it runs: in the world on the loop, but for a
// row that waits off it (a log-in's hash); never on the loop before the world; and an
// account taken out of play has nothing read.
TEST_F(Conversations, AFrameReadOnceRunsOnTheLoopUnlessItsRowWaitsOffIt) {
  auto c = make();
  ASSERT_TRUE(c->context().door.hold(1));
  c->session().account = 1;
  const proto::QKFrame status(proto::SERVER_ACK, proto::SUB_STATUS_TABLE, proto::OP_STATUS_TABLE, {});
  const proto::QKFrame log_in(0, proto::SUB_AUTH_LOGIN, proto::OP_AUTH, {});
  const proto::QKFrame unknown(0, 0xfff0, 0xfff0, {});
  struct Case {
    const char* what;
    Stage stage;
    const proto::QKFrame& frame;
    bool row;
    bool on_loop;
  };
  const Case cases[] = {
      {"a request in the world", Stage::World, status, true, true},
      {"a log-in, which waits for its hash", Stage::World, log_in, true, false},
      {"a pair no row serves", Stage::World, unknown, false, true},
      {"a request before the world", Stage::Roster, status, true, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    c->session().stage = k.stage;
    const Incoming in = c->read(k.frame);
    EXPECT_EQ(in.row != nullptr, k.row);
    if (in.row) {
      EXPECT_EQ(std::pair(in.row->op, in.row->sub), k.frame.key());
    }
    EXPECT_EQ(c->served_on_loop(in), k.on_loop);
  }
  c->session().stage = Stage::World;
  seat(*c);
  take_out_of_play(*ctx, online, 1, "You are banned.");
  EXPECT_EQ(c->read(status).row, nullptr);
}

}  // namespace
}  // namespace ks2::server::serve
