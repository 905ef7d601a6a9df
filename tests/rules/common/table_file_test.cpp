#include "rules/common/table_file.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "core/error.h"
#include "rules/common/filewatch.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::table_file {
namespace {

namespace fs = std::filesystem;

// A table that counts how often it was parsed: the bytes "n=<number>".
struct Counted {
  int value = 0;
};

class TableFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    testing::set_clock(nullptr);
    filewatch::testing::reset();
  }

  TableFile<Counted> make(Options options = {}) {
    if (options.name.empty()) options.name = "counted.json";
    options.logger = "ks2.test";
    return TableFile<Counted>(
        options, [this] { return path; },
        [this](std::string_view bytes) {
          ++parses;
          // "p=<number>": damaged after reading that much.
          if (bytes.substr(0, 2) == "p=")
            throw Damaged<Counted>("damaged", Counted{std::stoi(std::string(bytes.substr(2)))});
          if (bytes.substr(0, 2) != "n=") throw core::DecodeError("no n=");
          return Counted{std::stoi(std::string(bytes.substr(2)))};
        });
  }
  // Writes the file and sets its modification time directly.
  void write(const std::string& bytes, int seconds) {
    dir.write("counted.json", bytes);
    fs::last_write_time(path, fs::file_time_type(std::chrono::seconds(1'700'000'000 + seconds)));
  }

  test::TempDir dir;
  fs::path path = dir / "counted.json";
  int parses = 0;
};

TEST_F(TableFileTest, ReadAgainOnlyWhenTheStampMoves) {
  auto table = make();
  EXPECT_EQ(table.get()->value, 0);  // missing: empty, nothing parsed
  EXPECT_EQ(parses, 0);
  write("n=1", 10);
  EXPECT_EQ(table.get()->value, 1);
  EXPECT_EQ(table.get()->value, 1);
  EXPECT_EQ(parses, 1);
  write("n=2", 10);  // same time, same size: not read again
  EXPECT_EQ(table.get()->value, 1);
  write("n=22", 10);  // same time, another size
  EXPECT_EQ(table.get()->value, 22);
  write("n=23", 5);  // the time moved backwards
  EXPECT_EQ(table.get()->value, 23);
  EXPECT_EQ(parses, 3);
  table.invalidate();
  EXPECT_EQ(table.get()->value, 23);
  EXPECT_EQ(parses, 4);
}

TEST_F(TableFileTest, MissingFileIsEmptyAndTheOldTableComesBackUnparsed) {
  auto table = make();
  write("n=4", 10);
  EXPECT_EQ(table.get()->value, 4);
  fs::rename(path, dir / "aside");
  test::LogCapture log;
  EXPECT_EQ(table.get()->value, 0);
  EXPECT_TRUE(log.lines().empty());
  fs::rename(dir / "aside", path);
  EXPECT_EQ(table.get()->value, 4);
  EXPECT_EQ(parses, 1);
}

TEST_F(TableFileTest, ForgettingAMissingFile) {
  auto table = make({.name = "counted.json", .forget_missing = true});
  write("n=4", 10);
  EXPECT_EQ(table.get()->value, 4);
  fs::remove(path);
  EXPECT_EQ(table.get()->value, 0);
  write("n=4", 10);  // back with the stamp it had: read again
  EXPECT_EQ(table.get()->value, 4);
  EXPECT_EQ(parses, 2);
}

TEST_F(TableFileTest, UnparsedTableIsEmptyAndLoggedOncePerChange) {
  test::LogCapture log;
  auto table = make({.name = "counted.json", .unreadable_note = " -- none shown"});
  write("garbage", 10);
  EXPECT_EQ(table.get()->value, 0);
  EXPECT_EQ(table.get()->value, 0);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("counted.json unreadable -- none shown: no n=", "ks2.test"));
  write("garbage!", 11);
  EXPECT_EQ(table.get()->value, 0);
  EXPECT_EQ(log.lines().size(), 2u);
  write("n=5", 12);
  EXPECT_EQ(table.get()->value, 5);
}

TEST_F(TableFileTest, FileThatCannotBeReadKeepsTheTableReadBefore) {
  test::LogCapture log;
  auto table = make();
  write("n=6", 10);
  EXPECT_EQ(table.get()->value, 6);
  // A folder where the file was: it can be examined but not read.
  fs::remove(path);
  fs::create_directory(path);
  EXPECT_EQ(table.get()->value, 6);
  EXPECT_EQ(table.get()->value, 6);
  EXPECT_EQ(log.lines().size(), 1u);
  EXPECT_TRUE(log.contains("counted.json cannot be read"));
  fs::remove(path);
  write("n=7", 11);
  EXPECT_EQ(table.get()->value, 7);
}

TEST_F(TableFileTest, FileThatCannotBeReadWithNothingHeldIsEmptyAndTriedAgain) {
  auto table = make();
  fs::create_directory(path);
  EXPECT_EQ(table.get()->value, 0);
  fs::remove(path);
  write("n=8", 10);
  EXPECT_EQ(table.get()->value, 8);
}

TEST_F(TableFileTest, TooLargeIsUnreadable) {
  test::LogCapture log;
  auto table = make({.name = "counted.json", .max_bytes = 4});
  write("n=123", 10);
  EXPECT_EQ(table.get()->value, 0);
  EXPECT_EQ(parses, 0);
  EXPECT_TRUE(log.contains("larger than 4 bytes"));
}

TEST_F(TableFileTest, RecheckIntervalWhileATableIsHeld) {
  double now = 100.0;
  testing::set_clock([&] { return now; });
  auto table = make({.name = "counted.json", .recheck_seconds = 1.0});
  EXPECT_EQ(table.get()->value, 0);
  write("n=1", 10);  // nothing held yet: seen at once
  EXPECT_EQ(table.get()->value, 1);
  write("n=2", 20);
  now += 0.5;
  EXPECT_EQ(table.get()->value, 1);
  now += 0.5;
  EXPECT_EQ(table.get()->value, 2);
  // A vanished file reads as empty steadily until the next look, not every other call.
  fs::remove(path);
  now += 1.0;
  EXPECT_EQ(table.get()->value, 0);
  now += 0.1;
  EXPECT_EQ(table.get()->value, 0);
  table.invalidate();  // forgotten: looked at again at once
  write("n=3", 30);
  EXPECT_EQ(table.get()->value, 3);
}

TEST_F(TableFileTest, AnotherPathIsAnotherTable) {
  auto table = make();
  write("n=1", 10);
  EXPECT_EQ(table.get()->value, 1);
  fs::path first = path;
  path = dir.write("other.json", "n=9");
  fs::last_write_time(path, fs::last_write_time(first));
  EXPECT_EQ(table.get()->value, 9);
}

TEST_F(TableFileTest, AVersionedPathIsBuiltAgainOnlyWhenItsVersionMoves) {
  std::uint64_t version = 1;
  int built = 0;
  fs::path target = path;
  TableFile<Counted> table(
      {.name = "counted.json", .logger = "ks2.test", .path_version = [&] { return version; }},
      [&] {
        ++built;
        return target;
      },
      [](std::string_view bytes) { return Counted{std::stoi(std::string(bytes.substr(2)))}; });
  write("n=1", 10);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table.get()->value, 1);
  EXPECT_EQ(built, 1);
  // Another path with the version unchanged: the path built stands, and its file is still
  // looked at on every call.
  target = dir.write("other.json", "n=9");
  write("n=2", 20);
  EXPECT_EQ(table.get()->value, 2);
  EXPECT_EQ(built, 1);
  ++version;  // as the data folder's count moves when the folder is set
  EXPECT_EQ(table.get()->value, 9);
  EXPECT_EQ(built, 2);
}

