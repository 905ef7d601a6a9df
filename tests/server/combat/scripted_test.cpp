// Authored fights in their three forms with their cells and draws, and the party scaling
// of their flat-form members.
#include <gtest/gtest.h>

#include <cmath>

#include "core/error.h"
#include "server/combat/detail.h"
#include "tests/server/combat/tables_fixture.h"

namespace ks2::server::combat {
namespace {

using rules::rng::Scripted;

std::vector<std::int64_t> ids(const Party& party) {
  std::vector<std::int64_t> out;
  for (const Json& m : party) out.push_back(m["id"].get<std::int64_t>());
  return out;
}

// A member without a cell becomes nullopt rather than 0, because 0 is a real cell. That is how the
// tables below tell a member with an authored place from one that was drawn.
std::vector<std::optional<std::int64_t>> cells(const Party& party) {
  std::vector<std::optional<std::int64_t>> out;
  for (const Json& m : party) {
    out.push_back(m.contains("cell") ? std::optional(m["cell"].get<std::int64_t>()) : std::nullopt);
  }
  return out;
}

struct CombatScripted : test::Tables {
  ks2::test::LogCapture log;
  CombatScripted() {
    // Monster 5 is the growing one, with HP built from base and growth: 40 at level 1 and 10 more
    // for each level after it. The other three have flat figures and are the ones party scaling
    // may change.
    monsters(R"([{"id": 5, "name": "Imp", "level": 3, "base": {"hp": 40}, "growth": {"hp": 10}},
                 {"id": 7, "name": "Guard", "level": 7, "hp": 100, "atk": 20, "skills": [1],
                  "resist": {"fire": 95, "chaos": 30}},
                 {"id": 8, "name": "Page", "level": 4, "hp": 5, "atk": 3},
                 {"id": 20, "name": "Imp Lord", "level": 9, "hp": 999}])");
    // The fights differ in one or two points each: gaps and unknown ids in the list, counts below,
    // above and outside the usual range, weights without a count, rows with and without centres,
    // lists too long or empty.
    zones("[]", R"([
        {"id": 8999, "monsters": [5]},
        {"id": 9001, "monsters": [5, 0, 7], "fight_bg": 3},
        {"id": 9002, "monsters": [5, 99, 7]},
        {"id": 9003, "monsters": [7, 7, 7], "monster_weights": [1, 0, 0]},
        {"id": 9004, "monsters": [7]},
        {"id": 9005, "monsters": []},
        {"id": 9006, "monsters": [99], "count": 3},
        {"id": 9007, "monsters": [7, 8], "count": 0},
        {"id": 9008, "monsters": [7, 8], "count": 25},
        {"id": 9009, "monsters": [7, 8], "count": null},
        {"id": 9010, "rows": {"pool": [5]}},
        {"id": 9011, "rows": {"pool": [5], "centre": {"5": 20}}},
        {"id": 9012, "rows": {"pool": [5, 7], "centre": {}}},
        {"id": 9013, "rows": {"pool": [5, 7], "centre": {"5": "20"}}},
        {"id": 9014, "rows": {"pool": [8]}, "count": 2},
        {"id": 9015, "monsters": [5, 7], "level_range": [10, 12], "level_bias": "uniform"},
        {"id": 9016, "monsters": [5, 0, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5]},
        {"id": 9017, "monsters": [8, 5], "party_scale": {"anchor": 40, "range": [40, 55], "hp": 0.1}},
        {"id": 9018, "monsters": [5], "enabled": false},
        {"id": 9019, "rows": {"pool": [99]}},
        {"id": 9020, "monsters": [7, 8], "count": "many"}])");
  }
};

