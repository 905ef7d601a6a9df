// Arming the rows, the countdown, the gauges and the action frame: the frames the scene
// sends reach a real server over TLS and are checked byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "client/net/session/consts.h"
#include "tests/client/world/battle/battle_fixture.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"

namespace ks2::client::world::battle {
namespace {

using namespace test_fixture;
using ks2::test::u32s;
using net::session::OP_ACTION;
using net::session::SUB_FIGHT_ACK;
using net::session::SUB_FIGHT_ACTION;

// Orders hold a command as an int while the CMD_ constants come in unsigned; converting here keeps
// the comparisons below between like types.
constexpr int code(std::uint32_t c) {
  return static_cast<int>(c);
}

struct Panel : BattlePanel {
  bool handle_event(const Event&) override { return false; }
  void draw(SDL_Surface*) override {}
};

class ArmingTest : public BattleFixture {};

// Each tenfold of speed takes about 1.4711 s off: 5.9711 at speed 1, 4.5 at 10, 3.0289 at 100. The
// time never goes below 0.9 s, which speed 2800 already reaches. Zero, negative and NaN speeds
// count as 1, so the logarithm never sees them.
TEST_F(ArmingTest, ChargeTimesFollowTheLogarithmOfSpeed) {
  const struct {
    double speed;
    double seconds;
  } cases[] = {{10, 4.5},
               {100, 3.0289},
               {1, 5.9711},
               {2800, 0.9},
               {1000, 1.5578},
               {100000, 0.9},
               {0, 5.9711},
               {-40, 5.9711},
               {std::numeric_limits<double>::quiet_NaN(), 5.9711},
               {std::numeric_limits<double>::infinity(), 0.9}};
  for (const auto& c : cases) EXPECT_NEAR(charge_time(c.speed), c.seconds, 1e-4) << c.speed;
  // The last argument is the unit's speed, here 10, hence 4.5 s.
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET, 10, 10), fighter(900, 10, 1, MONSTER_SHEET)});
  EXPECT_DOUBLE_EQ(probe(*s)._charge_time(), 4.5);
  probe(*s).player() = nullptr;
  EXPECT_NEAR(probe(*s)._charge_time(), 5.9711, 1e-4) << "no unit counts as speed 1";
}

TEST_F(ArmingTest, ArmingKeepsThePriorOrderOfAnItemAndDecidesTheSide) {
  auto s = scene();
  // The arguments are command, target, skill and bag slot. This answers the character's row only,
  // and a round is committed once each row that needs an answer has one.
  probe(*s)._arm(code(CMD_SKILL), 5, 12);
  EXPECT_FALSE(s->orders().committed()) << "the pet has still to answer";
  EXPECT_EQ(s->orders().active_row(), "pet");
  EXPECT_EQ(probe(*s).log_label(), "Skill");
  EXPECT_EQ(probe(*s).log_actor(), probe(*s).player()->name);
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 3);
  // An item armed over another item must not become the prior order. What is kept is the last
  // order that was not an item, skill 12 on target 5.
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 4);
  ASSERT_TRUE(s->orders().item_prior().contains("player"));
  // This has to be a copy, as arming the defend below removes the entry from the map.
  const Order prior = s->orders().item_prior().at("player");
  EXPECT_EQ(prior.cmd, code(CMD_SKILL));
  EXPECT_EQ(prior.target, 5);
  EXPECT_EQ(prior.skill, 12);
  probe(*s)._arm(code(CMD_DEFEND), MY_PET);
  EXPECT_FALSE(s->orders().item_prior().contains("player"));
  probe(*s)._arm(code(CMD_FLEE), 0);
  EXPECT_TRUE(s->orders().committed()) << "an escape needs no pet order";
  probe(*s)._arm_pet(code(CMD_ATTACK), 900);
  EXPECT_EQ(s->orders().active_row(), "player");
  EXPECT_EQ(probe(*s).log_actor(), probe(*s).pet()->name);

  // The character down: the pet's row alone decides.
  auto alone = scene();
  probe(*alone).player()->dead = true;
  // The death was set on the unit directly and no order was armed, so the commitment has to be
  // worked out again by hand.
  probe(*alone)._refresh_committed();
  EXPECT_FALSE(alone->orders().committed());
  probe(*alone)._arm_pet(code(CMD_ATTACK), 0);
  EXPECT_TRUE(alone->orders().committed());
}

