/*
 * Runs the marriage rules on plain values and on fresh friends fixtures: texts and titles, the
 * ordered refusal test, the divorce choice and the wedding body. A pair case builds its state
 * through the friends calls (points, marriage, list entry, block), then asks refusal for the first
 * reason that applies. Each case has its own fixture, so no marriage or block leaks into the next.
 */
#include "rules/marriage/rules.h"

#include <gtest/gtest.h>

#include "rules/friends/bonds.h"
#include "rules/friends/lists.h"
#include "tests/rules/friends/fixture.h"

namespace ks2::rules::marriage {
namespace {

using core::Json;
using friends::test_fixture::Friends;

TEST(MarriageRules, TheChurchIsMap048) {
  EXPECT_EQ(CHURCH_MAP, 48);
  EXPECT_EQ(WEDDING_PRIEST, 320);
}

TEST(MarriageRules, LinesVowsAndTitles) {
  // An empty name turns into "your partner" inside the line. OK, the two divorces the player takes
  // part in and unknown codes such as 99 and -1 give empty text.
  const std::tuple<std::int64_t, std::string, std::string> cases[] = {
      {NOT_CLOSE, "", "You and your partner have not yet reached the pinnacle of friendship."},
      {NOT_CLOSE, "Bo", "You and Bo have not yet reached the pinnacle of friendship."},
      {DIVORCED_YOU, "", "your partner has ended your marriage."},
      {NO_RING, "Bo", "You need a Ring for Engagement."},
      {OK, "Bo", ""},
      {DIVORCED_MUTUAL, "Bo", ""},
      {DIVORCED_ALONE, "Bo", ""},
      {99, "Bo", ""},
      {-1, "Bo", ""},
  };
  for (const auto& [code, name, want] : cases) EXPECT_EQ(line(code, name), want) << code;
  EXPECT_NE(vows("").find("#y#e"), std::string::npos);
  EXPECT_NE(vows("Bo").find("#yBo#e"), std::string::npos);
  EXPECT_EQ(divorce_alone_line("Bo"), "It is done. You and Bo are no longer bound to one another.");
  EXPECT_EQ(spouse_title(0), HUSBAND_TITLE);
  EXPECT_EQ(spouse_title(1), WIFE_TITLE);
  EXPECT_EQ(spouse_title(2), WIFE_TITLE);
}

TEST(MarriageRules, ThePairTestInItsOrder) {
  struct Case {
    const char* name;
    std::int64_t rings, my_gender, points;
    bool i_am_married, listed, blocked;
    std::int64_t want;
  };
  // The first row breaks three rules at once and still gives NO_RING, so the ring is tested first.
  // The points limit is inclusive: 999 is refused, 1000 passes.
  const Case cases[] = {
      {"ringless, married, same gender", 0, 1, 1000, true, true, false, NO_RING},
      {"married", 1, 0, 1000, true, true, false, MARRIED},
      {"same gender", 1, 1, 1000, false, true, false, SAME_GENDER},
      {"999 points", 1, 0, 999, false, true, false, NOT_CLOSE},
      {"not listed", 1, 0, 1000, false, false, false, NOT_CLOSE},
      {"blocked", 1, 0, 1000, false, true, true, NOT_CLOSE},
      {"ready", 1, 0, 1000, false, true, false, OK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Friends f;
    friends::grant_points(*f, 1, 2, c.points);
    // Player 1 marries 3, not 2, so the partner stays single and the answer is MARRIED, not
    // PARTNER_MARRIED.
    if (c.i_am_married) friends::marry(*f, 1, 3);
    if (c.listed) friends::add(*f, 2, 1);
    if (c.blocked) friends::block(*f, 1, 2);
    EXPECT_EQ(refusal(*f, {1, c.my_gender}, {2, 1}, c.rings), c.want);
  }
  Friends f;
  // No points or list entry are set here, so the partner's marriage must be tested before
  // closeness.
  friends::marry(*f, 2, 4);
  EXPECT_EQ(refusal(*f, {1, 0}, {2, 1}, 1), PARTNER_MARRIED);
  EXPECT_EQ(refusal(*f, {5}, {6}, 1), SAME_GENDER) << "records without a gender are both men";
}

TEST(MarriageRules, TheDivorceKindOfAChoice) {
  // Case and outer blanks are ignored. An empty string is still a choice, the one-sided one, while
  // a number, null or array is none.
  const std::pair<Json, std::optional<std::uint32_t>> cases[] = {
      {"mutual", DIVORCE_MUTUAL},   {"Mutual", DIVORCE_MUTUAL},    {" MUTUAL\t", DIVORCE_MUTUAL},
      {"alone", DIVORCE_ONE_SIDED}, {"", DIVORCE_ONE_SIDED},       {1, std::nullopt},
      {Json(), std::nullopt},       {Json::array(), std::nullopt},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(divorce_kind(value), want) << value.dump();
}

TEST(MarriageRules, TheWeddingBodyClampsItsSeconds) {
  // -5 becomes 0 instead of wrapping to a huge unsigned count.
  EXPECT_EQ(parse_wedding(wedding_body(-5, "A", "B")).left, 0u);
  EXPECT_EQ(parse_wedding(wedding_body(600, "A", "B")), (Wedding{600, "A", "B"}));
  // 4 bytes of seconds and two 16-byte name fields make 36.
  EXPECT_EQ(wedding_body(1, "A", "B").size(), 36u);
}

}  // namespace
}  // namespace ks2::rules::marriage