TEST_F(CombatScripted, TheThreeForms) {
  struct Case {
    std::int64_t fight;
    std::vector<Scripted::Value> script;
    std::vector<std::int64_t> ids;
    std::vector<std::optional<std::int64_t>> cells;
    std::vector<std::string> calls;
  };
  using C = std::vector<std::optional<std::int64_t>>;
  const C none10(10);
  // A list without a count is taken as written and draws nothing, even with weights (9003). With a
  // count, members are drawn one by one and have no cell: a count of 0 still gives one and 25
  // gives ten. Rows fill ten places whatever their count (9014). In 9016 the twelve entries reach
  // cells 10 and 11, so those two are dropped and the two zeros leave cells 1 and 3 empty, which
  // makes eight members.
  const std::vector<Case> cases = {
      {8999, {}, {}, {}, {}},
      {9018, {}, {}, {}, {}},
      {9001, {}, {5, 7}, {0, 2}, {}},
      {9002, {}, {5, 7}, {0, 2}, {}},
      {9003, {}, {7, 7, 7}, {0, 1, 2}, {}},
      {9004, {}, {7}, {0}, {}},
      {9007, {0.9}, {8}, {std::nullopt}, {"random()"}},
      {9008, std::vector<Scripted::Value>(10, 0.1), std::vector<std::int64_t>(10, 7), none10,
       std::vector<std::string>(10, "random()")},
      {9009, {}, {7, 8}, {0, 1}, {}},
      {9010, {std::uint64_t{0}}, std::vector<std::int64_t>(10, 5), none10, {"below(1)"}},
      {9011, {std::uint64_t{0}}, {20, 5, 5, 5, 5, 5, 5, 5, 5, 5}, none10, {"below(1)"}},
      // back 7 (cells 0, 2, 3, 6, 7), front 5; no third species: the back one at the centre.
      {9012,
       {std::uint64_t{1}, std::uint64_t{0}},
       {7, 5, 7, 7, 5, 5, 7, 7, 5, 5},
       none10,
       {"below(2)", "below(1)"}},
      {9014, {std::uint64_t{0}}, std::vector<std::int64_t>(10, 8), none10, {"below(1)"}},
      {9016, {}, std::vector<std::int64_t>(8, 5), {0, 2, 4, 5, 6, 7, 8, 9}, {}},
  };
  for (const Case& c : cases) {
    // A fresh script for each case. Its record of calls is compared too, so an extra draw or a
    // different bound fails even when the members come out right.
    Scripted rng(c.script);
    const Party party = roll_scripted_fight(c.fight, 20, &rng);
    EXPECT_EQ(ids(party), c.ids) << c.fight;
    EXPECT_EQ(cells(party), c.cells) << c.fight;
    EXPECT_EQ(rng.calls(), c.calls) << c.fight;
  }
  EXPECT_TRUE(log.contains("scripted fight 9016: 2 members past cell 9 dropped"));
  EXPECT_EQ(roll_scripted_fight(9001)[0]["fight_bg"], 3) << "stamped";
  EXPECT_EQ(roll_scripted_fight(9001)[0]["level"], 3) << "no band: the definition's level";
  // A count of null is read as no count, but a text that is no number is an error rather than a
  // silent fallback to the whole list.
  EXPECT_THROW(roll_scripted_fight(9020), core::ValueError);

  // Drops the messages of the cases above, so that the checks below can only be met by what these
  // fights log themselves.
  log.clear();
  for (std::int64_t empty : {9005, 9006}) {
    EXPECT_TRUE(roll_scripted_fight(empty).empty());
    EXPECT_TRUE(log.contains("scripted fight " + std::to_string(empty) + " names no known monsters"));
  }
  EXPECT_TRUE(roll_scripted_fight(9019).empty());
  EXPECT_TRUE(log.contains("scripted fight 9019: `rows` names no known monsters"));
  // Both species of the pool are drawn, 5 first and then 7. Monster 20 does exist here, but the
  // centre gives it as text, which is not matched to the number.
  Scripted centre_rng{std::uint64_t{0}, std::uint64_t{0}};
  const Party centred = roll_scripted_fight(9013, 1, &centre_rng);
  EXPECT_TRUE(log.contains("scripted fight 9013: `rows.centre` names unknown monster 20 for 5"));
  EXPECT_EQ(centred[0]["id"], 5) << "the text names no monster: the species itself";
}

