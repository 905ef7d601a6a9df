// Blessings: the figures by balance (the table's exact ties included), the rows that
// count, the choice and its refusals.
#include "rules/guilds/blessings.h"

#include <gtest/gtest.h>

#include "rules/guilds/store.h"
#include "tests/rules/guilds/fixture.h"

namespace ks2::rules::guilds {
namespace {

using namespace test_fixture;
using Row = std::optional<std::int64_t>;

TEST(GuildBlessings, FiguresByBalance) {
  struct Case {
    // Expected figures for one balance: major and minor are those of a single-figure row in either
    // slot, combo_rate and combo_count those of row 20 as major, minor_rate and minor_count those
    // of row 20 as minor.
    std::int64_t balance, major, minor, combo_rate, combo_count, minor_rate, minor_count;
  };
  // A full balance is 15,000,000 and gives 15 for a major row and 10 for a minor one; larger
  // balances give no more, and a negative one counts as 0. At 7,500,000 half is left: 7.5 becomes
  // 7, 10 becomes 5, and the combo counts 3 and 2 become 1 and 1.
  for (const Case& c : {Case{0, 0, 0, 0, 0, 0, 0},
                        {-5, 0, 0, 0, 0, 0, 0},
                        {1'000'000, 1, 0, 1, 0, 0, 0},
                        {1'500'000, 1, 1, 1, 0, 1, 0},
                        {5'000'000, 5, 3, 5, 1, 3, 0},
                        {7'500'000, 7, 5, 7, 1, 5, 1},
                        {10'000'000, 10, 6, 10, 2, 6, 1},
                        {14'999'999, 14, 9, 14, 2, 9, 1},
                        {15'000'000, 15, 10, 15, 3, 10, 2},
                        {900'000'000'000, 15, 10, 15, 3, 10, 2}}) {
    EXPECT_EQ(blessing(0, 1, c.balance), (Bonus{{"res_fire", c.major}, {"res_water", c.minor}})) << c.balance;
    EXPECT_EQ(blessing(20, 21, c.balance), (Bonus{{"combo_rate", c.combo_rate},
                                                  {"combo_count", c.combo_count},
                                                  {"melee_reflect_rate", c.minor},
                                                  {"melee_reflect_dmg", c.minor}}))
        << c.balance;
    EXPECT_EQ(blessing(0, 20, c.balance),
              (Bonus{{"res_fire", c.major}, {"combo_rate", c.minor_rate}, {"combo_count", c.minor_count}}))
        << c.balance;
  }
  // The figures agree with the exact rule figure x balance / 15,000,000, rounded down.
  for (std::int64_t b = 0; b <= BLESS_CAP; b += 499'999)
    for (const std::int64_t fig : {15, 10, 3, 2})
      EXPECT_EQ(static_cast<std::int64_t>(static_cast<double>(fig) * (static_cast<double>(b) / BLESS_CAP)),
                fig * b / BLESS_CAP)
          << b;
}

// The same row in both slots adds up, 15 + 10 = 25 for fire. NO_ROW, a negative row, an absent one
// and 23, one past the last row, add nothing and are no error.
TEST(GuildBlessings, WhichRowsCount) {
  const std::set<std::string> water{"water"}, none;
  struct Case {
    Row major, minor;
    std::int64_t balance;
    // The rows granted by the gods held. A null pointer applies no such limit, while an empty set
    // lets no row through.
    const std::set<std::string>* rows;
    Bonus out;
  };
  for (const Case& c : {
           Case{
               4, 16, 15'000'000, nullptr, {{"res_physical", 15}, {"berserk_rate", 10}, {"berserk_dmg", 10}}},
           Case{20, 0, 7'500'000, nullptr, {{"combo_rate", 7}, {"combo_count", 1}, {"res_fire", 5}}},
           Case{0, 0, 15'000'000, nullptr, {{"res_fire", 25}}},
           Case{NO_ROW, 23, 15'000'000, nullptr, {}},
           Case{-1, std::nullopt, 15'000'000, nullptr, {}},
           Case{std::nullopt, std::nullopt, 15'000'000, nullptr, {}},
           Case{0, 1, 15'000'000, &water, {{"res_water", 10}}},
           Case{0, 1, 15'000'000, &none, {}},
       }) {
    EXPECT_EQ(blessing(c.major, c.minor, c.balance, c.rows), c.out);
  }
}

TEST(GuildBlessings, TheChoiceAndItsRefusals) {
  // Gods: War (physical, crit_res, berserk, combo) and Fire (fire, frailty, pierce, melee_reflect).
  Json record = guild_json(1, "Oak", {{7, "Ann", 0, 15'000'000}, {8, "Bo", 6}});
  // Index 9 names no god and grants nothing, so the rows open to this guild are those of War and
  // Fire.
  record["gods"] = Json::array({0, 2, 9});
  Guilds g(record);
  const Character ann = who(7, "Ann", 1);
  EXPECT_TRUE(blessing_of(*g, ann).empty());
  struct Step {
    std::int64_t slot, row;
    std::string refusal;
  };
  // The steps share one store, so each starts from the choices made before it. Row 4 is refused as
  // minor because it is already the major, and row 0 as major because it is by then the minor. Row
  // 1 is a real row, but neither god held grants it. The last step shows that choosing the current
  // major again is accepted.
  for (const Step& s : {Step{MAJOR, 4, ""},
                        {MINOR, 4, REFUSE_BLESS_SAME},
                        {MINOR, 0, ""},
                        {MAJOR, 0, REFUSE_BLESS_SAME},
                        {2, 20, ""},
                        {MAJOR, 1, REFUSE_BLESS_ROW},
                        {MAJOR, 23, REFUSE_BLESS_ROW},
                        {MAJOR, -1, REFUSE_BLESS_ROW},
                        {MAJOR, NO_ROW, REFUSE_BLESS_ROW},
                        {MAJOR, 4, ""}}) {
    const Outcome o = bless(*g, ann, s.slot, s.row);
    EXPECT_EQ(o.refusal, s.refusal) << s.slot << " " << s.row;
  }
  // The refused steps left no mark: the major is still 4, and the minor is the 20 set through slot
  // 2.
  const Json stored = g.file()["guilds"]["1"]["members"]["7"];
  EXPECT_EQ(stored["major"], 4);
  EXPECT_EQ(stored["minor"], 20);
  EXPECT_EQ(blessing_of(*g, ann), (Bonus{{"res_physical", 15}, {"combo_rate", 10}, {"combo_count", 2}}));
  EXPECT_EQ(bless(*g, who(9, "Cy"), MAJOR, 4).refusal, NOT_IN_GUILD);
  EXPECT_TRUE(blessing_of(*g, who(9, "Cy")).empty());
  // A stored row that no held god grants, or that is no row, gives nothing.
  Json other = guild_json(2, "Elm", {{9, "Cy", 0, 15'000'000}});
  // God 5 does not grant row 4, which belongs to War, and row 40 lies past the table, so a full
  // balance still yields nothing.
  other["gods"] = Json::array({5});
  other["members"]["9"]["major"] = 4;
  other["members"]["9"]["minor"] = 40;
  Guilds h(other);
  EXPECT_TRUE(blessing_of(*h, who(9, "Cy", 2)).empty());
}

}  // namespace
}  // namespace ks2::rules::guilds
