/*
 * Checks which titles a character holds and which one it wears as titles are granted, revoked, put
 * on by hand, or follow from a moderation mark, the war, a guild rank or counted feats. Most tests
 * are tables: hold() writes the held list and the worn id, one call is made, and both are read
 * back through held_titles and worn_title. A worn id of 0 means a bare character. Several tables
 * also compare rig->pending() with the expected change, which works only because the clock is
 * moved on just before the call.
 */
#include "server/accounts/character/titles.h"

#include <gtest/gtest.h>

#include <limits>

#include "core/error.h"
#include "server/accounts/character/lifecycle.h"
#include "server/accounts/store/cycle.h"
#include "tests/server/accounts/fixture.h"
#include "tests/server/accounts/tables.h"

namespace ks2::server::accounts {
namespace {

using test_fixture::identity;
using test_fixture::Rig;
using Ids = std::vector<std::int64_t>;

struct Titles : ::testing::Test {
  test_tables::Tables tables;
  Rig rig;
  std::string id = identity('a');
  void SetUp() override { create_character(*rig, id, "Ab", 0, 0); }
  Json& live() { return rig->accounts()[id][0]; }
  // Writes both fields without any check, so a test can set up states that the functions would
  // refuse, such as wearing 77 without holding it.
  void hold(const Ids& held, std::int64_t worn) {
    live()["titles"] = held;
    live()["title"] = worn;
  }
  Ids held() { return held_titles(live()); }
  std::int64_t worn() { return worn_title(live()); }
  // Runs `refused` and checks that it answered false and left the store's text as it was.
  template <class F>
  void expect_unchanged(F&& refused, const char* what) {
    // Only the text is compared, not whether a save is waiting, so this can follow directly after
    // a successful change.
    const std::string before = rig->encode(true);
    EXPECT_FALSE(refused()) << what;
    EXPECT_EQ(rig->encode(true), before) << what;
  }
};

TEST_F(Titles, GrantsWearOnlyOnABareCharacter) {
  struct Case {
    const char* name;
    Ids held;
    std::int64_t worn;
    std::int64_t grant;
    bool wear_if_bare;
    bool changed;
    Ids want_held;
    std::int64_t want_worn;
  };
  // The answer is true when either the list or the worn id moved. In the second row 5 is already
  // held, yet the call counts as a change because the worn id goes from 0 to 5. A title goes on
  // only when nothing is worn and the flag allows it.
  const Case cases[] = {
      {"new, bare: held and worn", {}, 0, 5, true, true, {5}, 5},
      {"held, unworn, bare: worn, no second copy", {5}, 0, 5, true, true, {5}, 5},
      {"held and worn: nothing", {5}, 5, 5, true, false, {5}, 5},
      {"not on a bare character when asked not to", {}, 0, 5, false, true, {5}, 0},
      {"another worn: held only", {1}, 1, 5, true, true, {1, 5}, 1},
      {"not in the table: nothing", {}, 0, 77, true, false, {}, 0},
  };
  for (const Case& c : cases) {
    hold(c.held, c.worn);
    rig.advance(10);
    // With nothing waiting here, pending() after the call speaks for that call alone.
    ASSERT_FALSE(rig->pending());
    EXPECT_EQ(grant_title(*rig, id, 2, c.grant, c.wear_if_bare), c.changed) << c.name;
    EXPECT_EQ(held(), c.want_held) << c.name;
    EXPECT_EQ(worn(), c.want_worn) << c.name;
    EXPECT_EQ(rig->pending(), c.changed) << c.name << ": saves only a change";
  }
  EXPECT_FALSE(grant_title(*rig, id, 9, 5));
}

TEST_F(Titles, StartingTitlesAreHandedOnce) {
  struct Case {
    const char* name;
    Ids held;
    std::int64_t worn;
    Ids want_held;
    std::int64_t want_worn;
  };
  // The call hands out 1, 2, 77 and 5 and names 2 to be worn. 77 is not in the table and is
  // skipped, and a title already held keeps its place, so {5} becomes {5, 1, 2}. A worn id that
  // the table lacks counts as wearing nothing, so 2 is put on over it.
  const Case cases[] = {
      {"bare: all held, the one named worn", {}, 0, {1, 2, 5}, 2},
      {"wearing one of the table: kept on", {5}, 5, {5, 1, 2}, 5},
      {"wearing one the table lacks: taken off first", {}, 77, {1, 2, 5}, 2},
  };
  for (const Case& c : cases) {
    hold(c.held, c.worn);
    // This field marks the titles as already handed out. Without the erase, the second and third
    // cases would be refused, just as the repeated call at the end of each case is.
    live().erase(std::string(STARTING_TITLES_FIELD));
    EXPECT_TRUE(hand_starting_titles(*rig, id, 2, {1, 2, 77, 5}, 2)) << c.name;
    EXPECT_EQ(held(), c.want_held) << c.name;
    EXPECT_EQ(worn(), c.want_worn) << c.name;
    expect_unchanged([&] { return hand_starting_titles(*rig, id, 2, {1, 2, 77, 5}, 2); }, c.name);
  }
  expect_unchanged([&] { return hand_starting_titles(*rig, id, 9, {1}, 1); }, "no such character");
}

TEST_F(Titles, GrantLogsTheNameAndTheWear) {
  test::LogCapture log;
  grant_title(*rig, id, 2, 5);
  EXPECT_TRUE(log.contains("grant_title: id=2 holds title 5 (Hero) and wears it", "ks2.accounts"));
  // The first grant logged "and wears it", so the captured lines must be dropped before the
  // absence of that text can be checked.
  log.clear();
  grant_title(*rig, id, 2, 1);
  EXPECT_TRUE(log.contains("grant_title: id=2 holds title 1 (Master)", "ks2.accounts"));
  EXPECT_FALSE(log.contains("and wears it"));
}

TEST_F(Titles, RevokeAndWear) {
  // The revoked title is the one being worn, so it also comes off. The character is left bare; the
  // other held title is not put on in its place.
  hold({5, 1}, 5);
  EXPECT_TRUE(revoke_title(*rig, id, 2, 5));
  EXPECT_EQ(held(), Ids{1});
  EXPECT_EQ(worn(), 0);
  expect_unchanged([&] { return revoke_title(*rig, id, 2, 5); }, "not held");
  expect_unchanged([&] { return wear_title(*rig, id, 2, 5); }, "wearing a title not held");
  EXPECT_TRUE(wear_title(*rig, id, 2, 1));
  EXPECT_EQ(worn(), 1);
  // Wearing 0 is the way to take a title off, and needs no held title.
  EXPECT_TRUE(wear_title(*rig, id, 2, 0));
  EXPECT_EQ(worn(), 0);
  // Holding an id is not enough to wear it: it must also still be in the table.
  hold({77}, 0);  // held, but gone from the table
  expect_unchanged([&] { return wear_title(*rig, id, 2, 77); }, "an id that left the table");
  EXPECT_FALSE(wear_title(*rig, id, 9, 0));
}

TEST_F(Titles, TheModerationMark) {
  hold({5, 1}, 5);
  // The fraction is there to show that the mark stores whole seconds, cut down: 1'700'000'123.75
  // becomes 1'700'000'123.
  rig.loop.fake_clock().set(1'700'000'123.75);
  test::LogCapture log;
  // The name holds a line break. The record keeps it as given, while the log writes it as a
  // backslash and n, so the entry stays on one line.
  EXPECT_TRUE(mark_cheater(*rig, id, 2, "GM\nBob"));
  EXPECT_EQ(live()["cheater"], (Json{{"by", "GM\nBob"}, {"at", 1'700'000'123}}));
  EXPECT_EQ(held(), (Ids{5, 1, CHEATER_TITLE}));
  EXPECT_EQ(worn(), CHEATER_TITLE);
  EXPECT_TRUE(log.contains("mark_cheater: id=2 marked a Cheater by GM\\nBob", "ks2.accounts"));
  expect_unchanged([&] { return mark_cheater(*rig, id, 2, "again"); }, "marked twice");
  // 5 and 1 are both held and in the table, and 0 would only take the title off, so the mark alone
  // explains these refusals.
  for (const std::int64_t other : {std::int64_t{0}, std::int64_t{5}, std::int64_t{1}})
    expect_unchanged([&] { return wear_title(*rig, id, 2, other); }, "a marked character wears only 940");
  EXPECT_TRUE(log.contains("wear_title: id=2 is marked a Cheater -- refused"));
  EXPECT_TRUE(wear_title(*rig, id, 2, CHEATER_TITLE));
  EXPECT_TRUE(grant_title(*rig, id, 2, 2));
  EXPECT_EQ(worn(), CHEATER_TITLE) << "a grant never puts a title on while the mark stands";
  EXPECT_TRUE(clear_cheater(*rig, id, 2));
  EXPECT_FALSE(live().contains("cheater"));
  // Clearing takes away the mark's own title and leaves the rest, including title 2, which was
  // granted while the mark stood.
  EXPECT_EQ(held(), (Ids{5, 1, 2}));
  EXPECT_EQ(worn(), 0) << "the title worn before the mark is not put back";
  expect_unchanged([&] { return clear_cheater(*rig, id, 2); }, "not marked");
}

TEST_F(Titles, TheWarTitles) {
  struct Case {
    const char* name;
    std::int64_t reborn, level;
    Ids held;
    std::int64_t worn;
    bool holds;
    bool changed;
    Ids want_held;
    std::int64_t want_worn;
  };
  // Holding the war gives 910, and 911 as well at rebirth 3 and level 160; rebirth 2 is too low
  // even at level 200. The higher war title goes on a bare character or replaces a worn 910, but
  // any other worn title stays. When a worn 911 is lost, the character falls back to 910 if that
  // is still held, otherwise to 0.
  const Case cases[] = {
      {"a bare champion below the king's standing", 2, 200, {}, 0, true, true, {910}, 910},
      {"a bare king", 3, 160, {}, 0, true, true, {910, 911}, 911},
      {"a king wearing its rank title keeps it", 3, 160, {904}, 904, true, true, {904, 910, 911}, 904},
      {"the king's standing reached while wearing the champion title",
       3,
       160,
       {910},
       910,
       true,
       true,
       {910, 911},
       911},
      {"losing the war while wearing the king title", 3, 160, {5, 910, 911}, 911, false, true, {5}, 0},
      {"losing the king's standing falls back to the champion title",
       2,
       160,
       {910, 911},
       911,
       true,
       true,
       {910},
       910},
      {"losing the war while wearing another title", 0, 1, {910, 5}, 5, false, true, {5}, 5},
      {"the same call again", 3, 160, {910, 911}, 911, true, false, {910, 911}, 911},
      {"nothing to take", 0, 1, {5}, 0, false, false, {5}, 0},
  };
  for (const Case& c : cases) {
    // These two fields decide the king's standing, and set_war_champion reads them at the time of
    // the call. Changing them alone moves no title.
    live()["reborn"] = c.reborn;
    live()["level"] = c.level;
    hold(c.held, c.worn);
    rig.advance(10);
    EXPECT_EQ(set_war_champion(*rig, id, 2, c.holds), c.changed) << c.name;
    EXPECT_EQ(held(), c.want_held) << c.name;
    EXPECT_EQ(worn(), c.want_worn) << c.name;
    EXPECT_EQ(rig->pending(), c.changed) << c.name;
  }
}

TEST_F(Titles, TheGuildRankTitleFollowsTheRank) {
  struct Case {
    const char* name;
    Ids held;
    std::int64_t worn;
    // No guild and guild 0 both mean leaving, whatever the rank says.
    std::optional<std::int64_t> guild, rank;
    Ids want_held;
    std::int64_t want_worn;
  };
  // Ranks 6 and 4 match titles 906 and 904, and the title of the old rank is removed before the
  // new one is appended: {906, 5} at rank 4 becomes {5, 904}. The new title is worn if the old one
  // was worn or the character was bare. Rank 9 has no title, so a held 903 is simply taken away.
  const Case cases[] = {
      {"a bare newcomer puts the rank title on", {}, 0, 7, 6, {906}, 906},
      {"a move while wearing the rank title", {5, 906}, 906, 7, 4, {5, 904}, 904},
      {"a move while wearing another title", {906, 5}, 5, 7, 4, {5, 904}, 5},
      {"leaving takes a worn rank title off", {5, 904}, 904, std::nullopt, 4, {5}, 0},
      {"leaving by guild 0", {904, 5}, 5, 0, std::nullopt, {5}, 5},
      {"a rank outside the ladder holds none", {903}, 903, 7, 9, {}, 0},
  };
  for (const Case& c : cases) {
    hold(c.held, c.worn);
    const std::optional<Json> out = set_guild(*rig, id, 2, c.guild, c.rank);
    ASSERT_TRUE(out) << c.name;
    EXPECT_EQ(held(), c.want_held) << c.name;
    EXPECT_EQ(worn(), c.want_worn) << c.name;
    // Leaving removes the guild key from the record; no 0 is stored in its place.
    if (c.guild && *c.guild != 0)
      EXPECT_EQ(live()["guild"], *c.guild) << c.name;
    else
      EXPECT_FALSE(live().contains("guild")) << c.name;
    EXPECT_EQ(*out, live()) << c.name;
  }
  EXPECT_FALSE(set_guild(*rig, id, 9, 7, 1));
  hold({904}, 904);
  // The helper works on the record itself and answers false when the held title already fits the
  // rank.
  EXPECT_FALSE(_sync_guild_title(live(), 4)) << "nothing to change";
}

TEST_F(Titles, FeatsCountAndBackfill) {
  // The first count of pets_caught starts from the 5 stored under quest:32, so it gives 5 + 1 = 6,
  // and then 6 + 3 = 9. After that the two counters move apart: raising quest:32 to 6 leaves
  // pets_caught at 9.
  live()["feats"] = Json{{"quest:32", 5}};
  EXPECT_EQ(note_feat(*rig, id, 2, "pets_caught"), 6) << "the newer counter starts from the older";
  EXPECT_EQ(note_feat(*rig, id, 2, "pets_caught", 3), 9);
  EXPECT_EQ(note_feat(*rig, id, 2, "quest:32"), 6);
  EXPECT_EQ(live()["feats"]["pets_caught"], 9) << "backfilled once only";
  EXPECT_EQ(note_feat(*rig, id, 9, "pets_caught"), 0);
  // One below the largest value, plus 5, would overflow, so the counter stops at the largest
  // value.
  live()["feats"] = Json{{"pets_caught", std::numeric_limits<std::int64_t>::max() - 1}};
  EXPECT_EQ(note_feat(*rig, id, 2, "pets_caught", 5), std::numeric_limits<std::int64_t>::max())
      << "held, not wrapped";
  live().erase("feats");
  EXPECT_EQ(note_feat(*rig, id, 2, "pets_caught"), 1);
  live()["feats"] = Json{{"pets_caught", "many"}};
  const std::string before = rig->encode(true);
  // A counter that is not a number throws before anything is written, so the record keeps its
  // text.
  EXPECT_THROW(note_feat(*rig, id, 2, "pets_caught"), core::ValueError);
  EXPECT_EQ(rig->encode(true), before);
}

TEST_F(Titles, FeatTitlesSettleOnTheLadder) {
  struct Case {
    const char* name;
    Json feats;
    Ids held;
    std::int64_t worn;
    Ids want_new;
    Ids want_held;
    std::int64_t want_worn;
    bool saves;
  };
  // The rows place rung 30 above 2 and no higher than 6, and rung 31 above 6 and no higher than
  // 10. A rung goes on when nothing or a lower rung is worn, not over another title. A held rung
  // stays even when the counter reads 0. In the second row no title is earned, but copying the old
  // counter is itself a change that must be saved.
  const Case cases[] = {
      {"nothing earned", Json{{"pets_caught", 2}}, {}, 0, {}, {}, 0, false},
      {"nothing earned, a counter backfilled", Json{{"quest:32", 2}}, {}, 0, {}, {}, 0, true},
      {"both rungs at once while another title is worn",
       Json{{"pets_caught", 12}},
       {5},
       5,
       {30, 31},
       {5, 30, 31},
       5,
       true},
      {"a bare character wears the highest rung",
       Json{{"pets_caught", 12}},
       {},
       0,
       {30, 31},
       {30, 31},
       31,
       true},
      {"the next rung replaces the worn lower one",
       Json{{"pets_caught", 10}},
       {30},
       30,
       {31},
       {30, 31},
       31,
       true},
      {"a feat from the backfilled counter", Json{{"quest:32", 6}}, {}, 0, {30}, {30}, 30, true},
      {"never taken back", Json{{"pets_caught", 0}}, {30}, 30, {}, {30}, 30, false},
  };
  for (const Case& c : cases) {
    live()["feats"] = c.feats;
    hold(c.held, c.worn);
    rig.advance(10);
    EXPECT_EQ(sync_feat_titles(*rig, id, 2), c.want_new) << c.name;
    EXPECT_EQ(held(), c.want_held) << c.name;
    EXPECT_EQ(worn(), c.want_worn) << c.name;
    EXPECT_EQ(rig->pending(), c.saves) << c.name;
  }
  EXPECT_TRUE(sync_feat_titles(*rig, id, 9).empty());
}

TEST_F(Titles, TitlesAndFeatsHoldAcrossARestart) {
  grant_title(*rig, id, 2, 5);
  mark_cheater(*rig, id, 2, "gm");
  note_feat(*rig, id, 2, "pets_caught", 4);
  // Saves at once, without waiting for the clock, so that the store opened next has the three
  // changes to read.
  rig->flush();
  rig.open();
  const Json c = *rig->find_character(id, 2);
  EXPECT_EQ(held_titles(c), (Ids{5, CHEATER_TITLE}));
  EXPECT_EQ(worn_title(c), CHEATER_TITLE);
  EXPECT_TRUE(is_marked_cheater(c));
  EXPECT_EQ(c["feats"]["pets_caught"], 4);
}

}  // namespace
}  // namespace ks2::server::accounts
