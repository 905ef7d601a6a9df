// The figures of a cast, of statuses, heals, drains and poisons, and of resistance,
// against their worked values (bit for bit where the rules give a double).
#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/skills/skills.h"
#include "tests/support/skills_catalog.h"

namespace ks2::rules::skills {
namespace {

using core::Json;

// The arguments are an MP figure, the level and the rank. Exact halves go to the even number, so
// 4.5 gives 4 and 10.5 gives 10, and anything smaller than 1 is raised to 1, even from 0 MP.
// Levels outside 1 to 10 count as the nearer end, so 0 prices as 1 and 15 as 10.
TEST(Cast, SizeAndBill) {
  test::SkillCatalog file;  // the switches cleared
  EXPECT_EQ(mp_cost(1000, 1, 1), 27);
  EXPECT_EQ(mp_cost(1000, 10, 4), 180);
  EXPECT_EQ(cast_cost(1000, 1, 1), 32);
  EXPECT_EQ(cast_cost(1000, 10, 4), 350);
  EXPECT_EQ(mp_cost(10, 1, 1), 1);
  EXPECT_EQ(mp_cost(50, 10, 1), 4);     // exactly 4.5
  EXPECT_EQ(cast_cost(75, 10, 1), 10);  // exactly 10.5
  EXPECT_EQ(mp_cost(1000, 0, 1), mp_cost(1000, 1, 1));
  EXPECT_EQ(cast_cost(1000, 15, 4), cast_cost(1000, 10, 4));
  EXPECT_EQ(mp_cost(0, 1, 1), 1);
  EXPECT_EQ(cast_cost(0, 1, 1), 1);
}

TEST(Cast, FreeCastsBillNothingAndSizeAsBefore) {
  test::SkillCatalog file;
  test::ScopedEnv on("KS2_FREE_CASTS", "1");
  // The reset makes the skills code take up the switch just set; without it the test could run on
  // a state read earlier.
  testing::reset();
  EXPECT_EQ(cast_cost(1000, 1, 1), 0);
  EXPECT_EQ(cast_cost(0, 1, 1), 0);
  // mp_cost sizes the blow and cast_cost is what the caster pays, so the switch may zero the
  // second but must leave the first at 27, or free casts would hit for less.
  EXPECT_EQ(mp_cost(1000, 1, 1), 27);
  EXPECT_EQ(magnitude(mp_cost(1000, 1, 1), 1, 1, 1), 40);
}

// An absent or zero second figure leaves the bill as it is, and so does one above the bill, such
// as 800 against 500. A smaller one brings 500 down to 275. Once a positive figure is given the
// result is at least 1, so a bill of 0 becomes 1 there but stays 0 without it.
TEST(Cast, BillBar) {
  EXPECT_EQ(bill_mp(500, std::nullopt), 500);
  EXPECT_EQ(bill_mp(500, 0), 500);
  EXPECT_EQ(bill_mp(500, 200), 275);
  EXPECT_EQ(bill_mp(500, 800), 500);
  EXPECT_EQ(bill_mp(0, std::nullopt), 0);
  EXPECT_EQ(bill_mp(0, 5), 1);
}

// After the MP, magnitude takes rank and then level, the reverse of mp_cost; both are plain
// integers, so a swap compiles without complaint. The final flag lifts the small rank 1 figure
// from 40 to 53 but leaves the rank 4 figure at 55021.
TEST(Cast, MagnitudeAndPlayerFigures) {
  EXPECT_EQ(magnitude(27, 1, 1, 1), 40);
  EXPECT_EQ(magnitude(27, 1, 1, 1, true), 53);
  EXPECT_EQ(magnitude(1, 2, 1, 0), 34);
  EXPECT_EQ(magnitude(90, 1, 10, 100, true), 41297);
  EXPECT_EQ(magnitude(180, 4, 10, 100, true), 55021);
  EXPECT_EQ(magnitude(180, 4, 10, 100), 55021);
  EXPECT_EQ(magnitude(27, 1, 0, 1, true), magnitude(27, 1, 1, 1, true));
  EXPECT_EQ(rank_factor(1), 0.7);
  EXPECT_EQ(rank_factor(4), 1.6);
  EXPECT_EQ(level_factor(0), 0.1);
  EXPECT_EQ(level_factor(15), 1.0);

  // Flat at 2.0 up to level 90, then a straight climb of 3/70 a level to 5.0 at level 160, where
  // it stops: level 125 gives 2 + 35 * 3/70 = 3.5.
  EXPECT_EQ(player_damage_scale(1), 2.0);
  EXPECT_EQ(player_damage_scale(90), 2.0);
  EXPECT_EQ(player_damage_scale(91), 2.0428571428571427);
  EXPECT_EQ(player_damage_scale(100), 2.4285714285714284);
  EXPECT_EQ(player_damage_scale(125), 3.5);
  EXPECT_EQ(player_damage_scale(160), 5.0);
  EXPECT_EQ(player_damage_scale(300), 5.0);

  // A missing, null or zero factor means no change, so a zero does not cancel the damage. A number
  // held as text is read as that number.
  EXPECT_EQ(player_damage_factor(Json::object()), 1.0);
  EXPECT_EQ(player_damage_factor({{"player_damage_factor", 0}}), 1.0);
  EXPECT_EQ(player_damage_factor({{"player_damage_factor", nullptr}}), 1.0);
  EXPECT_EQ(player_damage_factor({{"player_damage_factor", 1.5}}), 1.5);
  EXPECT_EQ(player_damage_factor({{"player_damage_factor", "1.5"}}), 1.5);

  // Odd ranks, which strike a single target, have the higher cap.
  for (Int rank : {1, 3}) EXPECT_EQ(player_cap(rank), 300000);
  for (Int rank : {2, 4}) EXPECT_EQ(player_cap(rank), 250000);
}

TEST(Status, RoundsFusesAndMagnitudes) {
  const std::pair<Int, Int> fuses[] = {{0, 12}, {1, 12}, {10, 3}, {11, 3}};
  for (auto [level, fuse] : fuses) EXPECT_EQ(death_fuse(level), fuse);
  // The first argument is the base, with 0 counted as 1, and every third level past the first adds
  // 2 rounds: base 0 at level 10 gives 1 + 2 * 3 = 7.
  EXPECT_EQ(status_rounds(1, 1), 1);
  EXPECT_EQ(status_rounds(1, 4), 3);
  EXPECT_EQ(status_rounds(0, 10), 7);
  EXPECT_EQ(status_rounds(2, 10), 8);
  const Int two[] = {2, 2, 2, 4, 4, 4, 6, 6, 6, 8};
  for (Int level = 1; level <= 10; ++level) EXPECT_EQ(status_rounds(2, level), two[level - 1]);
  // Suppress and confuse hold one turn fewer than their rounds, so a single round of suppress
  // holds none; dot keeps its full count.
  EXPECT_EQ(turns_held("suppress", 1), 0);
  EXPECT_EQ(turns_held("confuse", 3), 2);
  EXPECT_EQ(turns_held("dot", 3), 3);

  // The ramp runs evenly from magnitude at level 1 to magnitude_max at level 10 and is rounded:
  // level 4 gives 10 + 20 * 3/9 = 16.67, so 17. Without a maximum the figure is the same at each
  // level.
  const Json ramp = {{"magnitude", 10}, {"magnitude_max", 30}};
  const Int ramped[] = {10, 12, 14, 17, 19, 21, 23, 26, 28, 30};
  for (Int level = 1; level <= 10; ++level) {
    EXPECT_EQ(status_magnitude(ramp, level), ramped[level - 1]) << level;
    EXPECT_EQ(status_magnitude({{"magnitude", 10}}, level), 10);
    EXPECT_EQ(status_magnitude(Json::object(), level), 0);
  }
  // Figures no loaded catalog holds are refused, never wrapped.
  EXPECT_THROW(status_rounds(INT64_MAX, 10), core::ValueError);
  // The span between these two ends does not itself fit in 64 bits, so it has to be checked before
  // the ramp is worked out.
  EXPECT_THROW(status_magnitude({{"magnitude", INT64_MIN}, {"magnitude_max", INT64_MAX}}, 5),
               core::ValueError);
  // One and a half points a level, halves to the even number: level 3 gives 4.5 and so 4, level 5
  // gives 7.5 and so 8. Unlike the clamped figures, a level of 0 or less earns nothing here
  // instead of counting as level 1.
  const Int swing[] = {2, 3, 4, 6, 8, 9, 10, 12, 14, 15};
  for (Int level = 1; level <= 10; ++level) EXPECT_EQ(enhance_swing_points(level), swing[level - 1]) << level;
  EXPECT_EQ(enhance_swing_points(0), 0);
  EXPECT_EQ(enhance_swing_points(-1), 0);
  EXPECT_EQ(enhance_swing_points(12), 15);
  EXPECT_EQ(enhance_swing_points(INT64_MAX), 15);
}

// A skill reaches the state by curing ST_STUN or by inflicting it; null fields count as absent.
TEST(Status, StonedAndTheHoverLines) {
  EXPECT_TRUE(reaches_stoned({{"kind", "cleanse"}, {"cleanses", ST_STUN}}));
  EXPECT_TRUE(reaches_stoned({{"status", {{"id", ST_STUN}}}}));
  EXPECT_FALSE(reaches_stoned({{"status", {{"id", ST_POISON}}}}));
  EXPECT_FALSE(reaches_stoned({{"cleanses", nullptr}, {"status", nullptr}}));

  test::SkillCatalog file;
  file.write(Json::array({
      {{"id", 1}, {"kind", "doom"}, {"status", {{"id", 11}, {"behaviour", "doom"}}}},
      {{"id", 2}, {"kind", "disable"}, {"status", {{"id", 4}, {"behaviour", "suppress"}, {"rounds", 1}}}},
      {{"id", 3},
       {"kind", "debuff"},
       {"rank", 1},
       {"status", {{"id", 1}, {"behaviour", "dot"}, {"rounds", 1}}}},
      {{"id", 4}, {"kind", "doom"}},
      {{"id", 5}, {"kind", "debuff"}, {"rank", 2}, {"status", {{"id", 1}, {"behaviour", "dot"}}}},
      {{"id", 6}, {"kind", "drain"}},
      {{"id", 7}, {"kind", "heal"}, {"status", nullptr}},
  }));
  EXPECT_EQ(turns_line(1, 1), "Death in 12 turns");
  EXPECT_EQ(turns_line(1, 10), "Death in 3 turns");
  // The line shows turns held, not rounds: one round of suppress holds 0 turns at level 1, and
  // three rounds at level 4 hold 2.
  EXPECT_EQ(turns_line(2, 1), "Lasts 0 turns");
  EXPECT_EQ(turns_line(2, 4), "Lasts 2 turns");
  EXPECT_EQ(turns_line(3, 1), "Lasts 1 turn");
  EXPECT_EQ(turns_line(4, 1), "");
  EXPECT_EQ(turns_line(99, 1), "");

  // The text is cut from the double, so near-halves fall as the stored value lies:
  // 0.047499999999999994 is just under 4.75% and prints 4.7, not 4.8. Skill 3 has an odd rank and
  // skill 5 an even one, whose share is two thirds as large.
  const char* odd[] = {"4.7", "5.8", "6.8", "7.8", "8.8", "9.7", "10.8", "11.8", "12.8", "13.7"};
  const char* even[] = {"3.2", "3.8", "4.5", "5.2", "5.8", "6.5", "7.2", "7.8", "8.5", "9.2"};
  for (Int level = 1; level <= 10; ++level) {
    EXPECT_EQ(poison_line(3, level), std::string(odd[level - 1]) + "% of max HP a turn") << level;
    EXPECT_EQ(poison_line(5, level), std::string(even[level - 1]) + "% of max HP a turn") << level;
  }
  // Doom, drain, a null status and an unknown id all give an empty line, not an error.
  for (Int id : {1, 6, 7, 99}) EXPECT_EQ(poison_line(id, 1), "") << id;
}

TEST(HealDrainPoison, Shares) {
  EXPECT_EQ(heal_share(0), 0.1);
  EXPECT_EQ(heal_share(1), 0.1);
  EXPECT_EQ(heal_share(10), 0.85);
  EXPECT_EQ(heal_share(12), 0.85);
  // The share climbs evenly from 0.1 to 0.85 over nine steps, so level 3 of 1000 heals 266.67,
  // rounded to 267.
  const Int healed[] = {100, 183, 267, 350, 433, 517, 600, 683, 767, 850};
  for (Int level = 1; level <= 10; ++level) EXPECT_EQ(heal_amount(1000, level), healed[level - 1]) << level;
  // Halves again go to the even number: 1.5 and 2.5 both give 2. The 0.5 from 5 HP would round to
  // 0 but is lifted to the minimum of 1.
  const std::pair<Int, Int> small[] = {{5, 1}, {15, 2}, {25, 2}, {35, 4}};
  for (auto [hp, amount] : small) EXPECT_EQ(heal_amount(hp, 1), amount) << hp;
  EXPECT_EQ(heal_amount(0, 10), 1);

  // Odd ranks drain half as much again as even ones, 0.285 against 0.19. The poison share is a
  // sixth of the drain share: 0.19 / 6 = 0.0316667.
  EXPECT_EQ(drain_share(1, 2), 0.19);
  EXPECT_EQ(drain_share(1, 1), 0.285);
  EXPECT_EQ(drain_share(10, 3), 0.825);
  EXPECT_EQ(drain_share(10, 4), 0.55);
  EXPECT_EQ(poison_share(1, 2), 0.03166666666666666);
  EXPECT_EQ(poison_share(1, 1), 0.047499999999999994);
  EXPECT_EQ(poison_share(10, 1), 0.13749999999999998);
}

TEST(Resistance, LookupAndClamp) {
  // The first entry of a name counts.
  const ResistFigures figures{{"fire", 250}, {"ice", -1000}, {"wind", 35}, {"earth", -35}, {"fire", 0}};
  // The ceiling is 100, or 160 with the flag set, while the floor of -900 is the same either way.
  // A name not in the list resists nothing.
  EXPECT_EQ(resistance(figures, "fire"), 100);
  EXPECT_EQ(resistance(figures, "fire", true), 160);
  EXPECT_EQ(resistance(figures, "ice"), -900);
  EXPECT_EQ(resistance(figures, "ice", true), -900);
  EXPECT_EQ(resistance(figures, "wind"), 35);
  EXPECT_EQ(resistance(figures, "earth"), -35);
  EXPECT_EQ(resistance(figures, "water"), 0);
  EXPECT_EQ(resistance(figures, ""), 0);
  EXPECT_EQ(resistance(ResistFigures{}, "fire"), 0);
}

TEST(Resistance, RefusalAndDuration) {
  const struct {
    Int resist, level, caster, target;
    double chance;
  } cases[] = {
      {50, 1, 10, 10, 0.32601183234237724},
      {50, 1, 30, 10, 0.02741012223434215},
      {50, 1, 10, 30, 0.4996061040544381},
      {50, 10, 10, 10, 0.0},
      {80, 10, 40, 60, 0.6859355250908198},
      {6, 1, 1, 1, 0.0010799772127212148},
      {5, 1, 1, 1, 0.0},
      {100, 1, 1, 90, 1.0},
      {150, 10, 90, 1, 1.0},
      {0, 1, 1, 90, 0.0},
      {-30, 1, 1, 90, 0.0},
  };
  // The table fits ((resist - d) / (100 - d)) ^ 1.5, where d is 5 per skill level plus 2 per level
  // the caster stands above the target. First row: d = 5, and (45 / 95) ^ 1.5 = 0.326. A
  // resistance of 0 or less gives 0 whatever the gap, and 100 or more gives 1.
  for (const auto& c : cases) {
    EXPECT_EQ(status_refusal(c.resist, c.level, c.caster, c.target), c.chance)
        << c.resist << " " << c.level << " " << c.caster << " " << c.target;
  }
  // The level gap counts at most 20 either way.
  EXPECT_EQ(status_refusal(50, 1, 40, 10), status_refusal(50, 1, 30, 10));
  EXPECT_EQ(status_refusal(50, 1, 10, 40), status_refusal(50, 1, 10, 30));
  // The plain difference of these two levels overflows, yet it must still count as a gap of 20 in
  // the target's favour.
  EXPECT_EQ(status_refusal(50, 1, INT64_MIN, INT64_MAX), status_refusal(50, 1, 10, 30));

  // Each point takes off half a percent, held between 0.1 and 1.0: 50 gives 0.75, and from 180 on
  // the scale stays at 0.1. Negative resistance does not lengthen a status.
  const std::pair<Int, double> scales[] = {
      {-50, 1.0}, {0, 1.0},  {1, 0.995}, {20, 0.9}, {50, 0.75}, {100, 0.5}, {160, 0.19999999999999996},
      {180, 0.1}, {500, 0.1}};
  for (auto [resist, scale] : scales) EXPECT_EQ(status_duration_scale(resist), scale) << resist;
}

}  // namespace
}  // namespace ks2::rules::skills
