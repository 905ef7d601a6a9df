#include "server/world/players.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "proto/codes.h"
#include "proto/messages.h"
#include "rules/vendor_wire.h"

namespace ks2::server::world {
namespace {

Player at(std::int64_t id, std::string name, std::int64_t map) {
  return {.character = id, .account = id * 10, .name = std::move(name), .spot = {map, 5, 5}};
}

Push line(std::uint8_t b) {
  return {.op = 0x0A, .sub = 0x01, .body = {b}};
}

TEST(WorldPlayers, ACharacterStaysInPlayUntilItsLastConnectionLeaves) {
  Players world;
  EXPECT_TRUE(world.enter(at(1, "Ada", 100)));
  world.find(1)->party = 7;
  EXPECT_FALSE(world.enter(at(1, "Ada", 101)));  // a second connection keeps the party
  EXPECT_EQ(world.find(1)->party, 7);
  EXPECT_EQ(world.find(1)->spot.map, 101);
  EXPECT_FALSE(world.leave(1));
  EXPECT_TRUE(world.in_play(1));
  EXPECT_TRUE(world.leave(1));
  EXPECT_FALSE(world.in_play(1));
  EXPECT_FALSE(world.leave(1));  // leaving twice is harmless
}

TEST(WorldPlayers, PushesReachWhomTheyNameAndNothingWaitsForOneOutOfPlay) {
  Players world;
  world.enter(at(1, "Ada", 100));
  world.enter(at(2, "Bo", 100));
  world.enter(at(3, "Cy", 200));
  world.push_map(100, line(1), 1);
  world.push_all(line(2), 3);
  world.push(4, line(3));  // nobody: dropped
  world.push(3, line(4));
  EXPECT_EQ(world.take(1), (std::vector{line(2)}));
  EXPECT_EQ(world.take(2), (std::vector{line(1), line(2)}));
  EXPECT_EQ(world.take(3), (std::vector{line(4)}));
  EXPECT_TRUE(world.take(2).empty());  // taken once
  world.push(3, line(5));
  world.leave(3);
  world.enter(at(3, "Cy", 200));
  EXPECT_TRUE(world.take(3).empty());  // what waited left with it
}

// A shop stands where it was opened: a move to another map, a step on its own map, a fight
// and a second connection entering elsewhere close it, telling its keeper the close and its
// own shop closed; a move onto the spot it stands on keeps it, as do the end of a fight and
// a second connection entering on that spot.
TEST(WorldPlayers, AShopClosesWhenItsKeeperLeavesItsSpot) {
  const Push closed{.op = proto::OP_WORLD,
                    .sub = proto::SUB_VENDOR_ANSWER,
                    .body = rules::vendor::answer_body({proto::VENDOR_CLOSED, 0, ""})};
  const Push mine{.op = proto::OP_WORLD, .sub = proto::SUB_VENDOR_MINE, .body = mine_body(nullptr)};
  const struct {
    const char* what;
    std::function<void(Players&)> change;
    bool closes;
  } cases[] = {
      {"a scroll to another map",
       [](Players& w) {
         w.move(1, {38, 5, 5}, 1.0);
       },
       true},
      {"a step on its map",
       [](Players& w) {
         w.move(1, {100, 6, 5}, 1.0);
       },
       true},
      {"a fight", [](Players& w) { w.set_fight(1, 4); }, true},
      {"a second connection elsewhere", [](Players& w) { w.enter(at(1, "Ada", 101)); }, true},
      {"a second connection on its spot", [](Players& w) { w.enter(at(1, "Ada", 100)); }, false},
      {"the spot it stands on",
       [](Players& w) {
         w.move(1, {100, 5, 5}, 1.0);
       },
       false},
      {"no fight", [](Players& w) { w.set_fight(1, std::nullopt); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Players world;
    world.enter(at(1, "Ada", 100));
    world.find(1)->stall = Stall{"Ada's", {{0, 7001, 1, 5}}, {}};
    c.change(world);
    EXPECT_EQ(world.find(1)->stall.has_value(), !c.closes);
    EXPECT_EQ(world.stall(1) != nullptr, !c.closes);
    EXPECT_EQ(world.take(1), (c.closes ? std::vector{closed, mine} : std::vector<Push>{}));
  }
}

TEST(WorldPlayers, LooksUpByMapPartyAndWholeName) {
  Players world;
  world.enter(at(3, "Cy", 200));
  world.enter(at(1, "Ada", 100));
  world.enter(at(2, "Bo", 100));
  world.find(2)->party = 9;
  world.find(3)->party = 9;
  world.move(3, {100, 1, 2}, 4.0);
  EXPECT_EQ(world.on_map(100), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(world.in_party(9), (std::vector<std::int64_t>{2, 3}));
  ASSERT_NE(world.named("Bo"), nullptr);
  EXPECT_EQ(world.named("Bo")->character, 2);
  EXPECT_EQ(world.named("B"), nullptr);
  EXPECT_EQ(world.named(""), nullptr);
  EXPECT_EQ(world.find(3)->moved_at, 4.0);
}

TEST(WorldPlayers, TheMapsFollowEveryEntryMoveAndLeaving) {
  Players world;
  world.enter(at(1, "Ada", 100));
  world.enter(at(2, "Bo", 100));
  world.enter(at(2, "Bo", 200));  // its second connection stands it elsewhere
  world.move(1, {300, 1, 1}, 1.0);
  world.move(1, {300, 2, 2}, 2.0);  // a step on the same map
  world.enter(at(3, "Cy", 300));
  EXPECT_TRUE(world.on_map(100).empty());
  EXPECT_EQ(world.on_map(200), (std::vector<std::int64_t>{2}));
  EXPECT_EQ(world.on_map(300), (std::vector<std::int64_t>{1, 3}));
  world.leave(2);  // one of its two connections: still there
  EXPECT_EQ(world.on_map(200), (std::vector<std::int64_t>{2}));
  world.leave(2);
  world.leave(3);
  EXPECT_TRUE(world.on_map(200).empty());
  EXPECT_EQ(world.on_map(300), (std::vector<std::int64_t>{1}));
  world.push_map(300, line(1));
  world.push_map(200, line(2));  // nobody there now
  EXPECT_EQ(world.take(1), (std::vector{line(1)}));
}

// The frames a request answers and the frames other players left for its character, put in
// the order they were made: by the numbers the players in play gave what they left, and the
// moments the answers were marked with.
TEST(WorldPlayers, WhatWaitedGoesAmongTheAnswersAsItWasMade) {
  Players world;
  world.enter(at(1, "Ada", 100));
  world.enter(at(2, "Bo", 100));
  const std::uint64_t first = world.made() + 1;  // an answer made before anything is left
  world.push(1, line(10));
  world.push_map(100, line(11), 2);
  const std::uint64_t second = world.made() + 1;
  world.push_all(line(12));
  const std::vector<Push> waiting = world.take(1);
  ASSERT_EQ(waiting, (std::vector{line(10), line(11), line(12)}));
  const auto answer = [](std::uint8_t b, std::uint64_t made) {
    Push p = line(b);
    p.made = made;
    return p;
  };
  struct Case {
    std::string name;
    std::vector<Push> answers;
    std::vector<std::uint8_t> sent;
  };
  const std::vector<Case> cases = {
      {"an answer made before anything waited goes first", {answer(1, first)}, {1, 10, 11, 12}},
      {"what was left before an answer goes before it", {answer(1, second)}, {10, 11, 1, 12}},
      {"between two hand-offs", {answer(1, first), answer(2, second)}, {1, 10, 11, 2, 12}},
      {"one of no known moment goes as the next known",
       {answer(1, 0), answer(2, second)},
       {10, 11, 1, 2, 12}},
      {"and after everything when none is known", {answer(1, first), answer(2, 0)}, {1, 10, 11, 12, 2}},
      {"no answer", {}, {10, 11, 12}},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> sent;
    for (const Push& p : in_order(c.answers, waiting)) sent.push_back(p.body[0]);
    EXPECT_EQ(sent, c.sent) << c.name;
  }
  EXPECT_EQ(in_order(std::vector{answer(1, first)}, std::vector<Push>{}), (std::vector{line(1)}));
}

TEST(WorldPlayers, ARecordStillWaitingIsReplacedByTheNextOfItsCharacter) {
  // Steps on receiver 1 (the others, 2 to 4, stand on its map): 'h' a record of `who` left
  // for it, 'm' a record of `who` told to the map, 'g' a gone frame of `who`, 'l' another
  // frame, 'L' `who` leaves play, 'E' `who` enters it, 't' a take whose frames are read.
  struct Step {
    char kind;
    std::int64_t who = 0;
    char tag = 'a';
  };
  struct Case {
    std::string name;
    std::vector<Step> steps;
    std::vector<std::string> read;  // the last take's frames
  };
  const std::vector<Case> cases = {
      {"a newer record takes the place of the one waiting",
       {{'h', 2, 'a'}, {'l', 0, 'x'}, {'h', 2, 'b'}},
       {"H2b", "Lx"}},
      {"each character keeps its own",
       {{'m', 2, 'a'}, {'m', 3, 'a'}, {'m', 2, 'b'}, {'m', 3, 'b'}},
       {"H2b", "H3b"}},
      {"a gone frame between two records: the newest record stands for all three",
       {{'h', 2, 'a'}, {'g', 2}, {'m', 2, 'b'}, {'m', 2, 'c'}},
       {"H2c"}},
      {"a gone frame after a record takes its place", {{'h', 2, 'a'}, {'l', 0, 'x'}, {'g', 2}}, {"G2", "Lx"}},
      {"another's gone frame changes nothing", {{'h', 2, 'a'}, {'g', 3}, {'h', 2, 'b'}}, {"H2b", "G3"}},
      {"a record after a take waits anew", {{'h', 2, 'a'}, {'t'}, {'h', 2, 'b'}}, {"H2b"}},
      {"one that left play and came back before a take: its newest record stands for the rest",
       {{'h', 2, 'a'}, {'L', 2}, {'g', 2}, {'E', 2}, {'h', 2, 'b'}},
       {"H2b"}},
      {"a newcomer in a seat let go is a character of its own",
       {{'h', 2, 'a'}, {'L', 2}, {'E', 4}, {'h', 4, 'a'}},
       {"H2a", "H4a"}},
  };
  const auto here = [](std::int64_t who, char tag) {
    return Push{.op = proto::OP_WORLD,
                .sub = proto::SUB_PLAYER_HERE,
                .body = core::Bytes{static_cast<std::uint8_t>(who), 0, 0, 0, static_cast<std::uint8_t>(tag)}};
  };
  const auto read = [](const std::vector<Push>& frames) {
    std::vector<std::string> out;
    for (const Push& p : frames) {
      if (p.sub == proto::SUB_PLAYER_HERE)
        out.push_back("H" + std::to_string(p.body[0]) + static_cast<char>(p.body[4]));
      if (p.sub == proto::SUB_PLAYER_GONE) out.push_back("G" + std::to_string(p.body[0]));
      if (p.op == 0x0A) out.push_back(std::string("L") + static_cast<char>(p.body[0]));
    }
    return out;
  };
  for (const Case& c : cases) {
    Players world;
    for (std::int64_t id = 1; id <= 3; ++id) world.enter(at(id, "P" + std::to_string(id), 100));
    std::vector<Push> last;
    for (const Step& s : c.steps) {
      switch (s.kind) {
        case 'h':
          world.push(1, here(s.who, s.tag));
          break;
        case 'm':
          world.push_map(100, here(s.who, s.tag), s.who);
          break;
        case 'g':
          world.push(1, {.op = proto::OP_WORLD,
                         .sub = proto::SUB_PLAYER_GONE,
                         .body = core::Bytes{static_cast<std::uint8_t>(s.who), 0, 0, 0}});
          break;
        case 'l':
          world.push(1, line(static_cast<std::uint8_t>(s.tag)));
          break;
        case 'L':
          world.leave(s.who);
          break;
        case 'E':
          world.enter(at(s.who, "P" + std::to_string(s.who), 100));
          break;
        case 't':
          world.take(1);
          break;
      }
    }
    const std::vector<Push> frames = world.take(1);
    EXPECT_EQ(read(frames), c.read) << c.name;
    EXPECT_TRUE(std::ranges::is_sorted(frames, {}, &Push::made)) << c.name;  // still in the order made
  }
}

}  // namespace
}  // namespace ks2::server::world
