/*
 * Checks the fixed table of mines and the rule that decides who is refused at a mine's entrance.
 * The look-ups go from a map number to a row, a kind or whether gem sacks are used there. The
 * refusal rule takes all its facts as arguments, so each case is a plain row of inputs and the
 * expected text.
 */
#include "rules/mines/table.h"

#include <gtest/gtest.h>

namespace ks2::rules::mines {
namespace {

TEST(MineTable, RowsAndLookUps) {
  for (const Mine& m : MINES) {
    // The answer points at the row in the table itself, not at a copy.
    EXPECT_EQ(by_map(m.map), &m);
    EXPECT_TRUE(m.name.ends_with(" Mine"));
  }
  EXPECT_EQ(by_map(3), nullptr);
  EXPECT_EQ(kind_of(37), SUPER);
  EXPECT_EQ(kind_of(95), CONTESTED);
  EXPECT_EQ(kind_of(34), REGULAR);
  EXPECT_EQ(kind_of(3), std::nullopt);
  EXPECT_TRUE(is_sack_mine(34));
  EXPECT_TRUE(is_sack_mine(93));
  EXPECT_FALSE(is_sack_mine(35));
  EXPECT_FALSE(is_sack_mine(std::nullopt));
}

TEST(MineTable, Refusals) {
  // The braces in the name show that it goes into the text as it stands and is not read as a
  // format field.
  const std::string held12 = "The Contested Mine belongs to Stone {x}, the Mine War's winners";
  const std::string held_other = "The Contested Mine belongs to another guild, the Mine War's winners";
  const MineChampion twelve{12, "Stone {x}"};
  const MineChampion nameless{12, std::nullopt};
  struct Case {
    std::int64_t map;
    bool champion, developer, war;
    std::optional<std::int64_t> guild;
    std::optional<MineChampion> mine;
    std::optional<std::string> want;
  };
  // An empty answer means that the way in is open.
  const std::optional<std::string> open;
  const std::string super(REFUSE_SUPER), sealed(REFUSE_CONTESTED), no_guild(REFUSE_WAR_NO_GUILD);
  // The developer passes everywhere. The super mine looks only at the Guild War's crown. The
  // contested mine asks for any guild while the war is on, where guild 0 still counts as one;
  // otherwise it asks for the Mine War's champion, and the crown does not help.
  const Case cases[] = {
      {3, false, false, true, std::nullopt, std::nullopt, open},  // no mine
      {34, false, false, false, std::nullopt, std::nullopt, open},
      {35, false, false, true, std::nullopt, std::nullopt, open},
      {97, false, false, false, std::nullopt, std::nullopt, open},
      {93, false, false, false, std::nullopt, std::nullopt, open},
      {37, false, false, false, 5, twelve, super},
      {37, false, false, true, 5, std::nullopt, super},
      {37, true, false, false, 5, std::nullopt, open},
      {37, false, true, false, std::nullopt, std::nullopt, open},  // the developer
      {95, false, true, false, std::nullopt, std::nullopt, open},
      {95, false, true, true, std::nullopt, std::nullopt, open},
      {95, false, false, true, std::nullopt, twelve, no_guild},
      {95, false, false, true, 0, std::nullopt, open},
      {95, false, false, true, 13, twelve, open},
      {95, true, false, false, 12, std::nullopt, sealed},
      {95, false, false, false, 12, twelve, open},
      {95, false, false, false, 13, twelve, held12},
      {95, false, false, false, std::nullopt, twelve, held12},
      {95, false, false, false, 13, nameless, held_other},
  };
  for (const Case& c : cases) {
    // A character without a guild is printed as -9, to tell it from guild 0.
    SCOPED_TRACE(::testing::Message() << c.map << " champion " << c.champion << " dev " << c.developer
                                      << " war " << c.war << " guild " << c.guild.value_or(-9));
    EXPECT_EQ(refusal(c.map, c.champion, c.developer, c.war, c.guild, c.mine), c.want);
  }
}

}  // namespace
}  // namespace ks2::rules::mines
