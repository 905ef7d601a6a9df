/*
 * Checks how title names, lines and colours come out of a titles.json kept in a temporary folder.
 * The fixture points the lookups at that file and supplies a clock that stands still unless a test
 * or write() adds to it. A test writes a version, steps the clock past the recheck interval and
 * then calls the lookups, which read the file by themselves. Clock and cached state are shared
 * beyond one test, so both are reset before and after each.
 */
#include "rules/titles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "rules/common/data_dir.h"
#include "rules/common/table_file.h"
#include "tests/support/temp_dir.h"
#include "tests/support/titles_path.h"

namespace ks2::rules::titles {
namespace {

namespace fs = std::filesystem;

// Ids "7" and 7.9 both come out as 7, which gives two entries for one id. Entry 1 has guild_rank
// null and entry 4 has false, yet both take the guild form: the key's presence counts, not its
// value. For spouse the value does count, since false gives the plain name.
const char* const TABLE = R"({
  "titles": [
    {"id": 1, "name": "Elder", "guild_rank": null, "tier": 2},
    {"id": 2, "name": "Wife", "spouse": true},
    {"id": 3, "name": "Husband", "spouse": false},
    {"id": 4, "name": "Both", "guild_rank": false, "spouse": true},
    {"id": "7", "name": "First seven"},
    {"id": 7.9, "name": "Second seven", "tier": "x", "graduations": 3},
    {"id": 8, "name": "Odd tier", "tier": true}
  ],
  "tier_colors": {"2": [255, 0, 0, 9], "0": [1, 2, 3]}
})";

class TitlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::reset();
    // The lambda holds this, so TearDown has to take the clock away before the fixture is
    // destroyed.
    table_file::testing::set_clock([this] { return now; });
  }
  void TearDown() override {
    table_file::testing::set_clock(nullptr);
    testing::reset();
  }
  void write(const std::string& text, int seconds) {
    dir.write("titles.json", text);
    // An explicit time gives each version its own stamp; two quick writes could otherwise carry
    // the same one.
    fs::last_write_time(dir / "titles.json",
                        fs::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
    now += 2.0;  // past the recheck interval
  }

  test::TempDir dir;
  test::TitlesAt at{dir / "titles.json"};
  double now = 1000.0;
};

TEST_F(TitlesTest, NamesLinesAndColours) {
  write(TABLE, 1);
  EXPECT_EQ(title_name(0), "");
  EXPECT_EQ(title_line(0), "");
  EXPECT_EQ(title_name(1), "Elder");
  EXPECT_EQ(title_line(1, "Dawn"), "Dawn Elder");
  EXPECT_EQ(title_line(1, ""), "Elder");
  EXPECT_EQ(title_line(2, "", "Mira"), "Mira's Wife");
  EXPECT_EQ(title_line(2), "Wife");
  EXPECT_EQ(title_line(3, "", "Mira"), "Husband");
  EXPECT_EQ(title_line(4, "Dawn", "Mira"), "Dawn Both");  // guild form first
  EXPECT_EQ(title_line(4, "", "Mira"), "Mira's Both");
  EXPECT_EQ(title_name(7), "Second seven");                   // the later entry of one id wins
  EXPECT_EQ(all_titles()->by_id.at(7).at("graduations"), 3);  // other keys kept
  EXPECT_EQ(title_name(99), "");
  EXPECT_EQ(title_line(99, "Dawn"), "");

  EXPECT_EQ(title_color(1), (Rgb{255, 0, 0}));  // fourth element ignored
  EXPECT_EQ(title_color(2), (Rgb{1, 2, 3}));    // tier 0 has a colour
  // Title 0 and the unknown 99 have no entry, so both fall to tier 0's colour and not to
  // TITLE_COLOR.
  EXPECT_EQ(title_color(0), (Rgb{1, 2, 3}));
  EXPECT_EQ(title_color(99), (Rgb{1, 2, 3}));
  EXPECT_EQ(title_color(7), (Rgb{1, 2, 3}));  // a tier that is no integer: tier 0
  EXPECT_EQ(title_color(8), (Rgb{1, 2, 3}));
}

TEST_F(TitlesTest, DefaultColourWithoutTierColours) {
  write(R"({"titles": [{"id": 5, "name": "Plain"}], "tier_colors": null})", 1);
  EXPECT_EQ(title_color(5), TITLE_COLOR);
  // With no tier colours to consult, the caller's own default comes back; TITLE_COLOR is used when
  // none is passed.
  EXPECT_EQ(title_color(5, Rgb{9, 9, 9}), (Rgb{9, 9, 9}));
}

