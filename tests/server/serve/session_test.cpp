#include "server/serve/session.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace ks2::server::serve {
namespace {

// The session holds who the connection is and nothing else: its members are listed here
// one by one (a member added breaks the binding below), and none is game state: no bag,
// purse, figure or spot (the stall listings it was shown are what its buyer saw). A convenience store's visit
// lasts its while and goes with the character.
TEST(Session, HoldsOnlyWhoTheConnectionIs) {
  static_assert(std::is_aggregate_v<Session>);
  Session s;
  auto& [stage, account, identity, character, talk, fight, store_visit, peer, device, remember,
         refused_passwords, shown_stalls] = s;
  static_assert(std::is_same_v<decltype(stage), Stage>);
  static_assert(std::is_same_v<decltype(account), std::optional<std::int64_t>>);
  static_assert(std::is_same_v<decltype(identity), std::string>);
  static_assert(std::is_same_v<decltype(character), std::optional<std::int64_t>>);
  static_assert(std::is_same_v<decltype(talk), std::optional<std::int64_t>>);
  static_assert(std::is_same_v<decltype(fight), std::optional<std::int64_t>>);
  static_assert(std::is_same_v<decltype(store_visit), std::optional<Session::StoreVisit>>);
  static_assert(std::is_same_v<decltype(peer), std::string>);
  static_assert(std::is_same_v<decltype(device), std::string>);
  static_assert(std::is_same_v<decltype(remember), bool>);
  static_assert(std::is_same_v<decltype(refused_passwords), int>);
  static_assert(std::is_same_v<decltype(shown_stalls), world::ShownStalls>);
  EXPECT_EQ(stage, Stage::Hello);
  EXPECT_FALSE(character);
  s.character = 7;
  s.talk = 342;
  s.fight = 1;
  s.store_visit = Session::StoreVisit{2, 120.0};
  s.shown_stalls.note(9, {{0, 3, 20, core::Json{{"type", 21060}}}});
  EXPECT_EQ(s.visiting(119.0), 2);
  EXPECT_FALSE(s.visiting(120.0)) << "the visit is over at its end";
  s.leave_character();
  EXPECT_FALSE(s.character || s.talk || s.fight || s.store_visit);
  EXPECT_TRUE(s.shown_stalls.empty()) << "what the character was shown goes with it";
  EXPECT_EQ(stage_name(Stage::World), "world");
}

}  // namespace
}  // namespace ks2::server::serve
