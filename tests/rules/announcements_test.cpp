/*
 * Exercises the announcement lines, which come from a built-in table of defaults overlaid by a
 * JSON file that its owner may edit. The fixture points the module at a file in a temporary
 * directory and resets its caches around each test. Reads fall back to the defaults and log an
 * unreadable file once per modification time, so tests that rewrite a file often move that time on
 * with touch(). The save tests check that both writers keep the owner's lines or ticker and refuse
 * to replace a file they cannot read.
 */
#include "rules/announcements.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "core/error.h"
#include "core/files.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::announcements {
namespace {

using core::Json;

// Gives each test its own directory with no announcements file in it, so a test that writes
// nothing sees the defaults alone.
class AnnouncementsTest : public ::testing::Test {
 protected:
  // The caches outlive a single test, so they are dropped before and after; otherwise one test
  // could be served the lines of another's file.
  AnnouncementsTest() : env_("KS2_ANNOUNCEMENTS_PATH", file().string()) { testing::reset_caches(); }
  ~AnnouncementsTest() override { testing::reset_caches(); }
  std::filesystem::path file() const { return dir_ / "announcements.json"; }
  void write(const std::string& json) { dir_.write("announcements.json", json); }
  // Moves the file's modification time on, so an edit within one clock tick is seen.
  void touch(int seconds = 2) {
    auto t = std::filesystem::last_write_time(file());
    std::filesystem::last_write_time(file(), t + std::chrono::seconds(seconds));
  }
  // Parses the file straight from disk, past the module's cache, so a test sees what a save really
  // wrote.
  Json doc() const { return core::parse_json(core::read_file(file())); }

