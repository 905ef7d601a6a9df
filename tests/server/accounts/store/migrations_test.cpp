/*
 * Runs the store's migrations over small hand-built documents and checks the records, the report
 * lines they return and the markers they leave. A rescale carries experience from the table the
 * store's marker names to the table asked for, then moves the marker, so consecutive calls in a
 * test build on each other and cannot be reordered. A damaged marker or figure has to throw before
 * anything is written. The last tests cover filling in missing fields, replacing retired items and
 * merging Tripod stacks, where a second run must find nothing left to do.
 */
#include "server/accounts/store/migrations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "rules/items/seam.h"
#include "rules/shapeshift/table.h"
#include "server/accounts/store/record.h"
#include "tests/server/accounts/fixture.h"

namespace ks2::server::accounts {
namespace {

namespace stats = rules::stats;

// Wraps one roster under the single identity "aa". No marker is set, so the rescales take the
// store to be on the plain tables until a test adds one.
Json store_of(Json roster) {
  return Json{{"next_id", 9}, {"accounts", Json{{"aa", std::move(roster)}}}};
}

TEST(ExpRescale, CarriesCharactersAndPetsOntoTheNewTable) {
  const std::int64_t bar = stats::EXP_TABLE[50];
  Json state = store_of(Json::array({
      Json{{"name", "Ab"}, {"level", 50}, {"reborn", 0}, {"exp", 12345}},
      // Parked at or past its bar: carried in full.
      Json{{"name", "Cd"}, {"level", 50}, {"exp", bar + 10}},
      // No experience of its own, a pet that has some, and one that has none.
      Json{{"name", "Ef"},
           {"pets", Json::array({Json{{"name", "Pup"}, {"level", 10}, {"exp", 1000}},
                                 Json{{"name", "Kit"}, {"level", 10}}})}},
  }));
  // A single point at level 1 with factor 2.0 doubles the figure at both levels used here, 10 and
  // 50: 12,345 becomes 24,690 and the pet's 1,000 becomes 2,000.
  const stats::Points doubled{{1, 2.0}};
  const std::vector<std::string> lines = rescale_exp_table(state, doubled);
  const Json& r = state["accounts"]["aa"];
  EXPECT_EQ(r[0]["exp"], 24690);
  EXPECT_EQ(r[1]["exp"], 2 * (bar + 10));
  // A missing figure must stay missing: writing a 0 would add a member to the record and a line to
  // the report.
  EXPECT_FALSE(r[2].contains("exp"));
  EXPECT_EQ(r[2]["pets"][0]["exp"], 2000);
  EXPECT_FALSE(r[2]["pets"][1].contains("exp"));
  // One line per figure moved: Ab, Cd and the pet Pup. Ef and Kit hold no experience and get none.
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Ab L50 R0: exp 12,345 -> 24,690");
  EXPECT_EQ(lines[2], "Ef/Pup L10: exp 1,000 -> 2,000");
  EXPECT_EQ(state["exp_table_raise"], Json::parse("[[1,2.0]]"));
  // A second run finds the marker and changes nothing.
  EXPECT_TRUE(rescale_exp_table(state, doubled).empty());
  // The offline tool carries the store back.
  EXPECT_EQ(rescale_exp_table(state, stats::Points{{39, 1.0}}).size(), 3u);
  EXPECT_EQ(state["accounts"]["aa"][0]["exp"], 12345);
}

TEST(ExpRescale, BelowTheBarNeverLevelsUp) {
  // Half a point short of the raised bar rounds up to it: held one point short.
  const std::int64_t bar = stats::EXP_TABLE[10];
  // Chosen so that the raised bar falls between two whole numbers. Were bar 100, f would be 1.005:
  // the 99 held carries to 99.495 and rounds to 99, while the bar rounds to 100, so the character
  // is still one point short.
  const double f = (static_cast<double>(bar) + 0.5) / static_cast<double>(bar);
  Json state = store_of(Json::array({Json{{"name", "Ab"}, {"level", 10}, {"exp", bar - 1}}}));
  rescale_exp_table(state, stats::Points{{1, f}});
  const auto need = static_cast<std::int64_t>(std::nearbyint(static_cast<double>(bar) * f));
  EXPECT_LE(state["accounts"]["aa"][0]["exp"].get<std::int64_t>(), need - 1);
}

TEST(ExpRescale, APlainStoreUnderThePlainTableIsLeftAlone) {
  Json state = store_of(Json::array({Json{{"name", "Ab"}, {"exp", 5}}}));
  const Json before = state;
  // An unmarked store already counts as plain, so there is nothing to carry and not even a marker
  // is added; the comparison with the copy would show one.
  EXPECT_TRUE(rescale_exp_table(state, stats::Points{{39, 1.0}}).empty());
  EXPECT_EQ(state, before);
  Json bad = store_of(Json::array());
  // A marker that is not a list of level and factor pairs is refused even though the roster is
  // empty and no figure depends on it.
  bad["exp_table_raise"] = "steep";
  EXPECT_THROW(rescale_exp_table(bad), core::DecodeError);
}

TEST(ExpRescale, ADamagedMarkerFailsTheLoadAndChangesNothing) {
  constexpr double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double factor;
    std::int64_t exp;
  };
  // The factor goes into the marker, as the table the store is said to be on, so carrying divides
  // by it. Zero has no quotient, and 2^62 divided by 0.5 is 2^63, one more than a signed 64-bit
  // number holds.
  for (const Case& k : {Case{"zero", 0.0, 5}, Case{"near zero", 1e-300, 5}, Case{"negative", -1.0, 5},
                        Case{"infinite", inf, 5}, Case{"not a number", std::nan(""), 5},
                        Case{"carried past 64 bits", 0.5, std::int64_t{1} << 62},
                        // Past twice the raise's top: 1000 would carry 12,345 down to 14.
                        Case{"a thousand", 1000.0, 12345}, Case{"just past the ceiling", 3.2, 12345},
                        // Below its mirror: a thousandth would carry 12,345 up to 14 million.
                        Case{"a thousandth", 0.001, 12345}, Case{"just below the floor", 0.3, 12345}}) {
    Json state = store_of(Json::array({Json{{"name", "Ab"},
                                            {"level", 50},
                                            {"exp", k.exp},
                                            {"pets", Json::array({Json{{"name", "Pup"}, {"exp", 7}}})}}}));
    state["exp_table_raise"] = Json::array({Json::array({39, k.factor})});
    const Json before = state;
    EXPECT_THROW(rescale_exp_table(state), core::DecodeError) << k.what;
    // Compared as text because a NaN is unequal to itself: comparing the documents would fail for
    // the "not a number" case even with the store untouched.
    EXPECT_EQ(state.dump(), before.dump()) << k.what;
  }
}

TEST(PetRebornRescale, OnlyRebornPetsWithExperienceMove) {
  // Three pets, one to move and two that must not: New was never reborn, and Nil is reborn but has
  // no experience.
  Json state = store_of(Json::array(
      {Json{{"name", "Ab"},
            {"pets", Json::array({Json{{"name", "Old"}, {"level", 10}, {"reborn", 1}, {"exp", 1000}},
                                  Json{{"name", "New"}, {"level", 10}, {"exp", 1000}},
                                  Json{{"name", "Nil"}, {"level", 10}, {"reborn", 1}}})}}}));
  EXPECT_TRUE(rescale_pet_reborn_table(state, false).empty());  // never marked
  // Taken from the rules rather than written out, so the expected figure follows the rebirth table
  // when its numbers change.
  const double f = stats::reborn_exp_factor(10, 1);
  const std::vector<std::string> on = rescale_pet_reborn_table(state, true);
  const auto carried = static_cast<std::int64_t>(std::nearbyint(1000 * f));
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0], "Ab/Old L10 R1: exp 1,000 -> " + grouped(carried));
  EXPECT_EQ(state["pet_reborn_table"], true);
  EXPECT_EQ(state["accounts"]["aa"][0]["pets"][1]["exp"], 1000);
  EXPECT_TRUE(rescale_pet_reborn_table(state, true).empty());
  // Turning the table off divides by the same factor and lands on the 1,000 it began with. The
  // plain state is told by the marker's absence, not by a false value.
  EXPECT_EQ(rescale_pet_reborn_table(state, false).size(), 1u);
  EXPECT_FALSE(state.contains("pet_reborn_table"));
  EXPECT_EQ(state["accounts"]["aa"][0]["pets"][0]["exp"], 1000);
}

