/*
 * Pins the byte layout of the status, pet and skill requests. Each row hands make_case a sample,
 * its writer, its reader and the bytes expected on the wire, and check_cases takes the rows
 * together. The attribute points get a test of their own, because their body holds a constant that
 * the sample does not carry.
 */
#include <gtest/gtest.h>

#include "proto/messages.h"
#include "proto/requests/status_table.h"
#include "tests/proto/requests_cases.h"

namespace ks2::proto::requests {
namespace {

using testing::make_case;

// Each request of the status, pet and skill family goes out as it always has.
TEST(StatusTableRequests, WriteTheWireAndReadItBack) {
  // Numbers go out low byte first: 301 is 0x012D and is sent as 2D 01 00 00, and -3 as FD FF FF
  // FF. The attribute points' four counts are 16 bits wide and start at offset 6, so the last one,
  // 0x0102, closes the body as 02 01.
  testing::check_cases({
      make_case("attribute points", OP_STATUS_TABLE, SUB_STAT_POINT, STAT_POINTS_SIZE,
                StatPoints{{0, 5, 0, 0x0102}}, stat_points_body, read_stat_points,
                {0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 5, 0, 0, 0, 2, 1}),
      make_case("pet points", OP_STATUS_TABLE, SUB_PET_POINTS, PET_POINTS_SIZE,
                PetPoints{0x01020304, {1, 2, 3, 4}}, pet_points_body, read_pet_points,
                {4, 3, 2, 1, 1, 0, 2, 0, 3, 0, 4, 0}),
      make_case("pet command", OP_STATUS_TABLE, SUB_PET_COMMAND, PET_COMMAND_SIZE, PetCommand{7, 2},
                pet_command_body, read_pet_command, {7, 0, 0, 0, 2, 0, 0, 0}),
      make_case("pet grant", OP_STATUS_TABLE, SUB_ADMIN_GRANT_PET, PET_GRANT_SIZE, PetGrant{0x1234},
                pet_grant_body, read_pet_grant, {0x34, 0x12, 0, 0}),
      make_case("level set", OP_STATUS_TABLE, SUB_ADMIN_LEVEL_EXP, LEVEL_SET_SIZE, LevelSet{1, 2, -3, 9},
                level_set_body, read_level_set, {1, 0, 0, 0, 2, 0, 0, 0, 0xFD, 0xFF, 0xFF, 0xFF, 9, 0, 0, 0}),
      make_case("skill upgrade", OP_STATUS_TABLE, SUB_SKILL_UPGRADE, SKILL_UPGRADE_SIZE, SkillUpgrade{301},
                skill_upgrade_body, read_skill_upgrade, {0x2D, 1, 0, 0}),
      make_case("skill set", OP_STATUS_TABLE, SUB_ADMIN_SKILL, SKILL_SET_SIZE, SkillSet{1, -1},
                skill_set_body, read_skill_set, {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
      make_case("pet rebirth", OP_STATUS_TABLE, SUB_PET_REBORN, PET_REBORN_SIZE, PetReborn{0},
                pet_reborn_body, read_pet_reborn, {0, 0, 0, 0}),
      make_case("pet skills", OP_STATUS_TABLE, SUB_PET_SKILL_REQUEST, PET_SKILLS_ASK_SIZE, PetSkillsAsk{66},
                pet_skills_ask_body, read_pet_skills_ask, {66, 0, 0, 0}),
      make_case("rebirth", OP_STATUS_TABLE, SUB_CHAR_REBORN, CHAR_REBORN_SIZE, CharReborn{0x0201},
                char_reborn_body, read_char_reborn, {1, 2, 0, 0}),
      make_case("title", OP_STATUS_TABLE, SUB_WEAR_TITLE, WEAR_TITLE_SIZE, WearTitle{12}, wear_title_body,
                read_wear_title, {12, 0, 0, 0}),
  });
}

// The attribute points' constant stands at offset 4 whatever the counts; a body that left it
// out reads all the same, as the server never judged it.
TEST(StatusTableRequests, StatPointsKeepTheirConstant) {
  // Even a sample whose counts are all zero must carry the constant. The size is asserted first so
  // that the load at offset 4 stays inside the buffer.
  const core::Bytes none = stat_points_body({});
  ASSERT_EQ(none.size(), STAT_POINT_BODY);
  EXPECT_EQ(core::load_u16(none.data() + 4), STAT_POINT_CONST);
  // This body has zero where the constant belongs and still reads as four zero counts, not as
  // nothing.
  const core::Bytes plain(STAT_POINT_BODY, 0);
  EXPECT_EQ(read_stat_points(core::ByteView(plain)), StatPoints{});
}

}  // namespace
}  // namespace ks2::proto::requests
