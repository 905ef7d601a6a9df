// The client's skill table readers: the table header and its rows, names through the
// language lookup, the stand-by rows and kinds from the installation's skill file, and
// a table pushed through the session once the readers are installed.
#include "client/net/skill_tables.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/session/readers.h"
#include "core/bytes.h"
#include "core/error.h"
#include "core/files.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The last argument to skill_row stays at 2 here, so tests using this helper vary only id, rank
// and name.
Bytes row_bytes(std::uint32_t id, std::uint32_t rank, std::string_view name) {
  return test::skill_row(id, rank, name, 2);
}

// Builds a table body: a 12-byte header of three u32 values, then the rows, then `tail` zero
// bytes. The count is written as given and not compared with rows.size(), which lets a test
// promise more or fewer rows than the body holds.
Bytes table(std::uint32_t talent, std::uint32_t tier, std::uint32_t count, const std::vector<Bytes>& rows,
            std::size_t tail = 0) {
  core::ByteWriter w;
  w.u32(talent).u32(tier).u32(count);
  for (const Bytes& r : rows) w.bytes(r);
  w.zeros(tail);
  return w.take();
}

std::vector<std::uint32_t> ids(const std::vector<SkillRow>& rows) {
  std::vector<std::uint32_t> out;
  for (const SkillRow& r : rows) out.push_back(r.id);
  return out;
}

// The reader hooks and the stand-by rows both outlive a single test. The hooks are saved and put
// back, and the stand-by rows are reset on both sides, because the skill file is read once and
// then kept; without the reset, one test's file would answer the next test's lookups.
class SkillTables : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = readers();
    testing::reset_stand_by();
  }
  void TearDown() override {
    // A test may install a lambda that captures its own locals by reference. Putting the old hooks
    // back here keeps later code from calling it after those locals are gone.
    readers() = saved_;
    testing::reset_stand_by();
  }
  Readers saved_;
};

TEST_F(SkillTables, HeaderAndRows) {
  const Bytes a = row_bytes(7, 3, "Frailty"), b = row_bytes(8, 2, "Bolt"), c = row_bytes(9, 1, "Ward");
  // The 40 zero bytes lie where a fourth row would begin and are too short to be one, so reading
  // ends there although the header promises five.
  auto [talent, tier, rows] = parse_skill_table(table(500, 2, 5, {a, b, c}, 40));
  EXPECT_EQ(talent, 500u);
  EXPECT_EQ(tier, 2u);
  EXPECT_THAT(ids(rows), ElementsAre(7u, 8u, 9u));  // 5 promised, 3 whole rows present
  // The title is the name plus the rank in Roman numerals: rank 3 gives "III".
  EXPECT_EQ(rows[0].title(), "Frailty III");
  EXPECT_EQ(rows[0].threshold, 900u);
  // The count also limits from above: with 2 promised and three rows present, the third is
  // ignored, and a count of 0 gives no rows at all.
  EXPECT_THAT(ids(std::get<2>(parse_skill_table(table(0, 1, 2, {a, b, c})))), ElementsAre(7u, 8u));
  EXPECT_THAT(std::get<2>(parse_skill_table(table(0, 1, 0, {a}))), IsEmpty());
  // Eleven bytes are one short of the header, so none of the 0xFF values are taken over: talent
  // falls back to 0 and tier to 1.
  auto [t0, tier0, none] = parse_skill_table(Bytes(11, 0xFF));
  EXPECT_EQ(t0, 0u);
  EXPECT_EQ(tier0, 1u);
  EXPECT_THAT(none, IsEmpty());
}

TEST_F(SkillTables, NamesGoThroughTheLanguageLookup) {
  std::vector<std::string> asked;
  // Records each lookup as source|sid|english and translates only skill 7, so skill 8 shows what
  // happens when the lookup hands the English name back.
  readers().text = [&](std::string_view source, std::string_view sid, std::string_view english) {
    asked.push_back(std::string(source) + "|" + std::string(sid) + "|" + std::string(english));
    return sid == "skill.7.name" ? std::string("Schw\u00e4che") : std::string(english);
  };
  // A lone 0xE9 is "é" in Latin-1 but not valid UTF-8. The lookup below must already receive the
  // converted name, not the raw byte.
  const Bytes latin = row_bytes(8, 1, "Caf\xE9");
  // The rows start at offset 12, just past the three header values, and 2 is the number of rows to
  // read.
  auto rows = parse_skill_rows(table(0, 1, 2, {row_bytes(7, 3, "Frailty"), latin}), 12, 2);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Schw\u00e4che");
  EXPECT_EQ(rows[1].name, "Caf\u00e9");  // Latin-1 bytes, no translation
  EXPECT_THAT(asked, ElementsAre("skills|skill.7.name|Frailty", "skills|skill.8.name|Caf\u00e9"));
}