// A pet figure the rebirth table cannot carry within the stored whole numbers (a damaged
// 9e18 times a rebirth factor, or its negative) fails the load with the store as it was
// read: no pet written, no marker moved.
TEST(PetRebornRescale, AFigurePastTheWholeNumbersFailsTheLoadAndChangesNothing) {
  struct Case {
    const char* what;
    double exp;
  };
  // All three figures lie within the signed 64-bit range, which ends near 9.22e18, so comparing
  // them as read with that range would let them through; the carried figure has to be checked.
  for (const Case& k : {Case{"9e18", 9e18}, Case{"its negative", -9e18}, Case{"4e18", 4e18}}) {
    // The good pet stands before the bad one on purpose: a pass that wrote as it went would
    // already have changed Fine by the time Bad fails.
    Json state = store_of(Json::array({Json{
        {"name", "Ab"},
        {"pets", Json::array({Json{{"name", "Fine"}, {"level", 10}, {"reborn", 1}, {"exp", 1000}},
                              Json{{"name", "Bad"}, {"level", 10}, {"reborn", 1}, {"exp", k.exp}}})}}}));
    const Json before = state;
    EXPECT_THROW(rescale_pet_reborn_table(state, true), core::DecodeError) << k.what;
    EXPECT_EQ(state.dump(), before.dump()) << k.what;
  }
  // A doubled table, as the migration tool may carry onto, stays within the marker's ceiling.
  Json state = store_of(Json::array({Json{{"name", "Ab"}, {"level", 50}, {"exp", 12345}}}));
  state["exp_table_raise"] = Json::array({Json::array({39, 2.0})});
  EXPECT_NO_THROW(rescale_exp_table(state));
}

