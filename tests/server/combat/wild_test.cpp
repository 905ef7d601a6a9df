// Wild encounters on tiny tables: rosters and their odds, pack sizes with the pet tilt,
// the roll with every draw pinned, chiefs and bosses, the walk between rolls and the
// experience yardstick.
#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/server/combat/tables_fixture.h"

namespace ks2::server::combat {
namespace {

using rules::rng::Scripted;

// Checks wild encounters against small monster and zone tables that the fixture loads for every
// test. Where a roll is involved, the test hands a Scripted rng its draws, calls the roller, then
// compares both the resulting party and the recorded calls, so a change in the order or number of
// draws fails even when the party comes out the same. The expected values are worked by hand from
// the table rows, so editing a row in the fixture can move the results of several tests.
std::vector<std::int64_t> ids(const Party& party) {
  std::vector<std::int64_t> out;
  for (const Json& m : party) out.push_back(m["id"].get<std::int64_t>());
  return out;
}

// The rng records a fractional draw as "random()" and a whole-number draw as "below(n)", so this
// list also proves that no whole-number draw slipped in among the n.
std::vector<std::string> randoms(std::size_t n) {
  return std::vector<std::string>(n, "random()");
}

struct CombatWild : test::Tables {
  CombatWild() {
    // chief_of holds a species id, but boss_of holds a map: 12 is the boss of map 1, while 14
    // belongs to map 9, which has no zone below. The Rat is in flat form, with its level, hp and
    // exp given directly instead of through base and growth.
    monsters(R"([{"id": 1, "name": "Wolf", "file": 1, "base": {"hp": 40, "exp": 10}, "growth": {"hp": 5}},
                 {"id": 2, "name": "Bat", "file": 2, "base": {"hp": 20, "exp": 30}},
                 {"id": 3, "name": "Rat", "file": 3, "level": 2, "hp": 9, "exp": 4},
                 {"id": 11, "name": "Wolf Chief", "file": 4, "base": {"hp": 90}, "chief_of": 1},
                 {"id": 12, "name": "Old King", "file": 5, "base": {"hp": 900}, "boss_of": 1},
                 {"id": 13, "name": "Lost Chief", "file": 6, "chief_of": 3}, {"id": 14, "boss_of": 9},
                 {"id": 15, "name": "Ghost Chief", "chief_of": 2}])");
    // Each map isolates one case: 2 is switched off, 3 lists no usable species, 4 can draw only
    // the twelfth pack size, 5 has a negative walk, and 6 leaves out everything optional so that
    // the defaults show.
    zones(R"([{"map": 1, "monsters": [1, 2], "monster_weights": [1, 3], "party_weights": [6, 3, 1],
               "party_pet_bonus": 0.5, "level_range": [2, 4], "fight_bg": 7.0, "distance": [500, 500]},
              {"map": 2, "monsters": [2], "level_range": [1, 3], "enabled": false},
              {"map": 3, "monsters": [99, "1"]},
              {"map": 4, "monsters": [2], "party_weights": [0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1]},
              {"map": 5, "monsters": [3], "distance": [-100, -50]},
              {"map": 6, "monsters": [2]}])");
  }
};

