/*
 * Checks how a monster's name leads to the potion a tripod drops. Names are reduced to a norm form
 * and looked up in the forms table, one resolved candidate is drawn, and a weighted draw then
 * picks among its grades. A scripted random source supplies the numbers and records the calls, so
 * the tests fix the order and number of draws as well as the result. The last test covers the pool
 * descriptions that select potions by grade, kind or id.
 */
#include "rules/shapeshift/forms.h"

#include <gtest/gtest.h>

#include "tests/rules/shapeshift/fixture.h"

namespace ks2::rules::shapeshift {
namespace {

using core::Json;
using Scripted = rng::Scripted;
using Weights = std::map<std::int64_t, double>;

class FormsTest : public ShapesTest {
 protected:
  void SetUp() override {
    ShapesTest::SetUp();
    t = table();
    // The entries are chosen for their edges: a potion id given as text, a key that is not in norm
    // form, an entry with nothing in it and one with content but no grades.
    t["forms"] = Json{{"zezarodove", Json{{"grades", Json{{"1", 5201}, {"2", 5002}, {"4", "5200"}}}}},
                      {"holydragon", Json{{"grades", Json{{"1", 5003}}}}},
                      {"snakedemon", Json{{"grades", Json{{"2", 5002}}}}},
                      {"Zezar Odove", Json{{"grades", Json{{"1", 1}}}}},
                      {"empty", Json::object()},
                      {"note", Json{{"note", 1}}}};
    write(t);
  }
  // Kept as a member so that a test can edit the table and write it again with a later stamp.
  Json t;
};

TEST_F(FormsTest, NamesResolveThroughTheirNormForm) {
  // The raw key "Zezar Odove" has no grade 2, so this passes only if the norm key is the one that
  // is read.
  EXPECT_EQ(form_for("Zezar Odove")->grades.at(2), 5002);
  // Case, the space and the trailing digit all fall away in the norm form.
  EXPECT_EQ(form_for("ZEZAR ODOVE 2")->grades.at(4), 5200);
  EXPECT_EQ(form_for("snake-demon")->grades.at(2), 5002);
  EXPECT_EQ(form_for("Nobody"), nullptr);
  // The table counts all six entries, even the one whose key no norm form can equal.
  EXPECT_EQ(forms().size(), 6u);
  EXPECT_EQ(tier_of(1), "basic");
  EXPECT_EQ(tier_of(3), "intermediate");
  EXPECT_EQ(tier_of(5), "best");
  EXPECT_EQ(tier_of(6), std::nullopt);
}

TEST_F(FormsTest, TripodWeights) {
  const Weights four = tripod_weights({1, 2, 3, 4});
  // The tiers weigh 50, 30 and 20. Grades 2 and 3 share the middle one 5 to 2, so grade 2 gets 0.3
  // * 5/7 = 0.214.
  EXPECT_EQ(four, (Weights{{1, 0.5}, {2, 0.21428571428571427}, {3, 0.08571428571428572}, {4, 0.2}}));
  EXPECT_EQ(tripod_weights({1}), (Weights{{1, 1.0}}));
  EXPECT_EQ(tripod_weights({1, 2, 3, 4, 5}),
            (Weights{{1, 0.5}, {2, 0.21428571428571427}, {3, 0.08571428571428572}, {4, 0.16}, {5, 0.04}}));
  // Only tiers with a grade present count, and their chances are scaled to sum to 1: 30 and 20
  // become 0.6 and 0.4.
  EXPECT_EQ(tripod_weights({2, 5}), (Weights{{2, 0.6}, {5, 0.4}}));
  EXPECT_EQ(tripod_weights({3}), (Weights{{3, 1.0}}));
  // Grades that belong to no tier share evenly.
  EXPECT_EQ(tripod_weights({6, 7}), (Weights{{6, 0.5}, {7, 0.5}}));
  EXPECT_TRUE(tripod_weights({}).empty());
  // A replacing table: grade 3 in two tiers collects both shares; a tier of chance 0 adds 0.0.
  t["knobs"] = Json{
      {"tripod_tiers", Json::array({Json{{"tier", "a"}, {"chance", 30}, {"grades", Json{{"3", 1}}}},
                                    Json{{"tier", "b"}, {"chance", 10}, {"grades", Json{{"3", 1}, {"1", 1}}}},
                                    Json{{"tier", "c"}, {"chance", -5}, {"grades", Json{{"2", 1}}}}})}};
  write(t, 2);
  // The chance of -5 counts as 0, so the total is 40. Grade 3 gets 30/40 plus half of 10/40, which
  // is 35/40, and grade 1 gets the other half.
  EXPECT_EQ(tripod_weights({1, 2, 3}), (Weights{{3, 35.0 / 40.0}, {1, 5.0 / 40.0}, {2, 0.0}}));
  EXPECT_EQ(tier_of(2), "c");
}

TEST_F(FormsTest, TheTripodsDraw) {
  // The script feeds the draws, and calls lists what must be asked of the source, in order.
  struct Case {
    std::vector<std::string> names;
    std::vector<Scripted::Value> script;
    std::optional<std::int64_t> potion;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases{
      // One candidate: position 0, then r against {1: .5, 2: .214..., 4: .2...} (grade 3 absent).
      {{"Zezar Odove"}, {std::uint64_t{0}, 0.49}, 5201, {"below(1)", "random()"}},
      {{"Zezar Odove"}, {std::uint64_t{0}, 0.5}, 5002, {"below(1)", "random()"}},
      {{"Zezar Odove"}, {std::uint64_t{0}, 0.99}, 5200, {"below(1)", "random()"}},
      // Duplicates count: three candidates, the third is the Holy Dragon.
      {{"Zezar Odove", "Zezar Odove", "Holy Dragon"},
       {std::uint64_t{2}, 0.9},
       5003,
       {"below(3)", "random()"}},
      // Nothing resolves: the source is never asked.
      {{"Nobody", "Else"}, {}, std::nullopt, {}},
      // An empty entry is no candidate: the source is never asked, and beside the Zezar
      // Odove every draw is the Zezar Odove's.
      {{"empty"}, {}, std::nullopt, {}},
      {{"empty", "Zezar Odove"}, {std::uint64_t{0}, 0.1}, 5201, {"below(1)", "random()"}},
      // The chosen form has no grades: one choice and no random().
      {{"note"}, {std::uint64_t{0}}, std::nullopt, {"below(1)"}},
  };
  for (const Case& c : cases) {
    Scripted source(c.script);
    EXPECT_EQ(drop_for(c.names, &source), c.potion) << c.names.front();
    EXPECT_EQ(source.calls(), c.calls) << c.names.front();
  }
  // The no-drop list matches the norm form only.
  t["knobs"] = Json{{"tripod_no_drop", Json::array({"zezarodove", "Holy Dragon"})}};
  write(t, 3);
  EXPECT_TRUE(no_drop("Zezar Odove"));
  EXPECT_FALSE(no_drop("Holy Dragon"));
  Scripted source{std::uint64_t{0}, 0.1};
  // The barred name leaves before the draw, so position 0 is now the Holy Dragon.
  EXPECT_EQ(drop_for({"Zezar Odove", "Holy Dragon"}, &source), 5003);
  Scripted none{};
  EXPECT_EQ(drop_for({"Zezar Odove"}, &none), std::nullopt);
}

TEST_F(FormsTest, Pools) {
  using Ids = std::vector<std::int64_t>;
  EXPECT_EQ(pool(Json{{"grade", 2}}), (Ids{5001, 5002}));
  // A grade of 0 adds nothing here, or 5004 and 5005 would appear. The listed grades are taken in
  // turn, and text is read as a number.
  EXPECT_EQ(pool(Json{{"grade", 0}, {"grades", Json::array({2, "1"})}}), (Ids{5001, 5002, 5003, 5201}));
  // A grade listed twice puts its potions in twice, which doubles their weight in a draw.
  EXPECT_EQ(pool(Json{{"grades", Json::array({1, 1})}}), (Ids{5003, 5003, 5201, 5201}));
  EXPECT_EQ(pool("saint"), (Ids{5005, 5004, 5005}));
  EXPECT_EQ(pool(Json{{"kind", "saint"}}), pool("saint"));
  // An empty id list does not count as a choice, so the kind decides.
  EXPECT_EQ(pool(Json{{"ids", Json::array()}, {"kind", "saint"}}), pool("saint"));
  // Order and repeats are kept, while 5100 is dropped because it is no live potion.
  EXPECT_EQ(pool(Json{{"ids", Json::array({5003, "5001", 5100, 5003})}}), (Ids{5003, 5001, 5003}));
  EXPECT_EQ(pool(Json::array({5002, 9})), (Ids{5002}));
  EXPECT_TRUE(pool(Json::object()).empty());
  EXPECT_TRUE(pool(7).empty());
  EXPECT_TRUE(pool("grade").empty());
}

}  // namespace
}  // namespace ks2::rules::shapeshift
