// The stand-in round playback: events strike their targets, and the acknowledgements of
// segments and rounds reach a real server over TLS, once each and in order.
#include <gtest/gtest.h>

#include "client/net/session/consts.h"
#include "rules/fight_wire.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;
using ks2::test::u32s;

class PlaybackTest : public BattleFixture {
 protected:
  void play(BattleScene& s, int frames = 40) {
    for (int i = 0; i < frames; ++i) s.update(0.2);
  }
};

// The playback's own bookkeeping, without a scene: the phase only moves on, a closed round
// is due one acknowledgement, a pause holds its segment until it is answered.
TEST(PlaybackPart, PhasesRoundsAndPausesAsTheFeedAndTheDriverTellThem) {
  Playback p;  // no session: an acknowledgement is logged, not sent
  EXPECT_EQ(p.state(), ScenePhase::First);
  p.advance(ScenePhase::End);
  p.advance(ScenePhase::Run);
  EXPECT_EQ(p.state(), ScenePhase::End) << "the phase never goes back";
  EXPECT_EQ(phase_name(ScenePhase::Run), "run");
  EXPECT_EQ(phase_name(EventPhase::Counter), "counter");

  EXPECT_TRUE(p.take_round(3, false, std::nullopt, 0)) << "a new number opens a round";
  EXPECT_FALSE(p.round_open());
  EXPECT_FALSE(p.pause_seq());
  p.ack_closed_round();
  EXPECT_EQ(p.acked_round(), 3);
  EXPECT_TRUE(p.take_round(3, true, 77, 1)) << "the same number after a closed round opens one";
  EXPECT_FALSE(p.take_round(3, true, 77, 2)) << "a segment of the open round opens none";
  EXPECT_TRUE(p.awaits_turn());
  EXPECT_EQ(p.pause_seq(), 2);
  p.ack_pause();
  EXPECT_EQ(p.pause_seq(), 2) << "a pause on our unit waits for its answer";
  EXPECT_FALSE(p.hold_pick(PICK_HOLD_T / 2.0));
  EXPECT_TRUE(p.hold_pick(PICK_HOLD_T / 2.0));
  EXPECT_EQ(p.answer_turn(), 2);
  EXPECT_FALSE(p.awaits_turn());
  EXPECT_TRUE(p.turn_answered());
  EXPECT_FALSE(p.pause_seq());
  EXPECT_FALSE(p.take_round(3, true, std::nullopt, 5));
  EXPECT_FALSE(p.turn_answered()) << "a new pause asks again";
  EXPECT_DOUBLE_EQ(p.pick_hold(), 0.0);
  p.ack_pause();
  EXPECT_FALSE(p.pause_seq()) << "a pause on a unit not ours is acknowledged";
  p.close_for_end();
  EXPECT_FALSE(p.round_open());
  p.ack_closed_round();
  EXPECT_EQ(p.acked_round(), 3) << "a round left by the end is not due an acknowledgement";

  p.enter(EventPhase::Tail, 0.25);
  p.tick(0.5);
  EXPECT_EQ(p.event_phase(), EventPhase::Tail);
  EXPECT_DOUBLE_EQ(p.event_t(), 0.75);
  p.restart_clock();
  EXPECT_DOUBLE_EQ(p.event_t(), 0.0);
}

// The feed's queue holds what room is left, and the time the queued rounds may take runs
// out as it is spent; the end holds it to one round, or to none when nothing is left.
// Each reason the feed drops a frame for is counted apart, only its first told as the
// first (the one logged); the wait for the end adds up until a round starts it again.
TEST(PlaybackPart, TheFeedsDropsAreCountedApartAndTheEndsWaitStartsAgain) {
  Playback p;
  using D = Playback::Dropped;
  for (D why : {D::RoundAfterEnd, D::EndAfterEnd, D::ForeignRound, D::StrayRound, D::JoinBeyond}) {
    EXPECT_TRUE(p.drop(why)) << static_cast<int>(why);
    EXPECT_FALSE(p.drop(why)) << static_cast<int>(why);
  }
  EXPECT_DOUBLE_EQ(p.end_wait(), 0.0);
  p.wait_end(0.25);
  p.wait_end(0.5);
  EXPECT_DOUBLE_EQ(p.end_wait(), 0.75);
  p.restart_end_wait();
  EXPECT_DOUBLE_EQ(p.end_wait(), 0.0);
}