  // Has to stay above env_: members are built in the order declared, and env_'s initialiser calls
  // file(), which uses dir_.
  test::TempDir dir_;
  test::ScopedEnv env_;
};

TEST(Defaults, Table) {
  const auto& rows = DEFAULTS();
  // The indices checked below depend on this size, and the ASSERT keeps them inside the table.
  ASSERT_EQ(rows.size(), 101u);
  std::set<std::string> keys;
  for (const auto& r : rows) {
    EXPECT_TRUE(keys.insert(r.key).second) << r.key;
    EXPECT_FALSE(r.group.empty());
    EXPECT_FALSE(r.label.empty());
    EXPECT_FALSE(r.text.empty()) << r.key;
    // Every default fills cleanly with its own samples: no field is left over.
    EXPECT_EQ(fill(r.text, r.values).find('{'), std::string::npos) << r.key;
  }
  // Spot checks of positions: the table's order is also the order in which a save writes the
  // lines, so moving a row changes the file.
  EXPECT_EQ(rows[0].key, "server_time");
  EXPECT_EQ(rows[6].key, "treasure_spot");
  EXPECT_EQ(rows[86].key, "rumor_22001");
  EXPECT_EQ(rows[89].key, "rumor_22002");
  EXPECT_EQ(rows[89].label, "Casanova rumour comes true (title)");
  EXPECT_EQ(rows[93].key, "rumor_22006");
  EXPECT_EQ(rows[100].key, "wedding_cheer");
  EXPECT_EQ(order("server_time"), (std::pair<std::size_t, std::string>{0, "server_time"}));
  // A key without a default gets the table's size as its index and its own name as the second
  // part. Such keys therefore sort behind all the defaults, and by name among themselves.
  EXPECT_EQ(order("zzz"), (std::pair<std::size_t, std::string>{101, "zzz"}));
  // The wedding text ends in a blank on purpose of its content, so the table must not be trimmed.
  EXPECT_EQ(default_row("wedding")->text.back(), ' ');
  EXPECT_EQ(default_row("title_tier_top")->label, "A title reaches its highest colour tier");
  EXPECT_EQ(fill(default_row("title_tier_top")->text, {{"name", "Tobren"}, {"title", "Dragon Slayer"}}),
            "#YTobren#E has reached the highest tier of the title #GDragon Slayer#E!");
}

TEST(Fill, Cases) {
  const Values tobren = {{"name", "Tobren"}};
  struct Case {
    std::string text;
    std::string out;
  };
  // A plain field with a value is filled, one without a value stays, and doubled braces stand for
  // one. Text with a stray brace, an empty or numbered field, or a conversion or format suffix
  // comes back whole: "{0} {name}" keeps {name} too, though its value is known. An owner's slip
  // thus shows up in the line and raises no error.
  const Case cases[] = {
      {"Hello {name}, {who}", "Hello Tobren, {who}"},
      {"{name} {", "{name} {"},
      {"{{{name}}}", "{Tobren}"},
      {"{name} and {name}", "Tobren and Tobren"},
      {"a } b {name}", "a } b {name}"},
      {"{} {name}", "{} {name}"},
      {"{0} {name}", "{0} {name}"},
      {"{name!r}", "{name!r}"},
      {"{name:>9}", "{name:>9}"},
      {"{na{me}", "{na{me}"},
      {"no fields", "no fields"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(fill(c.text, tobren), c.out) << c.text;
  EXPECT_EQ(fill("{n} {m}", {{"n", "1"}, {"m", "2"}}), "1 2");
}

TEST_F(AnnouncementsTest, LinesFromDefaultsAndFile) {
  // No file exists yet, so this comes from the defaults; the article brought along has no field in
  // the text and is ignored.
  EXPECT_EQ(line("rare_prize", {{"name", "Tobren"}, {"article", "a "}, {"item", "Perfect Carnelian"}}),
            "Congrats to #YTobren#E for obtaining a #YPerfect Carnelian#E!");
  write(R"({"lines": {"server_time": "", "jukebox": "{name} rocks", "custom": 5}})");
  EXPECT_EQ(text_of("server_time"), "");
  EXPECT_EQ(line("jukebox", {{"name", "Ash"}}), "Ash rocks");
  // A key need not have a default to be read from the file, and a number there is given as its
  // text.
  EXPECT_EQ(text_of("custom"), "5");
  EXPECT_EQ(text_of("cheater"), default_row("cheater")->text);
  // Capture starts only now, so the warning found below belongs to the unknown key.
  test::LogCapture log;
  EXPECT_EQ(text_of("nowhere"), "");
  EXPECT_TRUE(
      log.contains("announcement 'nowhere' is in neither the file nor the defaults", "ks2.announcements"));
}

// A file saved before the hunt's line took its present key: the owner's own wording is read
// under the present key, the wording every save wrote is not, and a line under the present
// key wins.
TEST_F(AnnouncementsTest, TheHuntsLineUnderItsEarlierKeyIsReadWhenTheOwnerWroteIt) {
  const std::string present = default_row("star_orb")->text;
  struct Case {
    const char* lines;
    std::string read;
  } cases[] = {
      {R"({"dragon_ball": "{name} found them all"})", "{name} found them all"},
      {R"({"dragon_ball": "#Y{name}#E has gathered all seven Dragon Balls!"})", present},
      {R"({"dragon_ball": "{name} found them all", "star_orb": "{name} wins"})", "{name} wins"},
      {R"({})", present},
  };
  for (const auto& c : cases) {
    write(std::string(R"({"lines": )") + c.lines + "}");
    EXPECT_EQ(text_of("star_orb"), c.read) << c.lines;
  }
}

TEST_F(AnnouncementsTest, Speakers) {
  EXPECT_EQ(speaker("announcer_joined"), "Guild Announcer");
  EXPECT_EQ(speaker("war_announcer_hold"), "Guild Announcer");
  // No speaker is the answer for a default row that names none and, further down, for a key that
  // stands in the file alone.
  EXPECT_EQ(speaker("server_time"), std::nullopt);
  write(R"({"lines": {"only_here": "Hi {name}"}})");
  EXPECT_EQ(speaker("only_here"), std::nullopt);
}

TEST_F(AnnouncementsTest, UnreadableFileIsLoggedOncePerModificationTime) {
  test::LogCapture log;
  write(R"({"lines": ["not", "an", "object"]})");
  EXPECT_EQ(text_of("server_time"), "Server time is {time}.");
  // The file's modification time is unchanged, so this second read must serve the defaults without
  // adding a log line.
  EXPECT_EQ(text_of("server_time"), "Server time is {time}.");
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("announcements.json unreadable -- the defaults stand in"));
  write(R"({"lines": {"server_time": "T {time}"}})");
  touch(-10);  // a modification time moving backwards also reads afresh
  EXPECT_EQ(text_of("server_time"), "T {time}");
}

TEST_F(AnnouncementsTest, AnEmptyLinesMemberHoldsNoLines) {
  test::LogCapture log;
  // An empty value of the wrong type counts as no lines and is not logged, unlike the filled array
  // in the test above. The ticker beside it must still be read.
  for (const char* empty : {"[]", "\"\"", "false", "0"}) {
    write(std::string(R"({"lines": )") + empty + R"(, "ticker": {"every_seconds": 60, "lines": ["Hi"]}})");
    touch();
    EXPECT_EQ(text_of("server_time"), "Server time is {time}.") << empty;
    EXPECT_EQ(ticker().lines, std::vector<std::string>{"Hi"}) << empty;
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(AnnouncementsTest, Samples) {
  write(R"({"lines": {"only_here": "Hi {name}"}})");
  // The sample values come from the default row. A key that has none keeps its field unfilled.
  EXPECT_EQ(sample("only_here"), "Hi {name}");
  EXPECT_EQ(sample("server_time"), "Server time is 9:00 PM EDT.");
  EXPECT_EQ(sample("server_time", std::string("")), "");
  // A text handed in replaces the row's own text but is still filled with that row's sample
  // values.
  EXPECT_EQ(sample("announcer_joined", std::string("{name}!")), "Tobren!");
}

TEST_F(AnnouncementsTest, SaveWritesEveryDefaultAndKeepsTheTicker) {
  // The file has one changed default, two keys without a default given out of order, a ticker, and
  // a member that the save does not carry over.
  write(R"({"lines": {"server_time": "Mine", "zz_old": "a", "aa_old": "b"}, "extra": 1,
            "ticker": {"every_seconds": 60, "lines": ["Hello"]}})");
  save({{"cheater", "Caught: {name}"}, {"new_key", "\u4e2d"}});
  Json d = doc();
  std::vector<std::string> members;
  for (const auto& [k, v] : d.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"_comment", "lines", "ticker"}));
  EXPECT_EQ(d["_comment"].size(), 4u);
  // 101 defaults plus aa_old, new_key and zz_old. The edit to cheater replaces a default's line
  // and so adds nothing.
  EXPECT_EQ(d["lines"].size(), 104u);
  EXPECT_EQ(d["lines"]["server_time"], "Mine");
  std::vector<std::string> keys;
  for (const auto& [k, v] : d["lines"].items()) keys.push_back(k);
  EXPECT_EQ(keys[0], "server_time");
  // Keys without a default follow the 101 defaults and are sorted by name, whether they came from
  // the file or from this save.
  EXPECT_EQ(std::vector<std::string>(keys.begin() + 101, keys.end()),
            (std::vector<std::string>{"aa_old", "new_key", "zz_old"}));
  EXPECT_EQ(d["ticker"], Json::parse(R"({"every_seconds": 60, "lines": ["Hello"]})"));
  const std::string text = core::read_file(file());
  EXPECT_NE(text.find("\u4e2d"), std::string::npos);  // written as itself
  EXPECT_EQ(text_of("cheater"), "Caught: {name}");    // the next read sees the save
  // Without a file a save still writes all 101 defaults, but it does not make up a ticker.
  std::filesystem::remove(file());
  save({});
  EXPECT_EQ(doc()["lines"].size(), 101u);
  EXPECT_FALSE(doc().contains("ticker"));
}

TEST_F(AnnouncementsTest, SaveRefusesToOverwriteAnUnreadableFile) {
  test::LogCapture log;
  const std::string broken = "{\"lines\": {\"server_time\": \"Owner's words\"";  // cut short
  write(broken);
  EXPECT_THROW(save({{"cheater", "x"}}), core::Error);
  // The refusal must come before the file is opened for writing, or the owner's text would already
  // be lost.
  EXPECT_EQ(core::read_file(file()), broken);
  EXPECT_TRUE(log.contains("not saved", "ks2.announcements"));
}

// keep_lines carries the wording of an old record into a fresh one and leaves the fresh record's
// other members alone. The minutes stay 5 because the old block holds only a line.
TEST(KeepLines, Cases) {
  Json fresh = {{"announce", "tool"}, {"announce_before", {{"line", "tool before"}, {"minutes", 5}}}};
  EXPECT_EQ(keep_lines(Json(), fresh), fresh);
  Json old = {{"announce", "owner"}, {"announce_before", {{"line", "owner before"}}}};
  Json kept = keep_lines(old, fresh);
  EXPECT_EQ(kept["announce"], "owner");
  EXPECT_EQ(kept["announce_before"]["line"], "owner before");
  EXPECT_EQ(kept["announce_before"]["minutes"], 5);
  EXPECT_EQ(keep_lines(Json{{"announce", ""}}, fresh)["announce"], "tool");
  // A block that the fresh record no longer has is not brought back from the old one.
  EXPECT_FALSE(keep_lines(old, Json{{"announce", "x"}}).contains("announce_before"));
}

TEST_F(AnnouncementsTest, TickerReads) {
  EXPECT_EQ(ticker(), (Ticker{{}, 180}));
  struct Case {
    std::string json;
    Ticker t;
  };
  // Intervals below 20 are raised to 20, fractions are dropped (30.9 gives 30) and a number in
  // quotes is accepted. Blank lines are left out, while the others keep their outer blanks.
  // Without an interval the answer is 180.
  const Case cases[] = {
      {R"({"ticker": {"every_seconds": 5, "lines": ["a"]}})", {{"a"}, 20}},
      {R"({"ticker": {"every_seconds": 30.9, "lines": ["a"]}})", {{"a"}, 30}},
      {R"({"ticker": {"every_seconds": "45", "lines": ["a"]}})", {{"a"}, 45}},
      {R"({"ticker": {"lines": ["Hello", "   ", "", "  two  "]}})", {{"Hello", "  two  "}, 180}},
      {R"({"ticker": {"every_seconds": 60, "lines": []}})", {{}, 60}},
      {R"({"lines": {}})", {{}, 180}},
      {R"({"ticker": null})", {{}, 180}},
  };
  int step = 0;
  for (const auto& c : cases) {
    write(c.json);
    // The shift grows by 3 seconds per case, so files written within the same clock tick still get
    // different modification times and are read afresh.
    touch(++step * 3);
    EXPECT_EQ(ticker(), c.t) << c.json;
  }
  // A caller's change of its copy does not reach the next call.
  Ticker t = ticker();
  t.lines.push_back("x");
  EXPECT_EQ(ticker().lines.size(), 0u);
}

TEST_F(AnnouncementsTest, TickerUnreadable) {
  test::LogCapture log;
  write(R"({"ticker": ["a"]})");
  EXPECT_EQ(ticker(), (Ticker{{}, 180}));
  EXPECT_EQ(ticker(), (Ticker{{}, 180}));
  // Two reads of the same file leave one log line.
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("announcements.json's ticker unreadable -- none sent"));
  // Lines that read with an interval that does not: the lines go out every 180 s.
  write(R"({"ticker": {"every_seconds": "soon", "lines": ["a"]}})");
  touch();
  EXPECT_EQ(ticker(), (Ticker{{"a"}, 180}));
  // The rewritten file has a new modification time, so its own fault is logged once more, which
  // makes two.
  EXPECT_EQ(log.lines().size(), 2u);
}

// The writer keeps every other member in its place; the reader sees the new block.
TEST_F(AnnouncementsTest, SaveTickerKeepsTheRest) {
  write(
      R"({"_comment": ["c"], "lines": {"server_time": "x"}, "ticker": {"lines": ["old"]}, "mine": {"k": 1}})");
  // An interval of 10 is raised to 20 before it is written, and the blank line is dropped, so the
  // file already holds what a reader would make of it.
  save_ticker({"one", "  ", " two "}, 10);
  Json d = doc();
  std::vector<std::string> members;
  for (const auto& [k, v] : d.items()) members.push_back(k);
  EXPECT_EQ(members, (std::vector<std::string>{"_comment", "lines", "ticker", "mine"}));
  EXPECT_EQ(d["ticker"], Json::parse(R"({"every_seconds": 20, "lines": ["one", " two "]})"));
  EXPECT_EQ(d["mine"]["k"], 1);
  touch();
  EXPECT_EQ(ticker(), (Ticker{{"one", " two "}, 20}));
  // An interval that is no number is refused when saving, although the reader falls back to 180
  // for one already in the file.
  EXPECT_THROW(save_ticker({"a"}, "often"), core::ValueError);
  std::filesystem::remove(file());
  // With no file to keep, just the ticker is written: this writer does not add the default lines
  // as save() does.
  save_ticker({"a"}, 61.7);
  EXPECT_EQ(doc(), Json::parse(R"({"ticker": {"every_seconds": 61, "lines": ["a"]}})"));
}

// A file that exists but does not read is the owner's: the writer refuses and keeps it.
TEST_F(AnnouncementsTest, SaveTickerRefusesToOverwriteAnUnreadableFile) {
  test::LogCapture log;
  // The first text is not JSON at all; the second parses but is no object. Both count as
  // unreadable.
  for (const std::string broken : {"{\"lines\": {\"server_time\": \"Owner's words\"", "[1]"}) {
    write(broken);
    EXPECT_THROW(save_ticker({"hi"}, 60), core::Error) << broken;
    EXPECT_EQ(core::read_file(file()), broken);
  }
  EXPECT_TRUE(log.contains("not saved", "ks2.announcements"));
}

}  // namespace
}  // namespace ks2::rules::announcements