TEST_F(SkillTables, StandByRowsAndKinds) {
  test::IsolatedUser user;
  // The file must be in place before the first lookup below, since that lookup loads it. The
  // entries cover a repeated id, an id given as a string, a missing id, a rank that is text, a
  // fractional id (4.7 is found as 4) and an element that is not an object. A bad entry is skipped
  // without losing the ones after it.
  core::write_atomic(user.tree() / "data" / "skills.json", R"({"skills": [
    {"id": 1, "name": "Gaze", "rank": 4, "target": "self", "kind": "drain", "icon": 5},
    {"id": "2", "rank": 2, "kind": "heal"},
    {"name": "no id", "kind": "damage"},
    {"id": 3, "rank": "x"},
    {"id": 4.7, "rank": 3, "target": "ally", "slot": 2},
    {"id": 1, "name": "Gaze again", "rank": 4, "target": "self", "kind": "doom"},
    7
  ]})",
                     {.sync = false});
  const auto gaze = catalog_skill_row(1);
  ASSERT_TRUE(gaze);
  // Id 1 appears twice and the later entry wins, for the row and for its kind ("doom" below, not
  // "drain").
  EXPECT_EQ(gaze->name, "Gaze again");
  EXPECT_EQ(gaze->targets, 5u);
  EXPECT_EQ(gaze->target, 2u);
  EXPECT_EQ(gaze->level, 1u);
  EXPECT_EQ(gaze->next_gold, 0u);
  // Rank alone does not decide the number of targets: rank 4 on "self" gives 5 and rank 2 without
  // a target gives 3, but rank 3 on "ally" gives 1.
  EXPECT_EQ(catalog_skill_row(2)->targets, 3u);
  EXPECT_EQ(catalog_skill_row(4)->targets, 1u);
  EXPECT_EQ(catalog_skill_row(2)->name, "");
  EXPECT_FALSE(catalog_skill_row(3));  // a rank that is no number: skipped
  EXPECT_EQ(catalog_skill_row(4)->slot, 2u);
  EXPECT_EQ(catalog_skill_row(4)->target, 1u);
  EXPECT_FALSE(catalog_skill_row(99));
  EXPECT_EQ(catalog_skill_kind(1), "doom");
  EXPECT_EQ(catalog_skill_kind(2), "heal");
  EXPECT_EQ(catalog_skill_kind(3), "");
  // The "damage" entry has no id. It must be dropped and not filed under 0, which is what this
  // lookup would reveal.
  EXPECT_EQ(catalog_skill_kind(0), "");

  // Read once per process: an edit is not seen.
  core::write_atomic(user.tree() / "data" / "skills.json", R"({"skills": []})", {.sync = false});
  EXPECT_TRUE(catalog_skill_row(1));
}

TEST_F(SkillTables, MissingFileAnswersNothing) {
  test::IsolatedUser user;
  // This depends on the reset in SetUp: rows kept from an earlier test would otherwise answer here
  // even though this user has no skill file.
  EXPECT_FALSE(catalog_skill_row(1));
  EXPECT_EQ(catalog_skill_kind(1), "");
}

TEST_F(SkillTables, PushedTablesFillTheSession) {
  test::OfflineSession o;
  o.feed(OP_STATUS_TABLE, SUB_SKILL_TABLE, table(300, 4, 1, {row_bytes(7, 3, "Frailty")}));
  EXPECT_EQ(o.s.talent, 300u);
  EXPECT_EQ(o.s.skill_tier, 4u);
  ASSERT_EQ(o.s.skills.size(), 1u);
  EXPECT_EQ(o.s.skill_row(7)->name, "Frailty");
  // The pet header has five u32 values: uid 21, level 3, cap 7, reborn 0 and a count of 2. No
  // active pet is set, yet any_skill_row still finds the pet's skill.
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE,
         test::cat({test::u32s({21, 3, 7, 0, 2}), row_bytes(30, 1, "Bite"), row_bytes(31, 2, "Howl")}));
  EXPECT_EQ(o.s.any_skill_row(31)->name, "Howl");
  // A skill table too short for its header is still applied: it empties the rows and puts the tier
  // back to 1. A short pet table, in contrast, is dropped and the old one stays.
  o.feed(OP_STATUS_TABLE, SUB_SKILL_TABLE, Bytes(11, 0));
  EXPECT_THAT(o.s.skills, IsEmpty());
  EXPECT_EQ(o.s.skill_tier, 1u);
}

