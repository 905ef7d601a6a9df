// Character loadouts and the rebirth short list, pet skill levels and loadouts, and the
// skill row record, over a small catalog.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/bytes.h"
#include "core/error.h"
#include "rules/skills/row.h"
#include "rules/skills/skills.h"
#include "tests/support/skills_catalog.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::skills {
namespace {

using core::Json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Optional;
using ::testing::Pair;

// Class 3 (both genders): skills 10 to 13 at ranks I to IV; class 1 male only: skill 20;
// a pet skill open to everybody, a rank IV placeholder, and two pet defaults.
Json roster() {
  // Each pair in classes is a class and a gender. Pet default 902 stands before 901 so that
  // catalog order and id order can be told apart.
  return Json::array({
      {{"id", 10}, {"rank", 1}, {"classes", {{3, 0}, {3, 1}}}},
      {{"id", 11}, {"rank", 2}, {"classes", {{3, 0}, {3, 1}}}},
      {{"id", 12}, {"rank", 3}, {"classes", {{3, 0}, {3, 1}}}},
      {{"id", 13}, {"rank", 4}, {"classes", {{3, 0}, {3, 1}}}},
      {{"id", 20}, {"rank", 1}, {"classes", {{1, 0}}}},
      {{"id", 30}, {"rank", 1}, {"pet_only", true}},
      {{"id", 40}, {"rank", 4}, {"placeholder", true}, {"classes", {{3, 0}}}},
      {{"id", 902}, {"pet_default", true}, {"pet_only", true}},
      {{"id", 901}, {"pet_default", true}, {"pet_only", true}},
  });
}

class Loadouts : public ::testing::Test {
 protected:
  // Every test starts from the full roster; those that need another catalog write over it.
  void SetUp() override { file_.write(roster()); }
  test::SkillCatalog file_;
};

// Without a gender or a tier the character counts as gender 0 and tier 1. The placeholder, skill
// 40, is listed at tier 1 despite its rank IV, but still follows its class and gender pair.
TEST_F(Loadouts, ByRaceTierAndCeiling) {
  EXPECT_THAT(loadout({{"class", 3}}), ElementsAre(Pair(10, 1), Pair(40, 1)));
  EXPECT_THAT(loadout({{"class", 3}, {"gender", 1}}), ElementsAre(Pair(10, 1)));
  // The stored 9 is shown as 7, the ceiling with no rebirth, and the stored 0 as 1. Skill 11 comes
  // in through tier 2.
  EXPECT_THAT(loadout({{"class", 3}, {"skill_tier", 2}, {"skills", {{"10", 9}, {"11", 0}}}}),
              ElementsAre(Pair(10, 7), Pair(11, 1), Pair(40, 1)));
  // Two rebirths raise the ceiling to 9, so the stored 9 now stands, and a null level reads as 1.
  EXPECT_THAT(
      loadout({{"class", 3}, {"reborn", 2}, {"skills", {{"10", 9}, {"13", nullptr}}}, {"skill_tier", 4}}),
      ElementsAre(Pair(10, 9), Pair(11, 1), Pair(12, 1), Pair(13, 1), Pair(40, 1)));
  EXPECT_THAT(loadout({{"class", 1}}), ElementsAre(Pair(20, 1)));
  EXPECT_THAT(loadout({{"class", 1}, {"gender", 1}}), IsEmpty());
}

// A gm record gets a fixed list of sixteen skills at level 10, whatever its class, and is short of
// nothing at a rebirth.
TEST_F(Loadouts, TheDevelopersCharacter) {
  const Json dev = {{"gm", true}, {"class", 3}, {"reborn", 3}};
  const Levels fixed = loadout(dev);
  ASSERT_EQ(fixed.size(), 16u);
  EXPECT_THAT(fixed.front(), Pair(1, 10));
  EXPECT_THAT(fixed.back(), Pair(64, 10));
  EXPECT_THAT(rebirth_skills_short(dev), Optional(IsEmpty()));
  file_.write_text("{}");
  EXPECT_EQ(loadout(dev).size(), 16u);  // the catalog is not consulted
}

// The list holds the class's skills still below the present ceiling, with their levels. At one
// rebirth the ceiling is 8, so skill 10 at level 8 is left out. The tier does not narrow it: ranks
// II to IV are asked for although the record has no skill_tier.
TEST_F(Loadouts, RebirthShortList) {
  EXPECT_THAT(rebirth_skills_short({{"class", 3}}), Optional(IsEmpty()));  // never reborn
  EXPECT_THAT(rebirth_skills_short({{"class", 3}, {"reborn", 1}, {"skills", {{"10", 8}, {"11", 5}}}}),
              Optional(ElementsAre(Pair(11, 5), Pair(12, 1), Pair(13, 1), Pair(40, 1))));
  // A stored level above 10 counts as reached.
  const Json maxed = {
      {"class", 3}, {"reborn", 3}, {"skills", {{"10", 10}, {"11", 10}, {"12", 10}, {"13", 10}, {"40", 12}}}};
  EXPECT_THAT(rebirth_skills_short(maxed), Optional(IsEmpty()));
  // A stored level below 1 is reported as 1.
  EXPECT_THAT(rebirth_skills_short({{"class", 3}, {"reborn", 1}, {"skills", {{"10", -2}}}})->front(),
              Pair(10, 1));
}

TEST_F(Loadouts, AnEmptyCatalogEmptiesTheLoadout) {
  file_.write(Json::array());
  EXPECT_THAT(loadout({{"class", 3}}), IsEmpty());
}

// No value and an empty list mean different things: the empty list says nothing is missing and
// lets the rebirth go on, while no value says the catalog could not be judged. Mixing them up
// would open the gate when the catalog fails to load.
TEST(RebirthGate, ACatalogNotReadWholeOrEmptyNeverOpensIt) {
  const Json reborn = {{"class", 3}, {"reborn", 2}};
  const char* const unread[] = {
      nullptr,  // no file at all
      R"({"skills": []})",
      R"({"roster": "elsewhere"})",
      "not json",
      R"({"skills": [{"id": 10, "classes": [[3, 0]]}, {"name": "no id"}]})",  // cut short by damage
  };
  for (const char* text : unread) {
    test::SkillCatalog file;
    test::LogCapture log;
    // A whole table stays in use after a later bad read, so each round has to forget the last one
    // or it would be judged by an older catalog.
    testing::reset();
    if (text) file.write_text(text);
    EXPECT_EQ(rebirth_skills_short(reborn), std::nullopt) << (text ? text : "no file");
    EXPECT_TRUE(log.contains("the rebirth stays shut", "ks2.skills")) << (text ? text : "no file");
    // With no rebirth behind it the character needs no catalog, so even an unreadable one gives
    // the empty list.
    EXPECT_THAT(rebirth_skills_short({{"class", 3}}), Optional(IsEmpty()))
        << "never reborn: nothing to judge";
  }
  test::SkillCatalog file;
  testing::reset();
  file.write(Json::array({{{"id", 10}, {"classes", {{3, 0}}}}}));
  // This read has to happen before the damage below, since it is what puts the whole table in use.
  ASSERT_THAT(rebirth_skills_short(reborn), Optional(ElementsAre(Pair(10, 1))));
  file.write_text("not json");
  EXPECT_THAT(rebirth_skills_short(reborn), Optional(ElementsAre(Pair(10, 1))))
      << "a whole table read before stays in use over a damaged file";
}

// Text that is no number, or a list where skills should be an object, is raised as ValueError and
// not read as a default.
TEST_F(Loadouts, BadRecordsAreTheCallersErrors) {
  EXPECT_THROW(loadout({{"class", "rode"}}), core::ValueError);
  EXPECT_THROW(loadout({{"class", 3}, {"skills", {{"10", "high"}}}}), core::ValueError);
  EXPECT_THROW(loadout({{"class", 3}, {"skills", Json::array({1})}}), core::ValueError);
}

// Pet skill levels follow the pet's own level, first reaching 7 at 100, and are held to a ceiling
// that rises with rebirth: level 139 with no rebirth stays at 7, while level 120 with one gives 8.
TEST(PetSkills, LevelAndSlots) {
  const std::pair<Int, Int> levels[] = {{-3, 1}, {1, 1},  {2, 2},  {5, 2},   {6, 3},   {14, 3},  {15, 4},
                                        {35, 5}, {63, 6}, {99, 6}, {100, 7}, {119, 7}, {139, 7}, {500, 7}};
  for (auto [level, skill] : levels) EXPECT_EQ(pet_skill_level({{"level", level}}), skill) << level;
  EXPECT_EQ(pet_skill_level(Json::object()), 1);
  EXPECT_EQ(pet_skill_level({{"level", 160}, {"reborn", 3}}), 10);
  EXPECT_EQ(pet_skill_level({{"level", 100}, {"reborn", 1}}), 7);
  EXPECT_EQ(pet_skill_level({{"level", 120}, {"reborn", 1}}), 8);
  // One slot, plus one for every 20 levels, up to 4 at level 60. A single rebirth gives all four
  // at once, even at level 1.
  const std::pair<Int, Int> slots[] = {{1, 1}, {19, 1}, {20, 2}, {39, 2}, {40, 3}, {59, 3}, {60, 4}, {0, 1}};
  for (auto [level, n] : slots) EXPECT_EQ(pet_skill_slots({{"level", level}}), n) << level;
  EXPECT_EQ(pet_skill_slots({{"level", 1}, {"reborn", 1}}), 4);
}

TEST(PetSkills, LoadoutAndRows) {
  test::SkillCatalog file;
  file.write(roster());
  // The unknown id is put first to show that it takes no slot: at level 45 the three slots go to
  // 10, 11 and 12.
  const Json species = {{"skills", {99, 10, 11, 12, 13}}};  // 99 is not in the catalog
  EXPECT_THAT(pet_loadout({{"level", 1}}, species), ElementsAre(Pair(10, 1)));
  // Ranks do not hold a pet back; the rank III skill 12 is there because a slot is free for it.
  EXPECT_THAT(pet_loadout({{"level", 45}}, species), ElementsAre(Pair(10, 5), Pair(11, 5), Pair(12, 5)));
  EXPECT_THAT(pet_loadout({{"level", 1}, {"reborn", 1}}, species),
              ElementsAre(Pair(10, 1), Pair(11, 1), Pair(12, 1), Pair(13, 1)));
  // pet_rows gives the same skills as pet_loadout, but as bare ids in rising order: the defaults
  // come out as 901, 902 here and as 902, 901 in the loadout.
  EXPECT_THAT(pet_rows({{"level", 45}}, species), ElementsAre(10, 11, 12));
  // No list of its own: the catalog's pet defaults, in the catalog's order.
  EXPECT_THAT(pet_loadout({{"level", 25}}, Json::object()), ElementsAre(Pair(902, 4), Pair(901, 4)));
  EXPECT_THAT(pet_loadout({{"level", 25}}), ElementsAre(Pair(902, 4), Pair(901, 4)));
  EXPECT_THAT(pet_rows({{"level", 25}}, {{"skills", Json::array()}}), ElementsAre(901, 902));
  // With no list of its own and no pet default in the catalog, the pet has no skills.
  file.write(Json::array({{{"id", 10}}}));
  EXPECT_THAT(pet_loadout({{"level", 25}}, Json()), IsEmpty());
  EXPECT_THAT(pet_rows({{"level", 25}}, Json()), IsEmpty());
}

// ---- the skill row

class Rows : public ::testing::Test {
 protected:
  // Skill 7 fills every column. The others each bend a rule: a name too long, one that just fits
  // with an unknown target, an empty one, one outside ASCII, and none at all.
  void SetUp() override {
    file_.write(Json::array({
        {{"id", 7},
         {"name", "Frailty"},
         {"rank", 3},
         {"slot", 3},
         {"icon", 12},
         {"bank", 4},
         {"target", "ally"}},
        {{"id", 8}, {"name", std::string(40, 'x')}, {"rank", 4}, {"extra_targets", 1}, {"target", "self"}},
        {{"id", 9}, {"name", std::string(31, 'y')}, {"target", "north"}},
        {{"id", 10}, {"name", ""}},
        {{"id", 11}, {"name", "Fl\u00e4mme \u706b"}},
        {{"id", 12}},
    }));
  }
  test::SkillCatalog file_;
};

// A row is ten 32-bit numbers, a 32-byte name and three more numbers, 40 + 32 + 12 = 84 bytes.
// Readers go by position, so moving a field breaks them even if the size stays the same.
TEST_F(Rows, PackedLayout) {
  const core::Bytes row = pack_row(7, 2, 100, 52, 1000, 400, 900);
  ASSERT_EQ(row.size(), ROW_SIZE);
  core::ByteReader r(row);
  const std::uint32_t head[] = {7, 3, 3, 2, 100, 52, 12, 4, 1, 1};
  for (std::uint32_t v : head) EXPECT_EQ(r.u32(), v);
  // The unused part of the name must be zeros, as the reader takes the name up to the first of
  // them.
  EXPECT_EQ(r.str(32), std::string("Frailty") + std::string(25, '\0'));
  // The level passed is 2 and the rank comes from the catalog; the row carries the billed cost,
  // not the figure that sizes the blow.
  EXPECT_EQ(r.u32(), static_cast<std::uint32_t>(cast_cost(1000, 2, 3)));
  EXPECT_EQ(r.u32(), 400u);
  EXPECT_EQ(r.u32(), 900u);

  const SkillRow back = unpack_row(row);
  EXPECT_EQ(back.name, "Frailty");
  EXPECT_EQ(back.title(), "Frailty III");
  EXPECT_EQ(back.slot, 3u);
  EXPECT_EQ(back.mp_cost, static_cast<std::uint32_t>(cast_cost(1000, 2, 3)));
  EXPECT_EQ(back.threshold, 900u);
}

TEST_F(Rows, ColumnsSidesNamesAndReach) {
  // The last argument overrides the catalog's slot, and 0 means no override. A skill with no slot
  // in the catalog goes to 1.
  EXPECT_EQ(unpack_row(pack_row(7, 1, 0, 0, 0, 0, 0, 2)).slot, 2u);
  EXPECT_EQ(unpack_row(pack_row(7, 1, 0, 0, 0, 0, 0, 0)).slot, 3u);
  EXPECT_EQ(unpack_row(pack_row(9, 1, 0, 0, 0)).slot, 1u);
  // Rank IV at level 10 reaches 6 targets and the catalog adds 1. The name is cut to 31 characters
  // so that the 32-byte field still ends in a zero.
  const SkillRow wide = unpack_row(pack_row(8, 10, 0, 0, 0));
  EXPECT_EQ(wide.target, 2u);
  EXPECT_EQ(wide.targets, 7u);
  EXPECT_EQ(wide.name, std::string(31, 'x'));
  EXPECT_EQ(unpack_row(pack_row(9, 1, 0, 0, 0)).name, std::string(31, 'y'));
  EXPECT_EQ(unpack_row(pack_row(9, 1, 0, 0, 0)).target, 0u);
  const core::Bytes blank = pack_row(10, 1, 0, 0, 0);
  EXPECT_EQ(core::Bytes(blank.begin() + 40, blank.begin() + 72), core::Bytes(32, 0));
  // Each character outside ASCII becomes one question mark, however many bytes it takes in UTF-8,
  // which keeps the written name plain ASCII.
  EXPECT_EQ(unpack_row(pack_row(11, 1, 0, 0, 0)).name, "Fl?mme ?");
}

// An unknown id and a bad figure raise different errors. A missing name is refused although an
// empty one is packed. Numbers must fit an unsigned 32-bit field: 4294967295 passes, while -1 and
// 4294967296 throw and are not wrapped.
TEST_F(Rows, RefusedRows) {
  EXPECT_THROW(pack_row(99, 1, 0, 0, 0), core::NotFoundError);
  EXPECT_THROW(pack_row(12, 1, 0, 0, 0), core::ValueError);  // no name
  EXPECT_THROW(pack_row(7, 1, -1, 0, 0), core::ValueError);
  EXPECT_THROW(pack_row(7, 1, 0, 4294967296LL, 0), core::ValueError);
  EXPECT_NO_THROW(pack_row(7, 1, 0, 4294967295LL, 0));
}

// The row takes its MP from cast_cost, so the switch shows up as 0 in the packed bytes.
TEST_F(Rows, FreeCastsWriteNoMp) {
  test::ScopedEnv on("KS2_FREE_CASTS", "1");
  testing::reset();
  EXPECT_EQ(unpack_row(pack_row(7, 10, 0, 0, 5000)).mp_cost, 0u);
}

TEST(RowReader, TablesAndDerivedTexts) {
  SkillRow r;
  r.name = "Frailty";
  const std::pair<std::uint32_t, const char*> titles[] = {
      {3, "Frailty III"}, {0, "Frailty I"}, {9, "Frailty IV"}};
  for (auto [rank, title] : titles) {
    r.rank = rank;
    EXPECT_EQ(r.title(), title);
  }
  // The rank is still 9 from the loop above, hence the IV; an empty name keeps the space before
  // the numeral.
  r.name.clear();
  EXPECT_EQ(r.title(), " IV");
  // Side 0 is enemies, 1 is allies and 2 is the caster, where the count is ignored. A count of 0
  // reads as one, and self also counts as wanting an ally.
  const struct {
    std::uint32_t side, targets;
    const char* reach;
    bool ally;
  } reaches[] = {{0, 1, "one enemy", false}, {1, 1, "one ally", true},   {1, 3, "3 allies", true},
                 {0, 5, "5 enemies", false}, {0, 0, "one enemy", false}, {2, 7, "self", true}};
  for (const auto& c : reaches) {
    r.target = c.side;
    r.targets = c.targets;
    EXPECT_EQ(r.reach(), c.reach);
    EXPECT_EQ(r.wants_ally(), c.ally);
    EXPECT_TRUE(r.aimed());
  }

  // Three whole rows and 40 bytes of a fourth. Ids are stored low byte first, so setting the first
  // byte of a row is enough to number it.
  core::Bytes body(84 * 3 + 40, 0);
  for (std::size_t i = 0; i < 3; ++i) body[i * 84] = static_cast<std::uint8_t>(i + 1);
  body[40] = 0xE9;  // Latin-1 e-acute
  // The count is an upper limit: asking for 5 gives the 3 whole rows, and the cut-off tail is
  // dropped without an error.
  EXPECT_EQ(unpack_rows(body, 0, 5).size(), 3u);
  EXPECT_EQ(unpack_rows(body, 0, 2).size(), 2u);
  EXPECT_EQ(unpack_rows(body, 0, 0).size(), 0u);
  // The writer sends ASCII, but the reader takes the name as Latin-1 and gives it back as UTF-8,
  // so the byte 0xE9 becomes a two-byte character.
  EXPECT_EQ(unpack_rows(body, 0, 5)[0].name, "\u00e9");
  // The offset is in bytes, not rows, so 84 starts at the second row; one past the end gives an
  // empty list.
  EXPECT_EQ(unpack_rows(body, 84, 9)[0].id, 2u);
  EXPECT_TRUE(unpack_rows(body, body.size() + 5, 9).empty());
  // A single row is strict where the list is lenient: one byte short of 84 throws.
  EXPECT_THROW(unpack_row(core::ByteView(body).first(83)), core::DecodeError);
}

}  // namespace
}  // namespace ks2::rules::skills
