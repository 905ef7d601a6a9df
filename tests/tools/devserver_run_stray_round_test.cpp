// A fight's round of the real program under a virtual X server, the development server
// made to send a fight whose first round holds three honest events and one naming a unit
// the fight never announced: the round plays without that event and is acknowledged.
#include <chrono>
#include <future>
#include <thread>

#include "proto/fight.h"
#include "proto/messages.h"
#include "rules/fight_wire.h"
#include "tests/tools/devserver_walk.h"
#include "tools/devserver/core.h"

namespace ks2::test {
namespace {

namespace fight = rules::fight;

constexpr std::uint32_t TOAD = 900001;  // the fight's one monster
constexpr std::uint32_t STRAY = 5000;   // a unit no start or join named

// Only these five fields are set and the rest keep the event's defaults. hp_left is what the
// target has after the blow, not a change to it.
fight::Event blow(std::uint32_t src, std::uint32_t tgt, std::int32_t damage, std::int32_t hp_left) {
  fight::Event e;
  e.src = src;
  e.tgt = tgt;
  e.cmd = proto::CMD_ATTACK;
  e.damage = damage;
  e.tgt_hp = hp_left;
  return e;
}

TEST(DevServerRunStrayRound, ARoundWithAStrayUnitPlaysWithoutItAndIsAcknowledged) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  LogCapture log;
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  TempDir marks;
  // Four empty files keep the two sides in step: the script touches entered and field, the server
  // side writes started and played, and each side waits for the other's mark before going on.
  const fs::path entered = marks.path() / "entered", started = marks.path() / "started",
                 field = marks.path() / "field", played = marks.path() / "played";
  const auto touch = [](const fs::path& f) { return "touch '" + f.string() + "'\n"; };
  auto& server = *walk.server;
  // The lambda holds sub and body by reference and moves the body out, so call has to run it
  // before push returns.
  const auto push = [&](std::uint16_t sub, core::Bytes body) {
    server.core().call([&] {
      server.core().players().push(ZAREDIR, {proto::OP_ACTION, sub, std::move(body)});
    });
  };
  // Gives up after 3000 tries of 100 ms, about 300 s. The closing check decides the result, so a
  // file that turns up during the last sleep still counts.
  const auto wait_for = [](const fs::path& f) {
    for (int i = 0; i < 3000 && !fs::exists(f); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return fs::exists(f);
  };
  // Matches an acknowledgement of any round, which is enough because only round 1 is ever sent.
  const auto acked = [&] {
    for (const std::string& l : exchange(log))
      if (l.rfind("<- 0x0c/0x26", 0) == 0) return true;
    return false;
  };
  // Runs on its own thread because walk.run below holds this one while the script plays.
  auto server_side = std::async(std::launch::async, [&] {
    if (!wait_for(entered)) return false;
    fight::Fighter me;
    me.slot = 2;
    me.id = ZAREDIR;
    me.name = "Zaredir";
    me.hp = me.max_hp = 100;
    me.file = 1;
    me.type = proto::FIGHTER_CHARACTER;
    me.level = 5;
    fight::Fighter toad;
    toad.slot = 12;
    toad.id = TOAD;
    toad.name = "Marsh Toad";
    toad.hp = toad.max_hp = 50;
    toad.file = 101;
    toad.type = proto::FIGHTER_MONSTER;
    toad.level = 3;
    push(proto::SUB_FIGHT_START,
         fight::fighters_body(1, {fight::fighter_record(me), fight::fighter_record(toad)}));
    core::write_atomic(started, "");
    if (!wait_for(field)) return false;
    std::vector<fight::EventRecord> events;
    // The honest blows add up as if the stray one were absent: the character goes 100 - 12 = 88,
    // then 88 - 8 = 80, and the toad 50 - 20 = 30.
    for (const fight::Event& e : {blow(TOAD, ZAREDIR, 12, 88), blow(ZAREDIR, TOAD, 20, 30),
                                  blow(STRAY, ZAREDIR, 50, 30), blow(TOAD, ZAREDIR, 8, 80)})
      events.push_back(fight::event_record(e));
    push(proto::SUB_FIGHT_ROUND, fight::round_body(1, events, proto::ROUND_DONE, 0, 0));
    bool answered = false;
    // Polls for up to 600 x 100 ms, about 60 s, and stops at the first acknowledgement.
    for (int i = 0; i < 600 && !(answered = acked()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Written even when no acknowledgement came, so the script still takes its second picture and
    // the fight still gets its end.
    core::write_atomic(played, "");
    fight::End end;
    end.mode = proto::END_VICTORY;
    // The HP the last honest blow left.
    end.hp = 80;
    end.exp = 10;
    push(proto::SUB_FIGHT_END, fight::end_body(end));
    return answered;
  });
  walk.run(binary,
           ENTER + "sleep 2.0\n" + touch(entered) + until_file(started, 120) + "shot 3.0\n" + touch(field) +
               until_file(played, 120) + "shot 0.5\n" + until_said(BACK_FROM_THE_FIGHT, 60) + "sleep 1.0\n",
           "devserver-stray-round.1");
  // get() waits for the server side to finish, and is also false when a mark never appeared.
  EXPECT_TRUE(server_side.get()) << "round 1 was never acknowledged\n" << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  // Fatal, since pictures 0 and 1 are indexed below.
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // The field before the round and after it: the blows landed.
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 50);
  EXPECT_NE(walk.out.find("round 1 names units this fight never had in 1 of its events"), std::string::npos)
      << walk.out;
  EXPECT_EQ(walk.out.find("is of another fight"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find(BACK_FROM_THE_FIGHT), std::string::npos) << walk.out;
}

}  // namespace
}  // namespace ks2::test
