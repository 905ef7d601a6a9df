// The status table and its record, the vitals, gold, title and skill pushes, the rebirth
// answer, what selecting another character clears, the lookups over the skill and pet
// tables, and the status requests byte for byte through the scripted server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "client/net/skill_tables.h"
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
using test::cat;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A status table of `size` bytes whose every read u32 is its own offset.
Bytes status_table(std::size_t size) {
  Bytes b(size, 0);
  // The pattern stops at 156, where the 64-bit experience begins, so a longer table has zeros
  // there until a test fills them in. A last word that does not fit whole stays zero as well.
  for (std::size_t off = 0; off + 4 <= std::min<std::size_t>(size, 156); off += 4) {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(off));
    std::copy(w.data().begin(), w.data().end(), b.begin() + static_cast<std::ptrdiff_t>(off));
  }
  return b;
}

// Since each word holds its own offset, a field read from the wrong place fails with that place as
// its value. The last word needed is war_exp at 148, which makes 152 bytes the least and 151 too
// few.
TEST(StatusTable, ReadsEveryFieldAtItsOffset) {
  const auto v = parse_status_vitals(status_table(152));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->level, 20u);
  EXPECT_EQ(v->max_hp, 24u);
  EXPECT_EQ(v->hp, 28);
  EXPECT_EQ(v->max_mp, 32u);
  EXPECT_EQ(v->mp, 36);
  EXPECT_EQ(v->atk, 40u);
  EXPECT_EQ(v->spd, 44u);
  EXPECT_EQ(v->exp, 52u);
  EXPECT_EQ(v->level_exp, 56u);
  EXPECT_EQ(v->points, 64u);
  EXPECT_EQ(v->vit, 72u);
  EXPECT_EQ(v->int_, 80u);
  EXPECT_EQ(v->str, 96u);
  EXPECT_EQ(v->dex, 104u);
  EXPECT_EQ(v->reborn, 124u);
  EXPECT_EQ(v->reputation, 132u);
  EXPECT_EQ(v->deaths, 136u);
  EXPECT_EQ(v->pk, 140u);
  EXPECT_EQ(v->war_exp, 148u);
  EXPECT_FALSE(parse_status_vitals(status_table(151)));

  // Two u64s at 156 and 164 take the place of the 32-bit experience at 52 and 56, but only when
  // both are whole, from 172 bytes on. At 171 the old word counts again and exp is 52. Both values
  // need more than 32 bits, so reading only the low half would show as 5 or 7.
  Bytes wide = status_table(180);
  core::ByteWriter tail;
  tail.u64(0x100000005ULL).u64(0x200000007ULL);
  std::copy(tail.data().begin(), tail.data().end(), wide.begin() + 156);
  EXPECT_EQ(parse_status_vitals(wide)->exp, 0x100000005ULL);
  EXPECT_EQ(parse_status_vitals(wide)->level_exp, 0x200000007ULL);
  EXPECT_EQ(parse_status_vitals(test::cut(wide, 171))->exp, 52u);
}

TEST(StatusTable, ShortTablesAndPushesLeaveTheRecord) {
  test::OfflineSession o;
  o.feed(OP_STATUS_TABLE, SUB_STATUS_TABLE, status_table(152));
  const Vitals first = *o.s.vitals;
  o.feed(OP_STATUS_TABLE, SUB_STATUS_TABLE, status_table(151));
  EXPECT_EQ(*o.s.vitals, first);
  o.feed(OP_VITALS, SUB_VITALS_HP, Bytes{});
  EXPECT_EQ(o.s.vitals->hp, 28);
  // An HP push is read by its first word; the 6 and the 7 are ignored, and the maximum stays what
  // the table said.
  o.feed(OP_VITALS, SUB_VITALS_HP, u32s({5, 6, 7}));
  EXPECT_EQ(o.s.vitals->hp, 5);
  EXPECT_EQ(o.s.vitals->max_hp, 24u);
}

