// The zone registry: name resolution, shared labels, the map folder, music, links,
// arrivals, shown names, and the data file (the shipped one and broken ones).
#include "rules/maps/zones.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/files.h"
#include "rules/common/data_dir.h"
#include "tests/support/build_paths.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::zones {
namespace {

using test::ScopedEnv;
using test::TempDir;

constexpr const char* SAMPLE = R"({
  "start_zone": "Dawnrest",
  "towns": ["Oakport", "Ridgeholm", "Saltmarsh", "Fenwick"],
  "labels": {
    "Map001": "Dawnrest",
    "Map002": "Oakport",
    "Map320": "Hollow Deep",
    "Map075": "Hollow Deep",
    "Map030": "Old Barrow",
    "Map031": "Old Barrow",
    "Map038": "Tannery",
    "Map039": "Oakport Inn",
    "Map040": "Miller's House",
    "Map041": "Cellar",
    "Map042": "map042",
    "Map043": "Lookout",
    "Map044": "Gate"
  },
  "links": {
    "Map001": {"1": "Oakport", "2": "Hollow Deep"},
    "Map038": {"1": "Oakport"},
    "Map039": {"1": "Oakport"},
    "Map040": {"1": "Oakport"},
    "Map041": {"1": "Oakport", "2": "Dawnrest"},
    "Map043": {"1": "Dawnrest"},
    "Map044": {"1": "Ridgeholm"}
  }
})";

class ZonesTest : public ::testing::Test {
 protected:
  void SetUp() override { use(SAMPLE); }
  void TearDown() override { testing::reset(); }
  void use(const std::string& text) {
    core::write_atomic(dir_ / "zones.json", text, {.sync = false});
    testing::reset();
  }
  TempDir dir_;
  ScopedEnv env_{"KS2_ZONES_PATH", (dir_ / "zones.json").string()};
  ScopedEnv maps_{"KS2_MAP_DIR", (dir_ / "map").string()};
};

TEST_F(ZonesTest, ResolvesZoneNames) {
  EXPECT_EQ(start_zone(), "Dawnrest");
  EXPECT_EQ(map_stem_for_zone("Oakport"), "Map002");
  EXPECT_EQ(map_stem_for_zone("  oAKPORT "), "Map002");
  for (auto name : {std::optional<std::string_view>{}, std::optional<std::string_view>{""},
                    std::optional<std::string_view>{"   "}, std::optional<std::string_view>{"Nowhere"}}) {
    EXPECT_EQ(map_stem_for_zone(name), "Map001");
  }
  // A label shared with a borrowing map resolves to the map with its own art, whichever
  // comes first; between two maps with their own art, the first in file order.
  EXPECT_EQ(map_stem_for_zone("Hollow Deep"), "Map075");
  EXPECT_EQ(map_stem_for_zone("Old Barrow"), "Map030");
  // A stem typed as a name resolves to itself, unless a label reads the same.
  EXPECT_EQ(map_stem_for_zone("map031"), "Map031");
  EXPECT_EQ(map_stem_for_zone("MAP042"), "Map042");
  EXPECT_EQ(map_stem_for_zone("map042"), "Map042");
}

TEST_F(ZonesTest, MapNumbers) {
  EXPECT_EQ(map_number("Map321"), 321);
  EXPECT_EQ(map_number("map059"), 59);
  for (auto s : {"Map", "Map12a", "Mop001", "", "Map-01", "Map99999999999999999999"})
    EXPECT_EQ(map_number(s), 0) << s;
  EXPECT_EQ(stem_for_number(1), "Map001");
  EXPECT_EQ(stem_for_number(1000), "Map1000");

  auto all = [](std::string_view) { return true; };
  auto none = [](std::string_view) { return false; };
  EXPECT_FALSE(zone_name_for_map_number(0, all));
  EXPECT_FALSE(zone_name_for_map_number(-3, all));
  EXPECT_FALSE(zone_name_for_map_number(77, all));  // no label
  EXPECT_FALSE(zone_name_for_map_number(2, none));  // no terrain file
  EXPECT_EQ(zone_name_for_map_number(2, all), "Oakport");
  EXPECT_EQ(zone_name_for_map_number(31, all), "Map031");  // its label resolves to Map030
  EXPECT_EQ(zone_name_for_map_number(320, all), "Map320");
}