TEST_F(CombatWild, RostersKeepEachWeightWithItsSpecies) {
  ks2::test::LogCapture log;
  struct Case {
    const char* table;
    std::vector<std::int64_t> ids;
    std::vector<double> weights;
    bool warned;
  };
  // The weight count is compared with the list as written, before unknown species are dropped. So
  // [1, 99, 2] with [1, 9, 1] loses 99 together with its 9 and gives no warning. An id written as
  // a string is dropped with its weight, while 2.0 counts as 2. A species listed twice keeps two
  // entries and so twice the odds. Weights that come to nothing, such as [0, -4], turn uniform
  // silently.
  const Case cases[] = {
      {R"({"monsters": [1, 2, 3], "monster_weights": [0, 0, 5]})", {1, 2, 3}, {0, 0, 5}, false},
      {R"({"monsters": [1, 2, 3], "monster_weights": [1, 2]})", {1, 2, 3}, {1, 1, 1}, true},
      {R"({"monsters": [1, 99, 2], "monster_weights": [1, 9, 1]})", {1, 2}, {1, 1}, false},
      {R"({"monsters": [1, 1, 2]})", {1, 1, 2}, {1, 1, 1}, false},
      {R"({"monsters": [1, 2], "monster_weights": [0, -4]})", {1, 2}, {1, 1}, false},
      {R"({"monsters": [1, "2", 2.0], "monster_weights": [2, 5, 3]})", {1, 2}, {2, 3}, false},
      {R"({"monsters": [], "monster_weights": []})", {}, {}, false},
      {R"({})", {}, {}, false},
  };
  for (const Case& c : cases) {
    // Without this, the warning of the second case would still be found when the later cases look
    // for its absence.
    log.clear();
    const Roster r = roster_for(Json::parse(c.table), 77);
    std::vector<std::int64_t> got;
    for (const Entry& d : r.defs) got.push_back((*d)["id"].get<std::int64_t>());
    EXPECT_EQ(got, c.ids) << c.table;
    EXPECT_EQ(r.weights, c.weights) << c.table;
    EXPECT_EQ(
        log.contains("encounter 77: 2 monster_weights for 3 monsters -- ignoring them and rolling uniformly"),
        c.warned)
        << c.table;
  }
  // A weight that is not a number throws; it does not fall back to uniform odds as a wrong count
  // does.
  EXPECT_THROW(roster_for(Json::parse(R"({"monsters": [1], "monster_weights": ["heavy"]})")),
               core::ValueError);
}

TEST_F(CombatWild, PackSizeOdds) {
  struct Case {
    const char* table;
    bool pet;
    std::vector<double> want;
  };
  // With a pet, each step up in size multiplies the weight by 1 + bonus once more: 3 x 1.5 = 4.5
  // and 1 x 1.5 x 1.5 = 2.25. Size 1 is never tilted. Negative weights, and those a bonus of -3
  // would turn negative, become 0, and a list with no weight left means a pack of one.
  const Case cases[] = {
      {R"({"party_weights": [6, 3, 1], "party_pet_bonus": 0.5})", true, {6.0, 4.5, 2.25}},
      {R"({"party_weights": [6, 3, 1], "party_pet_bonus": 0.5})", false, {6.0, 3.0, 1.0}},
      {R"({"party_weights": [6, 3, 1]})", true, {6.0, 3.0, 1.0}},
      {R"({"party_weights": [0, 0]})", false, {1.0}},
      {R"({"party_weights": [-1, 2]})", false, {0.0, 2.0}},
      {R"({"party_weights": []})", true, {1.0}},
      {R"({"party_pet_bonus": 3})", true, {1.0}},
      {R"({"party_weights": [1, 1], "party_pet_bonus": -3})", true, {1.0, 0.0}},
  };
  for (const Case& c : cases) EXPECT_EQ(party_size_weights(Json::parse(c.table), c.pet), c.want) << c.table;
}

