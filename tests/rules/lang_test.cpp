/*
 * Language codes are reduced to a supported one, which then decides the list of overlay files, and
 * is_overlay_name accepts just the names such a list can hold.
 */
#include "rules/lang.h"

#include <gtest/gtest.h>

namespace ks2::rules::lang {
namespace {

TEST(Lang, NormaliseAndOverlayNames) {
  EXPECT_EQ(normalise(" ES "), "es");
  EXPECT_EQ(normalise("zh"), "zh");
  // An unknown or empty code falls back to "en", which has no overlays, so its list is empty.
  EXPECT_EQ(normalise("fr"), "en");
  EXPECT_EQ(normalise(""), "en");
  EXPECT_TRUE(overlay_names("en").empty());
  EXPECT_TRUE(overlay_names("fr").empty());
  const auto es = overlay_names("ES");
  ASSERT_EQ(es.size(), 11u);
  EXPECT_EQ(es.front(), "lang/es/npcs.json");
  EXPECT_EQ(es.back(), "lang/es/maps.json");
}

TEST(Lang, OverlayNamesPassExactly) {
  int passing = 0;
  for (auto code : {"es", "zh"}) {
    for (const std::string& name : overlay_names(code)) {
      EXPECT_TRUE(is_overlay_name(name)) << name;
      ++passing;
    }
  }
  // Two languages with 11 names each; the count fails if a list comes back empty and its loop
  // checks nothing.
  EXPECT_EQ(passing, 22);
  for (const char* name : {"lang/en/npcs.json", "lang/fr/npcs.json", "lang/es/npcs", "lang/es/other.json",
                           "lang/es/npcs.json/x", "Lang/es/npcs.json", "lang/ES/npcs.json", "lang/es/../npcs.json",
                           "/lang/es/npcs.json", "npcs.json", ""}) {
    EXPECT_FALSE(is_overlay_name(name)) << name;
  }
}

}  // namespace
}  // namespace ks2::rules::lang
