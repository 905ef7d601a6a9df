/*
 * Checks the species table read from pets.json, then the growth, bond and rebirth rules that work
 * on pet records. The table is cached by the file's modification time, so the table tests give
 * each write a time of its own and drop the cache around each test. Growth remapping needs that
 * table as well, since it moves a record's growth onto the range its species has there. The
 * remaining growth and bond tests pass their JSON in directly and need no file.
 */
#include "rules/pets/pets.h"

#include <gtest/gtest.h>

#include <chrono>

#include "core/arith.h"
#include "core/error.h"
#include "rules/common/data_dir.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::pets {
namespace {

namespace fs = std::filesystem;

// The cache is dropped after each change of directory, so a test starts with no table and leaves
// none behind for the next.
class PetTable : public ::testing::Test {
 protected:
  PetTable() {
    data_dir::set(dir_.path());
    reset_cache();
  }
  ~PetTable() override {
    data_dir::reset();
    reset_cache();
  }
  // Writes data/pets.json with a modification time of its own (`tick` seconds past a base).
  void write(const std::string& text, int tick) {
    const fs::path p = dir_.write("pets.json", text);
    // Set by hand because two quick writes could otherwise share one timestamp, and the second
    // would not be seen as a change.
    fs::last_write_time(p, fs::file_time_type(std::chrono::seconds(1'700'000'000 + tick)));
  }
  test::TempDir dir_;
};

// Eight rows but seven species, as id 7 appears twice. The rows also mix whole, text and real ids,
// and some lack an egg, rates or a tier.
const char* TABLE = R"({"pets": [
  {"id": 7, "name": "Imp", "egg": 500, "tier": "tier1", "rates": {"str": 10, "vit": 20}, "growth": [1.2, 1.1]},
  {"id": "8", "name": "Drake", "egg": 501, "tier": "deity", "rates": {"str": 40, "dex": 5.9}, "growth": 1.3},
  {"id": 9.7, "name": "Wisp", "tier": "deity", "rates": {"str": 20}},
  {"id": 7, "name": "Imp II", "egg": 500, "tier": "tier1"},
  {"id": 81, "name": "Lord", "egg": 502, "tier": "deity"},
  {"id": 87, "name": "Remapped", "growth": [1.2, 1.3]},
  {"id": 107, "name": "Pinned", "growth": [1.3, 1.4]},
  {"id": 23, "name": "Low", "growth": [1.0, 1.1]}
], "other": 1})";

TEST_F(PetTable, LookupsOverTheTable) {
  EXPECT_TRUE(all_species().empty()) << "no file yet";
  // Each attribute's maximum is at least 1, even with no species loaded.
  EXPECT_EQ(rate_max(), (AttrInts{{1, 1, 1, 1}}));
  write(TABLE, 1);
  const auto all = all_species();
  ASSERT_EQ(all.size(), 7u);
  EXPECT_EQ((*all[0])["name"], "Imp II") << "a repeated id keeps the first place and the last entry";
  EXPECT_EQ((*species(9))["name"], "Wisp") << "a real id is cut toward zero";
  EXPECT_EQ((*species(8))["name"], "Drake") << "text ids read as numbers";
  EXPECT_EQ(species(10), nullptr);
  EXPECT_EQ(species_name(Json::parse(R"({"species": "8"})")), "Drake");
  EXPECT_EQ(species_name(Json::parse(R"({"level": 3})")), "");
  // The second figure is 1 and not 20, because the later row for id 7 replaced the whole entry,
  // rates included. Drake's dex of 5.9 counts as 5.
  EXPECT_EQ(rate_max(), (AttrInts{{40, 1, 5, 1}}));
  const auto drake = species(8);
  // Each plus is 21 times the species' rate over the table's highest, and at least 1. Drake holds
  // the highest str and dex, so both give 21; Wisp's str of 20 against 40 gives 10.5.
  EXPECT_EQ(growth_pluses(drake.get()), (AttrInts{{21, 1, 21, 1}}));
  const auto wisp = species(9);
  EXPECT_EQ(growth_pluses(wisp.get()), (AttrInts{{10, 1, 1, 1}})) << "10.5 rounds to the even 10";
  EXPECT_EQ(growth_pluses(nullptr), (AttrInts{{1, 1, 1, 1}}));
  EXPECT_EQ(base_rate(drake.get(), "dex"), 5);
  EXPECT_EQ((*species_for_egg(500))["name"], "Imp II");
  EXPECT_EQ((*species_for_egg(9401))["name"], "Lord") << "a max-growth egg names its species";
  EXPECT_EQ(species_for_egg(9400), nullptr) << "species 108 is not in the table";
  EXPECT_TRUE(is_max_growth_egg(9403));
  // Egg 500 is listed once though two rows name it, and the max-growth eggs follow even where
  // their species is not in the table.
  EXPECT_EQ(egg_types(), (std::vector<Int>{500, 501, 502, 9400, 9401, 9402, 9403, 9404}));
  const auto deity = species_in_tier("deity");
  ASSERT_EQ(deity.size(), 2u) << "a species without an egg is in no pool";
  EXPECT_TRUE(species_in_tier("Deity").empty());
  // Both Drake and Lord are in this tier, and the exception removes one by name. In the list form
  // below, a name that matches no species is passed over.
  EXPECT_EQ(egg_pool(Json::parse(R"({"tier": "deity", "except": ["Drake"]})")).size(), 1u);
  EXPECT_EQ(egg_pool(Json::parse(R"(["Lord", "Nobody"])")).size(), 1u);
  EXPECT_EQ(egg_pool(Json("tier1")).size(), 1u);
  // An object without a tier names no pool to draw from, which is an error rather than an empty
  // pool.
  EXPECT_THROW(egg_pool(Json::parse(R"({"except": []})")), core::NotFoundError);
}

// A file is taken whole or not at all: one bad row beside a good one rejects it, and the table
// loaded before stays in use.
TEST_F(PetTable, ABadRowKeepsTheLastGoodTable) {
  write(TABLE, 1);
  // This read has to come first, as the table is loaded on lookup and there would be nothing to
  // keep otherwise.
  ASSERT_EQ(all_species().size(), 7u);
  const std::string bad_files[] = {
      R"({"pets": [{"id": 1}, {"name": "no id"}]})",
      R"({"pets": [{"id": 1}, {"id": true}]})",
      R"({"pets": [{"id": "one"}]})",
      R"({"pets": [{"id": 1}, 5]})",
      R"({"pets": {"id": 1}})",
      R"([1])",
      R"({"pets": [)",
  };
  int tick = 2;
  for (const std::string& bad : bad_files) {
    // A fresh capture for each file, so the count below covers only that file's lines.
    test::LogCapture log;
    write(bad, tick++);
    EXPECT_EQ(all_species().size(), 7u) << bad;
    // The second lookup sees the same modification time, so it must not try the file and log
    // again.
    EXPECT_EQ(all_species().size(), 7u) << bad;
    int lines = 0;
    for (const auto& l : log.lines()) lines += l.text.find("data/pets.json unreadable") != std::string::npos;
    EXPECT_EQ(lines, 1) << "logged once per modification time: " << bad;
    EXPECT_TRUE(log.contains("stays in force", "ks2.pets"));
  }
  write(R"({"pets": [{"id": 1, "name": "Mended"}]})", tick++);
  ASSERT_EQ(all_species().size(), 1u);
  fs::remove(dir_ / "pets.json");
  EXPECT_EQ(all_species().size(), 1u) << "a removed file keeps the table";
}

// With no earlier table to keep, the lookup gives no species, and the log line says so in
// different words.
TEST_F(PetTable, ABadFirstReadGivesAnEmptyTable) {
  test::LogCapture log;
  write(R"({"pets": [{"name": "no id"}]})", 1);
  EXPECT_TRUE(all_species().empty());
  EXPECT_TRUE(log.contains("no species are known until it is mended", "ks2.pets"));
}

// A missing growth and an empty list both mean exactly 1.0, but a null that is present is an
// error. A reversed pair is put in order.
TEST(PetGrowth, Ranges) {
  const std::pair<const char*, Range> cases[] = {
      {"{}", {1.0, 1.0}},
      {R"({"growth": 1.3})", {1.3, 1.3}},
      {R"({"growth": [1.2, 1.1]})", {1.1, 1.2}},
      {R"({"growth": [1.1, 1.15, 1.2]})", {1.1, 1.2}},
      {R"({"growth": [1.25]})", {1.25, 1.25}},
      {R"({"growth": []})", {1.0, 1.0}},
  };
  for (const auto& [json, want] : cases) EXPECT_EQ(growth_range(Json::parse(json)), want) << json;
  EXPECT_THROW(growth_range(Json::parse(R"({"growth": null})")), core::ValueError);
  EXPECT_THROW(growth_range(Json::parse(R"({"growth": "fast"})")), core::ValueError);
}

TEST(PetGrowth, RollsAndTheShinyTest) {
  const Json fixed = Json::parse(R"({"growth": 1.3})");
  const Json range = Json::parse(R"({"growth": [1.1, 1.15]})");
  // 1.1 + 0.9999999 x 0.05 is just under 1.15 and reaches it when rounded to three places.
  rng::Scripted top{0.9999999};
  EXPECT_EQ(roll_growth(range, &top), 1.15) << "a roll can round up to the high end";
  rng::Scripted mid{0.5};
  EXPECT_EQ(roll_growth(range, &mid), 1.125);
  rng::Pcg64Source seeded(44);
  // Rounding happens after the draw, so the bounds are checked on the rounded value, along with
  // its being a three-place figure.
  for (int i = 0; i < 200; ++i) {
    const double g = roll_growth(range, &seeded);
    ASSERT_GE(g, 1.1);
    ASSERT_LE(g, 1.15);
    ASSERT_EQ(g, core::round_half_even(g, 3));
    ASSERT_EQ(roll_growth(fixed, &seeded), 1.3);
  }
  struct Shiny {
    std::optional<double> growth;
    Int reborn;
    bool shiny;
  };
  // The bar is the top of the range plus 0.1 for each rebirth: 1.15 at first, 1.25 after one, so
  // 1.24 falls short there. A pet with no growth is not shiny.
  const Shiny cases[] = {{1.15, 0, true},  {1.149, 0, false}, {1.25, 1, true},
                         {1.24, 1, false}, {1.25, 0, true},   {std::nullopt, 0, false}};
  for (const Shiny& c : cases)
    EXPECT_EQ(is_shiny(&range, c.growth, c.reborn), c.shiny) << c.growth.value_or(-1);
  EXPECT_FALSE(is_shiny(nullptr, 1.5));
  EXPECT_TRUE(is_shiny(&fixed, 1.3));
  rng::Scripted any{0.3};
  // A fixed growth leaves nothing to roll, so this is 1.3 plus 0.1 for each of two rebirths.
  EXPECT_EQ(reset_growth(fixed, 2, &any), 1.5);
}

TEST_F(PetTable, GrowthRemapsMoveEachRecordOnce) {
  write(TABLE, 1);
  // 1.305 lies halfway along 1.28-1.33, and each step keeps that share: 1.125 after the first,
  // 1.25 after the second.
  Json pet = Json::parse(R"({"species": 87, "growth": 1.305})");
  // Step 1 maps 1.28-1.33 onto 1.1-1.15; step 2 maps 1.1-1.15 onto the table's 1.2-1.3.
  EXPECT_TRUE(remap_growth(pet));
  EXPECT_EQ(pet["growth"], 1.25);
  EXPECT_EQ(pet["growth_remap"], "2026-10-23");
  const Json after = pet;
  // The tag written by the first run stops a second one; without it the growth would be stretched
  // again on each call.
  EXPECT_FALSE(remap_growth(pet));
  EXPECT_EQ(pet, after);

  Json extra = Json::parse(R"({"species": 87, "growth": 1.42, "reborn": 1, "growth_items": {"bone": 2},
                               "growth_remap": ""})");
  // extra 0.12 is carried: step 1 gives 1.1 + 0.4 x 0.05 + 0.12 = 1.24; step 2 then gives
  // share (1.24 - 0.12 - 1.1) / 0.05 = 0.4 of 1.2-1.3, plus 0.12.
  EXPECT_TRUE(remap_growth(extra));
  // The 0.12 is 0.1 for the rebirth and 0.01 for each of two bones. It is set aside while the rest
  // is scaled, then added back: 1.2 + 0.4 x 0.1 + 0.12.
  EXPECT_EQ(extra["growth"], 1.36);

