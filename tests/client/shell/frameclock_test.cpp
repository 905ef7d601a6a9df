#include "client/shell/frameclock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace ks2::client {
namespace {

struct Fake {
  std::uint64_t now = 5'000'000;
  std::vector<std::uint64_t> sleeps;
  FrameClock clock() {
    return FrameClock([this] { return now; },
                      [this](std::uint64_t us) {
                        sleeps.push_back(us);
                        now += us;
                      });
  }
};

TEST(FrameClock, PassesComeNoFasterThanTheCapAndTheirTimesAddUp) {
  for (int fps : {60, 30}) {
    Fake f;
    FrameClock clock = f.clock();
    const std::uint64_t start = f.now;
    int total_ms = 0, passes = 0;
    std::uint64_t previous = f.now;
    while (f.now - start < 1'000'000) {
      f.now += 2'500;  // the pass's own work
      total_ms += clock.tick(fps);
      EXPECT_GE(f.now - previous, 1'000'000u / static_cast<unsigned>(fps));
      previous = f.now;
      ++passes;
    }
    EXPECT_NEAR(passes, fps, 1) << fps;
    EXPECT_NEAR(total_ms, static_cast<int>((f.now - start) / 1000), 1);
  }
}

TEST(FrameClock, ASlowPassIsNotWaitedForAndIsMeasured) {
  Fake f;
  FrameClock clock = f.clock();
  f.now += 50'000;
  EXPECT_EQ(clock.tick(60), 50);
  EXPECT_TRUE(f.sleeps.empty());
  f.now += 1'000;
  EXPECT_EQ(clock.tick(60), 16);  // waited up to 1/60 s after the previous tick
  EXPECT_EQ(clock.tick(0), 0);    // no cap: no wait
}

TEST(FrameClock, AnIdleWaitLastsUntilTheNextChangeOrAnEvent) {
  struct Case {
    double idle;
    std::uint64_t event_after;  // the wait ends early this long into it (0: no event)
    int ms;
  };
  for (const Case& c :
       std::vector<Case>{{0.5, 0, 500}, {0.5, 100'000, 100}, {0.5, 5'000, 16}, {0.01, 0, 16}, {0.0, 0, 16}}) {
    std::vector<std::uint64_t> sleeps;
    std::uint64_t now = 5'000'000;
    std::vector<std::uint64_t> waits;
    FrameClock clock([&] { return now; },
                     [&](std::uint64_t us) {
                       sleeps.push_back(us);
                       now += us;
                     },
                     [&](std::uint64_t us) {
                       waits.push_back(us);
                       now += c.event_after != 0 ? std::min(us, c.event_after) : us;
                     });
    EXPECT_EQ(clock.tick(60, c.idle), c.ms) << c.idle;
    // Only an idle time longer than the pace waits on an event, and a pass sleeps only
    // when the pace is not over by then (an event early in the wait).
    EXPECT_EQ(waits.size(), c.idle > 1.0 / 60 ? 1u : 0u) << c.idle;
    EXPECT_EQ(sleeps.size(), c.idle > 1.0 / 60 && (c.event_after == 0 || c.event_after > 16'667) ? 0u : 1u)
        << c.idle << " " << c.event_after;
  }
}

// The test switch's marks: off, nothing is marked; on, a name is due once however often it
// is marked, a peak each time its value rises, and the names come in the order they fell
// due, each once per take.
TEST(TestRun, MarksFallDueOnceAndPeaksEachTimeTheyRise) {
  testrun::testing::set_folder(std::nullopt);
  testrun::mark("command");
  testrun::peak("cast", 1.0);
  EXPECT_TRUE(testrun::take_marks().empty());

  testrun::testing::set_folder(std::filesystem::path("/tmp/frames"));
  ASSERT_TRUE(testrun::on());
  struct Step {
    const char* what;
    std::vector<std::pair<std::string, double>> calls;  // a value below 0: a plain mark
    std::vector<std::string> due;
  };
  const Step steps[] = {
      {"first marks and a peak", {{"command", -1}, {"cast", 2.0}, {"command", -1}}, {"command", "cast"}},
      {"marked again: nothing", {{"command", -1}}, {}},
      {"the peak not higher", {{"cast", 2.0}, {"cast", 1.5}}, {}},
      {"the peak higher, twice in one frame", {{"cast", 3.0}, {"cast", 4.0}, {"hit", -1}}, {"cast", "hit"}},
  };
  for (const Step& step : steps) {
    for (const auto& [name, value] : step.calls) value < 0 ? testrun::mark(name) : testrun::peak(name, value);
    EXPECT_EQ(testrun::take_marks(), step.due) << step.what;
  }
  testrun::testing::set_folder(std::nullopt);
}

}  // namespace
}  // namespace ks2::client
