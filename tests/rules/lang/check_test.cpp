/*
 * Runs check_overlay over a small English catalogue and a parsed overlay, and pins which entries
 * come back as faults, in which order and with what details. Two of those faults then go through
 * describe, which turns each into one line of text.
 */
#include "rules/lang/check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ks2::rules::lang {
namespace {

using Lines = std::vector<std::string>;

TEST(LangCheck, ReportsWhatATranslationDropsOfItsEnglish) {
  Catalogue english;
  english.set("item.7.desc", "Heals {n} HP.");
  english.set("item.8.desc", "Plain words.");
  const DocumentPtr doc = parse(R"({
    "by_id": {"item.7.desc": "Cura PV.", "item.8.desc": "Palabras.", "item.99.desc": "Sin {x}."},
    "by_text": {
      "Captured {name}!": "¡{name} capturado!",
      "Bought {n}x {name}{s_if_n_1_else}": "Compraste {name}",
      "#YClose#E": "Cerrar",
      "{a} and {b}": "{b} y {a} y {a}",
      "Level {level}": "#RNivel#E {level}"
    }})");
  // Four of the eight entries pass: item.8.desc has no slot to lose, item.99.desc has no English
  // to compare with, {name} survives in the captured line, and moving or repeating slots, as {b} y
  // {a} y {a} does, drops nothing.
  const std::vector<OverlayFault> faults = check_overlay(english, *doc);
  ASSERT_EQ(faults.size(), 4u);
  EXPECT_EQ(faults[0].key, "item.7.desc");
  EXPECT_EQ(faults[0].english, "Heals {n} HP.");
  EXPECT_EQ(faults[0].lacks, Lines{"{n}"});
  EXPECT_EQ(faults[1].key, "Bought {n}x {name}{s_if_n_1_else}");  // the plural ending is no value
  EXPECT_EQ(faults[1].lacks, Lines{"{n}"});
  EXPECT_EQ(faults[2].key, "#YClose#E");
  EXPECT_TRUE(faults[2].lacks.empty());
  EXPECT_EQ(faults[2].english_colours, (Lines{"#E", "#Y"}));
  EXPECT_TRUE(faults[2].translation_colours.empty());
  EXPECT_EQ(faults[3].key, "Level {level}");
  EXPECT_EQ(faults[3].translation_colours, (Lines{"#E", "#R"}));

  EXPECT_EQ(describe(faults[0]), "item.7.desc: lacks {n}");
  EXPECT_EQ(describe(faults[2]), "#YClose#E: colours #E #Y, translated none");
  EXPECT_TRUE(check_overlay(english, *parse("{}")).empty());
}

}  // namespace
}  // namespace ks2::rules::lang
