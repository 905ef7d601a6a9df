// The battle art preloader: jobs queued once, the worker that unpacks in a packed setup
// (started once, stopped and joined when the preloader goes, also in the middle of an
// unpack), pumps within their budget on an injected clock, the stance frames decoded
// where the battle sprite reads them, and the zone's wild table over odd tables.
#include "client/world/battle/preloader.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "client/assets/decoders.h"
#include "client/assets/vexa/vexa.h"
#include "client/world/battle/sprite.h"
#include "client/world/shadow.h"
#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/encounters/tables.h"
#include "tests/support/battle_art.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::world::battle {
namespace {

using namespace std::chrono_literals;

// A clock that moves by `step` seconds each time it is read.
struct StepClock {
  double now = 0.0;
  double step = 0.001;
  std::function<double()> fn() {
    return [this] { return now += step; };
  }
};

// An unpack that holds every path until released, recording what it was given.
struct HeldUnpack {
  std::mutex mu;
  std::condition_variable cv;
  std::set<std::string> released;
  std::vector<std::string> started;
  bool all = false;
  std::function<void(const assets::vfs::ArtPath&)> fn() {
    return [this](const assets::vfs::ArtPath& p) {
      std::unique_lock lock(mu);
      const std::string name = p.str();
      started.push_back(name);
      cv.notify_all();
      cv.wait(lock, [&] {
        if (all) return true;
        for (const auto& r : released) {
          if (name.ends_with(r)) return true;
        }
        return false;
      });
    };
  }
  void release(const std::string& path) {
    std::lock_guard lock(mu);
    released.insert(path);
    cv.notify_all();
  }
  void release_all() {
    std::lock_guard lock(mu);
    all = true;
    cv.notify_all();
  }
  // Whether `n` unpacks have started (the bound only guards a hang).
  bool wait_started(std::size_t n) {
    std::unique_lock lock(mu);
    return cv.wait_for(lock, 60s, [&] { return started.size() >= n; });
  }
};

class PreloaderTest : public ::testing::Test {
 protected:
  PreloaderTest() {
    for (std::int64_t f : {101, 102, 103}) test::write_fighter(dir.path(), f);
    shadow::testing::reset();
    testing::reset_reports();
  }
  bool wait_ready(Preloader& p, const std::string& path) {
    for (int i = 0; i < 30000 && !p.ready(path); ++i) std::this_thread::sleep_for(2ms);
    return p.ready(path);
  }

