#include "server/world/players.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

}  // namespace
}  // namespace ks2::server::world
