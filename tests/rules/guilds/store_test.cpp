/*
 * Checks that the guild store never loses data: damaged files are kept, failed reads change
 * nothing and failed writes are tried again. The tests change guilds through found and then
 * compare three things: what the store answers, whether a save is pending, and the bytes on disk.
 * The save delay given at opening decides how long a change may live in memory only, and flush
 * writes it out at once.
 */
#include "rules/guilds/store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

#include "core/error.h"
#include "core/files.h"
#include "rules/common/rng.h"
#include "rules/guilds/membership.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;

// Collects the files whose names carry the ".bad-" mark, which is how a damaged store file is
// recognised after being set aside.
std::vector<fs::path> aside(const fs::path& dir) {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().find(".bad-") != std::string::npos) out.push_back(e.path());
  return out;
}

// Founds a guild through the real membership path, so the store sees an ordinary change. The
// founder is called Ann whatever the id, and a refusal is shown in the failure message.
Guild found_one(GuildStore& s, std::int64_t char_id, const std::string& name) {
  rng::Scripted rng{std::uint64_t{2}};
  Outcome o = found(s, who(char_id, "Ann"), name, rng, T0);
  EXPECT_TRUE(o.ok()) << o.refusal;
  return *o.guild;
}

TEST(GuildStore, AFileThatIsNotAStoreIsKeptAsideNeverWrittenOver) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // The later cases are valid JSON with a wrong type somewhere inside. One bad field is enough to
  // set the whole file aside, so no half-read store is ever saved over it.
  const std::vector<Case> cases{
      {"not JSON", "{\"guilds\": {"},
      {"a byte-order mark", "\xEF\xBB\xBF{}"},
      {"not an object", "[1, 2]"},
      {"guilds not an object", R"({"guilds": [], "next_id": 3})"},
      {"a record that is not an object", R"({"guilds": {"1": 5}})"},
      {"an id that is text", R"({"guilds": {"1": {"id": "1", "name": "Oak"}}})"},
      {"members not an object", R"({"guilds": {"1": {"id": 1, "name": "Oak", "members": [7]}}})"},
      {"a rank that is text",
       R"({"guilds": {"1": {"id": 1, "name": "Oak", "members": {"7": {"name": "A", "rank": "6"}}}}})"},
      {"gold that is text", R"({"guilds": {"1": {"id": 1, "name": "Oak", "gold": "lots"}}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new directory for each case, so the single file found aside can only come from this one.
    test::TempDir dir;
    test::LogCapture log;
    dir.write("guilds.json", c.bytes);
    GuildStore s({dir / "guilds.json", 0.0, {.sync = false}});
    EXPECT_TRUE(all_guilds(s).empty());
    const auto kept = aside(dir.path());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(core::read_file(kept[0]), c.bytes) << "kept whole";
    EXPECT_TRUE(log.contains("guilds.json unreadable", "ks2.guilds"));
    // Founding makes the store save a new guilds.json, the moment at which the kept copy could be
    // overwritten.
    found_one(s, 7, "Oak");
    EXPECT_EQ(core::read_file(kept[0]), c.bytes);
    EXPECT_EQ(all_guilds(s).size(), 1u);
  }
}

TEST(GuildStore, AMissingFileIsAnEmptyStoreWrittenAtItsFirstChangeInItsOwnLayout) {
  Guilds g;
  EXPECT_TRUE(all_guilds(*g).empty());
  EXPECT_FALSE(fs::exists(g.path())) << "reading writes nothing";
  const Guild oak = found_one(*g, 7, "Öak");
  EXPECT_EQ(oak.id, 1);
  const std::string text = core::read_file(g.path());
  // The first 36 bytes run up to the indent before the first guild's key. The next id is already 2
  // because Oak took 1.
  EXPECT_EQ(text.substr(0, 36), "{\n  \"next_id\": 2,\n  \"guilds\": {\n    ")
      << "two-space indent, next_id then guilds";
  EXPECT_NE(text.find("\"name\": \"\\u00d6ak\""), std::string::npos) << "outside ASCII as escapes";
  EXPECT_NE(text.find("\"applicants\": {}"), std::string::npos) << "an empty map stays on one line";
  EXPECT_EQ(text.back(), '\n');
  EXPECT_NE(text[text.size() - 2], '\n') << "exactly one final newline";
  // Opening again makes the following checks read from the file and not from what was held in
  // memory.
  g.open();
  ASSERT_EQ(all_guilds(*g).size(), 1u);
  EXPECT_EQ(all_guilds(*g)[0], oak) << "reads back equal";
}