TEST(PlaybackPart, TheQueueAndItsTimeAsTheFeedAndTheDriverSpendThem) {
  Playback p;
  EXPECT_TRUE(p.idle());
  EXPECT_EQ(p.queue(std::vector<FightEvent>(MAX_QUEUED_EVENTS - 1)), MAX_QUEUED_EVENTS - 1);
  EXPECT_EQ(p.queue(std::vector<FightEvent>(3)), 1u) << "the queue keeps what room is left";
  EXPECT_FALSE(p.idle());
  p.start_next();
  EXPECT_TRUE(p.event());
  EXPECT_EQ(p.events().size(), MAX_QUEUED_EVENTS - 1);
  EXPECT_EQ(p.take_all().size(), MAX_QUEUED_EVENTS - 1);
  EXPECT_FALSE(p.next());
  p.end_event();
  EXPECT_TRUE(p.idle());

  p.add_round_time(10.0, false);
  EXPECT_FALSE(p.spend_time(4.0));
  p.add_round_time(10.0, true);
  EXPECT_FALSE(p.spend_time(15.0)) << "a round still playing carries what it has left";
  EXPECT_TRUE(p.spend_time(1.0));
  p.add_round_time(10.0, false);
  p.hold_time_to(5.0);
  EXPECT_TRUE(p.spend_time(0.0)) << "with nothing left to play the end leaves no time";
  p.queue({FightEvent{}});
  p.add_round_time(30.0, false);
  p.hold_time_to(5.0);
  EXPECT_FALSE(p.spend_time(4.5));
  EXPECT_TRUE(p.spend_time(1.0));
  p.give_up_time();
  EXPECT_TRUE(p.spend_time(0.0));
}

TEST_F(PlaybackTest, AcknowledgementsGoOutOncePerSegmentAndRoundInOrder) {
  ks2::test::RequestRecorder rec_server(4);
  ASSERT_TRUE(rec_server.ready());
  auto s = scene(solo(), false, &rec_server.session());
  s->playback().advance(ScenePhase::Run);
  s->orders().set_committed(true);
  s->orders().set_round_pending(true);
  // A GO would be no action frame: acknowledged.
  with_order(*s, "player", [](Order& o) { o.cmd = static_cast<int>(CMD_FLEE); });
  s->feed(round(1, {hit(ME, 900, 4)}, 1, 900, 0));
  play(*s);
  s->feed(round(1, {hit(900, ME, 7)}, 1, ME, 1));
  play(*s);
  EXPECT_TRUE(s->playback().turn_answered());
  s->feed(round(1, {hit(MY_PET, 901, 0, FLAG_DIED)}, 1, 0, 2));
  play(*s);
  s->feed(round(1, {hit(ME, 900, 0, FLAG_DIED)}));
  play(*s);
  const auto got = rec_server.frames();
  ASSERT_EQ(got.size(), 4u);
  for (const auto& f : got)
    EXPECT_EQ(f.key(), std::make_pair(net::session::OP_ACTION, net::session::SUB_FIGHT_ACK));
  EXPECT_EQ(got[0].body, u32s({1, 0}));
  EXPECT_EQ(got[1].body, u32s({1, 1}));
  EXPECT_EQ(got[2].body, u32s({1, 2}));
  EXPECT_EQ(got[3].body, u32s({1}));
  // The events struck their targets.
  EXPECT_EQ(probe(*s).player()->hp, 7);
  EXPECT_TRUE(probe(*s).enemies()[0]->dead);
  EXPECT_TRUE(probe(*s).enemies()[1]->gone);
}