TEST_F(CombatWild, TheRollDrawsSizeThenSpeciesAndLevelThenExtras) {
  // Size 2 of [6, 4.5, 2.25]; Wolf at 3, Bat at 4 (3 + 2, the band's top); the Wolf
  // becomes its chief, the Bat stays; no boss.
  Scripted rng{0.5, 0.1, 0.5, 0.9, 0.99, 0.05, 0.5, 0.5};
  // The weights total 12.75, and 0.5 of that is 6.375, past the 6 of size 1 and short of 10.5, so
  // two come. Of the species total of 4, 0.1 gives 0.4, the Wolf, and 0.9 gives 3.6, the Bat. In
  // the last three draws 0.05 is under the chief chance of 0.1, and neither 0.5 brings a chief or
  // a boss.
  const Party party = roll_encounter(1, 3, true, 1, false, &rng);
  EXPECT_EQ(rng.calls(), randoms(8));
  EXPECT_EQ(ids(party), (std::vector<std::int64_t>{11, 2}));
  ASSERT_EQ(party.size(), 2u);
  EXPECT_EQ(party[0]["level"], 3);
  // 90 is the chief's own base hp, so the swap takes the chief's figures and keeps only the level
  // the Wolf rolled.
  EXPECT_EQ(party[0]["hp"], 90);
  EXPECT_EQ(party[1]["level"], 4);
  for (const Json& m : party) {
    EXPECT_EQ(m["fight_bg"], 7);
    EXPECT_EQ(m["exp_band"], Json({{"floor", 2}, {"ceiling", 4}}));
  }

  // Parties of characters draw from their rows, whatever the weights and the pet say.
  for (auto [size, lo, hi] : {std::tuple{2, 4, 6}, {3, 5, 8}, {4, 6, 9}, {5, 8, 10}, {7, 8, 10}}) {
    // The first value is a whole number because a party's pack size comes from below(hi - lo + 1),
    // where 0 picks lo. Each member then takes three draws, for species, level and chief, and the
    // boss takes one: 4 members need 3 x 4 + 1 = 13. Size 7 shares the row of size 5.
    std::vector<Scripted::Value> script{std::uint64_t{0}};
    for (int i = 0; i < 3 * lo + 1; ++i) script.push_back(0.99);  // Bats at the top, no chief, no boss
    Scripted party_rng(script);
    EXPECT_EQ(roll_encounter(1, 3, true, size, false, &party_rng).size(), static_cast<std::size_t>(lo))
        << size;
    EXPECT_EQ(party_rng.calls().front(), "below(" + std::to_string(hi - lo + 1) + ")");
    EXPECT_EQ(party_rng.left(), 0u);
  }

  // A lone roll of twelve sizes that draws the twelfth builds ten.
  std::vector<Scripted::Value> twelve{0.999};
  for (int i = 0; i < 10; ++i) {
    twelve.push_back(0.3);               // the one species
    twelve.push_back(std::uint64_t{0});  // its level (no band, no player: a uniform 1..1)
  }
  for (int i = 0; i < 10; ++i) twelve.push_back(0.3);  // the Bats' chief draws
  Scripted twelve_rng(twelve);
  // The script holds 31 values: one size, ten pairs of species and level, and ten chief draws.
  // That all are used shows the cap of ten applies before members are rolled, not by trimming
  // twelve. Map 4 has no boss, hence no draw for one.
  EXPECT_EQ(roll_encounter(4, std::nullopt, false, 1, false, &twelve_rng).size(), 10u);
  EXPECT_EQ(twelve_rng.left(), 0u);

  ks2::test::LogCapture log;
  Scripted none{};
  EXPECT_TRUE(roll_encounter(2, 3, false, 1, false, &none).empty()) << "switched off";
  EXPECT_TRUE(roll_encounter(8, 3, false, 1, false, &none).empty()) << "no table";
  // This has to come before the roll on map 3, which does log: a zone switched off or absent is
  // silent, but one whose species are all unusable is warned about.
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(roll_encounter(3, 3, false, 1, false, &none).empty());
  EXPECT_TRUE(log.contains("encounter table for map 3 names no known monsters"));
  EXPECT_TRUE(none.calls().empty());
}

