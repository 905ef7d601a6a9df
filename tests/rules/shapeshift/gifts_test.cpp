/*
 * Checks items that yield shapeshifting potions, which come in two kinds: a pick draws potions at
 * random from a list, and a bundle hands out a quantity of each one listed. The same gift entries
 * drive immediate use, containers that are emptied potion by potion, and the card text. For
 * containers a map of what is still held goes in and the updated map comes out with the result, so
 * the caller has to carry it from one take to the next.
 */
#include "rules/shapeshift/gifts.h"

#include <gtest/gtest.h>

#include "tests/rules/shapeshift/fixture.h"

namespace ks2::rules::shapeshift {
namespace {

using core::Json;
using Scripted = rng::Scripted;

class GiftsTest : public ShapesTest {
 protected:
  void SetUp() override {
    ShapesTest::SetUp();
    Json t = table();
    // Besides the plain cases, the entries cover a pool with a repeat, a text id and a dead
    // potion, picks that are zero, negative or huge, a bundle listing one potion twice, and gifts
    // that can yield nothing.
    t["gifts"] = Json{{"900", Json{{"pick", 1}, {"from", Json::array({5002, 5001, 5003})}}},
                      {"901", Json{{"pick", 3}, {"from", Json::array({5003, "5001", 5003, 5100})}}},
                      {"902", Json{{"each", Json::array({5002, 5001})}, {"qty", 3}}},
                      {"903", Json{{"each", Json::array({5003})}}},
                      {"904", Json{{"pick", 0}, {"each", Json::array({5004, 5004})}, {"qty", 2}}},
                      {"905", Json{{"pick", 2}, {"from", Json::array({5100})}}},
                      {"906", Json::object()},
                      {"907", Json{{"pick", -4}, {"from", Json::array({5001})}}},
                      {"908", Json{{"pick", 900000000}, {"from", Json::array({5001})}}},
                      {"909", Json{{"each", Json::array({5004, 5001})}}},
                      {"910", Json{{"each", Json::array({5100})}, {"qty", 0}}}};
    write(t);
  }
};

TEST_F(GiftsTest, OneUsesOutcome) {
  // Draws: below(3) per potion, from the pool in list order (5003, 5001, 5003; 5100 is no potion).
  Scripted draws{std::uint64_t{2}, std::uint64_t{1}, std::uint64_t{0}};
  // Positions 2, 1 and 0 draw 5003, 5001 and 5003. Equal potions are merged and the rows come in
  // id order, not in the order drawn.
  EXPECT_EQ(gift_rows(901, &draws), (std::vector<GiftRow>{{5001, 1}, {5003, 2}}));
  EXPECT_EQ(draws.calls(), (std::vector<std::string>{"below(3)", "below(3)", "below(3)"}));
  // A bundle keeps its list order and needs no random source.
  EXPECT_EQ(gift_rows(902), (std::vector<GiftRow>{{5002, 3}, {5001, 3}}));
  // Unlike drawn potions, repeated bundle entries stay separate rows.
  EXPECT_EQ(gift_rows(904), (std::vector<GiftRow>{{5004, 2}, {5004, 2}}));  // pick 0: a bundle
  EXPECT_TRUE(gift_rows(905).empty());                                      // nothing drawable
  EXPECT_TRUE(gift_rows(906).empty());
  EXPECT_TRUE(gift_rows(1).empty());
  Scripted once{std::uint64_t{0}};
  EXPECT_EQ(gift_rows(907, &once), (std::vector<GiftRow>{{5001, 1}}));  // a negative count draws once
  EXPECT_EQ(once.calls().size(), 1u);
  // A huge count is held to GIFT_PICK_MAX draws.
  std::vector<Scripted::Value> zeros(GIFT_PICK_MAX, std::uint64_t{0});
  Scripted many(zeros);
  EXPECT_EQ(gift_rows(908, &many), (std::vector<GiftRow>{{5001, GIFT_PICK_MAX}}));
  // Nothing is left in the script, so exactly GIFT_PICK_MAX draws were made.
  EXPECT_EQ(many.left(), 0u);
  // An empty entry is still a gift, as opposed to an id that is not in the table.
  EXPECT_NE(gift(906), nullptr);
  EXPECT_EQ(gift(1), nullptr);
}

TEST_F(GiftsTest, Containers) {
  struct Case {
    std::int64_t item;
    bool container;
  };
  // A gift is a container when it holds more than one potion: 900 and 903 yield just one, while
  // 909 holds one each of two kinds.
  for (const Case& c : {Case{900, false}, Case{901, true}, Case{902, true}, Case{903, false}, Case{904, true},
                        Case{906, false}, Case{909, true}, Case{1, false}}) {
    EXPECT_EQ(is_container(c.item), c.container) << c.item;
  }
  // A pick counts anonymous vials, since the potion is unknown until it is drawn.
  EXPECT_EQ(fresh_held(901), (Held{{"vials", 3}}));
  // A bundle counts by potion id, so the two entries for 5004 share one key and hold 2, not 4.
  EXPECT_EQ(fresh_held(904), (Held{{"5004", 2}}));
  EXPECT_TRUE(fresh_held(1).empty());
  EXPECT_EQ(container_rows(901), (std::vector<BoxRow>{{1, "a vial", 3}}));
  // Sorted by label: the species before the form.
  EXPECT_EQ(container_rows(909), (std::vector<BoxRow>{{5001, "Revavid Ezede", 1}, {5004, "Sea Serpent", 1}}));
  // Kinds that have run out keep their row with a count of 0.
  EXPECT_EQ(container_rows(909, {{"5001", 0}, {"5004", 0}}),
            (std::vector<BoxRow>{{5001, "Revavid Ezede", 0}, {5004, "Sea Serpent", 0}}));
  EXPECT_TRUE(container_rows(1).empty());
  EXPECT_EQ(display_name(5005), "Aquarius");
  EXPECT_EQ(display_name(5100), "?");
}

TEST_F(GiftsTest, Takes) {
  Scripted draw{std::uint64_t{1}};
  const Held one{{"vials", 1}};
  const Draw got = take(901, one, 1, &draw);
  // Position 1 of the pool is 5001. The last member is true because this take used up the last
  // vial.
  EXPECT_EQ(got, (Draw{5001, {{"vials", 0}}, true}));
  EXPECT_EQ(one, (Held{{"vials", 1}}));  // the map given is never changed
  // Taking from an empty flask yields nothing and does not report it as used up a second time.
  EXPECT_EQ(take(901, got.held, 1), (Draw{std::nullopt, {{"vials", 0}}, false}));
  // An empty map stands for an untouched container, so three vials appear. The choice for a vial
  // is 1, so 0 takes nothing.
  EXPECT_EQ(take(901, {}, 0), (Draw{std::nullopt, {{"vials", 3}}, false}));  // choice 0 on a flask
  // The container is finished once every count is 0. In the next case two of 5001 remain, so it is
  // not.
  EXPECT_EQ(take(902, {{"5002", 1}, {"5001", 0}}, 5002), (Draw{5002, {{"5001", 0}, {"5002", 0}}, true}));
  EXPECT_EQ(take(902, {{"5002", 1}, {"5001", 2}}, 5002), (Draw{5002, {{"5001", 2}, {"5002", 0}}, false}));
  EXPECT_EQ(take(902, {{"5002", 0}, {"5001", 2}}, 5002).potion, std::nullopt);
  EXPECT_EQ(take(902, {}, 5003).potion, std::nullopt);
  EXPECT_EQ(take(1, {}, 5001), (Draw{std::nullopt, {}, false}));
}

TEST_F(GiftsTest, CardLines) {
  // The forms in code-point order, joined by ", " and " or ".
  EXPECT_EQ(gift_label(900),
            "Opens into 1 Shapeshifting Potion drawn from Holy Dragon, Revavid Ezede or Zezar Odove");
  // Repeats in the pool are named once, and the dead potion is left out.
  EXPECT_EQ(gift_label(901), "Opens into 3 Shapeshifting Potions drawn from Holy Dragon or Revavid Ezede");
  EXPECT_EQ(gift_label(905), "Opens into 2 Shapeshifting Potions drawn from ?");
  // A bundle keeps its list order and names the grade when its potions share one. In 909 the
  // grades are 0 and 2, so none is named.
  EXPECT_EQ(gift_label(902), "Holds 3 grade-2 Shapeshifting Potions each of Zezar Odove and Revavid Ezede");
  EXPECT_EQ(gift_label(903), "Holds 1 grade-1 Shapeshifting Potion each of Holy Dragon");
  EXPECT_EQ(gift_label(909), "Holds 1 Shapeshifting Potion each of Vivaz Urivu and Revavid Ezede");
  // A quantity of 0 reads as 1, and "?" stands in when no potion is live.
  EXPECT_EQ(gift_label(910), "Holds 1 Shapeshifting Potion each of ?");
  EXPECT_EQ(gift_label(906), std::nullopt);
  EXPECT_EQ(gift_label(1), std::nullopt);
}

}  // namespace
}  // namespace ks2::rules::shapeshift