TEST_F(TableFileTest, KeepingTheTableWhileTheFileIsMissing) {
  auto table = make({.name = "counted.json", .keep_missing = true});
  EXPECT_EQ(table.get()->value, 0);  // nothing read yet: empty
  write("n=4", 10);
  EXPECT_EQ(table.get()->value, 4);
  fs::remove(path);
  EXPECT_EQ(table.get()->value, 4);
  write("n=5", 11);
  EXPECT_EQ(table.get()->value, 5);
  table.invalidate();
  fs::remove(path);
  EXPECT_EQ(table.get()->value, 0);
}

TEST_F(TableFileTest, KeepingTheLastGoodTable) {
  struct Told {
    std::string why;
    bool kept;
  };
  std::vector<Told> told;
  auto options = [&] {
    return Options{
        .name = "counted.json", .keep_last_good = true, .unreadable = [&](const std::string& why, bool kept) {
          told.push_back({why, kept});
        }};
  };
  {
    test::LogCapture log;
    auto table = make(options());
    write("n=4", 10);
    EXPECT_EQ(table.get()->value, 4);
    write("garbage", 11);
    EXPECT_EQ(table.get()->value, 4);
    EXPECT_EQ(table.get()->value, 4);
    write("p=2", 12);  // a damaged read never shortens a good table
    EXPECT_EQ(table.get()->value, 4);
    ASSERT_EQ(told.size(), 2u);  // once per stamp, through the caller's line only
    EXPECT_EQ(told[0].why, "no n=");
    EXPECT_TRUE(told[0].kept);
    EXPECT_TRUE(log.lines().empty());
    write("n=5", 13);
    EXPECT_EQ(table.get()->value, 5);
  }
  told.clear();
  {
    auto table = make(options());
    write("garbage", 20);
    EXPECT_EQ(table.get()->value, 0);  // nothing good before: empty
    EXPECT_FALSE(told.back().kept);
  }
  {
    auto table = make(options());
    write("p=3", 30);
    EXPECT_EQ(table.get()->value, 3);  // the part read ahead of the damage serves
    write("garbage", 31);
    EXPECT_EQ(table.get()->value, 3);
    EXPECT_FALSE(told.back().kept);
    write("n=6", 32);
    EXPECT_EQ(table.get()->value, 6);
  }
  {
    auto table = make();  // without the option a damaged parse is simply unreadable
    write("p=3", 40);
    EXPECT_EQ(table.get()->value, 0);
  }
}

