#include "server/accounts/bag/keys.h"

#include <gtest/gtest.h>

#include "tests/server/accounts/bag_fixture.h"

namespace ks2::server::accounts {
namespace {

using namespace test_fixture;

Json plain(std::int64_t type, std::int64_t qty) {
  return Json{{"type", type}, {"qty", qty}};
}

TEST(BagKeys, OnlyASlotNumberWrittenPlainIsASlot) {
  const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
      {"0", 0},
      {"7", 7},
      {"95", 95},
      {"96", std::nullopt},
      {"07", std::nullopt},
      {"00", std::nullopt},
      {"x", std::nullopt},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"+7", std::nullopt},
      {" 7", std::nullopt},
      {"7 ", std::nullopt},
      {"99999999999999999999", std::nullopt}};
  for (const auto& [key, slot] : cases) EXPECT_EQ(slot_of_key(key), slot) << '"' << key << '"';
}

struct BagKeysOnLoad : BagRig {
  // The bag as the file holds it, then the store loaded again.
  void load_with(const Json& inventory) {
    bag() = inventory;
    reopen_with(nullptr);
  }
};

// A damaged bag loads under slot keys: an entry under "07" goes to slot 7 when it is free,
// others to the lowest free slots in stored order, state and all; a key holding no record
// is dropped.
TEST_F(BagKeysOnLoad, EveryEntryComesToASlot) {
  const Json gemmed{{"type", RED}, {"qty", 5}, {"gems", {34001}}};
  load_with(Json{{"3", plain(RED, 4)},
                 {"07", plain(SWORD, 1)},
                 {"x", gemmed},
                 {"03", plain(BLUE, 2)},
                 {"200", plain(BLUE, 9)},
                 {"y", 5}});
  EXPECT_EQ(bag(), (Json{{"3", plain(RED, 4)},
                         {"7", plain(SWORD, 1)},
                         {"0", gemmed},
                         {"1", plain(BLUE, 2)},
                         {"2", plain(BLUE, 9)}}))
      << bag().dump();
}

// A full bag hands the stray entry to the owed-item queue, whole.
TEST_F(BagKeysOnLoad, AFullBagQueuesTheStrayEntry) {
  fill(96);
  Json inv = bag();
  inv["x"] = Json{{"type", SWORD}, {"gems", {34001}}};
  load_with(inv);
  EXPECT_EQ(bag().size(), 96u);
  EXPECT_FALSE(bag().contains("x"));
  ASSERT_TRUE(live().contains("owed_items"));
  EXPECT_EQ(live()["owed_items"].back(), (Json{{"type", SWORD}, {"gems", {34001}}, {"qty", 1}}));
}

}  // namespace
}  // namespace ks2::server::accounts