TEST_F(ZonesTest, MapFiles) {
  EXPECT_TRUE(borrowed_art("Map320"));
  EXPECT_FALSE(borrowed_art("Map075"));
  EXPECT_EQ(map_file_name("Map320"), "Map075.map");
  // No map folder: the name as built.
  EXPECT_EQ(map_path("Map112"), dir_ / "map" / "Map112.map");
  testing::reset();
  dir_.write("map/map112.map", "x");
  dir_.write("map/MAP075.MAP", "x");
  EXPECT_EQ(map_path("Map112"), dir_ / "map" / "map112.map");
  EXPECT_EQ(map_path("Map320"), dir_ / "map" / "MAP075.MAP");
  EXPECT_EQ(map_path("Map009"), dir_ / "map" / "Map009.map");
}

TEST_F(ZonesTest, MusicLinksAndArrivals) {
  EXPECT_EQ(music_for_map("Map001"), "Mus016");
  EXPECT_EQ(music_for_map("Map351"), "Mus003");
  EXPECT_FALSE(music_for_map("Map999"));
  EXPECT_EQ(battle_music_for_map("Map075"), "Mus024");
  EXPECT_FALSE(battle_music_for_map("Map001x"));
  EXPECT_FALSE(battle_music_for_map("Map038"));
  EXPECT_EQ(linked_zone("Map001", 2), "Hollow Deep");
  EXPECT_FALSE(linked_zone("Map001", 3));
  EXPECT_FALSE(linked_zone("map001", 1));
  EXPECT_EQ(arrival_for("Map112", 1), (walkmap::Point{4400, 2644}));
  EXPECT_FALSE(arrival_for("Map112", 2));
  EXPECT_EQ(ZONE_ARRIVALS.size(), 22u);
  std::size_t music = 0, battle = 0;
  for (const auto& row : ZONE_MUSIC) music += row.stems.size();
  for (const auto& row : BATTLE_MUSIC) battle += row.stems.size();
  EXPECT_EQ(music, 74u);
  EXPECT_EQ(battle, 53u);
}

// The game's exit strips lead where the data file says; one of a map this world lacks (the
// file neither labels it nor names a strip of it) is skipped, and so is one of its maps the
// file names no zone for, each named in the load's lines; the world's own strips are kept
// after the game's.
TEST_F(ZonesTest, TheGamesExitStripsLeadWhereThisWorldHasTheirMaps) {
  EXPECT_EQ(ZONE_LINK_STRIPS.size(), 120u);
  std::set<std::string_view> stems;
  for (const StripKey& k : ZONE_LINK_STRIPS) stems.insert(k.stem);
  EXPECT_EQ(stems.size(), 61u);

  test::LogCapture log;
  use(R"({"start_zone": "Dawnrest",
          "labels": {"Map001": "Dawnrest", "Map002": "Oakport", "Map900": "Far Isle"},
          "links": {"Map001": {"3": "Far Isle", "1": "Oakport"},
                    "Map002": {"1": "Dawnrest"},
                    "Map006": {"2": "Oakport"},
                    "Map900": {"1": "Dawnrest"}}})");
  const struct Case {
    const char* stem;
    int strip;
    std::optional<std::string> zone;
  } cases[] = {
      {"Map001", 1, "Oakport"},  {"Map001", 2, std::nullopt},  // no zone named for it
      {"Map002", 1, "Dawnrest"}, {"Map003", 1, std::nullopt},  // this world lacks Map003
      {"Map006", 2, "Oakport"},  {"Map006", 1, std::nullopt},  // a map known by its strips
      {"Map001", 3, "Far Isle"}, {"Map900", 1, "Dawnrest"},    // the world's own strips
  };
  for (const Case& c : cases) EXPECT_EQ(linked_zone(c.stem, c.strip), c.zone) << c.stem << "/" << c.strip;
  EXPECT_EQ(zone_links(), (std::vector<Link>{{"Map001", 1, "Oakport"},
                                             {"Map002", 1, "Dawnrest"},
                                             {"Map006", 2, "Oakport"},
                                             {"Map001", 3, "Far Isle"},
                                             {"Map900", 1, "Dawnrest"}}));
  EXPECT_TRUE(log.contains(
      "this world lacks their maps: Map003 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13; Map004 ", "ks2.zones"));
  EXPECT_TRUE(log.contains("; Map005 1, 2, 3, 4, 5; Map007 1, 2;", "ks2.zones"));
  EXPECT_TRUE(log.contains("names no zone for them: Map001 2; Map002 2, 3, 4, 5, 6, 7, 8, 9, 10; Map006 1, 3",
                           "ks2.zones"));
}