  // A fixed old range lands on the new high end plus the extra, whatever the growth was;
  // a growth below or above the old range takes its low or high end.
  const std::tuple<const char*, double, const char*> ends[] = {
      {R"({"species": 107, "growth": 1.0})", 1.4, "2026-10-21"},
      {R"({"species": 107, "growth": 1.9, "reborn": 1})", 1.5, "2026-10-21"},
      {R"({"species": 23, "growth": 0.5})", 1.0, "2026-10-21"},
      {R"({"species": 23, "growth": 2.0, "growth_items": {"eye": 1}})", 1.2, "2026-10-21"},
  };
  // The extras here are 0.1 for a rebirth and 0.1 for an eye: 1.4 + 0.1 = 1.5 for species 107, and
  // 1.1 + 0.1 = 1.2 for species 23.
  for (const auto& [record, growth, tag] : ends) {
    Json p = Json::parse(record);
    EXPECT_TRUE(remap_growth(p)) << record;
    EXPECT_EQ(p["growth"], growth) << record;
    EXPECT_EQ(p["growth_remap"], tag) << record;
  }
  Json fresh = Json::parse(R"({"species": 87, "growth": 1.2, "growth_remap": "2026-11-05"})");
  EXPECT_FALSE(remap_growth(fresh));
  // The record is left without a tag as well as unchanged, so it is not marked as moved.
  Json gone = Json::parse(R"({"species": 18, "growth": 1.35})");
  EXPECT_FALSE(remap_growth(gone)) << "a species the table lost stops the steps";
  EXPECT_FALSE(gone.contains("growth_remap"));
  Json no_growth = Json::parse(R"({"species": 87})");
  EXPECT_FALSE(remap_growth(no_growth));
  Json not_a_map = Json::array();
  EXPECT_FALSE(remap_growth(not_a_map));
}

