// A fight of the real program under a virtual X server, the development server made to
// send a second fight's start inside the running fight, that fight's round and its end
// behind it: the world comes back and stays, and no fight opens that no server holds. The
// fight's pet shows the widest MP the record carries; the gains told at the end stay in
// sight when an ask to trade is posed right after.
#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "client/net/session/consts.h"
#include "proto/fight.h"
#include "proto/messages.h"
#include "rules/fight_wire.h"
#include "rules/trade_wire.h"
#include "tests/tools/devserver_pushes.h"

namespace ks2::test {
namespace {

namespace fight = rules::fight;
namespace ns = client::net::session;

constexpr std::uint32_t TOAD = 900001;         // the fight's one monster
constexpr std::uint32_t SECOND_TOAD = 900002;  // the monster of the start sent inside it
constexpr std::uint32_t PET = 0x8F000007u;

fight::Fighter fighter(std::uint32_t slot, std::uint32_t id, const std::string& name, std::uint32_t file,
                       std::uint32_t type, std::int32_t hp) {
  fight::Fighter f;
  f.slot = slot;
  f.id = id;
  f.name = name;
  f.hp = f.max_hp = hp;
  f.file = file;
  f.type = type;
  f.level = 3;
  return f;
}

// The files a fight walk's script and its server side touch and wait on: the world
// entered, the fight started, its field seen, what was to be sent sent.
struct FightMarks {
  TempDir dir;
  fs::path entered = dir.path() / "entered", started = dir.path() / "started", field = dir.path() / "field",
           played = dir.path() / "played";
};

std::string touch(const fs::path& f) {
  return "touch '" + f.string() + "'\n";
}

TEST(DevServerRunFightStart, AStartInsideTheRunningFightOpensNoFightAfterIt) {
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
  const FightMarks marks;
  const fs::path &entered = marks.entered, &started = marks.started, &field = marks.field,
                 &played = marks.played;
  const auto push = [&](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    push_to(walk, ZAREDIR, {op, sub, std::move(body)});
  };
  const auto acked = [&] {
    for (const std::string& l : exchange(log))
      if (l.rfind("<- 0x0c/0x26", 0) == 0) return true;
    return false;
  };
  auto server_side = std::async(std::launch::async, [&] {
    if (!wait_for_file(entered)) return false;
    const fight::Fighter me = fighter(0, ZAREDIR, "Zaredir", 1, proto::FIGHTER_CHARACTER, 100);
    fight::Fighter pet = fighter(1, PET, "Hare", 203, proto::FIGHTER_PET, 40);
    pet.mp = pet.max_mp = INT32_MAX;  // the widest MP the record carries
    push(proto::OP_ACTION, proto::SUB_FIGHT_START,
         fight::fighters_body(
             1, {fight::fighter_record(me), fight::fighter_record(pet),
                 fight::fighter_record(fighter(12, TOAD, "Marsh Toad", 101, proto::FIGHTER_MONSTER, 50))}));
    core::write_atomic(started, "");
    if (!wait_for_file(field)) return false;
    // Inside the running fight: another start, then that fight's round and end.
    push(proto::OP_ACTION, proto::SUB_FIGHT_START,
         fight::fighters_body(
             1, {fight::fighter_record(me), fight::fighter_record(fighter(12, SECOND_TOAD, "Second Toad", 101,
                                                                          proto::FIGHTER_MONSTER, 50))}));
    fight::Event blow;
    blow.src = ZAREDIR;
    blow.tgt = TOAD;
    blow.cmd = proto::CMD_ATTACK;
    blow.damage = 50;
    blow.tgt_hp = 0;
    push(proto::OP_ACTION, proto::SUB_FIGHT_ROUND,
         fight::round_body(1, {fight::event_record(blow)}, proto::ROUND_DONE, 0, 0));
    bool answered = false;
    for (int i = 0; i < 600 && !(answered = acked()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fight::End end;
    end.mode = proto::END_VICTORY;
    end.hp = 100;
    end.exp = 240;
    end.gold = 35;
    push(proto::OP_ACTION, proto::SUB_FIGHT_END, fight::end_body(end));
    // A trade ask right behind the end: posed once the world is back, beside the gains.
    push(ns::OP_WORLD, ns::SUB_TRADE_NOTICE, rules::trade::notice_body({ns::TRADE_ASKED, 32, 0, "Corvin"}));
    core::write_atomic(played, "");
    return answered;
  });
  walk.run(binary,
           ENTER + "sleep 2.0\n" + touch(entered) + until_file(started, 120) + "shot 3.0\n" + touch(field) +
               until_file(played, 120) + until_said(BACK_FROM_THE_FIGHT, 60) + "sleep 2.0\nshot 0.5\n" +
               "xdotool key Escape\nsleep 5.0\nshot 0.5\n",
           "devserver-fight-start.1");
  EXPECT_TRUE(server_side.get()) << "round 1 was never acknowledged\n" << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 3u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  // One fight began, and the start sent inside it was dropped, said once.
  std::size_t begun = 0;
  for (std::size_t at = walk.out.find("the fight begins"); at != std::string::npos;
       at = walk.out.find("the fight begins", at + 1))
    ++begun;
  EXPECT_EQ(begun, 1u) << walk.out;
  EXPECT_NE(walk.out.find("a fight start came inside the running fight"), std::string::npos) << walk.out;
  EXPECT_NE(walk.out.find(BACK_FROM_THE_FIGHT), std::string::npos) << walk.out;
  // 0: the field; 1: the world with the ask box; 2: the world again, seconds later, no field.
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 200);
  EXPECT_GT(lattice_differences(walk.pics[2].get(), walk.pics[0].get()), 200);
  // The pet's MP, written short rather than squeezed across its whole groove: its white
  // digits span four fifths of the groove at most.
  const SDL_Rect pet_mp{480, 429 + 61 + 59, 100, 12};
  int left = pet_mp.x + pet_mp.w, right = -1;
  for (int y = pet_mp.y; y < pet_mp.y + pet_mp.h; ++y) {
    for (int x = pet_mp.x; x < pet_mp.x + pet_mp.w; ++x) {
      const Rgba p = client::gfx::pixel(walk.pics[0].get(), x, y);
      if (p.r < 200 || p.g < 200 || p.b < 200) continue;
      left = std::min(left, x);
      right = std::max(right, x);
    }
  }
  EXPECT_GT(right, left) << "no MP figures";
  EXPECT_LE(right - left + 1, 80) << "the MP figures are squeezed across the groove";
  // The gains' lines (green words) in sight beside the ask box, where it stood before.
  const SDL_Rect gains_left{602, 470, 100, 60};
  EXPECT_GT(pixels_of(walk.pics[1].get(), gains_left, {0, 247, 0}), 20) << "the box covers the gains";
}

}  // namespace
}  // namespace ks2::test

namespace ks2::test {
namespace {

// The program's output once it holds `words` `times` times (60 s at most).
std::string until_said_times(const std::string& words, int times) {
  return "for i in $(seq 600); do [ \"$(grep -cF '" + words + "' /proc/$$/fd/1 2>/dev/null)\" -ge " +
         std::to_string(times) + " ] && break; sleep 0.1; done\n";
}

// A start sent after the running fight's end, before its scene has closed, and that next
// fight's round and end right behind it: the next fight opens when the first scene closes,
// plays what it was sent and ends, and the world comes back for good.
TEST(DevServerRunFightStart, TheNextFightsOwnEndSentBeforeTheFirstSceneClosesEndsIt) {
  const fs::path binary = fs::path(KS2_TEST_BINARY_DIR).parent_path() / "ks2";
  if (const auto why = xvfb_missing(binary)) {
    WALK_CANNOT_RUN() << *why;
  }
  DevWalk walk;
  walk.visitor = false;
  if (std::string why; !walk.start(why)) {
    WALK_CANNOT_RUN() << why;
  }
  const FightMarks marks;
  const fs::path &entered = marks.entered, &started = marks.started, &field = marks.field,
                 &played = marks.played;
  const auto push = [&](std::uint16_t op, std::uint16_t sub, core::Bytes body) {
    push_to(walk, ZAREDIR, {op, sub, std::move(body)});
  };
  const fight::Fighter me = fighter(0, ZAREDIR, "Zaredir", 1, proto::FIGHTER_CHARACTER, 100);
  const auto start = [&](std::uint32_t toad, const std::string& name) {
    push(proto::OP_ACTION, proto::SUB_FIGHT_START,
         fight::fighters_body(
             1, {fight::fighter_record(me),
                 fight::fighter_record(fighter(12, toad, name, 101, proto::FIGHTER_MONSTER, 50))}));
  };
  const auto won = [&](std::uint32_t gold) {
    fight::End end;
    end.mode = proto::END_VICTORY;
    end.hp = 100;
    end.exp = 240;
    end.gold = gold;
    push(proto::OP_ACTION, proto::SUB_FIGHT_END, fight::end_body(end));
  };
  auto server_side = std::async(std::launch::async, [&] {
    if (!wait_for_file(entered)) return false;
    start(TOAD, "Marsh Toad");
    core::write_atomic(started, "");
    if (!wait_for_file(field)) return false;
    won(35);
    start(SECOND_TOAD, "Second Toad");
    fight::Event blow;
    blow.src = ZAREDIR;
    blow.tgt = SECOND_TOAD;
    blow.cmd = proto::CMD_ATTACK;
    blow.damage = 50;
    blow.tgt_hp = 0;
    push(proto::OP_ACTION, proto::SUB_FIGHT_ROUND,
         fight::round_body(1, {fight::event_record(blow)}, proto::ROUND_DONE, 0, 0));
    won(20);
    core::write_atomic(played, "");
    return true;
  });
  walk.run(binary,
           ENTER + "sleep 2.0\n" + touch(entered) + until_file(started, 120) + "shot 3.0\n" + touch(field) +
               until_file(played, 120) + until_said_times(BACK_FROM_THE_FIGHT, 2) + "sleep 2.0\nshot 0.5\n",
           "devserver-fight-start.2");
  EXPECT_TRUE(server_side.get()) << walk.out;
  EXPECT_EQ(walk.status, 0) << walk.out;
  ASSERT_EQ(walk.pics.size(), 2u) << walk.out;
  for (const auto& p : walk.pics) {
    ASSERT_TRUE(p);
    EXPECT_GT(lattice_colours(p.get()), 20u);
  }
  const auto count = [&](const std::string& words) {
    std::size_t n = 0;
    for (std::size_t at = walk.out.find(words); at != std::string::npos; at = walk.out.find(words, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(count("the fight begins"), 2u) << walk.out;
  EXPECT_EQ(count(BACK_FROM_THE_FIGHT), 2u) << "the next fight never ended\n" << walk.out;
  // 0: the first field; 1: the world, no field.
  EXPECT_GT(lattice_differences(walk.pics[1].get(), walk.pics[0].get()), 200);
}

}  // namespace
}  // namespace ks2::test
