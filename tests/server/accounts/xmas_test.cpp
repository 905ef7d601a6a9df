#include "server/accounts/xmas.h"

#include <gtest/gtest.h>

#include "rules/common/seasonal_christmas.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace seasonal = rules::seasonal;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

struct Xmas : BagRig {
  // Every piece in full from slot `from` up, one stack each, `extra` more of each.
  void pieces(std::int64_t from, std::int64_t extra = 0) {
    for (const auto& [piece, needed] : seasonal::letters_needed())
      bag()[std::to_string(from++)] = plain(piece, needed + extra);
  }
};

TEST_F(Xmas, MissingLetters) {
  struct Case {
    const char* name;
    std::int64_t r_pieces;  // -1: no pieces at all
    std::string want;
  };
  const std::vector<Case> cases{
      {"no pieces at all", -1, "You still need the letters: M E R R Y C H R I S T M A S."},
      {"two R pieces, the rest in full", 2, "You still need the letters: R."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    bag() = Json::object();
    if (c.r_pieces >= 0) {
      pieces(0);
      bag()["2"] = plain(43003, c.r_pieces);
    }
    const Json before = bag();
    const auto saves_before = saves();
    EXPECT_EQ(combine_xmas_map(*rig, id, CHAR), c.want);
    EXPECT_EQ(bag(), before);
    EXPECT_EQ(saves(), saves_before);
  }
  EXPECT_EQ(combine_xmas_map(*rig, id, 99), "No such character.");
}

TEST_F(Xmas, MapRoom) {
  // Extra pieces stay.
  bag() = Json::object();
  pieces(0, 1);
  EXPECT_EQ(combine_xmas_map(*rig, id, CHAR), "");
  EXPECT_EQ(bag()["0"], plain(43001, 1));
  std::int64_t maps = 0;
  for (const auto& [k, e] : bag().items())
    if (e["type"] == seasonal::TREASURE_MAP) ++maps;
  EXPECT_EQ(maps, 1);
  // A full bag whose piece stacks the map empties: the map lands in a freed slot.
  fill(96);
  pieces(0);
  EXPECT_EQ(combine_xmas_map(*rig, id, CHAR), "");
  EXPECT_EQ(bag()["0"]["type"], seasonal::TREASURE_MAP);
  // A full bag whose every piece stack keeps one: refused, every piece still there.
  fill(96);
  pieces(0, 1);
  const Json full = bag();
  EXPECT_EQ(combine_xmas_map(*rig, id, CHAR), "Inventory is full, please make space.");
  EXPECT_EQ(bag(), full);
}

TEST_F(Xmas, TokenSet) {
  bag() = Json::object();
  std::int64_t slot = 0;
  for (std::size_t i = 0; i + 1 < seasonal::XMAS_TOKENS.size(); ++i)
    bag()[std::to_string(slot++)] = plain(seasonal::XMAS_TOKENS[i], 5);
  const Json four = bag();
  EXPECT_FALSE(take_xmas_set(*rig, id, CHAR));
  EXPECT_EQ(bag(), four);
  bag()[std::to_string(slot++)] = plain(seasonal::XMAS_TOKENS.back(), 1);
  bag()[std::to_string(slot++)] = plain(seasonal::XMAS_TOKENS[0], 9);  // the larger stack gives
  EXPECT_TRUE(take_xmas_set(*rig, id, CHAR));
  EXPECT_EQ(bag()["0"], plain(seasonal::XMAS_TOKENS[0], 5));
  EXPECT_EQ(bag()["5"], plain(seasonal::XMAS_TOKENS[0], 8));
  EXPECT_EQ(bag()["1"], plain(seasonal::XMAS_TOKENS[1], 4));
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_FALSE(take_xmas_set(*rig, id, 99));
}

}  // namespace
}  // namespace ks2::server::accounts