  test::TempDir dir;
  assets::loader::AssetStore store{assets::vfs::ArtPath(dir.path()), assets::sheet_and_cursor_decoders()};
  StepClock clock;
};

TEST_F(PreloaderTest, DevelopmentJobsAreReadyAtOnce) {
  Preloader p(store, {.packed = false, .clock = clock.fn()});
  EXPECT_EQ(Preloader::rel_of(7), "npc/Npc007b.mda");
  EXPECT_EQ(Preloader::rel_of(1234), "npc/Npc1234b.mda");
  p.want(0, 0, std::nullopt);
  EXPECT_TRUE(p.idle());
  p.want(101, 1, std::nullopt);
  p.want(101, 1, std::nullopt);
  p.want(101, 0, PET_FACING);  // another facing is another job
  EXPECT_EQ(p.sheets_waiting(), 2u);
  EXPECT_TRUE(p.ready("npc/Npc101b.mda"));
  EXPECT_FALSE(p.worker_started());
}

// Sheet numbers the server names without end (a party push after another): the preloader
// remembers the latest few only, forgetting the oldest, on either setup.
TEST_F(PreloaderTest, ItRemembersAtMostACapOfSheetsTheOldestForgotten) {
  for (const bool packed : {false, true}) {
    SCOPED_TRACE(packed ? "packed" : "unpacked");
    HeldUnpack unpack;
    unpack.release_all();
    Preloader p(store, {.packed = packed, .unpack = unpack.fn(), .clock = clock.fn()});
    const std::int64_t asked = 3 * static_cast<std::int64_t>(MAX_REMEMBERED_SHEETS);
    for (std::int64_t f = 1; f <= asked; ++f) p.want(100000 + f, 1, std::nullopt);
    EXPECT_EQ(p.sheets_waiting(), MAX_REMEMBERED_SHEETS);
    const std::string last = Preloader::rel_of(100000 + asked);
    ASSERT_TRUE(wait_ready(p, last));
    EXPECT_FALSE(p.ready(Preloader::rel_of(100001))) << "the oldest is forgotten";
    // Forgotten, the oldest is asked for as a new sheet.
    p.want(100001, 1, std::nullopt);
    ASSERT_TRUE(wait_ready(p, Preloader::rel_of(100001)));
  }
}

TEST_F(PreloaderTest, PumpsDecodeTheStanceWhereTheSpriteReadsIt) {
  Preloader p(store, {.packed = false, .clock = clock.fn()});
  EXPECT_EQ(p.steps(), 0);  // nothing queued
  p.want(101, 1, std::nullopt);
  p.want(999, 1, std::nullopt);  // no such sheet: one step, no frames
  p.want(102, 1, std::nullopt);
  EXPECT_EQ(p.steps(0.0), 1);  // opens 101 and queues its stance
  EXPECT_EQ(p.frames_waiting(), 4u);
  EXPECT_EQ(p.steps(0.0), 1);
  EXPECT_EQ(p.frames_waiting(), 3u);
  // A budget of 3 ms on a clock that moves 1 ms a read: a few steps, never none.
  const int taken = p.steps(0.003);
  EXPECT_GE(taken, 1);
  EXPECT_LE(taken, 3);
  while (!p.idle()) p.steps(1.0);
  // The frames sit in the store's cache under the sprite's own key.
  BattleSprite sprite(store, 102, 1);
  for (int i = sprite.stance.start; i < sprite.stance.start + sprite.stance.count; ++i) {
    EXPECT_TRUE(store.cached(sprite.rel, i, assets::vexa::UI_HUE_ROTATION)) << i;
  }
  p.want(102, 1, std::nullopt);  // once for the whole run
  EXPECT_TRUE(p.idle());
}

TEST_F(PreloaderTest, APackedSetupUnpacksOnOneWorkerAndServesWhatIsReady) {
  HeldUnpack unpack;
  Preloader p(store, {.packed = true, .unpack = unpack.fn(), .clock = clock.fn()});
  p.want(101, 1, std::nullopt);
  p.want(102, 1, std::nullopt);
  EXPECT_TRUE(p.worker_started());
  EXPECT_FALSE(p.idle());
  EXPECT_EQ(p.steps(), 0);  // nothing unpacked yet
  unpack.release("npc/Npc101b.mda");
  ASSERT_TRUE(wait_ready(p, "npc/Npc101b.mda"));
  EXPECT_FALSE(p.ready("npc/Npc102b.mda"));
  EXPECT_EQ(p.steps(0.0), 1);
  EXPECT_EQ(p.sheets_waiting(), 1u);  // 102 waits for its unpack
  unpack.release_all();
  ASSERT_TRUE(wait_ready(p, "npc/Npc102b.mda"));
  while (!p.idle()) p.steps(1.0);
  EXPECT_EQ(unpack.started.size(), 2u);
}

TEST_F(PreloaderTest, DestructionStopsTheWorkerMidUnpack) {
  HeldUnpack unpack;
  auto p = std::make_unique<Preloader>(store, Preloader::Options{.packed = true, .unpack = unpack.fn()});
  for (std::int64_t f = 1; f <= 50; ++f) p->want(100 + f, 1, std::nullopt);
  ASSERT_TRUE(unpack.wait_started(1));
  // The unpack under way finishes once the preloader's end has asked its worker to stop (a
  // release before would let the worker take the next one); the 49 still queued are never
  // started.
  std::thread release([&unpack, going = p.get()] {
    while (!going->worker_stopping()) std::this_thread::sleep_for(1ms);
    unpack.release_all();
  });
  p.reset();
  release.join();
  EXPECT_EQ(unpack.started.size(), 1u);
  // A worker waiting for work ends at once.
  auto idle =
      std::make_unique<Preloader>(store, Preloader::Options{.packed = true, .unpack = [](const auto&) {}});
  idle->want(101, 1, std::nullopt);
  ASSERT_TRUE(wait_ready(*idle, "npc/Npc101b.mda"));
  idle.reset();
}

TEST_F(PreloaderTest, TheWildTableOverOddTables) {
  const test::ScopedEnv path{"KS2_ENCOUNTERS_PATH", std::nullopt};
  rules::data_dir::set(dir / "data");
  struct Case {
    const char* what;
    std::string encounters, monsters;
    std::vector<std::int64_t> sheets;
  };
  const std::string species =
      R"({"monsters": [{"id": 5, "file": 101}, {"id": 6, "file": 102}, {"id": 9, "file": 102},
                                               {"id": 10, "file": 0}, {"file": 103}]})";
  const Case cases[] = {
      {"each sheet once, in order",
       R"({"zones": [{"map": 1, "monsters": [5, 6, 6, 9, 10, 77]}]})",
       species,
       {101, 102}},
      {"a bare list of species",
       R"({"zones": [{"map": 1, "monsters": [6]}]})",
       R"([{"id": 6, "file": 102}])",
       {102}},
      {"a disabled row", R"({"zones": [{"map": 1, "enabled": false, "monsters": [5]}]})", species, {}},
      {"another map", R"({"zones": [{"map": 2, "monsters": [5]}]})", species, {}},
      {"no encounter table", "", species, {}},
      {"not JSON", "{", species, {}},
      {"a table that is a list", "[1, 2]", species, {}},
      {"rows that are not objects", R"({"zones": [3, "x", null]})", species, {}},
      {"text where numbers go", R"({"zones": [{"map": "one", "monsters": ["5"]}]})", species, {}},
      {"two enabled rows of the map",
       R"({"zones": [{"map": 1, "monsters": [5]}, {"map": 1, "monsters": [6, 9]}]})",
       species,
       {101, 102}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir / "data/encounters.json");
    if (!c.encounters.empty()) dir.write("data/encounters.json", c.encounters);
    dir.write("data/monsters.json", c.monsters);
    rules::encounters::testing::reset();
    Preloader p(store, {.packed = false, .clock = clock.fn()});
    p.want_map(1);
    EXPECT_EQ(p.sheets_waiting(), c.sheets.size()) << c.what;
    // A table whose values are not what they must be fails whole, and queues nothing.
    if (std::string_view(c.what) == "text where numbers go") {
      EXPECT_THROW(rules::encounters::wild_files(1), core::ValueError) << c.what;
    } else {
      EXPECT_EQ(rules::encounters::wild_files(1), c.sheets) << c.what;
    }
  }
  rules::encounters::testing::reset();
  rules::data_dir::reset();
}

}  // namespace
}  // namespace ks2::client::world::battle