TEST_F(ArmingTest, TheCountdownAnswersTheOpenRowsPetFirst) {
  auto s = scene();
  // A picker and an aim are both open when time runs out; the expiry has to close both before it
  // fills the rows.
  s->windows().open_picker(std::make_unique<SkillPicker>(std::vector<rules::skills::SkillRow>{}, 0, ""),
                           s->windows().picker_row());
  s->orders().open_aim();
  s->orders().set_countdown(0.1);
  // 0.2 s against the 0.1 s left makes the countdown expire within a single update.
  s->update(0.2);
  EXPECT_FALSE(s->windows().picker());
  EXPECT_FALSE(s->orders().aiming());
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(s->orders().pet_armed_cmd(), code(CMD_ATTACK));
  EXPECT_EQ(probe(*s).log_label(), "Attack");
  EXPECT_EQ(probe(*s).log_actor(), probe(*s).player()->name) << "the character's order is armed last";
  EXPECT_TRUE(s->orders().committed());

  // With only the pet's row open the character's order stands.
  auto t = scene();
  // This row is already answered, so the expiry may fill in the pet's row but must not replace the
  // defend.
  probe(*t)._arm(code(CMD_DEFEND), MY_PET);
  probe(*t)._expire_countdown();
  EXPECT_EQ(t->orders().armed_cmd(), code(CMD_DEFEND));
  EXPECT_EQ(t->orders().pet_armed_cmd(), code(CMD_ATTACK));

  // The countdown waits for the entry pan.
  auto u = scene();
  probe(*u).pan_done() = false;
  // Five seconds pass, yet the countdown still stands at its start value because the pan is not
  // done.
  u->update(5.0);
  EXPECT_DOUBLE_EQ(u->orders().countdown(), COUNTDOWN_START);
}

// At speed 10 a full charge takes 4.5 s, the figure behind the cap checked below.
TEST_F(ArmingTest, GaugesFillHoldAndCapDuringPlayback) {
  auto s = scene({fighter(ME, 0, 0, HERO_SHEET, 10, 10), fighter(900, 10, 1, MONSTER_SHEET)});
  probe(*s)._arm(code(CMD_ATTACK), 900);
  s->orders().set_charge(0.8);
  probe(*s)._arm(code(CMD_SKILL), 900, 3);
  EXPECT_DOUBLE_EQ(s->orders().charge(), 0.8) << "a change never costs the charge";

  s->orders().set_round_pending(true);
  probe(*s)._tick_charge(1.0);
  EXPECT_DOUBLE_EQ(s->orders().charge(), 0.8) << "nothing moves while the order is out";
  s->orders().set_round_pending(false);

  s->orders().set_charge(0.0);
  // Ten seconds would fill the gauge twice over, but with `false` it stops at 1 - 1.5 / 4.5, about
  // 0.667, and nothing is sent.
  probe(*s)._tick_charge(10.0, false);
  EXPECT_NEAR(s->orders().charge(), 1.0 - 1.5 / 4.5, 1e-9) << "playback leaves the last 1.5 s of the fill";
  EXPECT_EQ(s->playback().state(), ScenePhase::First);

  s->windows().open_picker(std::make_unique<SkillPicker>(std::vector<rules::skills::SkillRow>{}, 0, ""),
                           s->windows().picker_row());
  // The same ten seconds without the cap fill the gauge to 1.0. The open picker holds back only
  // the send, not the fill.
  probe(*s)._tick_charge(10.0);
  EXPECT_DOUBLE_EQ(s->orders().charge(), 1.0);
  EXPECT_FALSE(s->orders().round_pending()) << "a full gauge holds while a pick is open";
  s->windows().close_picker();
  // The gauge is full already, so with the picker closed any tick, however short, sends the round.
  probe(*s)._tick_charge(0.01);
  EXPECT_TRUE(s->orders().round_pending());
  EXPECT_EQ(s->playback().state(), ScenePhase::Run);
  EXPECT_TRUE(s->orders().charge_held()) << "a solo send holds the gauge full";

  probe(*s)._release_gauge();
  EXPECT_DOUBLE_EQ(s->orders().charge(), 0.0);
  EXPECT_FALSE(s->orders().charge_held());

  // A fast unit does not refill at all during playback.
  auto fast = scene({fighter(ME, 0, 0, HERO_SHEET, 10, 2000), fighter(900, 10, 1, MONSTER_SHEET)});
  probe(*fast)._arm(code(CMD_ATTACK), 0);
  probe(*fast)._tick_charge(1.0, false);
  EXPECT_DOUBLE_EQ(fast->orders().charge(), 0.0);
}