TEST_F(ZonesTest, ShownNames) {
  EXPECT_EQ(label_for_map("Map999"), "Map999");
  EXPECT_EQ(display_label("Map038"), "Tannery");
  // A room of one town whose label does not name it.
  EXPECT_EQ(place_for_map("Map038"), "Oakport Tannery");
  EXPECT_EQ(place_for_map("Map039"), "Oakport Inn");     // names the town
  EXPECT_EQ(place_for_map("Map040"), "Miller's House");  // a name of its own
  EXPECT_EQ(place_for_map("Map041"), "Cellar");          // exits to two zones
  EXPECT_EQ(place_for_map("Map043"), "Lookout");         // its one exit is no town
  EXPECT_EQ(place_for_map("Map042"), "map042");          // no exits
  EXPECT_EQ(place_for_map("Map044"), "Ridgeholm Gate");  // a town no map carries as label
}

TEST_F(ZonesTest, ShownNamesThroughTheDisplayHookUseTheSameSeparatorRule) {
  // A language that writes words apart: one blank, as without the hook.
  set_display([](std::string_view stem, std::string_view label) {
    if (stem == "Map002") return std::string("Chêneport");
    if (stem == "Map038") return std::string("Tannerie");
    return std::string(label);
  });
  EXPECT_EQ(display_label("Map038"), "Tannerie");
  EXPECT_EQ(place_for_map("Map038"), "Chêneport Tannerie");
  // A language that writes words together: no blank.
  set_display([](std::string_view stem, std::string_view label) {
    if (stem == "Map002") return std::string("橡港");
    if (stem == "Map038") return std::string("制革坊");
    return std::string(label);
  });
  EXPECT_EQ(place_for_map("Map038"), "橡港制革坊");
  set_display(nullptr);
  EXPECT_EQ(place_for_map("Map038"), "Oakport Tannery");
}

TEST_F(ZonesTest, UnusableDataFilesFallBackToTheStartZoneAlone) {
  test::LogCapture log;
  const std::vector<std::string> broken = {
      "",
      "not json",
      "[]",
      R"({"labels": {"Map001": "X"}})",
      R"({"start_zone": "X", "labels": {"Map001": 5}})",
      R"({"start_zone": "X", "labels": {"map001": "X"}})",
      R"({"start_zone": "X", "labels": {}, "links": {"Map001": {"0": "X"}}})",
      R"({"start_zone": "X", "labels": {}, "links": {"Map001": {"256": "X"}}})",
      R"({"start_zone": "X", "labels": {}, "towns": "X"})",
      "\xff\xfe",
  };
  for (const std::string& text : broken) {
    use(text);
    EXPECT_EQ(start_zone(), DEFAULT_START_ZONE) << text;
    EXPECT_EQ(map_labels().size(), 1u) << text;
    EXPECT_EQ(map_stem_for_zone("Oakport"), "Map001") << text;
    EXPECT_TRUE(zone_links().empty());
  }
  EXPECT_TRUE(log.contains("unreadable", "ks2.zones"));
  std::filesystem::remove(dir_ / "zones.json");
  testing::reset();
  EXPECT_EQ(label_for_map("Map001"), DEFAULT_START_ZONE);
}

TEST(ZonesData, TheShippedFileIsConsistent) {
  data_dir::set(std::filesystem::path(KS2_SOURCE_ROOT) / "data");
  ScopedEnv env("KS2_ZONES_PATH", std::nullopt);
  testing::reset();
  test::LogCapture log;
  EXPECT_EQ(map_stem_for_zone(start_zone()), "Map001");
  EXPECT_EQ(label_for_map("Map001"), start_zone());
  EXPECT_EQ(towns().size(), 4u);
  EXPECT_FALSE(zone_links().empty());
  std::set<std::string> labels;
  for (const auto& [stem, label] : map_labels()) labels.insert(label);
  for (const std::string& town : towns()) EXPECT_TRUE(labels.count(town)) << town;
  for (const Link& link : zone_links()) {
    EXPECT_TRUE(labels.count(link.zone)) << link.stem << "/" << link.event_id << " -> " << link.zone;
    EXPECT_TRUE(labels.count(label_for_map(link.stem))) << link.stem << " has no label";
  }
  EXPECT_FALSE(log.contains("unreadable"));
  testing::reset();
  data_dir::reset();
}

}  // namespace
}  // namespace ks2::rules::zones