// A 0 of a literal list leaves its cell empty, and the roster drops it by the same rule,
// so each member stands in its own cell: a monster file naming a monster 0 (which the
// reader skips) changes nothing, and an index that holds one anyway changes nothing.
TEST_F(CombatScripted, AZeroLeavesItsCellEmptyInRosterAndCellsAlike) {
  monsters(R"([{"id": 0, "name": "Nobody", "level": 1, "hp": 1},
               {"id": 5, "name": "Imp", "level": 3, "base": {"hp": 40}, "growth": {"hp": 10}}])");
  zones("[]", R"([{"id": 9101, "monsters": [5, 0, 5]},
                  {"id": 9102, "monsters": [0, 5, 0, 5, 5]},
                  {"id": 9103, "monsters": [0, 0]},
                  {"id": 9104, "monsters": [0, 5], "monster_weights": [100, 0], "count": 3}])");
  // Fight 9102 has zeros at 0 and 2, so its members keep cells 1, 3 and 4 instead of closing up.
  // In 9104 the zero carries all the weight and is still not drawn: it leaves the draw together
  // with its weight, and 5 comes up three times.
  const struct {
    std::int64_t fight;
    std::vector<std::int64_t> ids;
    std::vector<std::optional<std::int64_t>> cells;
  } cases[] = {
      {9101, {5, 5}, {0, 2}},
      {9102, {5, 5, 5}, {1, 3, 4}},
      {9103, {}, {}},
      {9104, {5, 5, 5}, {std::nullopt, std::nullopt, std::nullopt}},
  };
  for (const auto& c : cases) {
    Scripted rng(std::vector<Scripted::Value>(3, 0.5));
    const Party party = roll_scripted_fight(c.fight, 20, &rng);
    EXPECT_EQ(ids(party), c.ids) << c.fight;
    EXPECT_EQ(cells(party), c.cells) << c.fight;
  }

  // The same rule over an index that holds a monster 0 (one built by hand).
  rules::encounters::MonsterIndex index;
  // Put straight into the index, which bypasses the reader that would have skipped the 0.
  for (std::int64_t id : {0, 5})
    index.monsters.put(id, std::make_shared<const Json>(Json{{"id", id}, {"name", "m"}}));
  // In the last list only 5.0 counts, as a number equal to 5. The unknown 99, the text and the
  // null leave their cells empty just as the 0 does, so the one member stands in cell 2.
  const struct {
    const char* list;
    std::vector<std::int64_t> cells;
  } lists[] = {
      {"[5, 0, 5]", {0, 2}},
      {"[0, 5, 0, 5, 5]", {1, 3, 4}},
      {"[0, 99, 5.0, \"5\", null]", {2}},
  };
  for (const auto& l : lists) {
    const Json fight{{"monsters", Json::parse(l.list)}};
    EXPECT_EQ(detail::fight_cells(fight, index), l.cells) << l.list;
    const Roster roster = detail::roster_for(fight, 9100, index);
    // Roster entries and cells are matched by position. Were one side to keep an entry the other
    // drops, the members after it would stand in the wrong places. It is an ASSERT because the
    // loop below means nothing if the lengths differ.
    ASSERT_EQ(roster.defs.size(), l.cells.size()) << l.list << ": one roster entry a cell";
    for (const Entry& def : roster.defs) EXPECT_EQ((*def)["id"], 5) << l.list;
  }
  EXPECT_FALSE(detail::listed_monster(Json(0), index));
  EXPECT_TRUE(detail::listed_monster(Json(5), index));
}

// The band 10 to 12 holds three levels, so a draw of 2 gives 12, and the growing member's HP is 40
// + 11 x 10 = 150. The script is asked twice for the two members although the flat one stays at 7.
TEST_F(CombatScripted, LevelsRolledOnlyForGrowingMembers) {
  Scripted rng{std::uint64_t{2}, std::uint64_t{0}};
  const Party party = roll_scripted_fight(9015, 11, &rng);
  ASSERT_EQ(party.size(), 2u);
  EXPECT_EQ(party[0]["level"], 12);
  EXPECT_EQ(party[0]["hp"], 150);
  EXPECT_EQ(party[1]["level"], 7) << "a flat member keeps its level";
  EXPECT_EQ(rng.calls(), (std::vector<std::string>{"below(3)", "below(3)"}));

  // Player level 50 is ten steps past the anchor 40, so the flat member goes from level 4 to 14
  // and its HP grows by a tenth per step.
  const Party scaled = roll_scripted_fight(9017, 50);
  EXPECT_EQ(scaled[0]["level"], 14);
  EXPECT_EQ(scaled[0]["hp"], 13) << "5 x 1.1^10 = 12.97";
  EXPECT_EQ(scaled[1]["level"], 3) << "the growing member is never scaled";
  const Party unscaled = roll_scripted_fight(9017, std::nullopt);
  EXPECT_EQ(unscaled[0]["level"], 4) << "no player level: no scaling";
}