// One row set-up and the 36-byte frame it sends.
struct FrameCase {
  const char* what;
  std::function<void(BattleScene&, net::Session&)> arm;
  // Nine 32-bit values make the 36 bytes: command and target of the character, the same for the
  // pet, the two skills, the two bag slots, and a last value that is 1 in these frames. A row with
  // eight values gets that 1 added before the comparison.
  std::vector<std::uint32_t> body;
};

TEST_F(ArmingTest, TheActionFrameCarriesBothRowsAsTheyStand) {
  // The cases share one session and some change the slot, so each case that uses an item sets up
  // the bag afresh.
  const auto item_bag = [](net::Session& session) {
    session.inventory.clear();
    session.inventory[3] = {POTION, 2};
  };
  const FrameCase cases[] = {
      {"an attack on a dead enemy moves to the first living one",
       [](BattleScene& s, net::Session&) {
         // Unit 900 is the first enemy. With it dead both attacks go to 901, the one aimed at 900
         // and the one with target 0.
         probe(s).enemies()[0]->dead = true;
         probe(s)._arm(code(CMD_ATTACK), 900);
         probe(s)._arm_pet(code(CMD_ATTACK), 0);
       },
       {1, 901, 1, 901, 0, 0, 0, 0, 1}},
      {"target 0 and an unanswered pet row",
       [](BattleScene& s, net::Session&) { probe(s)._arm(code(CMD_ATTACK), 0); },
       {1, 900, 1, 900, 0, 0, 0, 0, 1}},
      {"an attack on our own pet is sent as aimed; one on ourselves is not",
       [](BattleScene& s, net::Session&) {
         // The character's attack on the pet keeps its target, while the pet's attack on itself is
         // turned to the first enemy, 900.
         probe(s)._arm(code(CMD_ATTACK), MY_PET);
         probe(s)._arm_pet(code(CMD_ATTACK), MY_PET);
       },
       {1, MY_PET, 1, 900, 0, 0, 0, 0, 1}},
      {"a defend and an escape send their targets as armed",
       [](BattleScene& s, net::Session&) {
         probe(s)._arm(code(CMD_DEFEND), MY_PET);
         // No unit has the id 12345; it goes out unchanged because only some commands have their
         // target checked.
         probe(s)._arm_pet(code(CMD_DEFEND), 12345);
       },
       {2, MY_PET, 2, 12345, 0, 0, 0, 0, 1}},
      {"a potion on the pet, the pet's potion on a dead ally",
       [&](BattleScene& s, net::Session& session) {
         item_bag(session);
         probe(s)._arm(code(CMD_ITEM), MY_PET, 0, 3);
         // The pet's potion cannot go to 4242, so it falls to the character.
         probe(s)._arm_pet(code(CMD_ITEM), 4242, 0, 3);
       },
       {10, MY_PET, 10, ME, 0, 0, 3, 3}},
      {"a slot that now holds another type sends the basic attack",
       [&](BattleScene& s, net::Session& session) {
         item_bag(session);
         probe(s)._arm(code(CMD_ITEM), ME, 0, 3);
         probe(s)._arm_pet(code(CMD_SKILL), 900, 41);
         // The swap comes after arming: the slot is still filled, but not with the item the order
         // was given for. Only the character's row falls back to the attack; the pet keeps its
         // skill 41.
         session.inventory[3] = {POTION + 1, 2};
       },
       {1, 900, 6, 900, 0, 41, 0, 0, 1}},
      {"a pet that has left the field gets no order",
       [](BattleScene& s, net::Session&) {
         probe(s)._arm(code(CMD_ATTACK), 900);
         probe(s)._arm_pet(code(CMD_CHANGE), 4242);
         // The change is played after the pet's row was armed, so the order exists but its unit
         // does not, and the pet's half goes out as zeros.
         probe(s)._play_change(probe(s).pet(), 4242);
       },
       {1, 900, 0, 0, 0, 0, 0, 0, 1}},
      {"a slot emptied since",
       [&](BattleScene& s, net::Session& session) {
         item_bag(session);
         probe(s)._arm(code(CMD_ITEM), ME, 0, 3);
         // Two things happen at once here: the dead pet sends zeros and the emptied slot turns the
         // potion into an attack on 900.
         probe(s).pet()->dead = true;
         session.inventory.erase(3);
       },
       {1, 900, 0, 0, 0, 0, 0, 0, 1}},
  };
  ks2::test::RequestRecorder server(std::size(cases));
  ASSERT_TRUE(server.ready());
  for (const FrameCase& c : cases) {
    // All the scenes send through one session in turn, which is why frame i can be checked against
    // case i.
    auto s = scene(solo(), false, &server.session());
    c.arm(*s, server.session());
    probe(*s)._send_round();
    EXPECT_TRUE(s->orders().round_pending()) << c.what;
  }
  const auto got = server.frames();
  ASSERT_EQ(got.size(), std::size(cases));
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].key(), std::make_pair(OP_ACTION, SUB_FIGHT_ACTION)) << cases[i].what;
    std::vector<std::uint32_t> want = cases[i].body;
    if (want.size() == 8) want.push_back(1);
    core::ByteWriter w;
    for (std::uint32_t v : want) w.u32(v);
    EXPECT_EQ(got[i].body, w.take()) << cases[i].what;
    EXPECT_EQ(got[i].body.size(), 36u) << cases[i].what;
  }
}