TEST_F(TableFileTest, ATableBuiltFromOthersIsBuiltAgainWhenOneIsReplaced) {
  auto other = std::make_shared<const int>(1);
  auto table = make(
      {.name = "counted.json", .inputs = [&] { return std::vector<std::shared_ptr<const void>>{other}; }});
  write("n=1", 10);
  EXPECT_EQ(table.get()->value, 1);
  EXPECT_EQ(table.get()->value, 1);
  EXPECT_EQ(parses, 1);
  other = std::make_shared<const int>(1);  // an equal value, another table
  EXPECT_EQ(table.get()->value, 1);
  EXPECT_EQ(parses, 2);
}

// A pass looks at each file once, on its own thread: an edit is seen by the next pass, a
// pass opened inside another is part of it, and a table forgotten is looked at again.
TEST_F(TableFileTest, APassLooksAtEachFileOnce) {
  filewatch::testing::reset();
  auto table = make();
  auto other = make({.name = "counted.json", .watched = false});
  write("n=1", 10);
  {
    Pass pass;
    EXPECT_EQ(table.get()->value, 1);
    const std::size_t looked = filewatch::testing::queries();
    write("n=2", 20);
    {
      Pass inner;
      EXPECT_EQ(table.get()->value, 1);
    }
    EXPECT_EQ(table.get()->value, 1);
    EXPECT_EQ(filewatch::testing::queries(), looked);
    EXPECT_EQ(other.get()->value, 2);  // its first look in the pass
    int seen = 0;
    std::thread([&] { seen = table.get()->value; }).join();  // no pass there: the file as it is
    EXPECT_EQ(seen, 2);
    write("n=3", 30);
    EXPECT_EQ(table.get()->value, 1);  // still what this pass found first
  }
  EXPECT_EQ(table.get()->value, 3);
  {
    Pass pass;
    EXPECT_EQ(table.get()->value, 3);
    write("n=44", 40);
    table.invalidate();
    EXPECT_EQ(table.get()->value, 44);
  }
  EXPECT_EQ(parses, 5);
}

// With the watcher running the stamp comes from its table: the caller's thread makes no
// file-status query after the first look, and an edit is seen at the watcher's next
// refresh. A table timed by the file system itself sees it at once.
TEST_F(TableFileTest, StampsComeThroughTheWatcher) {
  test::ScopedEnv slow("KS2_FILEWATCH_SECONDS", "3600");
  filewatch::testing::reset();
  filewatch::start();
  auto watched = make();
  auto direct = make({.name = "counted.json", .watched = false});
  write("n=1", 10);
  EXPECT_EQ(watched.get()->value, 1);
  EXPECT_EQ(direct.get()->value, 1);
  const std::size_t queries = filewatch::testing::queries();
  EXPECT_EQ(queries, 1u);  // the first look, then watched
  write("n=2", 11);
  EXPECT_EQ(watched.get()->value, 1);
  EXPECT_EQ(direct.get()->value, 2);
  EXPECT_EQ(filewatch::testing::queries(), queries);
}

}  // namespace
}  // namespace ks2::rules::table_file
