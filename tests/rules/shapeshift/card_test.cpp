/*
 * Checks the text a potion's card shows and the link that lets the general item rules recognise
 * shapeshifting items. Card lines are built from the shared shapes table, with the caller's own
 * function wording each bonus. The item rules hold their shape hooks in global state, so the tests
 * clear that state before relying on it and again afterwards.
 */
#include "rules/shapeshift/card.h"

#include <gtest/gtest.h>

#include "rules/items/card.h"
#include "rules/items/effects.h"
#include "tests/rules/shapeshift/fixture.h"

namespace ks2::rules::shapeshift {
namespace {

using core::Json;

TEST(ShapeArticle, FollowsTheFirstLetter) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"Vivaz Urivu", "a Vivaz Urivu"},  // a consonant letter, whatever the sound
      {"Revavid Ezede", "a Revavid Ezede"},
      {"Aquarius", "Aquarius"},
      {"Centaur King", "Centaur King"},
      {"aquarius", "an aquarius"},  // the named forms match with case
      {"Male Goblin", "Male Goblin"},
      {"male goblin", "male goblin"},
      {"FEMALE Imp", "FEMALE Imp"},
      {"Males", "a Males"},
      {"Urchin", "an Urchin"},
      {"Yeti", "a Yeti"},
      {"Hound", "a Hound"},
      {"Ogre", "an Ogre"},
      {"", ""},
      {"   ", "   "},
  };
  // The first letter decides between "a" and "an". Some names take no article: Aquarius and
  // Centaur King in that exact case, and forms whose first word is Male or Female in any case.
  // "Males" is another word, so it gets its article.
  for (const auto& [form, shown] : cases) EXPECT_EQ(article(form), shown) << form;
}

// Words a bonus for the expected lines. The minus sign comes from the number itself, and a key
// missing from the map throws, so a new stat in the table needs a name here.
std::string label(const std::string& key, std::int64_t amount) {
  static const std::map<std::string, std::string> names{
      {"hp_pct", "Health"}, {"mp_pct", "Mana"}, {"atk_pct", "Attack"}, {"atk", "Attack"}};
  const bool pct = key.ends_with("_pct");
  return (amount >= 0 ? "+" : "") + std::to_string(amount) + (pct ? "%" : "") + " " + names.at(key);
}

class ShapeCardTest : public ShapesTest {
 protected:
  void TearDown() override {
    // The installed hooks outlive a test, so they are cleared before the base class takes the data
    // folder away.
    items::set_shape_rules({});
    ShapesTest::TearDown();
  }
};

TEST_F(ShapeCardTest, CardLines) {
  Json t = table();
  t["potions"]["5004"]["stats"] = Json{{"mp_pct", 10}};
  t["potions"]["5005"]["grade"] = 3;
  write(t);
  // The stats come first in their written order, then the flat bonus. The 300 minutes are the
  // default, as neither the environment nor a knob sets a duration.
  EXPECT_EQ(card_lines(5001, label),
            (std::vector<std::string>{"Transforms you into a Revavid Ezede for 300 minutes", "Grade 2",
                                      "+5% Health", "+3% Attack", "+200 Attack"}));
  {
    // The minutes shown are cut, not rounded: 90.5 reads 90 and 0.5 below reads 0. Potion 5004 has
    // no grade, so it gets no grade line.
    test::ScopedEnv env("KS2_SHAPE_MINUTES", "90.5");
    EXPECT_EQ(card_lines(5004, label),
              (std::vector<std::string>{"Transforms you into a Vivaz Urivu for 90 minutes", "+10% Mana"}));
  }
  {
    test::ScopedEnv env("KS2_SHAPE_MINUTES", "0.5");
    EXPECT_EQ(card_lines(5005, label),
              (std::vector<std::string>{"Transforms you into Aquarius for 0 minutes", "Grade 3"}));
  }
  int calls = 0;
  // Counts its calls to prove that an id without a live potion returns before any bonus is worded.
  const BonusLabel counting = [&](const std::string&, std::int64_t) { return std::to_string(++calls); };
  EXPECT_TRUE(card_lines(5100, counting).empty());
  EXPECT_TRUE(card_lines(1, counting).empty());
  EXPECT_EQ(calls, 0);
}

TEST_F(ShapeCardTest, TheItemRulesKnowNoShapeUntilInstalled) {
  Json t = table();
  t["gifts"] = Json{{"900", Json{{"each", Json::array({5003})}}}};
  write(t);
  // Cleared first, so that the answers before installation don't depend on which tests ran
  // earlier.
  items::set_shape_rules({});
  EXPECT_EQ(items::use_effect(5001)->effect, items::EFFECT_NONE);
  EXPECT_EQ(items::use_label(REDUCTIVE_POTION), std::nullopt);
  install_item_rules();
  EXPECT_EQ(items::use_effect(5001)->effect, items::EFFECT_SHAPESHIFT);
  EXPECT_EQ(items::use_effect(5100)->effect, items::EFFECT_NONE);  // no sheet
  EXPECT_EQ(items::use_effect(900)->effect, items::EFFECT_SHAPE_GIFT);
  EXPECT_EQ(items::use_label(REDUCTIVE_POTION), std::string(REDUCTIVE_LABEL));
  // The gift gives no quantity, which reads as 1, and 5003 supplies both the grade and the form.
  EXPECT_EQ(items::use_label(900), "Holds 1 grade-1 Shapeshifting Potion each of Holy Dragon");
}

}  // namespace
}  // namespace ks2::rules::shapeshift