// The offline migration on a stopped store: its characters and reborn pets carried back onto
// the plain tables and written whole; a second run finds the file plain and leaves it alone.
TEST(PlainTables, AStoppedStoreIsCarriedBackOntoThePlainTablesOnce) {
  // With a save delay of zero the save below writes the file at once.
  test_fixture::Rig rig(0.0);
  rig->accounts()["aa"] = Json::array(
      {Json{{"name", "Ab"},
            {"id", 9},
            {"level", 50},
            {"exp", 11605},
            {"pets", Json::array({Json{{"name", "Old"}, {"level", 10}, {"reborn", 1}, {"exp", 1000}}})}}});
  rig->save("aa");
  // The store is closed first because the migration works from the settings and the file, and must
  // not share that file with a live store.
  rig.store.reset();
  const std::vector<std::string> lines = carry_back_to_plain_tables(rig.settings(), rig.loop);
  const auto pet = static_cast<std::int64_t>(std::nearbyint(1000 / stats::reborn_exp_factor(10, 1)));
  // The level 50 raise is 1.1605, so 11,605 / 1.1605 gives 10,000. A character's line comes before
  // those of its pets.
  EXPECT_EQ(lines, (std::vector<std::string>{"Ab L50 R0: exp 11,605 -> 10,000",
                                             "Ab/Old L10 R1: exp 1,000 -> " + grouped(pet)}));
  const Json file = rig.file();
  // The two markers record the plain state differently: the experience marker stays, with factor
  // 1.0, while the pet marker is removed.
  EXPECT_EQ(file["exp_table_raise"], Json::parse("[[39, 1.0]]"));
  EXPECT_FALSE(file.contains("pet_reborn_table"));
  EXPECT_EQ(file["accounts"]["aa"][0]["exp"], 10000);
  EXPECT_EQ(file["accounts"]["aa"][0]["pets"][0]["exp"], pet);
  EXPECT_TRUE(carry_back_to_plain_tables(rig.settings(), rig.loop).empty());
  EXPECT_EQ(rig.file(), file);
}

TEST(LevelFields, TheBackfillWritesOnlyWhatIsMissing) {
  const Services services = with_defaults({.char_stats = test_fixture::plain_char_stats});
  Json bare = Json{{"id", 2}, {"name", "Ab"}};
  ensure_level_fields(bare, services);
  // Collected in document order, so the comparison also fixes where the new members go: after
  // those the record already had, in this sequence.
  std::vector<std::string> keys;
  for (const auto& [k, v] : bare.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "name",
                                            "level",
                                            "reborn",
                                            "allocated",
                                            "unspent_points",
                                            "inventory",
                                            "hp",
                                            "mp",
                                            "exp",
                                            "gold",
                                            "quests",
                                            "location",
                                            "pets",
                                            "active_pet",
                                            "follow_pet",
                                            "next_pet_uid",
                                            "reputation",
                                            "online_seconds",
                                            "titles",
                                            "title",
                                            "master",
                                            "disciples",
                                            "redeem_points",
                                            "forging_exp",
                                            "hurricane"}));
  EXPECT_EQ(bare["hp"], 1020);
  EXPECT_EQ(bare["allocated"], Json::parse(R"({"str":0,"vit":0,"dex":0,"int":0})"));
  // Values already present win even where they look odd: hp 7 is not refilled, and title 5 stays
  // although the list of titles is empty.
  Json partial = Json{{"id", 3}, {"level", 10}, {"hp", 7}, {"titles", Json::array()}, {"title", 5}};
  ensure_level_fields(partial, services);
  EXPECT_EQ(partial["hp"], 7);
  EXPECT_EQ(partial["mp"], 600);
  EXPECT_EQ(partial["title"], 5);
  const Json again = partial;
  // The call returns the record, and a second pass over a complete one changes nothing.
  EXPECT_EQ(ensure_level_fields(partial, services), again);
}

