/*
 * Runs the pet selectors over character records written as plain JSON, checking how loosely stored
 * values are read and which entry wins. The last test builds a rig with a created character
 * instead, because normalising works through the store and could ask for a save.
 */
#include "server/accounts/pets/selectors.h"

#include <gtest/gtest.h>

#include "rules/items/named.h"
#include "server/accounts/character/lifecycle.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

TEST(Selectors, PetByUid) {
  // A uid stored as the text "7" matches the number 7, the earlier of two equal uids wins, and a
  // missing uid reads as 0.
  Json c{{"pets", Json::array({Json{{"uid", "7"}, {"name", "first"}}, Json{{"name", "no uid"}},
                               Json{{"uid", 7}, {"name", "second"}}})}};
  EXPECT_EQ((*pet_by_uid(c, 7))["name"], "first");
  EXPECT_EQ((*pet_by_uid(c, 0))["name"], "no uid");
  EXPECT_EQ(pet_by_uid(c, 8), nullptr);
  EXPECT_EQ(pet_by_uid(Json::object(), 0), nullptr);
  EXPECT_EQ(find_pet(c, 7), &c["pets"][0]);
}

TEST(Selectors, CountsEveryPetARuleChanged) {
  Json c{{"pets", Json::array({Json{{"n", 1}}, Json{{"n", 2}}, Json{{"n", 3}}})}};
  std::vector<std::int64_t> seen;
  // Recording before answering shows that counting does not stop at the first change: 1 and 3 give
  // the 2, yet pet 2 is visited as well.
  const auto odd = [&](Json& pet) {
    seen.push_back(pet["n"].get<std::int64_t>());
    return pet["n"].get<std::int64_t>() % 2 == 1;
  };
  EXPECT_EQ(pets_changed(c, odd), 2);
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2, 3}));
  Json none = Json::object();
  EXPECT_EQ(pets_changed(none, odd), 0);
}

TEST(Selectors, PointsAndSlots) {
  // Text counts as its number and the fraction is lost: 3 + 4 + 2.5 comes to 9.
  EXPECT_EQ(allocated_points(Json{{"allocated", {{"str", 3}, {"dex", "4"}, {"int", 2.5}}}}), 9);
  EXPECT_EQ(allocated_points(Json::object()), 0);
  // Keys sort as numbers, so 9 precedes 10, and "x" is dropped.
  EXPECT_EQ(bag_slot_numbers(Json{{"10", 1}, {"9", 1}, {"x", 1}, {"0", 1}}),
            (std::vector<std::int64_t>{0, 9, 10}));

  const std::int64_t stone = rules::items::BLANK_STONES[0];
  Json c{{"inventory",
          {{"10", {{"type", stone}, {"qty", 1}}},
           {"9", {{"type", stone}, {"qty", 1}}},
           {"2", {{"type", stone}, {"qty", 0}}},
           {"1", {{"type", 5}, {"qty", 1}}}}}};
  EXPECT_EQ(find_blank_stone(c), 9);
  c["inventory"]["8"] = Json{{"type", stone}};  // stored without its count: a stone of one
  EXPECT_EQ(find_blank_stone(c), 8);
  EXPECT_EQ(find_blank_stone(Json::object()), std::nullopt);
}

TEST(Selectors, NormaliseNothingToDo) {
  test_fixture::Rig rig;
  const std::string id = test_fixture::identity('a');
  create_character(*rig, id, "Ab", 0, 0);
  const auto before = rig->saves_asked();
  EXPECT_EQ(normalise_pets(*rig, id, 2), 0);
  EXPECT_EQ(rig->saves_asked(), before);
  EXPECT_EQ(normalise_pets(*rig, id, 9), 0);
}

}  // namespace
}  // namespace ks2::server::accounts
