#include "server/accounts/bag/xmas.h"

#include <gtest/gtest.h>

#include "rules/common/rng.h"
#include "rules/common/seasonal_christmas.h"
#include "rules/pets/pets.h"
#include "server/accounts/bag/counts.h"
#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;
namespace seasonal = rules::seasonal;

constexpr std::int64_t SNOW_EGG = 88001;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

struct Xmas : BagRig {
  // The catalog rows of the Christmas pieces and of one Christmas pet's egg, and that pet: the
  // gifts' and drops' pools resolve to them.
  void christmas_tables() {
    Json rows = Json::array({ks2::test::ItemTablesTest::entry(SNOW_EGG, "Snow Egg"),
                             ks2::test::ItemTablesTest::entry(seasonal::TREASURE_MAP, "Treasure Map")});
    for (const auto& [letter, piece] : seasonal::LETTER_PIECES)
      rows.push_back(ks2::test::ItemTablesTest::entry(piece, std::string("Letter ") + letter));
    for (const std::int64_t token : seasonal::XMAS_TOKENS)
      rows.push_back(ks2::test::ItemTablesTest::entry(token, "Xmas Token"));
    put_items("items.json", rows);
    put_json("pets.json",
             Json::parse(R"({"pets": [{"id": 9, "name": "Snowy", "tier": "christmas", "egg": 88001}]})"));
    rules::pets::reset_cache();
  }
  void TearDown() override {
    rules::pets::reset_cache();
    BagRig::TearDown();
  }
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

// Every draw at its lowest: every chance fires, every pool its first.
struct Lowest final : rules::rng::Source {
  double random() override { return 0.0; }
  std::uint64_t below(std::uint64_t) override { return 0; }
};

constexpr std::int64_t DODEZ = seasonal::DODEZ_NPC;
constexpr std::int64_t OTHER_NPC = 500;
// 2026-07-01 and 2026-12-20, 12:00 UTC: out of the Christmas season and inside it.
constexpr double OUT_OF_SEASON = 1782907200.0;
constexpr double IN_SEASON = 1797768000.0;

TEST_F(Xmas, APieceUsedFromTheBag) {
  Lowest dice;
  const auto use = [&](std::int64_t slot, std::optional<std::int64_t> talking) {
    return use_xmas_piece(*rig, id, CHAR, slot, talking, &dice);
  };
  // A slot without a Christmas piece is not the family's.
  bag() = Json::object();
  bag()["0"] = plain(RED, 1);
  EXPECT_EQ(use(0, DODEZ), std::nullopt);
  EXPECT_EQ(use(9, DODEZ), std::nullopt);
  // The letters put the map together only with every one of the fourteen.
  bag() = Json::object();
  pieces(0);
  bag()["0"] = plain(43001, 1);  // one M of the two
  const Json short_of_m = bag();
  EXPECT_EQ(use(1, std::nullopt)->told,
            (std::vector<std::string>{std::string(REFUSE_LETTERS_PREFIX) + "M."}));
  EXPECT_EQ(bag(), short_of_m);
  bag()["0"] = plain(43001, 2);
  EXPECT_EQ(use(1, std::nullopt)->told, (std::vector<std::string>{std::string(MAP_MADE)}));
  std::int64_t map_slot = -1;
  for (const auto& [k, e] : bag().items())
    if (e["type"] == seasonal::TREASURE_MAP) map_slot = std::stoll(k);
  ASSERT_GE(map_slot, 0);
  // The map is spent for a gift.
  const XmasTold gift = *use(map_slot, std::nullopt);
  ASSERT_EQ(gift.told.size(), 1u);
  EXPECT_TRUE(gift.told[0].starts_with("The map leads you to a Christmas gift: ")) << gift.told[0];
  EXPECT_FALSE(bag().contains(std::to_string(map_slot)) &&
               bag()[std::to_string(map_slot)]["type"] == seasonal::TREASURE_MAP);
}

TEST_F(Xmas, TokensCountOnlyWithXmasDodez) {
  christmas_tables();
  Lowest dice;
  bag() = Json::object();
  std::int64_t slot = 0;
  for (const std::int64_t t : seasonal::XMAS_TOKENS) bag()[std::to_string(slot++)] = plain(t, 1);
  const Json set = bag();
  struct Case {
    const char* name;
    std::optional<std::int64_t> talking;
  };
  for (const Case& c :
       {Case{"talking to nobody in reach", std::nullopt}, Case{"at another NPC", OTHER_NPC}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(use_xmas_piece(*rig, id, CHAR, 0, c.talking, &dice)->told,
              (std::vector<std::string>{std::string(ONLY_AT_DODEZ)}));
    EXPECT_EQ(bag(), set);
  }
  const XmasTold paid = *use_xmas_piece(*rig, id, CHAR, 0, DODEZ, &dice);
  EXPECT_TRUE(paid.told[0].starts_with("Xmas Dodez hands you a Christmas gift: ")) << paid.told[0];
  for (const std::int64_t t : seasonal::XMAS_TOKENS) EXPECT_EQ(count_items_bag(live(), t), 0) << t;
  // The lowest draws find the gift's rare egg: told to everyone in play.
  ASSERT_EQ(paid.announced.size(), 1u);
  EXPECT_TRUE(paid.announced[0].starts_with("Ab found ")) << paid.announced[0];
  // One token alone is no set.
  bag()["0"] = plain(seasonal::XMAS_TOKENS[0], 1);
  EXPECT_EQ(use_xmas_piece(*rig, id, CHAR, 0, DODEZ, &dice)->told,
            (std::vector<std::string>{std::string(NO_TOKEN_SET)}));
  EXPECT_EQ(count_items_bag(live(), seasonal::XMAS_TOKENS[0]), 1);
}

TEST_F(Xmas, GreetingsStartAnHourOfLuck) {
  bag() = Json::object();
  bag()["4"] = plain(seasonal::XMAS_GREETINGS, 1);
  EXPECT_EQ(use_xmas_piece(*rig, id, CHAR, 4, std::nullopt)->told,
            (std::vector<std::string>{std::string(LUCK_STARTED)}));
  EXPECT_FALSE(bag().contains("4"));
  EXPECT_EQ(live()[std::string(seasonal::LUCK_FIELD)],
            rig->now() + static_cast<double>(seasonal::LUCK_SECONDS));
}

TEST_F(Xmas, AWonWildFightRollsOnlyInTheSeason) {
  christmas_tables();
  Lowest dice;
  bag() = Json::object();
  rig.advance(OUT_OF_SEASON - rig->now());
  EXPECT_EQ(xmas_wild_win(*rig, id, CHAR, &dice), XmasTold{});
  EXPECT_TRUE(bag().empty());
  rig.advance(IN_SEASON - rig->now());
  const XmasTold got = xmas_wild_win(*rig, id, CHAR, &dice);
  ASSERT_EQ(got.told.size(), 1u);
  EXPECT_TRUE(got.told[0].starts_with("A Christmas find drops: ")) << got.told[0];
  EXPECT_FALSE(bag().empty());
  EXPECT_EQ(xmas_wild_win(*rig, id, 77, &dice), XmasTold{});
}

}  // namespace
}  // namespace ks2::server::accounts