TEST(StatusTable, RebirthAnswers) {
  test::OfflineSession o;
  // An answer whose first word is not 0 is queued for polling like the others but does not set
  // reborn_done; the next one, with 0, does.
  o.feed(OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, u32s({3, 1, 2}));
  EXPECT_FALSE(o.s.reborn_done);
  o.feed(OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, u32s({0, 2, 5}));
  o.feed(OP_STATUS_TABLE, SUB_CHAR_REBORN_ACK, u32s({0, 2}));  // too short
  EXPECT_TRUE(o.s.reborn_done);
  EXPECT_THAT(o.s.poll_reborn_acks(), ElementsAre(RebornAck{3, 1, 2}, RebornAck{0, 2, 5}));
  EXPECT_THAT(o.s.poll_reborn_acks(), IsEmpty());
}

// The next character must not show the last one's orbs or cast its pet's skills.
TEST(StatusTable, SelectingAnotherCharacterClearsItsVitalsAndPetSkills) {
  test::OfflineSession o;
  o.feed(OP_STATUS_TABLE, SUB_STATUS_TABLE, status_table(152));
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, test::cat({u32s({7, 1, 7, 0, 1}), test::skill_row(30)}));
  ASSERT_TRUE(o.s.vitals);
  ASSERT_EQ(o.s.pet_skills.size(), 1u);
  o.s.select(Character{.id = 2, .name = "Other"});
  EXPECT_FALSE(o.s.vitals);
  EXPECT_TRUE(o.s.pet_skills.empty());
  // Making pet 7 active again is what proves the clearing: had select kept the table, this lookup
  // would find it.
  o.s.active_pet_uid = 7;
  EXPECT_FALSE(o.s.pet_skill_table());
}