TEST_F(CombatScripted, PartyScalingPasses) {
  const Json guard = monster_instance(*rules::encounters::monster_def(7), 1);
  const Json page = monster_instance(*rules::encounters::monster_def(8), 1);
  const Json imp = monster_instance(*rules::encounters::monster_def(5), 6);
  // Takes the party by value and hands the scaled copy back, so every check starts from the same
  // unscaled members.
  const auto run = [&](const char* spec, std::int64_t level, Party party) {
    party_scale(party, Json::parse(spec), level);
    return party;
  };
  // At level 31 the rows from 30 apply and the one from 1 gives way. Of the two with the same
  // threshold the later, 40, is used. The growing member comes out exactly as it went in.
  Party p = run(R"({"level_steps": [[1, 20], [30, 35], [30, 40]]})", 31, {page, imp});
  EXPECT_EQ(p[0]["level"], 40);
  EXPECT_EQ(p[1], imp);
  EXPECT_EQ(run(R"({"level_steps": [[32, 20]]})", 31, {page})[0], page) << "no row applies";

  // Both rows start at 10, and here it is the first that counts: HP 5 x 1.5, not 5 x 3. The
  // factors are not multiplied together either.
  p = run(R"({"stat_steps": [[10, {"hp": 1.5, "atk": 1.5}], [10, {"hp": 3}]]})", 10, {page, page});
  EXPECT_EQ(p[0]["hp"], 8) << "7.5 to the even 8";
  EXPECT_EQ(p[0]["atk"], 4) << "4.5 to the even 4";
  // HP is multiplied, while resistance is added to: 95 + 10 is held at 100. The chaos entry stays
  // at 30 in this pass and in the next.
  p = run(R"({"stat_steps": [[1, {"hp": 0.01, "resist": 10}]]})", 5, {page, guard});
  EXPECT_EQ(p[0]["hp"], 1) << "never below 1";
  EXPECT_EQ(p[1]["resist"], Json({{"fire", 100}, {"chaos", 30}}));
  // 95 - 120 gives -25, so a resistance may go below zero; there is no floor at 0.
  p = run(R"({"stat_steps": [[1, {"resist": -120}]]})", 5, {guard});
  EXPECT_EQ(p[0]["resist"], Json({{"fire", -25}, {"chaos", 30}}));

  // The key is the monster's id. Of two rows with the same threshold the first is used, so 9 is
  // not added, and neither a repeat in the row nor a skill the monster already has is listed
  // twice. A step of 2 gives skill level 3.
  p = run(R"({"skill_adds": [[1, {"7": [1, 2, 2, 3]}], [1, {"7": [9]}]], "skill_steps": [[1, 2]]})", 5,
          {guard, page});
  EXPECT_EQ(p[0]["skills"], Json::parse("[1, 2, 3]"));
  EXPECT_EQ(p[0]["skill_level"], 3);
  EXPECT_FALSE(p[1].contains("skill_level")) << "no skills, no skill level";

  // Flat members take the player's level, with track_level as the upper limit: 35 is under 50 and
  // used as it is, while a limit of 20 holds it at 20.
  p = run(R"({"track_level": 50})", 35, {page, monster_instance(*rules::encounters::monster_def(20), 1)});
  EXPECT_EQ(p[0]["level"], 35);
  EXPECT_EQ(p[1]["level"], 35);
  p = run(R"({"track_level": 20})", 35, {page});
  EXPECT_EQ(p[0]["level"], 20);

  EXPECT_EQ(run(R"({"anchor": 40, "hp": 0.5})", 60, {page})[0], page) << "an anchor without a range";
  // The player's level is first held to the range and then measured from the anchor: 60 counts as
  // 55, which is 15 steps, and 30 counts as 40, which is none. The expected HP uses nearbyint to
  // match the rounding to even.
  for (auto [level, steps] : {std::pair{50, 10}, {60, 15}, {30, 0}}) {
    p = run(R"({"anchor": 40, "range": [40, 55], "hp": 0.1})", level, {guard});
    EXPECT_EQ(p[0]["level"], 7 + steps) << level;
    EXPECT_EQ(p[0]["hp"], static_cast<std::int64_t>(std::nearbyint(100 * std::pow(1.1, steps)))) << level;
  }
  // A lower range lets the steps go negative, and then the growth divides: 100 / 1.1^8 is 46.65,
  // which rounds to 47.
  p = run(R"({"anchor": 40, "range": [30, 55], "hp": 0.1, "atk": 1})", 32, {guard});
  EXPECT_EQ(p[0]["level"], 1) << "eight steps down, never below 1";
  EXPECT_EQ(p[0]["hp"], 47);
  EXPECT_EQ(p[0]["atk"], 1) << "20 / 2^8 rounds to 0, held at 1";

  // Figures saturate at the 64-bit range instead of wrapping.
  Json huge = page;
  huge["hp"] = INT64_MAX;
  // One below the limit, so that two steps are already too many for the level. For the HP, a
  // factor of 3 raised to a million steps is past what a double can hold.
  huge["level"] = INT64_MAX - 1;
  p = run(R"({"anchor": 0, "range": [0, 1000000], "hp": 2, "stat_steps": [[0, {"hp": 10}]]})", 1000000,
          {huge});
  EXPECT_EQ(p[0]["hp"], INT64_MAX);
  EXPECT_EQ(p[0]["level"], INT64_MAX);

  // All or nothing: a figure that does not convert leaves every member as it was.
  Party before{page, guard};
  Party after = before;
  // The level step is valid and comes before the bad HP figure, so a member changed pass by pass
  // in place would already be at level 9 when the error is thrown.
  EXPECT_THROW(
      party_scale(after, Json::parse(R"({"level_steps": [[1, 9]], "stat_steps": [[1, {"hp": "x"}]]})"), 5),
      core::ValueError);
  EXPECT_EQ(after, before);
  EXPECT_THROW(party_scale(after, Json::parse(R"({"anchor": 1, "range": [1, 9], "hp": -1})"), 5),
               core::ValueError);
  EXPECT_EQ(after, before);

  // The definitions stay as authored.
  EXPECT_EQ((*rules::encounters::monster_def(7))["skills"], Json::parse("[1]"));
  // Skills and resistances are nested values. Instances that shared them with the definition would
  // have passed the added skills and the -25 on to later fights.
  EXPECT_EQ((*rules::encounters::monster_def(7))["resist"], Json({{"fire", 95}, {"chaos", 30}}));
}

// step gives the value of the row with the highest threshold not above the level, wherever it
// stands in the table, and nothing if no row applies.
TEST(CombatScriptedSteps, StepTables) {
  struct Case {
    const char* table;
    std::int64_t level;
    std::optional<std::int64_t> want;
  };
  // In the last case fractions are cut off, so 1.9 applies at level 1 and its 2.7 gives 2, while
  // the text 2 is read as a threshold of 2 and lies above the level.
  const Case cases[] = {
      {"null", 5, std::nullopt},    {"[]", 5, std::nullopt},          {"[[10, 3]]", 5, std::nullopt},
      {"[[10, 3], [1, 1]]", 10, 3}, {"[[30, 35], [30, 40]]", 31, 40}, {"[[1.9, 2.7], [\"2\", 1]]", 1, 2},
  };
  for (const Case& c : cases) EXPECT_EQ(step(Json::parse(c.table), c.level), c.want) << c.table;
  EXPECT_THROW(step(Json::parse("[[1]]"), 1), core::ValueError);
}

}  // namespace
}  // namespace ks2::server::combat
