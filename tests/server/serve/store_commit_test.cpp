// The stop's last writes: every store is tried whatever the others did, and the stop's
// status and message name each one not written.
#include "server/serve/store_commit.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/error.h"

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

}  // namespace
}  // namespace ks2::server::serve