TEST_F(CombatWild, ChiefsAndTheBoss) {
  ks2::test::ScopedEnv all_chiefs{"KS2_WILD_CHIEF_CHANCE", "1"};
  ks2::test::ScopedEnv all_bosses{"KS2_WILD_BOSS_CHANCE", "1"};
  const Json zone = *rules::encounters::encounter_table(1);
  const Json wolf = monster_instance(*rules::encounters::monster_def(1), 3);
  const Json bat = monster_instance(*rules::encounters::monster_def(2), 2);
  const Json rat = monster_instance(*rules::encounters::monster_def(3), 2);

  // A pack of three with the boss forced: four, the boss first. Wolves become their chief
  // at their own level, the Bat its flat-form chief; the boss rolls its level in the band.
  Scripted rng{0.0, 0.0, 0.0, 0.0, 0.0};
  // Even a chance of 1 uses up its draw, so the count stays the same whatever the settings: three
  // chief draws, one for the boss and one for its level. Draws at 0 pass any chance above 0.
  Party out = wild_extras({wolf, bat, wolf}, 1, zone, 3, &rng);
  EXPECT_EQ(ids(out), (std::vector<std::int64_t>{12, 11, 15, 11}));
  EXPECT_EQ(out[0]["level"], 2) << "the boss's level: player 3, offset -1";
  EXPECT_EQ(out[1]["level"], 3);
  EXPECT_EQ(rng.calls(), randoms(5));

  // A full pack with the boss forced stays ten: the tenth member goes.
  Party full(10, rat);
  full[9]["id"] = 3;
  full[9]["marker"] = true;
  Scripted full_rng(std::vector<Scripted::Value>(12, 0.5));
  ks2::test::ScopedEnv no_chiefs{"KS2_WILD_CHIEF_CHANCE", "0"};
  // The boss goes in at the front and the pack is then cut to ten, so the marked last member is
  // the one lost. The chief draws are made although their chance is 0.
  out = wild_extras(full, 1, zone, 3, &full_rng);
  ASSERT_EQ(out.size(), 10u);
  EXPECT_EQ(out[0]["id"], 12);
  EXPECT_FALSE(out[9].contains("marker"));
  EXPECT_EQ(full_rng.calls().size(), 12u) << "ten chief draws, the boss's draw and its level";

  // A zone without a boss makes no boss draw; the chance settings that do not parse are
  // the defaults.
  for (const char* text : {"abc", ""}) {
    ks2::test::ScopedEnv odd{"KS2_WILD_CHIEF_CHANCE", text};
    EXPECT_EQ(chance("KS2_WILD_CHIEF_CHANCE", CHIEF_CHANCE), 0.1) << text;
    Scripted one{0.09};
    // The map argument, not the zone passed with it, decides which boss may come: this zone is map
    // 1's, yet map 6 gets none. The boss chance is still 1 here, so a boss draw would show up in
    // the calls. 0.09 falls just under the default of 0.1.
    EXPECT_EQ(ids(wild_extras({wolf}, 6, zone, 3, &one)), (std::vector<std::int64_t>{11}));
    EXPECT_EQ(one.calls(), randoms(1));
  }
  ks2::test::ScopedEnv unset{"KS2_WILD_BOSS_CHANCE", std::nullopt};
  EXPECT_EQ(chance("KS2_WILD_BOSS_CHANCE", BOSS_CHANCE), 0.01);
  Scripted bat_only{0.5};
  EXPECT_EQ(ids(wild_extras({bat}, 6, zone, 3, &bat_only)), (std::vector<std::int64_t>{2}))
      << "map 6 has no boss: no draw for one";
  EXPECT_EQ(bat_only.calls(), randoms(1));
}

TEST_F(CombatWild, TheWalkBetweenRolls) {
  Scripted rng{0.25, 0.5, 0.5};
  // The draw is taken even though both ends are 500, which is why three values serve three maps.
  EXPECT_EQ(next_encounter_distance(1, &rng), 500.0);
  // Map 6 gives no distance, so the default span from 1400 to 3600 applies and 0.5 lands on 2500.
  EXPECT_EQ(next_encounter_distance(6, &rng), 1400.0 + 2200.0 * 0.5);
  EXPECT_EQ(next_encounter_distance(5, &rng), 0.0) << "a negative walk counts as none";
  EXPECT_EQ(rng.left(), 0u);
  Scripted none{};
  // A map that is switched off or has no table answers 0 before any draw.
  EXPECT_EQ(next_encounter_distance(2, &none), 0.0);
  EXPECT_EQ(next_encounter_distance(40, &none), 0.0);
}