// The counts come back as eye, then bone, with 0 for a missing one. A pet can take one eye and
// four bones, so three bones still leave room.
TEST(PetGrowth, GrowthItems) {
  EXPECT_EQ(growth_item_counts(Json::parse("{}")), (GrowthCounts{0, 0}));
  EXPECT_EQ(growth_item_counts(Json::parse(R"({"growth_items": {"bone": 3}})")), (GrowthCounts{0, 3}));
  const Json one_eye = Json::parse(R"({"name": "Rex", "growth_items": {"eye": 1, "bone": 3}})");
  EXPECT_EQ(can_take_growth(one_eye, "eye"), "Rex has taken every Didori Daz it can.");
  EXPECT_EQ(can_take_growth(one_eye, "bone"), std::nullopt);
  EXPECT_EQ(can_take_growth(Json::parse(R"({"growth_items": {"bone": 4}})"), "bone"),
            "Your pet has taken every Dragon Bone it can.");
  EXPECT_EQ(can_take_growth(one_eye, "horn"), "That does nothing for a pet.");
}

TEST(PetBond, SplitAndRead) {
  struct Case {
    const char* record;
    Int intimacy;
    Int loyalty;
    bool splits;
    Int intimacy_after;
  };
  // Without an intimacy key, the loyalty value is read as the intimacy and loyalty reads 100. The
  // key's presence decides, not its value: a null intimacy reads 0 but the record still counts as
  // split. Loyalty of its own is held to at most 100.
  const Case cases[] = {
      {R"({"loyalty": 4500})", 4500, 100, true, 4500},
      {R"({})", 100, 100, true, 100},
      {R"({"loyalty": null})", 0, 100, true, 0},
      {R"({"loyalty": -7})", 0, 100, true, 0},
      {R"({"intimacy": null, "loyalty": 40})", 0, 40, false, 0},
      {R"({"intimacy": 300, "loyalty": 40})", 300, 40, false, 300},
      {R"({"intimacy": 300, "loyalty": 130})", 300, 100, false, 300},
      {R"({"intimacy": 300, "loyalty": 0})", 300, 0, false, 300},
      {R"({"intimacy": 300})", 300, 100, false, 300},
  };
  for (const Case& c : cases) {
    Json pet = Json::parse(c.record);
    EXPECT_EQ(intimacy_of(pet), c.intimacy) << c.record;
    EXPECT_EQ(loyalty_of(pet), c.loyalty) << c.record;
    EXPECT_EQ(split_bond(pet), c.splits) << c.record;
    // Splitting changes how the record is stored, not what it reads, and a second split finds
    // nothing to do.
    EXPECT_EQ(intimacy_of(pet), c.intimacy_after) << c.record;
    EXPECT_FALSE(split_bond(pet));
  }
  EXPECT_THROW(intimacy_of(Json::parse(R"({"intimacy": "lots"})")), core::ValueError);
}

