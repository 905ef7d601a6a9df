// The stop's last writes: every store is tried whatever the others did, and the stop's
// status and message name each one not written.
#include "server/serve/store_commit.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/error.h"
#include "server/loop.h"

namespace ks2::server::serve {
namespace {

TEST(StopWrites, EveryStoreIsTriedAndEachFailureNamed) {
  std::vector<std::string> tried;
  const auto store = [&tried](std::string name, int outcome) {
    return StoreWrite{name + ".json", [&tried, name, outcome] {
                        tried.push_back(name);
                        if (outcome < 0) throw core::IoError("No space left on device", 28);
                        return outcome > 0;
                      }};
  };
  const std::vector<StoreWrite> stores{store("auth", 1), store("friends", 0), store("guilds", -1),
                                       store("letters", 1)};
  std::ostringstream err;
  EXPECT_EQ(stop_status([&] { write_stores(stores); }, err, "server"), 1);
  EXPECT_EQ(tried, (std::vector<std::string>{"auth", "friends", "guilds", "letters"}));
  const std::string said = err.str();
  EXPECT_NE(said.find("server: stopped, but the stores were not all written"), std::string::npos) << said;
  EXPECT_NE(said.find("friends.json (the write failed)"), std::string::npos) << said;
  EXPECT_NE(said.find("guilds.json (No space left on device"), std::string::npos) << said;
  EXPECT_EQ(said.find("auth.json"), std::string::npos) << said;

  std::ostringstream quiet;
  EXPECT_EQ(stop_status([&] { write_stores({store("auth", 1)}); }, quiet, "server"), 0);
  EXPECT_EQ(quiet.str(), "");
}

// The stop ends the character store before the stores its last save cycles write, each end
// in a hand-off of its own to the loop: the step the character store's end hands the loop (a
// quest's guild store written after the character's record) runs while the guild store stands.
TEST(StopEnds, WhatTheCharacterStoresEndLeavesOnTheLoopRunsBeforeTheStoresItWritesEnd) {
  ThreadLoop loop;
  std::thread runner([&] { loop.run(); });
  const auto on_loop = [&](const std::function<void()>& work) {
    std::promise<void> done;
    loop.post([&] {
      work();
      done.set_value();
    });
    done.get_future().get();
  };
  std::vector<std::string> order;  // the loop's thread alone writes it until the runner is joined
  bool guilds_stand = true;
  end_stores(on_loop,
             {.others = [&] { order.emplace_back("others"); },
              .characters =
                  [&] {
                    order.emplace_back("characters");
                    loop.post([&] { order.emplace_back(guilds_stand ? "its step" : "its step too late"); });
                  },
              .written_by_characters =
                  [&] {
                    guilds_stand = false;
                    order.emplace_back("guilds");
                  },
              .accounts = [&] { order.emplace_back("accounts"); }});
  loop.stop();
  runner.join();
  EXPECT_EQ(order, (std::vector<std::string>{"others", "characters", "its step", "guilds", "accounts"}));
}

}  // namespace
}  // namespace ks2::server::serve