TEST(RetiredItems, BagVaultAndSacksAreRepairedAndCounted) {
  Json state = store_of(Json::array({
      Json{{"name", "Ab"},
           {"inventory", Json{{"0", Json{{"type", 24}, {"qty", 5}}}, {"1", Json{{"type", 20000}}}}},
           {"bank",
            Json{{"items", Json{{"3", Json{{"type", 3001}, {"sack", Json{{"0", Json{{"type", 24}}}}}}}}}}}},
      Json{{"name", "Cd"}, {"inventory", Json{{"0", Json{{"type", 20000}, {"qty", 2}}}}}},
  }));
  const std::vector<std::string> lines = retire_held_items(state);
  // The count is of pieces, not slots: 5 in the bag plus 1 in the sack inside the vault, where a
  // missing qty counts as one. Cd holds only the replacement type 20000 and gets no line.
  ASSERT_EQ(lines, std::vector<std::string>{"Ab: 6 retired item(s) replaced"});
  const Json& ab = state["accounts"]["aa"][0];
  EXPECT_EQ(ab["inventory"]["0"], Json::parse(R"({"type":20000,"qty":5})"));
  EXPECT_EQ(ab["bank"]["items"]["3"]["sack"]["0"]["type"], 20000);
  EXPECT_TRUE(retire_held_items(state).empty());
}

TEST(TripodCounts, CountsMoveOntoTheCharacterAndStacksMerge) {
  // The stack limit is process-wide state, set to 10 for every type here and put back by the reset
  // at the end, so that later tests do not inherit it.
  rules::items_seam::install({.max_stack = [](rules::items_seam::ItemType) { return std::int64_t{10}; }});
  const std::int64_t T = rules::shapeshift::DRAGON_TRIPOD;
  const auto tripods = [&](std::int64_t held) {
    return store_of(Json::array(
        {Json{{"name", "Ab"},
              {"tripod_absorbed", held},
              {"inventory", Json{{"0", Json{{"type", T}, {"qty", 4}, {"absorbed", 6}}},
                                 {"1", Json{{"type", T}, {"qty", 4}}},
                                 {"2", Json{{"type", 777}, {"qty", 1}}},
                                 {"3", Json{{"type", T}, {"qty", 3}}},
                                 {"4", Json{{"type", T}, {"qty", 2}, {"gems", Json::array({5})}}}}}}}));
  };
  Json state = tripods(0);
  EXPECT_EQ(adopt_tripod_counts(state, 10),
            std::vector<std::string>{"Ab: Tripod count 6 moved onto the character"});
  const Json& ab = state["accounts"]["aa"][0];
  // Slot 0 fills from the later slots in turn: 4 + 4 = 8, then 2 of the 3 in slot 3 make 10. Slot
  // 1 is emptied and removed, slot 3 keeps 1, and the absorbed member is gone from the stack.
  EXPECT_EQ(ab["inventory"]["0"], Json::parse(R"({"type":49184,"qty":10})"));
  EXPECT_FALSE(ab["inventory"].contains("1"));
  EXPECT_EQ(ab["inventory"]["3"]["qty"], 1);
  EXPECT_EQ(ab["inventory"]["4"]["qty"], 2);  // it has state: never merged
  EXPECT_EQ(ab["tripod_absorbed"], 6);
  EXPECT_TRUE(adopt_tripod_counts(state, 10).empty());
  Json held = tripods(7);
  adopt_tripod_counts(held, 10);
  // 7 held plus 6 on the stack is 13, held to 9, one below the 10 passed in.
  EXPECT_EQ(held["accounts"]["aa"][0]["tripod_absorbed"], 9);
  Json none = tripods(0);
  // With a limit of 0 the count stays at 0, although the stack carries 6.
  adopt_tripod_counts(none, 0);
  EXPECT_EQ(none["accounts"]["aa"][0]["tripod_absorbed"], 0);
  // A damaged file's counts: whatever they hold, the character's stays within 0 to 9.
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  struct Damaged {
    std::int64_t held, first, second, want;
  };
  // Two counts at the 64-bit maximum must not overflow when added. Negative counts are taken as 0
  // before the sum: -5 with 3 gives 3, and 2 with -4 and 3 gives 5.
  for (const Damaged& k :
       {Damaged{0, most, most, 9}, Damaged{most, 1, 0, 9}, Damaged{-5, 3, 0, 3}, Damaged{2, -4, 3, 5}}) {
    Json d = tripods(k.held);
    Json& bag = d["accounts"]["aa"][0]["inventory"];
    bag["0"]["absorbed"] = k.first;
    bag["1"]["absorbed"] = k.second;
    adopt_tripod_counts(d, 10);
    EXPECT_EQ(d["accounts"]["aa"][0]["tripod_absorbed"], k.want)
        << k.held << " " << k.first << " " << k.second;
  }
  rules::items_seam::reset();
}

}  // namespace
}  // namespace ks2::server::accounts
