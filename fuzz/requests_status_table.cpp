// The status, pet and skill family's request readers (proto/requests/status_table.h) over
// arbitrary bytes.
#include <cstdint>

#include "fuzz/request_codec.h"
#include "proto/requests/status_table.h"

using namespace ks2::proto::requests;

// The same bytes go to every reader, so one input tries its length against all the sizes at once.
// A body longer than a size must still be read; its extra bytes need not come back from the
// writer, because check_codec compares the two decoded values and never the bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ks2::core::ByteView body(data, size);
  check_codec(body, STAT_POINTS_SIZE, read_stat_points, stat_points_body);
  check_codec(body, PET_POINTS_SIZE, read_pet_points, pet_points_body);
  check_codec(body, PET_COMMAND_SIZE, read_pet_command, pet_command_body);
  check_codec(body, PET_GRANT_SIZE, read_pet_grant, pet_grant_body);
  check_codec(body, LEVEL_SET_SIZE, read_level_set, level_set_body);
  check_codec(body, SKILL_UPGRADE_SIZE, read_skill_upgrade, skill_upgrade_body);
  check_codec(body, SKILL_SET_SIZE, read_skill_set, skill_set_body);
  check_codec(body, PET_REBORN_SIZE, read_pet_reborn, pet_reborn_body);
  check_codec(body, PET_SKILLS_ASK_SIZE, read_pet_skills_ask, pet_skills_ask_body);
  check_codec(body, CHAR_REBORN_SIZE, read_char_reborn, char_reborn_body);
  check_codec(body, WEAR_TITLE_SIZE, read_wear_title, wear_title_body);
  return 0;
}
