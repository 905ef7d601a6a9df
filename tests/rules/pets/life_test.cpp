/*
 * Checks how a pet's life span is chosen and extended, and how a new pet record is built from a
 * species entry. Scripted random sources pin rolls to the ends of their ranges, so exact results
 * can be compared. The new-pet test takes its expected hp and mp from compute_stats, which ties
 * the record to the stat rules.
 */
#include "rules/pets/life.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/pets/stats.h"

namespace ks2::rules::pets {
namespace {

using core::Json;
using U = std::uint64_t;

// An explicit lifespan wins over the tier: one number gives both ends, a reversed pair is sorted
// and reals are cut to whole numbers. An empty list counts as none, so the saint case falls back
// to its tier.
TEST(PetLife, Ranges) {
  const struct {
    Json spec;
    Span span;
  } cases[] = {
      {{{"tier", "deity"}}, {12000, 13000}},
      {{{"tier", "christmas"}}, {12000, 13000}},
      {{{"tier", "tier1"}}, {10000, 12000}},
      {Json::object(), {10000, 12000}},
      {{{"lifespan", 11000}}, {11000, 11000}},
      {{{"lifespan", {13000, 12000}}}, {12000, 13000}},
      {{{"lifespan", {12500.7, 12800.2}}}, {12500, 12800}},
      {{{"tier", "saint"}, {"lifespan", Json::array()}}, {12000, 13000}},
  };
  for (const auto& c : cases) EXPECT_EQ(lifespan_range(c.spec), c.span) << c.spec;
  EXPECT_THROW(lifespan_range({{"lifespan", "long"}}), core::ValueError);
  EXPECT_EQ(roll_lifespan({{"lifespan", 11000}}), 11000);
  // The scripted draw is the distance from the low end, so 0 gives 12000 and 1000 gives 13000:
  // both ends can be rolled.
  rng::Scripted low{U{0}}, high{U{1000}};
  EXPECT_EQ(roll_lifespan({{"tier", "deity"}}, &low), 12000);
  EXPECT_EQ(roll_lifespan({{"tier", "deity"}}, &high), 13000);
}

TEST(PetLife, PhoenixStone) {
  // The stone adds 3000 plus the draw, and the result is held at 13000: 9999 + 3000 + 2000 = 14999
  // becomes 13000. A negative span counts as 0. From 10000 up the stone is refused and the span
  // comes back unchanged.
  rng::Scripted least{U{0}}, most{U{2000}}, mid{U{0}};
  EXPECT_EQ(phoenix_span(0, "Rex", &least), (std::pair<std::optional<std::string>, Int>{std::nullopt, 3000}));
  EXPECT_EQ(phoenix_span(9999, "Rex", &most).second, 13000);
  EXPECT_EQ(phoenix_span(-50, "Rex", &mid).second, 3000);
  EXPECT_EQ(phoenix_span(10000, "Rex"),
            (std::pair<std::optional<std::string>, Int>{
                "Rex's life span is 10,000 already; the stone would be wasted.", 10000}));
  EXPECT_EQ(phoenix_span(12345).first, "Your pet's life span is 12,345 already; the stone would be wasted.");
}

TEST(PetLife, NewPets) {
  const Json spec{{"id", 12}, {"name", "Thunderclap Drake Lord"}, {"growth", {1.1, 1.15}}, {"tier", "deity"}};
  const Json egg = new_pet(7, spec);
  std::vector<std::string> keys;
  for (const auto& [k, v] : egg.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"uid", "species", "name", "level", "exp", "allocated",
                                            "unspent_points", "hp", "mp", "lifespan", "loyalty", "intimacy",
                                            "growth", "growth_remap", "reborn"}));
  EXPECT_EQ(egg["name"], "Thunderclap Dra");
  EXPECT_EQ(egg["level"], 1);
  EXPECT_EQ(egg["allocated"], (Json{{"str", 0}, {"vit", 0}, {"dex", 0}, {"int", 0}}));
  EXPECT_EQ(egg["unspent_points"], 4);
  EXPECT_EQ(egg["intimacy"], 100);
  EXPECT_EQ(egg["growth_remap"], "2026-11-05");
  // Growth is rolled, so it is read back from the record before the full hp and mp are worked out.
  const PetStats full = compute_stats(spec, 1, egg["allocated"], egg["growth"].get<double>());
  EXPECT_EQ(egg["hp"], full.max_hp);
  EXPECT_EQ(egg["mp"], full.max_mp);
  EXPECT_GE(egg["lifespan"].get<Int>(), 12000);

  // The fourth argument spends the points at once: 30 levels at 4 points each make 120, with none
  // left over.
  const Json caught = new_pet(8, spec, 30, true);
  Int sum = 0;
  for (const auto& [k, v] : caught["allocated"].items()) sum += v.get<Int>();
  EXPECT_EQ(sum, 120);
  EXPECT_EQ(caught["unspent_points"], 0);
  EXPECT_EQ(new_pet(9, spec, -4)["level"], 1);
  // The fifth argument takes the top of the growth range in place of a roll; a fixed growth has
  // only its one value to give.
  EXPECT_EQ(new_pet(9, spec, 1, false, true)["growth"], 1.15);
  EXPECT_EQ(
      new_pet(9, {{"id", 1}, {"name", "X"}, {"growth", 1.3}, {"intimacy", 40}}, 1, false, true)["growth"],
      1.3);
  // A species without an intimacy figure lends its loyalty figure as the starting intimacy.
  EXPECT_EQ(new_pet(9, {{"id", 1}, {"name", "X"}, {"loyalty", 60}})["intimacy"], 60);
  EXPECT_THROW(new_pet(1, {{"name", "X"}}), core::ValueError);
  EXPECT_THROW(new_pet(1, {{"id", 1}}), core::ValueError);
}

}  // namespace
}  // namespace ks2::rules::pets
