// The status table and its record, the rebirth answer, what selecting another character
// clears, and the status requests byte for byte through the scripted server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "client/net/session.h"
#include "core/bytes.h"
#include "core/error.h"
#include "tests/support/mirror_frames.h"
#include "tests/support/request_recorder.h"
#include "tests/support/session_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_env.h"

namespace ks2::client::net::session {
namespace {

using core::Bytes;
using test::u32s;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A status table of `size` bytes whose every read u32 is its own offset.
Bytes status_table(std::size_t size) {
  Bytes b(size, 0);
  for (std::size_t off = 0; off + 4 <= std::min<std::size_t>(size, 156); off += 4) {
    core::ByteWriter w;
    w.u32(static_cast<std::uint32_t>(off));
    std::copy(w.data().begin(), w.data().end(), b.begin() + static_cast<std::ptrdiff_t>(off));
  }
  return b;
}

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
  o.feed(OP_VITALS, SUB_VITALS_HP, u32s({5, 6, 7}));
  EXPECT_EQ(o.s.vitals->hp, 5);
  EXPECT_EQ(o.s.vitals->max_hp, 24u);
}

TEST(StatusTable, RebirthAnswers) {
  test::OfflineSession o;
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
  o.s.active_pet_uid = 7;
  EXPECT_FALSE(o.s.pet_skill_table());
}

TEST(StatusRequests, ByteForByte) {
  test::LogCapture log;
  test::RequestRecorder rec(6);
  ASSERT_TRUE(rec.ready());
  Session& s = rec.session();

  EXPECT_TRUE(s.request_status());
  EXPECT_TRUE(s.spend_stat_points({{"vit", 2}, {"luck", 9}, {"int", 0}, {"str", 1}}));
  EXPECT_FALSE(s.spend_stat_points({{"luck", 9}, {"int", 0}, {"dex", -3}}));
  // More than one request carries is refused whole, never cut while reported sent.
  EXPECT_EQ(Session::stat_points_refusal({{"vit", 1}, {"dex", 70000}}), STAT_POINTS_TOO_MANY);
  EXPECT_FALSE(s.stat_points_refusal({{"dex", 65535}}));
  EXPECT_FALSE(s.spend_stat_points({{"vit", 1}, {"dex", 70000}}));
  EXPECT_TRUE(log.contains("attribute points not sent", "ks2.session"));
  EXPECT_TRUE(s.spend_stat_points({{"dex", 65535}}));
  EXPECT_TRUE(s.request_reborn());
  EXPECT_THROW(s.admin_level_exp(0, 0, 1LL << 31), core::ValueError);
  EXPECT_TRUE(s.admin_level_exp(Session::ADMIN_TARGET_PET, Session::ADMIN_MODE_EXP, -5, 9));
  const std::vector<QKFrame> got = rec.frames();

  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(got[0].key(), std::make_pair(OP_STATUS_TABLE, SUB_STATUS_TABLE));
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_EQ(got[1].key(), std::make_pair(OP_STATUS_TABLE, SUB_STAT_POINT));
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

}  // namespace
}  // namespace ks2::client::net::session
