/*
 * Checks the loading of the event table from a JSON file and the reading of single entries. The
 * fixture points KS2_EVENTS_PATH at a scratch file, and events() rereads that file when it
 * changes, keeping the last good table if the new text is broken. Lookups by name and by id go
 * through that table, while the flag, announcement and number readers work on literal values and
 * need no file. The loaded table is shared state, so the fixture calls reset before and after each
 * test.
 */
#include "rules/events/table.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace ks2::rules::events {
namespace {

using core::Json;

// An events.json in a scratch folder, read through KS2_EVENTS_PATH.
class EventTable : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset(); }
  void TearDown() override { testing::reset(); }
  void put(const std::string& text) {
    // A different size each time, so that the stamp moves even within one clock tick.
    static int n = 0;
    dir_.write("events.json", text + std::string(static_cast<std::size_t>(++n % 7), ' '));
  }
  // Counts only error lines from the table's own logger that begin with the message, so other
  // output does not disturb the totals.
  int unreadable(const test::LogCapture& log) const {
    int n = 0;
    for (const auto& line : log.lines()) {
      if (line.logger == LOGGER && line.level == "error" && line.text.find("events.json unreadable") == 0)
        ++n;
    }
    return n;
  }
  test::TempDir dir_;
  // Declared after dir_ because its value is built from that folder's path.
  test::ScopedEnv env_{"KS2_EVENTS_PATH", (dir_ / "events.json").string()};
};