TEST_F(ArmingTest, PausesOnOurUnitsAreAnsweredOnceEach) {
  // Each pause is answered with a GO (the frame again) or, when no frame answers it,
  // acknowledged with its segment; a changed row while the order is out is sent again.
  struct Case {
    const char* what;
    std::vector<FightMember> members;
    bool me_down;
    std::optional<int> armed;
    // The id of the unit the server pauses on.
    std::uint32_t waited;
    std::vector<std::uint32_t> body;  // 9 values: a GO; 2: the acknowledgement
  };
  const Case cases[] = {
      {"no order yet: the basic attack goes",
       solo(),
       false,
       std::nullopt,
       ME,
       {1, 900, 1, 900, 0, 0, 0, 0, 1}},
      {"an escape is never a GO", solo(), false, code(CMD_FLEE), ME, {4, 1}},
      {"our character down, no pet",
       {fighter(ME, 0, 0, HERO_SHEET), fighter(900, 10, 1, MONSTER_SHEET)},
       true,
       code(CMD_ATTACK),
       ME,
       {4, 2}},
      {"our character down, the pet fights on",
       solo(),
       true,
       code(CMD_ATTACK),
       MY_PET,
       {1, 900, 1, 900, 0, 0, 0, 0, 1}},
  };
  ks2::test::RequestRecorder server(std::size(cases) + 2);
  ASSERT_TRUE(server.ready());
  std::uint32_t seq = 0;
  for (const Case& c : cases) {
    auto s = scene(c.members, false, &server.session());
    s->playback().advance(ScenePhase::Run);
    probe(*s).player()->dead = c.me_down;
    // Writes the command straight into the row. Going through `_arm` would also run its side
    // effects, and it could not leave the row without an order.
    with_order(*s, "player", [&](Order& o) { o.cmd = c.armed; });
    // Each pause gets its own sequence number, so none can be taken for a repeat of the one
    // before.
    s->feed(round(4, {}, 1, c.waited, seq++));
    s->update(0.05);
    EXPECT_TRUE(s->playback().turn_answered()) << c.what;
    EXPECT_FALSE(s->playback().turn_prompt()) << c.what;
    EXPECT_FALSE(s->playback().pause_seq()) << c.what;
    // The pause has been answered, so this update must send nothing; a second answer would shift
    // the frames behind it.
    s->update(0.05);
  }
  // The order out, a re-target is sent again; a change to an escape is not.
  auto s = scene(solo(), false, &server.session());
  probe(*s)._arm(code(CMD_ATTACK), 900);
  probe(*s)._arm_pet(code(CMD_ATTACK), 900);
  probe(*s)._send_round();
  // The round is out, so this new target is sent at once as a second frame. The escape after it
  // must add none, which leaves two frames beyond the cases.
  probe(*s)._arm(code(CMD_ATTACK), 901);
  probe(*s)._arm(code(CMD_FLEE), 0);
  const auto got = server.frames();
  ASSERT_EQ(got.size(), std::size(cases) + 2);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& want = cases[i].body;
    core::ByteWriter w;
    for (std::uint32_t v : want) w.u32(v);
    // The length of the expected body tells the two answers apart: two values for an
    // acknowledgement, nine for a GO.
    EXPECT_EQ(got[i].key(), std::make_pair(OP_ACTION, want.size() == 2 ? SUB_FIGHT_ACK : SUB_FIGHT_ACTION))
        << cases[i].what;
    EXPECT_EQ(got[i].body, w.take()) << cases[i].what;
  }
  EXPECT_EQ(got[4].body, u32s({1, 900, 1, 900, 0, 0, 0, 0, 1}));
  EXPECT_EQ(got[5].body, u32s({1, 901, 1, 900, 0, 0, 0, 0, 1}));
}

