// The company before an NPC: the asker first, then the others in play talking to the same
// NPC in id order; nobody beside an asker that talks to no one.
#include "server/world/company.h"

#include <gtest/gtest.h>

namespace ks2::server::world {
namespace {

TEST(WorldCompany, TheCompanyIsWhoTalksToTheAskersNpc) {
  Players players;
  const auto seat = [&](std::int64_t id, std::optional<std::int64_t> talk) {
    players.enter({.character = id, .name = "P" + std::to_string(id)});
    players.find(id)->talk = talk;
  };
  seat(5, 900);
  seat(3, 900);
  seat(4, 901);
  seat(6, std::nullopt);
  seat(7, 900);
  EXPECT_EQ(company_of(players, 5), (std::vector<std::int64_t>{5, 3, 7}));
  EXPECT_EQ(company_of(players, 4), (std::vector<std::int64_t>{4}));
  EXPECT_EQ(company_of(players, 6), (std::vector<std::int64_t>{6}));
  EXPECT_EQ(company_of(players, 99), (std::vector<std::int64_t>{99}));
}

}  // namespace
}  // namespace ks2::server::world