TEST_F(EventTable, MissingFileIsEmptyAndQuiet) {
  test::LogCapture log;
  EXPECT_TRUE(events()->empty());
  EXPECT_FALSE(event("hurricane"));
  EXPECT_FALSE(event_by_id(1));
  EXPECT_FALSE(challenge_line(1));
  EXPECT_EQ(challenge_choices(1), (std::pair<std::string, std::string>{"Yes", "No"}));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(EventTable, EmptyPathSettingMeansTheDataFolder) {
  test::ScopedEnv empty("KS2_EVENTS_PATH", "");
  testing::reset();
  EXPECT_EQ(events_path().filename(), "events.json");
  EXPECT_NE(events_path(), dir_ / "events.json");
}

TEST_F(EventTable, BrokenFilesEmptyTheTableAndLogOnce) {
  struct Case {
    const char* text;
    int logged;
  };
  // A missing, null or empty events value is a valid table with nothing in it and logs nothing.
  // One bad entry rejects the whole file, so the good "a" beside it is lost as well.
  const Case cases[] = {
      {R"({"other": 1})", 0},
      {R"({"events": null})", 0},
      {R"({"events": {}})", 0},
      {R"([1, 2])", 1},                                          // list-topped
      {R"({"events": [["a", {}]]})", 1},                         // events a list
      {R"({"events": {"a": {"id": 1}, "b": 5}})", 1},            // one bad entry
      {R"({"events": {"a": {"id": 1}, "b": [[1, 2, 3]]}})", 1},  // a list of non-pairs
      {R"({"events": {"a": {"id": 1})", 1},                      // not JSON
  };
  for (const Case& c : cases) {
    // Drops whatever the previous case left, since a broken file would otherwise keep an earlier
    // table in use.
    testing::reset();
    put(c.text);
    test::LogCapture log;
    EXPECT_TRUE(events()->empty()) << c.text;
    // The second read shows that the error is logged once for the file and not once per call.
    EXPECT_TRUE(events()->empty()) << c.text;
    EXPECT_EQ(unreadable(log), c.logged) << c.text;
  }
}

TEST_F(EventTable, EntriesAreKeyedByTheirNameInFileOrder) {
  // An empty list, an empty string and a list of pairs are all accepted as objects. The entry's
  // name overwrites any "key" inside it, so "zeta" does not answer to "other".
  put(R"({"events": {"zeta": {"id": 2, "key": "other"}, "alpha": [], "mid": "", "pairs": [["id", 9]]}})");
  const auto t = events();
  std::vector<std::string> names;
  for (const auto& [name, entry] : t->items()) names.push_back(name);
  EXPECT_EQ(names, (std::vector<std::string>{"zeta", "alpha", "mid", "pairs"}));
  EXPECT_EQ((*event("zeta"))["key"], "zeta");
  EXPECT_FALSE(event("other"));
  EXPECT_EQ(*event("alpha"), Json::parse(R"({"key": "alpha"})"));
  EXPECT_EQ((*event("pairs"))["id"], 9);
  // events() returns a pointer, so this compares identity and not just contents.
  EXPECT_EQ(events(), t) << "the same table while the file stands";
}

TEST_F(EventTable, AnEditedFileIsReadAgainAndABrokenOneKeepsTheLastTable) {
  put(R"({"events": {"a": {"id": 1}}})");
  EXPECT_TRUE(event("a"));
  test::LogCapture log;
  put(R"({"events": )");
  // Two reads of the broken text both answer from the earlier table, and the count below stays at
  // one.
  EXPECT_TRUE(event("a")) << "a half-written file does not close every event";
  EXPECT_TRUE(event("a"));
  EXPECT_EQ(unreadable(log), 1);
  EXPECT_TRUE(log.contains("(the table read before stays in use)"));
  put(R"({"events": {"b": {}}})");
  EXPECT_TRUE(event("b"));
}

TEST_F(EventTable, LookupsById) {
  // Order matters here. "first" has no id, which reads as 0, so it hides "zero"; "seven" stands
  // before "hurricane" under the same id; and the unreadable id comes last, where only a search
  // that finds no earlier match reaches it.
  put(R"({"events": {
      "first": {}, "zero": {"id": 0}, "robbers": {"id": 4}, "textual": {"id": "5"},
      "real": {"id": 6.7}, "seven": {"id": 7}, "hurricane": {"id": 7},
      "duzarar_zadud": {"id": 8}, "bad": {"id": "x"}}})");
  struct Case {
    Json asked;
    const char* key;
  };
  // Ids are compared as whole numbers on both sides: the text "4" finds 4, the stored "5" answers
  // to 5, and 6.7 is cut to 6.
  const Case cases[] = {{0, "first"}, {4, "robbers"}, {"4", "robbers"},    {5, "textual"},
                        {6, "real"},  {7, "seven"},   {8, "duzarar_zadud"}};
  for (const Case& c : cases) {
    const auto e = event_by_id(c.asked);
    ASSERT_TRUE(e) << c.asked;
    EXPECT_EQ((*e)["key"], c.key) << c.asked;
  }
  EXPECT_THROW(event_by_id(99), TableError) << "the walk reaches the unreadable id";
  EXPECT_THROW(event_by_id("four"), TableError);
  EXPECT_EQ(challenge_line(4), "Do you wish to challenge the Robbers?");
  EXPECT_EQ(challenge_choices(4), (std::pair<std::string, std::string>{"Yes", "No"}));
  // Id 7 leads to "seven", and the later "hurricane" is not tried for a line.
  EXPECT_FALSE(challenge_line(7)) << "the earlier entry, whose key asks nothing, wins";
  EXPECT_EQ(challenge_line(8), "Oh! You've found me! Would you like to see what I have?");
  EXPECT_EQ(challenge_choices(8), (std::pair<std::string, std::string>{"Yes please.", "No thank you."}));
}