TEST(PetBond, DisobedienceAndRebirth) {
  // From 60 up there is no risk. Below that the chance rises evenly from 0.2 at 59 to 0.8 at 0, to
  // four places: at 30 it is 0.2 + 29 x 0.6 / 59 = 0.4949. 59.9 gives the same as 59, and a
  // negative loyalty the same as 0.
  const std::pair<double, double> odds[] = {
      {100, 0.0},   {60, 0.0},    {59, 0.2},   {58, 0.2102}, {50, 0.2915}, {40, 0.3932}, {30, 0.4949},
      {20, 0.5966}, {10, 0.6983}, {1, 0.7898}, {0, 0.8},     {-5, 0.8},    {59.9, 0.2}};
  for (const auto& [loyalty, chance] : odds) EXPECT_EQ(disobey_chance(loyalty), chance) << loyalty;
  const std::pair<const char*, Int> reborns[] = {
      {"{}", 0}, {R"({"reborn": 5})", 3}, {R"({"reborn": -1})", 0}, {R"({"reborn": null})", 0}};
  for (const auto& [pet, r] : reborns) EXPECT_EQ(reborn_of(Json::parse(pet)), r) << pet;
  // 100 levels plus 20 for each rebirth, with rebirths held at 3, so 7 gives 160.
  const std::pair<Int, Int> caps[] = {{0, 100}, {1, 120}, {2, 140}, {3, 160}, {7, 160}};
  for (const auto& [r, cap] : caps) EXPECT_EQ(level_cap(Json{{"reborn", r}}), cap);

  struct Gate {
    const char* character;
    const char* pet;
    int code;
  };
  // Several rows fail more than one test, which fixes the order of the checks: pet at its maximum,
  // character's rebirths above the pet's, reputation of 50, level at the pet's cap, then intimacy
  // of 25000. The last row has no intimacy key, so its loyalty value is what passes.
  const Gate gates[] = {
      {R"({"reborn": 0})", R"({"reborn": 3})", REBORN_AT_MAX},
      {R"({"reborn": 1})", R"({"reborn": 1})", REBORN_CHAR_TIER},
      {R"({"reborn": 2, "reputation": 49})", R"({"reborn": 1})", REBORN_REPUTATION_SHORT},
      {R"({"reborn": 2, "reputation": 50})", R"({"reborn": 1, "level": 119})", REBORN_LEVEL_SHORT},
      {R"({"reborn": 2, "reputation": 50})", R"({"reborn": 1, "level": 120, "intimacy": 24995})",
       REBORN_INTIMACY_SHORT},
      {R"({"reborn": 2, "reputation": 50})", R"({"reborn": 1, "level": 120, "intimacy": 25000})", REBORN_OK},
      {R"({"reborn": 1, "reputation": 50})", R"({"level": 100, "loyalty": 25000})", REBORN_OK},
  };
  for (const Gate& g : gates) {
    const Json pet = Json::parse(g.pet);
    EXPECT_EQ(can_reborn(Json::parse(g.character), &pet), g.code) << g.character << " " << g.pet;
  }
  EXPECT_EQ(can_reborn(Json::object(), nullptr), REBORN_NO_PET);
  const Json pet = Json::parse(R"({"reborn": 0, "level": 100})");
  EXPECT_THROW(can_reborn(Json::parse(R"({"reborn": 1, "reputation": "much"})"), &pet), core::ValueError);
  // The reasons are indexed by the code itself, so the codes and this table have to keep the same
  // order.
  EXPECT_EQ(REBORN_REASONS[REBORN_INTIMACY_SHORT], "intimacy");
}

}  // namespace
}  // namespace ks2::rules::pets