TEST_F(ArmingTest, APotionIsDrunkInExactlyOneRoundOfASegmentedFight) {
  ks2::test::RequestRecorder server(4);
  ASSERT_TRUE(server.ready());
  net::Session& session = server.session();
  // Five potions, so that the second round's attack cannot be put down to an empty slot.
  session.inventory[3] = {POTION, 5};
  auto s =
      scene({fighter(ME, 0, 0, HERO_SHEET, 10, 2800), fighter(900, 10, 1, MONSTER_SHEET)}, false, &session);
  // The attack is armed first so that the potion has a prior order to return to once it is drunk.
  probe(*s)._arm(code(CMD_ATTACK), 900);
  probe(*s)._arm(code(CMD_ITEM), ME, 0, 3);
  probe(*s)._send_round();          // round 1: the potion
  s->feed(round(1, {}, 1, ME, 0));  // the server pauses before us: the GO repeats it
  for (int i = 0; i < 5; ++i) s->update(0.1);
  // This segment waits for no unit, so it is acknowledged instead of answered with a GO: the third
  // frame.
  s->feed(round(1, {hit(ME, 900, 5)}));  // the round closes
  // Speed 2800 charges in 0.9 s, and the loop gives playback and charge at most 8 s, so a round
  // that never goes out fails the test instead of hanging it.
  for (int i = 0; i < 40 && !s->orders().round_pending(); ++i) s->update(0.2);
  EXPECT_TRUE(s->orders().round_pending()) << "round 2 went out";
  EXPECT_EQ(s->orders().armed_cmd(), code(CMD_ATTACK));
  const auto got = server.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].body, u32s({10, ME, 0, 0, 0, 0, 3, 0, 1}));
  EXPECT_EQ(got[1].body, u32s({10, ME, 0, 0, 0, 0, 3, 0, 1}));
  EXPECT_EQ(got[2].key(), std::make_pair(OP_ACTION, SUB_FIGHT_ACK));
  EXPECT_EQ(got[3].body, u32s({1, 900, 0, 0, 0, 0, 0, 0, 1})) << "round 2 is the prior attack";
}

}  // namespace
}  // namespace ks2::client::world::battle
