// The Deific board and the Daily Blessings store meet a missing, damaged or misshapen file,
// a moment of too many open files and a failed save during a claim the same way: nothing
// is read as empty and written over, and nothing is claimed twice.
#include <gtest/gtest.h>

#include <functional>

#include "core/error.h"
#include "core/files.h"
#include "rules/dailyblessing/dailyblessing.h"
#include "rules/deific/board.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules {
namespace {

namespace fs = std::filesystem;
using core::Json;

// One row per store, so that the same test body runs against both. A claim gets only the path, and
// what it finds must come from the file there.
struct StoreKind {
  const char* name;
  const char* file;
  std::string good;       // a file holding one claim
  std::string misshapen;  // JSON of the wrong shape
  // Claims what `good` holds: true when something was handed out.
  std::function<bool(const fs::path&)> claim;
};

// The same entry as in the board's good text, field for field: tier 1, identity ab, character 7
// with 9 points, and the same week. Change both together.
const deific::Titled OWED{1, "ab", 7, "Ann", 9, "2026-09-20"};

std::vector<StoreKind> kinds() {
  return {
      {"deific board", "deific_board.json",
       R"({"week": "2026-09-27", "owed": [{"week": "2026-09-20", "points": 9, "name": "Ann", "char_id": 7,
           "identity": "ab", "tier": 1}]})",
       R"({"rows": [1, 2]})",
       [](const fs::path& p) { return deific::Board(p, {.sync = false}).settle_owed(OWED); }},
      {"daily blessings", "daily_blessings.json", R"({"ab": {"day": 7, "keys": 28}})", R"({"ab": 7})",
       [](const fs::path& p) {
         // The store is reached through the environment and keeps state between calls, hence a
         // reset on both sides. When a call throws, the closing reset is skipped and the opening
         // one of the next claim makes up for it.
         test::ScopedEnv env("KS2_DAILY_PATH", p.string());
         dailyblessing::testing::reset();
         // The keys read, then taken and saved before they would be handed out.
         const bool got = dailyblessing::record("ab").value("keys", std::int64_t{0}) == 28;
         // Keys are taken only when the file's 28 were found; a missing record reads as 0 and
         // claims nothing.
         if (got) dailyblessing::take_keys("ab");
         dailyblessing::testing::reset();
         return got;
       }},
  };
}

// Counts the files put aside, known by the .bad- in their names.
int aside(const fs::path& dir) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(dir))
    n += e.path().filename().string().find(".bad-") != std::string::npos;
  return n;
}

TEST(DeificAndDailyStores, DamageIsKeptAsideAndFailuresRefuseTheClaim) {
  for (const StoreKind& kind : kinds()) {
    struct State {
      const char* what;
      std::optional<std::string> text;
      int kept_aside;
    };
    // A missing file leaves nothing to keep, so 0; each kind of damage must leave one copy aside.
    const State states[] = {{"missing", std::nullopt, 0},
                            {"not JSON", std::string("{\"ab\": "), 1},
                            {"not an object", std::string("[1, 2]"), 1},
                            {"the wrong shape", kind.misshapen, 1}};
    for (const State& s : states) {
      SCOPED_TRACE(std::string(kind.name) + ": " + s.what);
      test::TempDir dir;
      const fs::path path = dir.path() / "data" / kind.file;
      // Made for the missing file too, because aside() walks this folder and the iterator throws
      // if it does not exist.
      fs::create_directories(path.parent_path());
      if (s.text) dir.write(fs::path("data") / kind.file, *s.text);
      EXPECT_FALSE(kind.claim(path));
      EXPECT_EQ(aside(path.parent_path()), s.kept_aside);
    }
    {
      SCOPED_TRACE(std::string(kind.name) + ": too many open files");
      test::TempDir dir;
      const fs::path path = dir.write(fs::path("data") / kind.file, kind.good);
      {
        // The inner scope gives the descriptors back before the file is read again below.
        test::NoFreeDescriptors held;
        EXPECT_THROW(kind.claim(path), core::IoError);
      }
      // A file that could not be opened is not a damaged one: it stays in place, unchanged, and
      // the claim succeeds later, once.
      EXPECT_EQ(core::read_file(path), kind.good);
      EXPECT_EQ(aside(path.parent_path()), 0);
      EXPECT_TRUE(kind.claim(path));
      EXPECT_FALSE(kind.claim(path));
    }
    {
      SCOPED_TRACE(std::string(kind.name) + ": a failed save during a claim");
      test::TempDir dir;
      const fs::path path = dir.write(fs::path("data") / kind.file, kind.good);
      // With a plain file named data in the folder's place, nothing can be opened or saved below
      // it. The good file waits in kept.
      fs::rename(dir.path() / "data", dir.path() / "kept");
      dir.write("data", "a file where the folder was");
      EXPECT_THROW(kind.claim(path), core::IoError);
      fs::remove(dir.path() / "data");
      fs::rename(dir.path() / "kept", dir.path() / "data");
      EXPECT_TRUE(kind.claim(path)) << "the claim was refused, so it is still there";
      EXPECT_FALSE(kind.claim(path)) << "and it is handed out once";
    }
  }
}

TEST(DeificAndDailyStores, AFailedSaveOfAClaimInALiveBoardKeepsItOwed) {
  test::TempDir dir;
  // Index 0 is the board, so this test depends on the order in kinds().
  const fs::path path = dir.write("data/deific_board.json", kinds()[0].good);
  bool fail = false;
  // The flag is captured by reference, so saves of this one board can be made to fail and work
  // again without building it anew.
  deific::Board board(path, {.sync = false, .on_step = [&](core::WriteStep s) {
                               if (fail && s == core::WriteStep::Written)
                                 throw core::IoError("disk full", 28);
                             }});
  board.add_points("cd", 8, "Bo", 5, 1.79e9);
  fail = true;
  EXPECT_THROW(board.settle_owed(OWED), core::IoError);
  EXPECT_EQ(board.owed_for(7).size(), 1u) << "still owed in memory";
  EXPECT_THROW(board.add_points("cd", 8, "Bo", 5, 1.79e9), core::IoError);
  fail = false;
  // This save also writes the 5 points whose own save failed, and with the 5 saved earlier the row
  // reads 10.
  EXPECT_TRUE(board.settle_owed(OWED));
  const Json doc = core::read_json_file(path);
  EXPECT_TRUE(doc["owed"].empty());
  EXPECT_EQ(doc["rows"]["8"]["points"], 10) << "the pending change went out with the next write";
}

}  // namespace
}  // namespace ks2::rules