TEST_F(CombatWild, TheYardstickOfAWildPack) {
  // Species 3 is worth exactly its level (1 at level 1 and 1 more for each level after), so the
  // results below show directly which level and which zones were used.
  monsters(R"([{"id": 1, "base": {"exp": 10}}, {"id": 2, "base": {"exp": 30}},
               {"id": 3, "base": {"exp": 1}, "growth": {"exp": 1}}])");
  const char* starter = R"({"map": 1, "level_range": [1, 10], "monsters": [1, 2], "monster_weights": [3, 1],
                            "party_weights": [2, 1, 1], "low_level_exp": {"max_level": 5, "multiplier": %s}})";
  const auto zone_with = [&](const char* m) {
    // The filled template must stay under 512 characters, since snprintf cuts the rest off and the
    // JSON would no longer parse.
    char text[512];
    std::snprintf(text, sizeof text, starter, m);
    return std::string(text);
  };
  zones("[" + zone_with("2") + "]");
  // The species average is (3 x 10 + 1 x 30) / 4 = 15 and the pack size average is (2 x 1 + 1 x 2
  // + 1 x 3) / 4 = 1.75. Level 6 is past max_level, so its 26.25 stays undoubled and rounds to 26.
  EXPECT_EQ(wild_pack_exp(5), 52) << "15 x 1.75 x 2 = 52.5, halves to even";
  EXPECT_EQ(wild_pack_exp(6), 26);
  EXPECT_EQ(wild_pack_exp(0), wild_pack_exp(1));
  EXPECT_EQ(wild_pack_exp(-5), wild_pack_exp(1));
  zones("[" + zone_with("0") + "]");
  EXPECT_EQ(wild_pack_exp(5), 26) << "a zero multiplier counts as 1";

  zones(
      R"([{"map": 1, "level_range": [1, 10], "monsters": [3]}, {"map": 2, "level_range": [5, 20], "monsters": [3]},
            {"map": 3, "level_range": [15, 30], "monsters": [3]}, {"map": 4, "level_range": [1, 99], "monsters": [3],
             "enabled": false}, {"map": 5, "monsters": [3]}, {"map": 6, "level_range": [1, 99]}])");
  EXPECT_EQ(wild_pack_exp(12), 12) << "the second zone alone";
  EXPECT_EQ(wild_pack_exp(7), 7) << "the first two";
  EXPECT_EQ(wild_pack_exp(40), 40) << "the top band, valued at 40";
  zones(R"([{"map": 1, "level_range": [1, 10], "monsters": [3], "party_weights": [1, 1]},
            {"map": 2, "level_range": [20, 30], "monsters": [3]},
            {"map": 3, "level_range": [5, 30], "monsters": [1]}])");
  EXPECT_EQ(wild_pack_exp(15), 10) << "only the third covers 15";
  // Above every band, the zones with the highest upper end count, here the two ending at 30, and
  // they are averaged. The pack is valued at the level asked for, not at the band's end.
  EXPECT_EQ(wild_pack_exp(40), 25) << "two zones tie for the top: (40 + 10) / 2";
  zones(R"([{"map": 1, "level_range": [1, 10], "monsters": [3], "party_weights": [1, 1]},
            {"map": 2, "level_range": [20, 30], "monsters": [3]}])");
  EXPECT_EQ(wild_pack_exp(15), 22) << "a gap takes the lowest band, not the nearer: 15 x 1.5 = 22.5";
  zones(R"([{"map": 1, "level_range": [1, 10], "monsters": [99]}])");
  EXPECT_EQ(wild_pack_exp(5), 0) << "no known species";
  zones("[]");
  EXPECT_EQ(wild_pack_exp(5), 0);
}

}  // namespace
}  // namespace ks2::server::combat