TEST_F(SkillTables, PetTablesAndTheirShortBodies) {
  // Three rows are promised, but the 50 zero bytes after the second are too few for another.
  const Bytes two =
      test::cat({test::u32s({7, 3, 8, 1, 3}), test::skill_row(30), test::skill_row(31), Bytes(50, 0)});
  const auto table = parse_pet_skill_table(two);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->uid, 7u);
  EXPECT_EQ(table->level, 3u);
  EXPECT_EQ(table->cap, 8u);
  EXPECT_EQ(table->reborn, 1u);
  EXPECT_THAT(ids(table->rows), ElementsAre(30u, 31u));  // 3 promised, 2 whole rows
  // A count of 0 is a valid table without rows, whereas 19 bytes, one short of the 20-byte header,
  // give no table at all.
  EXPECT_THAT(parse_pet_skill_table(test::u32s({7, 1, 7, 0, 0}))->rows, IsEmpty());
  EXPECT_FALSE(parse_pet_skill_table(Bytes(19, 0)));

  test::OfflineSession o;
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, two);
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, Bytes(19, 0));  // dropped: the table stays
  // Uid 0 stands for the active pet, so once it is set to 7 both lookups below reach the same
  // table, and pet_skill_rows() without an argument uses it too.
  o.s.active_pet_uid = 7;
  ASSERT_TRUE(o.s.pet_skill_table(0));
  EXPECT_EQ(o.s.pet_skill_table(0), o.s.pet_skill_table(7));
  EXPECT_EQ(o.s.pet_skill_rows().size(), 2u);
}

TEST_F(SkillTables, BoundRowFollowsTheTable) {
  test::OfflineSession o;
  // The binding holds only an id, and bound_row looks it up in the current table on each call. It
  // may therefore name a skill that no table has brought yet, or one that a later table has
  // dropped.
  o.s.bound_skill = 8;
  EXPECT_FALSE(o.s.bound_row());
  o.feed(OP_STATUS_TABLE, SUB_SKILL_TABLE,
         table(0, 1, 2, {test::skill_row(7), test::skill_row(8, 2, "Bolt")}));
  EXPECT_EQ(o.s.bound_row()->name, "Bolt");
  o.feed(OP_STATUS_TABLE, SUB_SKILL_TABLE, table(0, 1, 1, {test::skill_row(7)}));
  EXPECT_FALSE(o.s.bound_row());
  EXPECT_EQ(o.s.bound_skill, 8u);  // pushes never touch the binding
}

TEST_F(SkillTables, RequestsByteForByte) {
  test::RequestRecorder rec(4);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();
  // Values that do not fit their 32-bit field throw before anything is sent: an id must lie in 0
  // to 4294967295, and the second admin value is signed, so 2147483648 is one too many. The
  // recorder later holds just the four accepted requests.
  EXPECT_THROW(s.upgrade_skill(-1), core::ValueError);
  EXPECT_THROW(s.upgrade_skill(4294967296LL), core::ValueError);
  EXPECT_THROW(s.admin_skill(1, 2147483648LL), core::ValueError);
  EXPECT_THROW(s.admin_skill(-1, 0), core::ValueError);
  EXPECT_TRUE(s.request_skills());
  EXPECT_TRUE(s.upgrade_skill(4294967295LL));
  EXPECT_TRUE(s.admin_skill(ADMIN_SKILL_TALENT, -500));
  EXPECT_TRUE(s.admin_skill(ADMIN_SKILL_TIER, 4));
  const std::vector<QKFrame> got = rec.frames();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_STATUS_TABLE, SUB_SKILL_REQUEST));
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_EQ(got[1].key(), std::make_pair(OP_STATUS_TABLE, SUB_SKILL_UPGRADE));
  EXPECT_EQ(got[1].body, test::u32s({0xFFFFFFFF}));
  EXPECT_EQ(got[2].key(), std::make_pair(OP_STATUS_TABLE, SUB_ADMIN_SKILL));
  // The signed amount travels as two's complement, so -500 goes out as 0xFFFFFE0C.
  EXPECT_EQ(got[2].body, test::u32s({2, static_cast<std::uint32_t>(-500)}));
  EXPECT_EQ(got[3].body, test::u32s({1, 4}));
}

TEST_F(SkillTables, RequestsSendNothingWhileDown) {
  test::OfflineSession o;
  // Without a connection the requests return false and do not throw.
  EXPECT_FALSE(o.s.request_skills());
  EXPECT_FALSE(o.s.upgrade_skill(5));
  EXPECT_FALSE(o.s.admin_skill(1, 2));
}

}  // namespace
}  // namespace ks2::client::net::session
