// The control block read from writer-made maps: placements, ambient sounds, exits, and
// blocks that are hostile, inconsistent or cut short.
#include "rules/maps/mapcontrol.h"

#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "tests/support/map_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::mapcontrol {
namespace {

using test::MapWriter;

Control parse(const std::string& bytes, std::string_view file = "Map900.map") {
  return parse_control(core::as_bytes(bytes), file);
}

// Five placement records and four exit records, of which some are meant to be dropped: the empty
// names and the .txt names. Two placements, one ambient and two exits remain. Other tests rely on
// these counts and on the exits being the first and fourth records.
MapWriter sample() {
  MapWriter w;
  w.grid(16, 8, 4, 4)
      .place("Obj101.MDA", 120, 340)
      .place("Back002.WAV", -20, 7)
      .place("", 1, 1)
      .place("readme.txt", 2, 2)
      .place("obj7.mda", 5, 6)
      .exit("map108.map", 1, 12, 88, 17, 104)
      .exit("", 0, 0, 0, 0, 0)
      .exit("notes.txt", 2, 0, 0, 0, 0)
      .exit("MAP321.MAP", 2, 0, 0, 0, 0);
  return w;
}

TEST(MapControl, ReadsPlacementsAmbientsAndExits) {
  Control c = parse(sample().bytes());
  EXPECT_EQ(c.placements, (std::vector<Placement>{{"Obj101.MDA", 120, 340}, {"obj7.mda", 5, 6}}));
  EXPECT_EQ(c.ambients, (std::vector<Ambient>{{"Back002.WAV", -20, 7}}));
  ASSERT_EQ(c.exits.size(), 2u);
  EXPECT_EQ(c.exits[0], (ZoneExit{1, "map108.map", 12, 88, 17, 104}));
  EXPECT_EQ(c.exits[1].dest_stem(), "Map321");
}

TEST(MapControl, RecordValues) {
  // The point is the middle of the cell rectangle, in pixels of 16 x 8 cells. Columns 12 and 17
  // average 14.5, and 14.5 * 16 + 8 = 240; rows 88 and 104 average 96, and 96 * 8 + 4 = 772. The
  // half column must not be rounded away.
  EXPECT_EQ((ZoneExit{1, "map108.map", 12, 88, 17, 104}.arrival_point()), (walkmap::Point{240.0, 772.0}));
  EXPECT_EQ((ZoneExit{1, "map108.map", 0, 0, 0, 0}.arrival_point()), (walkmap::Point{8.0, 4.0}));
  struct StemCase {
    const char* dest;
    const char* stem;
  };
  // Only the last extension is cut, and a leading "map" in any case becomes "Map". Names without
  // that prefix keep their spelling.
  for (auto [dest, stem] : std::vector<StemCase>{{"map108.map", "Map108"},
                                                 {"Map001.map", "Map001"},
                                                 {"MAP321.MAP", "Map321"},
                                                 {"town.map", "town"},
                                                 {"ma.map", "ma"},
                                                 {"a.b.map", "a.b"}}) {
    EXPECT_EQ((ZoneExit{1, dest}.dest_stem()), stem) << dest;
  }
  EXPECT_EQ((Ambient{"Back002.wav"}.stem()), "Back002");
  EXPECT_EQ((Ambient{"Back002"}.stem()), "Back002");
  EXPECT_EQ((Placement{"Obj101.MDA"}.rel()), "mda/Obj101.MDA");
}

TEST(MapControl, NamesAreLatin1UpToTheirFirstZeroByte) {
  std::string full(72, 'A');
  // The name is 68 letters and a 4-byte extension, 72 bytes in all, and must come back without
  // losing its end.
  full.replace(68, 4, ".mda");
  Control c = parse(MapWriter().grid(16, 8, 2, 2).place("Caf\xe9.mda", 0, 0).place(full, 1, 1).bytes());
  ASSERT_EQ(c.placements.size(), 2u);
  // The single Latin-1 byte E9 comes out as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(c.placements[0].asset, "Caf\xc3\xa9.mda");
  EXPECT_EQ(c.placements[1].asset, full);
}

TEST(MapControl, PlacementCountLimits) {
  MapWriter w;
  w.grid(16, 8, 2, 2);
  for (int i = 0; i < 4095; ++i) w.place("o.mda", i, i);
  EXPECT_EQ(parse(w.bytes()).placements.size(), 4095u);
  // The 4096th record goes over the limit. The whole block is then given up, so the valid exit is
  // lost along with the placements.
  w.place("o.mda", 1, 1).exit("map002.map", 1, 0, 0, 0, 0);
  Control c = parse(w.bytes());
  EXPECT_TRUE(c.placements.empty());
  EXPECT_TRUE(c.exits.empty());
}

TEST(MapControl, InconsistentBlocksGiveEmptyLists) {
  const auto l = sample().layout();
  struct Case {
    const char* name;
    MapWriter map;
  };
  // Each case breaks one relation between the table's start, its end and its record count. The
  // table ends where the exits begin, so exits + 1 leaves a stray byte, and a count of 6 disagrees
  // with the five records present.
  std::vector<Case> cases = {
      {"no CONTROL magic", sample().no_control()},
      {"table one byte longer", sample().placement_end(static_cast<std::uint32_t>(l.exits + 1))},
      {"end before start", sample().placement_start(static_cast<std::uint32_t>(l.exits + 96))},
      {"count at its limit", sample().placement_count(0xFFFFFFFFu)},
      {"count one more", sample().placement_count(6)},
  };
  for (auto& c : cases) {
    // These blocks must not throw: a contradiction inside a complete file gives empty lists, while
    // a read past the end of the file is an error.
    Control got = parse(c.map.bytes());
    EXPECT_TRUE(got.placements.empty() && got.ambients.empty() && got.exits.empty()) << c.name;
  }
}

TEST(MapControl, ExitTableTakesWholeRecordsOnly) {
  MapWriter w;
  w.grid(16, 8, 2, 2)
      .exit("map002.map", 1, 0, 0, 0, 0)
      .exit("map003.map", 2, 0, 0, 0, 0)
      .trailer(std::string(44, 'x'));
  // Two records of 228 bytes take 456, and the 44 trailing bytes are too few for a third, so they
  // are ignored.
  EXPECT_EQ(w.layout().size - w.layout().exits, 500u);
  EXPECT_EQ(parse(w.bytes()).exits.size(), 2u);
}

TEST(MapControl, TruncatedAndForeignFilesAreErrorsThatNameTheFile) {
  MapWriter w = sample();
  const std::string full = w.bytes();
  const auto l = w.layout();
  // Every possible cut is tried, so each read before the exit table has to check the remaining
  // length.
  for (std::size_t cut = 0; cut < full.size(); ++cut) {
    std::string bytes = full.substr(0, cut);
    if (cut < l.exits) {
      try {
        parse(bytes, "maps/Map777.map");
        ADD_FAILURE() << "cut at " << cut << ": no error";
      } catch (const core::DecodeError& e) {
        EXPECT_NE(std::string(e.what()).find("maps/Map777.map"), std::string::npos) << e.what();
      }
    } else {
      // Cut inside the exit table: the whole records before the cut stand.
      Control c = parse(bytes);
      EXPECT_EQ(c.placements.size(), 2u);
      // Only the first and fourth records are valid exits, so a second or third whole record adds
      // nothing. A cut 500 bytes into the table leaves 500 / 228 = 2 whole records but one exit.
      EXPECT_EQ(c.exits.size(), (cut - l.exits) / 228 >= 4 ? 2u : (cut - l.exits) / 228 >= 1 ? 1u : 0u);
    }
  }
  // Offsets near the top of the 32-bit range must end in the decode error and not wrap round to a
  // position inside the file.
  EXPECT_THROW(parse(sample().control_offset(0xFFFFFFFFu).bytes()), core::DecodeError);
  EXPECT_THROW(parse(sample().placement_end(0xFFFFFFF0u).bytes()), core::DecodeError);
}

TEST(MapControl, MissingFileGivesEmptyLists) {
  test::TempDir dir;
  test::LogCapture log;
  // A missing file is logged by name and does not throw, unlike a damaged one.
  Control c = load_control(dir / "Map404.map");
  EXPECT_TRUE(c.placements.empty() && c.ambients.empty() && c.exits.empty());
  EXPECT_TRUE(log.contains("Map404.map", "ks2.mapcontrol"));
  auto path = dir.write("Map001.map", sample().bytes());
  EXPECT_EQ(load_control(path).exits.size(), 2u);
}

}  // namespace
}  // namespace ks2::rules::mapcontrol