TEST(EventFlags, ReadFromOneEntry) {
  struct Case {
    const char* entry;
    bool prize;
    std::int64_t level;
  };
  // prize goes by truthiness, so the text "no" counts as true, while 0, an empty string and an
  // empty list are false. min_level accepts numeric text, cuts 12.7 to 12, and reads null and
  // false as 0.
  const Case cases[] = {
      {R"({})", false, 0},
      {R"({"prize": 1, "min_level": 12})", true, 12},
      {R"({"prize": "no", "min_level": "12"})", true, 12},
      {R"({"prize": 0, "min_level": 12.7})", false, 12},
      {R"({"prize": "", "min_level": null})", false, 0},
      {R"({"prize": [], "min_level": false})", false, 0},
  };
  for (const Case& c : cases) {
    const Json e = Json::parse(c.entry);
    EXPECT_EQ(is_prize(e), c.prize) << c.entry;
    EXPECT_EQ(is_on_demand(e), false) << c.entry;
    EXPECT_EQ(min_level(e), c.level) << c.entry;
  }
  // A null entry is simply false for the first two flags, but is_standing and min_level need an
  // object and throw.
  EXPECT_FALSE(is_prize(Json()));
  EXPECT_FALSE(is_on_demand(Json()));
  EXPECT_THROW(is_standing(Json()), TableError);
  EXPECT_THROW(min_level(Json()), TableError);
  // 3e300 and the 25-digit text are numbers that do not fit in 64 bits. They throw like plain bad
  // text and are not clamped.
  for (const char* bad : {R"({"min_level": "x"})", R"({"min_level": 3e300})",
                          R"({"min_level": "1234567890123456789012345"})", R"({"min_level": [1]})"}) {
    EXPECT_THROW(min_level(Json::parse(bad)), TableError) << bad;
  }
  EXPECT_TRUE(is_standing(Json::parse(R"({"standing": true})")));
}

TEST(EventFlags, AnnounceBefore) {
  using Pair = std::optional<std::pair<double, std::string>>;
  struct Case {
    const char* entry;
    Pair expected;
  };
  // Minutes become seconds, so "2.5" gives 2.5 x 60 = 150, and a line of 5 becomes text. Minutes
  // that are missing, unreadable or not above 0, or an empty line, mean no announcement.
  const Case cases[] = {
      {R"({"announce_before": {"minutes": 30, "line": "Soon"}})", Pair{{1800.0, "Soon"}}},
      {R"({"announce_before": {"minutes": "2.5", "line": 5}})", Pair{{150.0, "5"}}},
      {R"({"announce_before": {"minutes": 0, "line": "Soon"}})", std::nullopt},
      {R"({"announce_before": {"minutes": -3, "line": "Soon"}})", std::nullopt},
      {R"({"announce_before": {"line": "Soon"}})", std::nullopt},
      {R"({"announce_before": {"minutes": 30, "line": ""}})", std::nullopt},
      {R"({"announce_before": {"minutes": "soon", "line": "Soon"}})", std::nullopt},
      {R"({"announce_before": {}})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(announce_before(Json::parse(c.entry)), c.expected) << c.entry;
  // An empty object just means no announcement, but a value that is not an object throws.
  for (const char* bad :
       {R"({"announce_before": 5})", R"({"announce_before": "x"})", R"({"announce_before": [1]})"}) {
    EXPECT_THROW(announce_before(Json::parse(bad)), TableError) << bad;
  }
}

TEST(EventValues, IntegerReading) {
  struct Case {
    const char* value;
    std::optional<std::int64_t> expected;
  };
  // Real numbers are cut toward zero, so -3.9 gives -3. Text may have spaces around it but must be
  // a whole number, so "3.5" as text gives nothing while 3.9 as a number gives 3. Values beyond 64
  // bits also give nothing.
  const Case cases[] = {
      {"3", 3},
      {"3.9", 3},
      {"-3.9", -3},
      {"true", 1},
      {"false", 0},
      {R"(" 3 ")", 3},
      {R"("3.5")", std::nullopt},
      {"null", std::nullopt},
      {"[3]", std::nullopt},
      {"3e300", std::nullopt},
      {R"("1234567890123456789012345")", std::nullopt},
      {"1234567890123456789012345", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(read_int(Json::parse(c.value)), c.expected) << c.value;
  // JSON text has no form for NaN or infinity, so these values are built directly in code.
  EXPECT_FALSE(read_int(Json(std::numeric_limits<double>::quiet_NaN())));
  EXPECT_FALSE(read_int(Json(std::numeric_limits<double>::infinity())));
  EXPECT_FALSE(read_real(Json(std::numeric_limits<double>::infinity())));
}

}  // namespace
}  // namespace ks2::rules::events
