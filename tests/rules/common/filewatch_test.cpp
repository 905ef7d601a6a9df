#include "rules/common/filewatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "tests/support/temp_dir.h"

namespace ks2::rules::filewatch {
namespace {

using namespace std::chrono_literals;

class FilewatchTest : public ::testing::Test {
 protected:
  FilewatchTest() { testing::reset(); }
  ~FilewatchTest() override { testing::reset(); }
  test::TempDir dir_;
};

TEST_F(FilewatchTest, DirectQueriesSeeAnEditAtOnce) {
  EXPECT_FALSE(running());
  const fs::path p = dir_.write("t.json", "{}");
  auto first = mtime(p);
  ASSERT_TRUE(first);
  dir_.write("t.json", "{\"items\": []}");
  auto second = mtime(p);
  ASSERT_TRUE(second);
  EXPECT_NE(*first, *second);
  EXPECT_FALSE(mtime(dir_ / "missing.json"));
  EXPECT_EQ(testing::queries(), 0u);  // no table without the watcher
}

// A start whose thread cannot be made leaves no watcher: the times are read directly.
TEST_F(FilewatchTest, AStartWithoutAThreadIsNotRunning) {
  testing::refuse_thread();
  start();
  EXPECT_FALSE(running());
  const fs::path p = dir_.write("t.json", "{}");
  EXPECT_TRUE(mtime(p));
  EXPECT_EQ(testing::queries(), 0u);  // no table without the watcher
}

TEST_F(FilewatchTest, WatcherAnswersFromItsTableAndRefreshes) {
  const fs::path missing = dir_ / "later.json";
  const fs::path p = dir_.write("t.json", "{}");
  std::optional<Version> known;
  {
    // A watcher whose refresh never comes while the table is looked at: a refresh queries
    // every watched file, and the counts below are the callers' own.
    test::ScopedEnv slow("KS2_FILEWATCH_SECONDS", "3600");
    start();
    start();
    EXPECT_TRUE(running());
    EXPECT_DOUBLE_EQ(interval(), 3600.0);

    // First ask of a missing file queries once; the second answers from the table.
    const std::size_t before = testing::queries();
    EXPECT_FALSE(mtime(missing));
    EXPECT_FALSE(mtime(missing));
    known = mtime(p);
    ASSERT_TRUE(known);
    EXPECT_EQ(testing::queries(), before + 2);
    // A path object and its text form share one entry.
    EXPECT_EQ(mtime(fs::path(p.string())), known);
    EXPECT_EQ(testing::queries(), before + 2);
    // An edit and a new file are not seen before the next refresh.
    dir_.write("t.json", "{\"items\": [1]}");
    dir_.write("later.json", "{}");
    EXPECT_EQ(mtime(p), known);
    EXPECT_FALSE(mtime(missing));
    testing::reset();
  }

  test::ScopedEnv env("KS2_FILEWATCH_SECONDS", "0.05");
  dir_.write("t.json", "{}");
  fs::remove(missing);
  start();
  EXPECT_DOUBLE_EQ(interval(), 0.05);
  EXPECT_FALSE(mtime(missing));
  known = mtime(p);
  ASSERT_TRUE(known);
  // An edit and a new file are seen once a refresh has begun after them (a refresh under
  // way as they are made may have looked already: the second one after them has not).
  const std::size_t r0 = testing::refreshes();
  dir_.write("t.json", "{\"items\": [1]}");
  dir_.write("later.json", "{}");
  ASSERT_TRUE(testing::wait_refreshes(r0 + 2, 60s));
  EXPECT_NE(mtime(p), known);
  EXPECT_TRUE(mtime(missing));

  // A watched file that is deleted reads as missing after the next refresh.
  fs::remove(p);
  ASSERT_TRUE(testing::wait_refreshes(testing::refreshes() + 2, 60s));
  EXPECT_FALSE(mtime(p));
}

TEST(FilewatchInterval, HeldToItsRange) {
  struct Case {
    std::optional<std::string_view> text;
    double pause;
  };
  const Case cases[] = {
      {std::nullopt, 1.0},   {"", 1.0},           {"0.5", 0.5},
      {" 2 ", 2.0},          {"0", MIN_INTERVAL}, {"-3", MIN_INTERVAL},
      {"1e9", MAX_INTERVAL}, {"inf", 1.0},        {"nan", 1.0},
      {"fast", 1.0},         {"0.05", 0.05},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(interval_from(c.text), c.pause) << c.text.value_or("(unset)");
}

TEST(FilewatchInterval, BadSettingIsLoggedAndTheWatcherStillRefreshes) {
  testing::reset();
  test::TempDir dir;
  test::LogCapture log;
  test::ScopedEnv env("KS2_FILEWATCH_SECONDS", "0");
  const fs::path p = dir.write("t.json", "{}");
  start();
  EXPECT_DOUBLE_EQ(interval(), MIN_INTERVAL);
  EXPECT_TRUE(log.contains("KS2_FILEWATCH_SECONDS", "ks2.filewatch"));
  ASSERT_TRUE(mtime(p));
  EXPECT_TRUE(testing::wait_refreshes(3, 60s));
  testing::reset();
}

TEST(FilewatchWanted, SwitchAndJournalRule) {
  using Env = std::map<std::string, std::string, std::less<>>;
  struct Case {
    Env env;
    bool want;
  };
  const Case cases[] = {
      {{}, false},
      {{{"KS2_FILEWATCH", "ON"}}, true},
      {{{"KS2_FILEWATCH", "On"}}, true},
      {{{"KS2_FILEWATCH", "1"}, {"KS2_GAME_PORT", "7000"}}, true},
      {{{"KS2_FILEWATCH", "off"}, {"JOURNAL_STREAM", "8:1"}}, false},
      {{{"KS2_FILEWATCH", "0"}, {"JOURNAL_STREAM", "8:1"}}, false},
      {{{"KS2_FILEWATCH", "yes"}}, false},
      {{{"KS2_FILEWATCH", "true"}, {"JOURNAL_STREAM", "8:1"}}, true},
      {{{"KS2_FILEWATCH", " on"}}, false},
      {{{"JOURNAL_STREAM", "8:1"}}, true},
      {{{"JOURNAL_STREAM", "8:1"}, {"KS2_GAME_PORT", "7000"}}, false},
      {{{"JOURNAL_STREAM", "8:1"}, {"KS2_GAME_PORT", ""}}, true},
      {{{"JOURNAL_STREAM", ""}}, false},
  };
  for (const auto& c : cases) {
    auto lookup = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    std::string shown;
    for (const auto& [k, v] : c.env) shown.append(k).append("=").append(v).append(" ");
    EXPECT_EQ(wanted(lookup), c.want) << shown;
  }
}

}  // namespace
}  // namespace ks2::rules::filewatch