TEST(GuildStore, AMomentOfTooManyOpenFilesRefusesTheOperationAndChangesNothing) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  const std::string before = core::read_file(g.path());
  {
    // Held only inside this block, because the checks after it need a descriptor to read the file
    // again.
    test::NoFreeDescriptors held;
    EXPECT_FALSE(get(*g, 0).has_value()) << "an id of 0 looks at nothing";
    // Failing to open must be an error and not an empty store: otherwise the next founding would
    // save a file without Oak.
    EXPECT_THROW(all_guilds(*g), core::IoError);
    rng::Scripted rng{std::uint64_t{0}};
    EXPECT_THROW(found(*g, who(8, "Bo"), "Elm", rng, T0), core::IoError);
  }
  EXPECT_EQ(core::read_file(g.path()), before);
  EXPECT_TRUE(aside(g.dir.path()).empty());
  EXPECT_EQ(all_guilds(*g).size(), 1u) << "once files open again, everything is there";
}

TEST(GuildStore, AFailedWriteStaysPendingAndIsWrittenLater) {
  // Runs once without a save delay and once with a short one, so the write fails both at once and
  // later.
  for (const double delay : {0.0, 0.02}) {
    SCOPED_TRACE(delay);
    Guilds g;
    std::atomic<bool> disk_full = true;
    // Fails each save just after its temporary file is created, until disk_full is cleared, so
    // guilds.json itself never appears.
    g.open(delay, {.sync = false, .on_step = [&](core::WriteStep s) {
                     if (disk_full && s == core::WriteStep::TempCreated)
                       throw core::IoError("no space left", ENOSPC);
                   }});
    test::LogCapture log;
    const Guild oak = found_one(*g, 7, "Oak");  // no throw once the change is made
    // Waits for the log line for up to 12,000 × 5 ms, one minute, and stops as soon as it appears.
    for (int i = 0; i < 12000 && !log.contains("save failed"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(log.contains("save failed", "ks2.guilds"));
    EXPECT_TRUE(g->pending());
    EXPECT_FALSE(fs::exists(g.path()));
    EXPECT_EQ(get(*g, 1), oak) << "the change is kept";
    disk_full = false;
    g->flush();
    EXPECT_FALSE(g->pending());
    EXPECT_EQ(g.file()["guilds"]["1"]["name"], "Oak");
  }
}

TEST(GuildStore, LookupsByIdAndByName) {
  Guilds g(guild_json(9, "Iron Oak", {{7, "Ann", 0}}), guild_json(3, "Elm", {{8, "Bo", 0}}));
  const std::vector<Guild> all = all_guilds(*g);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].id, 3) << "by ascending id";
  EXPECT_EQ(get(*g, 9)->name, "Iron Oak");
  EXPECT_FALSE(get(*g, 4).has_value());
  EXPECT_FALSE(get(*g, std::nullopt).has_value());
  // Case and spacing do not matter, but the whole name has to match, so "Iron" finds nothing.
  EXPECT_EQ(by_name(*g, "  iRON \t  oak ")->id, 9);
  EXPECT_FALSE(by_name(*g, "Iron").has_value());
}

TEST(GuildStore, ResetForHarnessDropsAPendingSaveAndReadsTheFileAgain) {
  Guilds g(guild_json(1, "Oak", {{7, "Ann", 0}}));
  // A delay of 60 seconds keeps the founding of Elm in memory while the test runs.
  g.open(60.0);
  found_one(*g, 8, "Elm");
  EXPECT_TRUE(g->pending());
  g->reset_for_harness();
  EXPECT_FALSE(g->pending());
  EXPECT_EQ(all_guilds(*g).size(), 1u) << "the unsaved founding is gone";
  // With the pending save dropped, flushing must not bring Elm back to the file.
  g->flush();
  EXPECT_EQ(g.file()["guilds"].size(), 1u);
}

}  // namespace
}  // namespace ks2::rules::guilds