// Each round is acknowledged once it has played, whatever its number (a jump forward, then
// back to 1); a round of another fight (one naming no fighter of this field, or another
// fight against the same pack, whose monsters carry the ids of ours) is neither played
// nor acknowledged.
TEST_F(PlaybackTest, EveryRoundPlayedIsAcknowledgedAndNoOtherFightsRoundEnters) {
  ks2::test::RequestRecorder server(4);
  ASSERT_TRUE(server.ready());
  auto s = scene(solo(), false, &server.session());
  s->playback().advance(ScenePhase::Run);
  for (const std::uint32_t no : {9u, 1u}) {
    s->orders().set_round_pending(true);
    s->feed(round(no, {hit(900, ME, 9)}));
    play(*s);
  }
  for (const auto& stray : {std::vector<FightEvent>{hit(5000, 5001, 1), hit(5001, 5000, 1)},
                            std::vector<FightEvent>{hit(5000, 900, 1), hit(900, 5000, 3)}}) {
    s->orders().set_round_pending(true);
    s->feed(round(3, stray));
    EXPECT_TRUE(s->playback().events().empty()) << "another fight's round is not queued";
    EXPECT_EQ(s->playback().round_no(), 1);
    play(*s);
  }
  EXPECT_EQ(probe(*s)._unit_by_id(900)->hp, 10) << "no blow of another fight lands on our monster";
  for (const std::uint32_t no : {2u, 4u}) {
    s->orders().set_round_pending(true);
    s->feed(round(no, {hit(ME, 900, 8)}));
    play(*s);
  }
  const auto got = server.frames();
  ASSERT_EQ(got.size(), 4u);
  const std::uint32_t acked[] = {9, 1, 2, 4};
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), std::make_pair(net::session::OP_ACTION, net::session::SUB_FIGHT_ACK));
    EXPECT_EQ(got[i].body, u32s({acked[i]})) << i;
  }
}

// Rounds as a server sends them over TLS: a round of another fight against the same pack
// (its monsters carry the ids of ours) that comes between two of ours is neither played
// nor acknowledged; ours are, each once, and one of ours with an event naming a stranger
// plays without it and is acknowledged.
TEST_F(PlaybackTest, AnotherFightsRoundOverTheWireIsNeitherPlayedNorAcknowledged) {
  const auto body = [](std::uint32_t no, const std::vector<FightEvent>& events) {
    std::vector<rules::fight::EventRecord> records;
    for (const FightEvent& e : events) records.push_back(rules::fight::event_record(e));
    return rules::fight::round_body(no, records, 0, 0, 0);
  };
  const auto ack = [](std::uint32_t no) {
    return [no](const proto::QKFrame& f) {
      EXPECT_EQ(f.key(), std::make_pair(net::session::OP_ACTION, net::session::SUB_FIGHT_ACK));
      EXPECT_EQ(f.body, u32s({no}));
    };
  };
  // The other fight's round: our monster's poison tick there, then blows with that fight's
  // character.
  FightEvent tick = hit(900, 900, 2);
  tick.cmd = CMD_STATUS;
  tick.status = 1;
  tick.status_rounds = 2;
  ks2::test::SessionHarness h;
  h.server.add(
      ks2::test::hello_script()
          .send_frame(net::session::OP_ACTION, net::session::SUB_FIGHT_ROUND, body(1, {hit(900, ME, 9)}))
          .expect(ack(1))
          .send_frame(net::session::OP_ACTION, net::session::SUB_FIGHT_ROUND,
                      body(7, {tick, hit(5000, 900, 1), hit(900, 5000, 3)}))
          .send_frame(net::session::OP_ACTION, net::session::SUB_FIGHT_ROUND, body(2, {hit(ME, 901, 4)}))
          .expect(ack(2))
          .send_frame(net::session::OP_ACTION, net::session::SUB_FIGHT_ROUND,
                      body(3, {hit(900, ME, 6), hit(5000, ME, 1), hit(ME, 901, 3)}))
          .expect(ack(3)));
  ASSERT_TRUE(h.connect());
  auto s = scene(solo(), false, &h.session);
  s->playback().advance(ScenePhase::Run);
  s->orders().set_round_pending(true);
  ASSERT_TRUE(h.pump_until([&] {
    for (const FightEntry& e : h.session.poll_fight_events()) s->feed(e);
    s->update(0.2);
    return s->playback().acked_round() == 3;
  }));
  ASSERT_TRUE(h.server.wait_scripts(1));
  EXPECT_TRUE(h.server.failures().empty());
  EXPECT_EQ(probe(*s)._unit_by_id(901)->hp, 3);
  EXPECT_EQ(probe(*s).player()->hp, 6) << "the stranger's blow never lands";
  EXPECT_EQ(probe(*s)._unit_by_id(900)->hp, 10) << "no blow of another fight lands on our monster";
}