TEST(StatusRequests, ByteForByte) {
  test::LogCapture log;
  // Six frames are expected: the status request, one for each of vit, str and dex, the rebirth and
  // the admin request.
  test::RequestRecorder rec(6);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();

  EXPECT_TRUE(s.request_status());
  // Each stat with a positive count becomes a request of its own, so vit and str make two. "luck"
  // is no stat and int 0 asks for nothing; when nothing is left, as in the next call, the answer
  // is false.
  EXPECT_TRUE(s.spend_stat_points({{"vit", 2}, {"luck", 9}, {"int", 0}, {"str", 1}}));
  EXPECT_FALSE(s.spend_stat_points({{"luck", 9}, {"int", 0}, {"dex", -3}}));
  // More than one request carries is refused whole, never cut while reported sent.
  EXPECT_EQ(Session::stat_points_refusal({{"vit", 1}, {"dex", 70000}}), STAT_POINTS_TOO_MANY);
  // The count is a u16, so 65535 still passes and 70000 does not. One stat over the limit stops
  // the whole spend, so vit 1 in the next call is not sent either.
  EXPECT_FALSE(s.stat_points_refusal({{"dex", 65535}}));
  EXPECT_FALSE(s.spend_stat_points({{"vit", 1}, {"dex", 70000}}));
  EXPECT_TRUE(log.contains("attribute points not sent", "ks2.session"));
  EXPECT_TRUE(s.spend_stat_points({{"dex", 65535}}));
  EXPECT_TRUE(s.request_reborn());
  // An amount that does not fit is an exception here, not a false: 1LL << 31 is one more than a
  // signed 32-bit number holds. A negative amount does fit, and -5 goes out as 0xFFFFFFFB.
  EXPECT_THROW(s.admin_level_exp(0, 0, 1LL << 31), core::ValueError);
  EXPECT_TRUE(s.admin_level_exp(Session::ADMIN_TARGET_PET, Session::ADMIN_MODE_EXP, -5, 9));
  const std::vector<QKFrame> got = rec.frames();

  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_STATUS_TABLE, SUB_STATUS_TABLE));
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_EQ(got[1].key(), std::make_pair(OP_STATUS_TABLE, SUB_STAT_POINT));
  // The counts are little-endian u16s at fixed places, vit at byte 6, str at 10 and dex at 12, and
  // a request fills only its own.
  EXPECT_EQ(got[1].body, (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(got[2].body, (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(got[3].body, (Bytes{0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}));
  EXPECT_EQ(got[4].key(), std::make_pair(OP_STATUS_TABLE, SUB_CHAR_REBORN));
  EXPECT_EQ(got[4].body, u32s({0}));
  EXPECT_EQ(got[5].key(), std::make_pair(OP_STATUS_TABLE, SUB_ADMIN_LEVEL_EXP));
  EXPECT_EQ(got[5].body, u32s({1, 0, 0xFFFFFFFB, 9}));
}

TEST(StatusRequests, NothingWhileDown) {
  test::OfflineSession o;
  EXPECT_FALSE(o.s.request_status());
  EXPECT_FALSE(o.s.spend_stat_points({{"vit", 1}}));
  EXPECT_FALSE(o.s.request_reborn(3));
  EXPECT_FALSE(o.s.admin_level_exp(0, 1, 50));
}

// A row told apart from others of its id by its level.
SkillRow row(std::uint32_t id, std::uint8_t tag = 0) {
  SkillRow r;
  r.id = id;
  r.level = tag;
  return r;
}

TEST(Lookups, SkillAndPetRows) {
  test::OfflineSession o;
  Session& s = o.s;
  // Of two rows with the same id the first one wins, which the level 1 shows.
  s.skills = {row(0), row(5, 1), row(5, 2)};
  EXPECT_FALSE(s.skill_row(0));  // 0 is no skill, even when a row says 0
  EXPECT_EQ(s.skill_row(5), row(5, 1));
  EXPECT_TRUE(s.skill_row(5)->aimed());
  // Unlike a skill id, a pet uid of 0 is not special to the lookup: pet(0) finds the default Pet.
  s.pets = {Pet{}, Pet{.uid = 3, .flags = rules::pets::FLAG_FOLLOW},
            Pet{.uid = 4, .flags = rules::pets::FLAG_FOLLOW | rules::pets::FLAG_ACTIVE}};
  EXPECT_EQ(s.pet(0)->uid, 0u);
  EXPECT_EQ(s.follow_pet()->uid, 3u);
  EXPECT_FALSE(s.pet(9));
}

TEST(Lookups, AnySkillRowPrefersTheCharacterThenTheFirstPetTable) {
  test::IsolatedUser user;  // the stand-by rows come from the installation's skill file
  core::write_atomic(user.tree() / "data" / "skills.json", R"({"skills": [{"id": 77, "name": "Gaze"}]})",
                     {.sync = false});
  // The reset comes after the file is written, so that the lookups read this file, and is repeated
  // behind them, so that row 77 does not reach other tests.
  testing::reset_stand_by();
  test::OfflineSession o;
  Session& s = o.s;
  s.skills = {row(5, 1)};
  using test::skill_row;
  // Pet 10 gets a second table, which replaces its first but stays ahead of pet 11's. Skill 6
  // therefore answers with level 5, neither the old 3 nor pet 11's 4, while skill 5 comes from the
  // character's own row of level 1 and not from the pet's of level 2.
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE,
         cat({u32s({10, 1, 1, 0, 2}), skill_row(5, 1, "", 2), skill_row(6, 1, "", 3)}));
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE, cat({u32s({11, 1, 1, 0, 1}), skill_row(6, 1, "", 4)}));
  o.feed(OP_STATUS_TABLE, SUB_PET_SKILL_TABLE,
         cat({u32s({10, 2, 1, 0, 1}), skill_row(6, 1, "", 5)}));  // again: keeps its place
  EXPECT_EQ(s.any_skill_row(5), row(5, 1));
  EXPECT_EQ(s.any_skill_row(6)->level, 5u);
  EXPECT_EQ(s.any_skill_row(77)->name, "Gaze");
  EXPECT_FALSE(s.any_skill_row(0));
  EXPECT_FALSE(s.any_skill_row(78));
  testing::reset_stand_by();

  s.pet_bound_skill = 6;
  EXPECT_FALSE(s.pet_bound_row());  // no battle pet
  // The bound skill is looked up in the active pet's table alone, so it gives level 4 although
  // any_skill_row gave 5 for the same id.
  s.active_pet_uid = 11;
  EXPECT_EQ(s.pet_bound_row()->level, 4u);
  s.active_pet_uid = 12;  // no table for it yet
  EXPECT_FALSE(s.pet_bound_row());
  EXPECT_THAT(s.pet_skill_rows(), IsEmpty());
}

TEST(Status, VitalsFollowTheStatusTable) {
  test::OfflineSession o;
  Session& s = o.s;
  // A push before the first table has no record to change and must not create one.
  o.feed(OP_VITALS, SUB_VITALS_HP, u32s({40}));
  EXPECT_FALSE(s.vitals);
  // 172 bytes is the shortest table with the 64-bit values. Its low and high words are both set to
  // 1, which makes 1 + 4294967296 = 4294967297.
  Bytes table(172, 0);
  table[28] = 90;
  table[156] = 1;  // the 64-bit experience
  table[160] = 1;
  o.feed(OP_STATUS_TABLE, SUB_STATUS_TABLE, table);
  ASSERT_TRUE(s.vitals);
  EXPECT_EQ(s.vitals->exp, 4294967297ULL);
  EXPECT_EQ(s.vitals->hp, 90);
  o.feed(OP_VITALS, SUB_VITALS_HP, Bytes{40, 0, 0, 0, 9, 9});
  // Three bytes are no whole u32, so this push is dropped and mp keeps the table's 0. The HP push
  // before it has two bytes too many and is read by its first four.
  o.feed(OP_VITALS, SUB_VITALS_MP, Bytes{1, 0, 0});
  EXPECT_EQ(s.vitals->hp, 40);
  EXPECT_EQ(s.vitals->mp, 0);
}

TEST(Status, GoldMovesCountRealChangesAfterTheFirst) {
  test::OfflineSession o;
  // The first 100 only sets the gold, the second changes nothing, and the step to 150 is the one
  // move. Polling takes the count, so a second poll answers 0.
  for (std::uint32_t g : {100u, 100u, 150u}) o.feed(OP_VITALS, SUB_VITALS_GOLD, u32s({g}));
  EXPECT_EQ(o.s.gold, 150u);
  EXPECT_EQ(o.s.poll_gold_moves(), 1u);
  EXPECT_EQ(o.s.poll_gold_moves(), 0u);
}

TEST(Status, TitlesAndSkillsThroughTheirReaders) {
  test::OfflineSession o;
  // The words are the current title 9, the count 2 and the two titles held. The 7-byte body after
  // it is too short for the first two words and is dropped, so the version stays at 1.
  o.feed(OP_STATUS_TABLE, SUB_TITLES, u32s({9, 2, 1, 2}));
  o.feed(OP_STATUS_TABLE, SUB_TITLES, Bytes(7, 0));
  o.feed(OP_STATUS_TABLE, SUB_SKILL_TABLE, cat({u32s({3, 2, 1}), test::skill_row(5, 1, "", 0)}));
  EXPECT_EQ(o.s.title, 9u);
  EXPECT_THAT(o.s.titles, ElementsAre(1u, 2u));
  EXPECT_EQ(o.s.titles_version, 1u);
  EXPECT_EQ(o.s.talent, 3u);
  EXPECT_EQ(o.s.skill_tier, 2u);
  ASSERT_EQ(o.s.skills.size(), 1u);
  EXPECT_EQ(o.s.skills[0].id, 5u);
  o.feed(OP_STATUS_TABLE, SUB_SKILL_UPGRADE_ACK, u32s({0, 5, 2, 70}));
  EXPECT_THAT(o.s.poll_skill_acks(), ElementsAre(SkillAck{0, 5, 2, 70}));
}

}  // namespace
}  // namespace ks2::client::net::session
