/*
 * Checks that a character's spot is clamped, stored and read back, and that a refused move changes
 * nothing. The table's rows share one store, so a refused row must still read the spot the last
 * accepted row left. After the table come an unknown character and a stored spot without its
 * fields.
 */
#include "server/accounts/character/location.h"

#include <gtest/gtest.h>

#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;

struct Location : ::testing::Test {
  Rig rig;
  std::string id = identity('a');
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
};

TEST_F(Location, ClampsAndKeepsAGoodSpot) {
  EXPECT_FALSE(location_for(*rig, id, 2));  // never moved
  struct Case {
    std::int64_t map, x, y;
    std::optional<Json> want;  // nothing: refused, the earlier spot stays
  };
  const std::vector<Case> cases = {
      {3, 100, 200, Json{{"map", 3}, {"x", 100}, {"y", 200}}},
      {4, -5, 70000, Json{{"map", 4}, {"x", 0}, {"y", 65535}}},
      {5, 70000, -5, Json{{"map", 5}, {"x", 65535}, {"y", 0}}},
      {0, 1, 1, std::nullopt},
      {-3, 1, 1, std::nullopt},
  };
  Json last;
  for (const Case& k : cases) {
    // Lets the save asked for by the row before go out, so that pending() below answers for this
    // row's call alone.
    rig.advance(10.0);
    const Json* r = set_location(*rig, id, 2, k.map, k.x, k.y);
    EXPECT_EQ(r != nullptr, k.want.has_value()) << k.map;
    // The answer is the character's record as the store now holds it.
    if (r) {
      EXPECT_EQ(r, rig->peek(id, 2)) << k.map;
    }
    EXPECT_EQ(rig->pending(), k.want.has_value()) << k.map;
    if (k.want) last = *k.want;
    EXPECT_EQ(*location_for(*rig, id, 2), last) << k.map;
  }
  Json copy = *location_for(*rig, id, 2);
  copy["x"] = 1;
  EXPECT_EQ((*location_for(*rig, id, 2))["x"], 65535);
  EXPECT_FALSE(set_location(*rig, id, 9, 1, 1, 1));
  EXPECT_FALSE(location_for(*rig, id, 9));
  // A spot without map, x and y reads as no spot at all, the same answer as for a character that
  // never moved.
  rig->accounts()[id][0]["location"] = Json::object();
  EXPECT_FALSE(location_for(*rig, id, 2));
}

}  // namespace
}  // namespace ks2::server::accounts