TEST_F(TitlesTest, BadFileEmptiesTheTableAndKeepsTheTierColours) {
  // The good table has to be read first, because its colours are what the bad versions must leave
  // standing. Had they been dropped, title 1 would come out as TITLE_COLOR and not as {1, 2, 3}.
  write(TABLE, 1);
  EXPECT_EQ(title_color(1), (Rgb{255, 0, 0}));
  const char* bad[] = {
      R"({"titles": [{"id": 1, "tier": 2}], "tier_colors": {"2": [255, 0]}})",
      R"({"titles": [{"id": 1, "tier": 2}], "tier_colors": {"2": [256, 0, 0]}})",
      R"({"titles": [{"id": 1, "tier": 2}], "tier_colors": {"2": [1e30, 0, 0]}})",
      R"({"titles": [{"id": 1, "tier": 2}], "tier_colors": {"two": [1, 0, 0]}})",
      R"({"titles": [{"id": "abc"}]})",
      R"({"titles": [{"name": "no id"}]})",
      R"({"titles": [{"id": 1e30}]})",
      R"([1, 2])",
      "{not json",
  };
  int t = 2;
  for (const char* text : bad) {
    test::LogCapture log;
    write(text, t++);
    EXPECT_EQ(title_name(1), "") << text;
    EXPECT_EQ(title_color(1), (Rgb{1, 2, 3})) << text;  // tier 0 now; the old colours stay
    EXPECT_TRUE(log.contains("titles.json unreadable", "ks2.titles")) << text;
  }
  write(TABLE, t);
  EXPECT_EQ(title_name(1), "Elder");
}

TEST_F(TitlesTest, LookedAtOncePerSecondAndNotBlinkingOff) {
  write(TABLE, 1);
  EXPECT_EQ(title_name(1), "Elder");
  // Written directly, since write() would also step the clock past the interval.
  dir.write("titles.json", R"({"titles": [{"id": 1, "name": "Sage"}]})");
  fs::last_write_time(dir / "titles.json", fs::file_time_type(std::chrono::seconds(1'700'000'010)));
  now += 0.5;
  EXPECT_EQ(title_name(1), "Elder");
  // 0.5 + 0.6 puts this lookup 1.1 seconds after the last look, so the new file is read.
  now += 0.6;
  EXPECT_EQ(title_name(1), "Sage");
  // The file replaced by something that cannot be read keeps the table in use.
  fs::remove(dir / "titles.json");
  // A folder of that name exists but cannot be read as a file; a file with bad content would empty
  // the table instead.
  fs::create_directory(dir / "titles.json");
  now += 1.1;
  EXPECT_EQ(title_name(1), "Sage");
  now += 0.5;
  EXPECT_EQ(title_name(1), "Sage");
}

// A lookup inside the second after a look still sees at once that the path moved: to
// another file, to the data folder, from one data folder to another and back. No setting
// of the environment moves it.
TEST_F(TitlesTest, ANewPathIsReadAtOnce) {
  write(TABLE, 1);
  EXPECT_EQ(title_name(1), "Elder");
  test::TempDir other, data_a, data_b;
  const auto table_named = [](const std::string& name) {
    return R"({"titles": [{"id": 1, "name": ")" + name + R"("}]})";
  };
  other.write("titles.json", table_named("Other"));
  data_a.write("titles.json", table_named("A"));
  data_b.write("titles.json", table_named("B"));
  test::ScopedEnv ignored("KS2_TITLES_PATH", (other / "titles.json").string());
  struct Step {
    std::optional<fs::path> file;
    fs::path data;
    std::string want;
  };
  const Step steps[] = {
      {other / "titles.json", data_a.path(), "Other"},
      {std::nullopt, data_a.path(), "A"},
      {std::nullopt, data_b.path(), "B"},
      {std::nullopt, data_a.path(), "A"},
      {dir / "titles.json", data_a.path(), "Elder"},
  };
  // The clock does not move in this loop, so only the changed path can cause a fresh read. The
  // second step would still give "Other" if the environment variable counted.
  for (const Step& step : steps) {
    testing::set_path(step.file);
    data_dir::set(step.data);
    EXPECT_EQ(title_name(1), step.want)
        << (step.file ? step.file->string() : "(data folder)") << " " << step.data;
  }
  data_dir::reset();
}

TEST_F(TitlesTest, MissingFileAndTheNamer) {
  EXPECT_EQ(title_name(1), "");
  EXPECT_EQ(title_color(1), TITLE_COLOR);
  write(TABLE, 1);
  set_namer([](std::int64_t id, std::string_view english) {
    return "[" + std::to_string(id) + "] " + std::string(english);
  });
  EXPECT_EQ(title_name(1), "[1] Elder");  // setting the namer reads again at once
  EXPECT_EQ(title_line(2, "", "Mira"), "Mira's [2] Wife");
  // The namer is applied while parsing, and an entry without a name hands it an empty text.
  EXPECT_EQ(parse(R"({"titles": [{"id": 3}]})").by_id.at(3).at("name"), "[3] ");
}

}  // namespace
}  // namespace ks2::rules::titles
