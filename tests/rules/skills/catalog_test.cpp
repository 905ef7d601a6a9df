// The skill catalog: its order, its reload and what a damaged file does, the one-line
// lookups over an entry, the class gate and the rank tier.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "rules/skills/skills.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::skills {
namespace {

using core::Json;
using ::testing::ElementsAre;
using ::testing::Pair;

// Lists the ids in catalog order. It asks for the catalog each time, so a call after a write also
// gives the reload its chance to happen.
std::vector<Int> ids() {
  std::vector<Int> out;
  for (const auto& [id, entry] : catalog()) out.push_back(id);
  return out;
}

// Gives each test a skills file to write and a capture of the log, since many cases check what was
// reported, or that nothing was, as well as the table.
class Catalog : public ::testing::Test {
 protected:
  test::SkillCatalog file_;
  test::LogCapture log_;
};

TEST_F(Catalog, KeepsFirstOrderAndTheLaterObject) {
  file_.write(Json::array(
      {{{"id", 5}, {"name", "a"}}, {{"id", 3}}, {{"id", 5}, {"name", "b"}, {"extra", Json::array({1})}}}));
  // The repeated id 5 keeps its first place in the order, but the entry served is the later one.
  EXPECT_THAT(ids(), ElementsAre(5, 3));
  EXPECT_EQ((*get(5))["name"], "b");
  EXPECT_EQ((*get(5))["extra"], Json::array({1}));  // unknown members pass through
}

TEST_F(Catalog, IdsAsTextAndReals) {
  file_.write(Json::array({{{"id", "12"}}, {{"id", 7.9}}}));
  EXPECT_TRUE(get(12));
  EXPECT_TRUE(get(7));  // a fraction is dropped toward zero
  EXPECT_FALSE(get(13));
  EXPECT_TRUE(get(Json("12")));
  EXPECT_TRUE(get(Json(12)));
  // Text that is no number throws, whereas a number without an entry simply gives nothing.
  EXPECT_THROW(get(Json("twelve")), core::ValueError);
}

TEST_F(Catalog, NoFileIsAnEmptyCatalogAndSaysNothing) {
  EXPECT_TRUE(catalog().empty());
  EXPECT_TRUE(log_.lines().empty());
  file_.write_text(R"({"other": 1})");
  EXPECT_TRUE(catalog().empty());  // no "skills": an empty catalog, read whole
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(Catalog, ReloadsWhenTheFileChangesAndKeepsTheTableWhenItGoes) {
  file_.write(Json::array({{{"id", 1}}}));
  // Held across the next write to show that a reload does not change or free an entry already
  // handed out.
  const SkillEntry held = get(1);
  file_.write(Json::array({{{"id", 2}}}));
  EXPECT_THAT(ids(), ElementsAre(2));
  EXPECT_EQ((*held)["id"], 1);  // an entry a caller holds outlives the reload
  file_.remove();
  // Removing the file is not a change to an empty catalog: the last table goes on serving until a
  // new file appears.
  EXPECT_THAT(ids(), ElementsAre(2));
  file_.write(Json::array({{{"id", 3}}}));
  EXPECT_THAT(ids(), ElementsAre(3));
}

// A damaged or half-written file never replaces a good table: an emptied catalog would
// empty every loadout and let every rebirth through.
TEST_F(Catalog, DamagedFileKeepsTheTableInUseAndIsLoggedOnce) {
  file_.write(Json::array({{{"id", 1}}, {{"id", 2}}}));
  ASSERT_THAT(ids(), ElementsAre(1, 2));
  struct Case {
    const char* what;
    std::string text;
  };
  // Several cases start with valid entries such as 9 or 8. Those must not appear either, since a
  // good table is already in use and a damaged file replaces none of it.
  const Case cases[] = {
      {"not JSON", R"({"skills": [{"id": 1}, {"id")"},
      {"not UTF-8", "{\"skills\": [{\"id\": 1, \"name\": \"\xff\"}]}"},
      {"top level a list", "[]"},
      {"skills not a list", R"({"skills": {"id": 1}})"},
      {"entry not an object", R"({"skills": [{"id": 9}, 4]})"},
      {"entry without id", R"({"skills": [{"id": 9}, {"id": 8}, {"name": "x"}]})"},
      {"id not a number", R"({"skills": [{"id": 9}, {"id": "x"}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log_.clear();
    file_.write_text(c.text);
    EXPECT_THAT(ids(), ElementsAre(1, 2));
    // The second lookup meets the same damaged file, and the single line counted below shows that
    // it is not reported again.
    EXPECT_THAT(ids(), ElementsAre(1, 2));
    ASSERT_EQ(log_.lines().size(), 1u);
    EXPECT_TRUE(log_.contains("skills.json unreadable", "ks2.skills"));
    EXPECT_EQ(log_.lines()[0].level, "error");
  }
  // A good file after the damage is taken up as usual.
  file_.write(Json::array({{{"id", 4}}}));
  EXPECT_THAT(ids(), ElementsAre(4));
}

TEST_F(Catalog, BeforeAnyGoodTableTheEntriesAheadOfTheDamageServe) {
  // With no good table to keep, the entries before the first bad one are served. Entry 4 comes
  // after it and is lost, though it is valid itself.
  file_.write_text(R"({"skills": [{"id": 1}, {"id": 2}, {"name": "no id"}, {"id": 4}]})");
  EXPECT_THAT(ids(), ElementsAre(1, 2));
  EXPECT_EQ(log_.lines().size(), 1u);
  file_.write_text("not json");
  EXPECT_THAT(ids(), ElementsAre(1, 2));  // a second damaged read changes nothing
  file_.remove();
  // Forgets the entries kept so far. The unreadable text then has nothing to fall back on, and the
  // catalog is empty.
  testing::reset();
  file_.write_text("not json");
  EXPECT_TRUE(catalog().empty());
}

TEST_F(Catalog, StatusFiguresBeyondTheirBoundDoNotLoad) {
  // Places the tested figure in entry 2, between two plain ones. The ids then show the outcome: 1,
  // 2, 3 if it loads, and only 1 if reading stops there.
  const auto with_status = [](const char* key, const Json& value) {
    Json status = {{"id", 3}, {"rounds", 2}};
    status[key] = value;
    return Json::array({{{"id", 1}}, {{"id", 2}, {"status", status}}, {{"id", 3}}});
  };
  struct Case {
    const char* key;
    Json value;
    bool loads;
  };
  // The bound itself is allowed with either sign and one more is not. The 64-bit extremes, a huge
  // real and text are refused, while null passes.
  const Case cases[] = {
      {"rounds", STATUS_FIGURE_MAX, true},
      {"rounds", -STATUS_FIGURE_MAX, true},
      {"rounds", 9223372036854775807LL, false},
      {"rounds", STATUS_FIGURE_MAX + 1, false},
      {"magnitude", -9223372036854775807LL - 1, false},
      {"magnitude", 1e300, false},
      {"magnitude", "many", false},
      {"magnitude_max", 9223372036854775807LL, false},
      {"magnitude_max", nullptr, true},
  };
  for (const Case& c : cases) {
    // Each case must start without a good table. Otherwise a refused file would leave the previous
    // case's ids in place and the expected single id would not show.
    testing::reset();
    log_.clear();
    file_.write(with_status(c.key, c.value));
    if (c.loads) {
      EXPECT_THAT(ids(), ElementsAre(1, 2, 3)) << c.key << " " << c.value;
      EXPECT_TRUE(log_.lines().empty());
    } else {
      EXPECT_THAT(ids(), ElementsAre(1)) << c.key << " " << c.value;
      // The message names the entry and the figure, so the faulty place in the file can be found.
      EXPECT_TRUE(log_.contains(std::string("entry 2 status ") + c.key, "ks2.skills")) << c.value;
    }
  }
  // What loads keeps every figure within 64 bits at every level.
  for (Int level = 0; level <= 11; ++level) {
    const Json wide = {{"magnitude", -STATUS_FIGURE_MAX}, {"magnitude_max", STATUS_FIGURE_MAX}};
    EXPECT_LE(std::abs(status_magnitude(wide, level)), STATUS_FIGURE_MAX);
    // The level adds at most 6 rounds, so a figure at the bound stays far from overflow.
    EXPECT_LE(status_rounds(STATUS_FIGURE_MAX, level), STATUS_FIGURE_MAX + 6);
  }
}

TEST_F(Catalog, PathFromTheEnvironment) {
  test::TempDir other;
  other.write("mine.json", R"({"skills": [{"id": 77}]})");
  {
    test::ScopedEnv env("KS2_SKILLS_PATH", (other / "mine.json").string());
    // Run after the variable changes, so that nothing loaded from the earlier path can answer.
    testing::reset();
    EXPECT_THAT(ids(), ElementsAre(77));
  }
  file_.write(Json::array({{{"id", 1}}}));
  // An empty variable counts as not set, and the path returns to the data folder.
  test::ScopedEnv empty("KS2_SKILLS_PATH", "");
  testing::reset();
  EXPECT_THAT(ids(), ElementsAre(1));
  EXPECT_EQ(skills_path(), data_dir::file("skills.json"));
}

TEST(SkillEntry, RankElementStatusAndMulti) {
  // Ranks are held between 1 and 4, so 0 gives 1 and 7 gives 4. Text is read as a number, and a
  // missing rank or a null skill gives 1.
  const struct {
    Json skill;
    Int rank;
  } ranks[] = {{{{"rank", 0}}, 1},  {{{"rank", 7}}, 4}, {{{"rank", "3"}}, 3},
               {Json::object(), 1}, {Json(), 1},        {{{"rank", 2}}, 2}};
  for (const auto& c : ranks) {
    EXPECT_EQ(rank_of(c.skill), c.rank) << c.skill;
    // The even ranks, 2 and 4, are the ones that hit several targets.
    EXPECT_EQ(is_multi(c.skill), c.rank % 2 == 0) << c.skill;
  }
  // Elements are compared in lower case, and null reads the same as a missing one.
  EXPECT_EQ(element_of({{"element", "Fire"}}), "fire");
  EXPECT_EQ(element_of({{"element", nullptr}}), "");
  EXPECT_EQ(element_of(Json::object()), "");
  // A null status becomes an empty object, so callers can look up members without a check for
  // null.
  EXPECT_EQ(status_of({{"status", nullptr}}), Json::object());
  EXPECT_EQ(status_of({{"status", {{"id", 4}}}}), Json({{"id", 4}}));
}

TEST(SkillEntry, ClassGate) {
  // A missing, null or empty class list leaves the skill open to everybody.
  for (const Json& anybody :
       {Json::object(), Json({{"classes", nullptr}}), Json({{"classes", Json::array()}})}) {
    EXPECT_TRUE(_class_gate(anybody, 2, 1));
  }
  // Each row pairs a class with a gender, and one matching row is enough.
  const Json rode = {{"classes", {{3, 0}, {3, 1}}}};
  EXPECT_TRUE(_class_gate(rode, 3, 0));
  EXPECT_TRUE(_class_gate(rode, 3, 1));
  EXPECT_FALSE(_class_gate(rode, 2, 0));
  const Json human_male = {{"classes", {{1, 0}}}};
  EXPECT_FALSE(_class_gate(human_male, 1, 1));
  EXPECT_FALSE(_class_gate(human_male, 0, 1));  // ordered pair: class first
  // A malformed row throws. It is not treated as a mere mismatch, which would quietly close the
  // skill to everyone.
  EXPECT_THROW(_class_gate({{"classes", {{1, 0, 2}}}}, 1, 0), core::ValueError);
  EXPECT_THROW(_class_gate({{"classes", {{"a", 0}}}}, 1, 0), core::ValueError);
}

TEST(SkillEntry, TierOf) {
  test::SkillCatalog file;
  // A missing, null, zero or negative tier gives 1, and text is read as a number. There is no
  // upper limit here, so 7 stays 7.
  const struct {
    Json character;
    Int tier;
  } cases[] = {{Json::object(), 1},       {{{"skill_tier", nullptr}}, 1}, {{{"skill_tier", 0}}, 1},
               {{{"skill_tier", 2}}, 2},  {{{"skill_tier", -5}}, 1},      {{{"skill_tier", 7}}, 7},
               {{{"skill_tier", "4"}}, 4}};
  for (const auto& c : cases) EXPECT_EQ(tier_of(c.character), c.tier) << c.character;
  {
    // The switch must be "1"; the word "true" does not turn it on.
    test::ScopedEnv on("KS2_UNLOCK_ALL_RANKS", "true");
    testing::reset();
    EXPECT_EQ(tier_of(Json::object()), 1);
  }
  test::ScopedEnv on("KS2_UNLOCK_ALL_RANKS", "1");
  // The switch is changed first and the state reset after it, so that the new value is the one
  // that counts.
  testing::reset();
  EXPECT_EQ(tier_of(Json::object()), 4);
  // With the switch on, the character's own lower tier no longer matters.
  EXPECT_EQ(tier_of({{"skill_tier", 2}}), 4);
}

TEST(Vocabulary, StatusesSetsAndSides) {
  EXPECT_EQ(STATUS_NAMES.size(), 13u);
  // The ids run from 1 to 13 without a gap, in step with the 13 names, and both neighbours, 0 and
  // 14, have none.
  for (Int id = 1; id <= 13; ++id) EXPECT_TRUE(status_name(id)) << id;
  EXPECT_FALSE(status_name(0));
  EXPECT_FALSE(status_name(14));
  EXPECT_EQ(status_name(ST_HASTE), "Speed");
  EXPECT_EQ(status_name(ST_DOOM), "Death");
  EXPECT_TRUE(DEBUFFS.contains(ST_STUN) && UNTARGETABLE.contains(ST_STUN) && STUN_KEEPS.contains(ST_STUN));
  EXPECT_TRUE(DEBUFFS.contains(ST_SLEEP) && WAKES_ON_HIT.contains(ST_SLEEP));
  EXPECT_TRUE(DEBUFFS.contains(ST_DOOM));
  // The set holds behaviour names, so a status id written as text is not found in it.
  EXPECT_FALSE(DISABLES.contains(std::string_view("4")));
  // The closed vocabularies: every behaviour, kind and fill constant, "doom" both a kind and
  // a behaviour, and the disabling behaviours among the behaviours.
  for (std::string_view b : {B_DOT, B_MP_DRAIN, B_ATK, B_SPD, B_DEF, B_SUPPRESS, B_CONFUSE, B_REFLECT_PHYS,
                             B_REFLECT_MAGIC, B_DOOM, B_STANCE})
    EXPECT_TRUE(BEHAVIOURS.contains(b)) << b;
  // Together with the eleven constants found above, the size shows that the set has no further
  // behaviour. Adding one means extending both.
  EXPECT_EQ(BEHAVIOURS.size(), 11u);
  for (std::string_view d : DISABLES) EXPECT_TRUE(BEHAVIOURS.contains(d)) << d;
  EXPECT_EQ(KINDS.size(), 8u);
  EXPECT_TRUE(KINDS.contains(std::string_view("doom")) && BEHAVIOURS.contains(std::string_view("doom")));
  for (std::string_view f : {FILL_SPEED, FILL_LOW_HP, FILL_ATTACK, FILL_AFFLICTED})
    EXPECT_TRUE(FILLS.contains(f)) << f;
  EXPECT_FALSE(FILLS.contains(std::string_view("random")));
  EXPECT_EQ(side_code("ally"), 1);
  EXPECT_EQ(side_code("self"), 2);
  // An unknown side gives no code, so the caller can tell it from a real one.
  EXPECT_FALSE(side_code("other"));
}

}  // namespace
}  // namespace ks2::rules::skills