// The line of a round the server played while we were still choosing names that round,
// or the fight's end when no round came before it.
TEST_F(PlaybackTest, ARoundPlayedWithoutUsIsNamedRight) {
  struct Case {
    const char* what;
    std::optional<std::uint32_t> round;
    bool ends;
    const char* line;
  };
  const Case cases[] = {
      {"round 4", 4, false, "the server played round 4 without an order from us"},
      {"an end before any round", std::nullopt, true,
       "the server ended the fight before any round was played"},
  };
  for (const Case& c : cases) {
    auto s = scene();
    ASSERT_EQ(s->playback().state(), ScenePhase::First) << c.what;
    ks2::test::LogCapture log;
    if (c.round) s->feed(round(*c.round, {hit(900, ME, 9)}));
    if (c.ends) {
      FightEntry end;
      end.kind = net::session::FightKind::End;
      end.end.mode = 1;
      s->feed(end);
    }
    s->update(0.01);
    EXPECT_TRUE(log.contains(c.line, "ks2.battle")) << c.what;
    EXPECT_FALSE(log.contains("round 0", "ks2.battle")) << c.what;
  }
}

TEST_F(PlaybackTest, NoPauseOnOursIsLeftWaiting) {
  // Each pause on one of our units that no action frame answers is acknowledged with its
  // segment: the server then plays the filed order. (A pause answered with a GO is the
  // orders' test.)
  struct Case {
    const char* what;
    std::vector<FightMember> members;
    bool me_down;
    std::optional<int> armed;
    std::uint32_t waited;
  };
  const Case cases[] = {
      {"an escape armed", solo(), false, static_cast<int>(CMD_FLEE), ME},
      {"our character down, no pet",
       {fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)},
       true,
       static_cast<int>(CMD_ATTACK),
       ME},
      {"the pause on our pet, the character fleeing", solo(), false, static_cast<int>(CMD_FLEE), MY_PET},
  };
  ks2::test::RequestRecorder server(std::size(cases));
  ASSERT_TRUE(server.ready());
  std::uint32_t seq = 0;
  for (const Case& c : cases) {
    auto s = scene(c.members, false, &server.session());
    s->playback().advance(ScenePhase::Run);
    probe(*s).player()->dead = c.me_down;
    with_order(*s, "player", [&](Order& o) { o.cmd = c.armed; });
    s->feed(round(6, {}, 1, c.waited, seq++));
    s->update(0.05);
    EXPECT_TRUE(s->playback().turn_answered()) << c.what;
    EXPECT_FALSE(s->playback().pause_seq()) << c.what;
    s->update(0.05);
  }
  const auto got = server.frames();
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::uint32_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].body, u32s({6, i})) << cases[i].what;
}

TEST_F(PlaybackTest, AWatchedFightPlaysToItsEndAndLeaves) {
  auto s = scene(solo(), true);
  s->feed(round(1, {hit(ME, 900, 0, FLAG_DIED), hit(MY_PET, 901, 0, FLAG_DIED)}));
  FightEntry end;
  end.kind = net::session::FightKind::End;
  end.end.mode = 1;
  s->feed(end);
  s->update(0.1);
  EXPECT_EQ(s->playback().state(), ScenePhase::Run) << "the queued events play before the end";
  play(*s, 60);  // a watched party round holds for its fastest fighter's fill first
  EXPECT_EQ(s->playback().state(), ScenePhase::End);
  EXPECT_EQ(s->playback().acked_round(), 0) << "a round closed by the end is not acknowledged";
  EXPECT_TRUE(s->wants_world_frame());
  s->provide_world_frame(gfx::make_surface({800, 600}, false));
  play(*s, 30);
  EXPECT_TRUE(s->finished());
}

TEST_F(PlaybackTest, AnOpenPickLapsesBeforeAnsweringOurPause) {
  struct Panel : BattlePanel {
    bool handle_event(const Event&) override { return false; }
    void draw(SDL_Surface*) override {}
  };
  auto s = scene();
  s->playback().advance(ScenePhase::Run);
  s->feed(round(3, {}, 1, ME, 0));
  s->windows().open_bag(std::make_unique<Panel>(), s->windows().bag_row());
  s->update(1.0);
  EXPECT_FALSE(s->playback().turn_answered());
  EXPECT_DOUBLE_EQ(s->playback().pick_hold(), 1.0);
  s->update(1.0);
  EXPECT_FALSE(s->windows().bag_window());
  EXPECT_TRUE(s->playback().turn_answered());
  EXPECT_FALSE(s->playback().pause_seq());
}

}  // namespace
}  // namespace ks2::client::world::battle
