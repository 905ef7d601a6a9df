/*
 * Checks that a presence record survives being written and read back, and how the reader treats
 * bodies shorter or longer than the full size. The first RECORD bytes are required; the tail
 * fields after them are read in order, as far as they are present whole. Expected results come
 * from one filled record whose tail is blanked to match the cut.
 */
#include "rules/presence_wire.h"

#include <gtest/gtest.h>

#include "core/bytes.h"
#include "proto/codes.h"

namespace ks2::rules::presence {
namespace {

// No tail field is zero, empty or false, so one that failed to read cannot pass for its default.
Record full() {
  return {.id = 42,
          .map = 3,
          .x = 120,
          .y = 77,
          .file = 9,
          .level = 61,
          .reborn = 1,
          .flags = proto::PRESENCE_LEADER | proto::PRESENCE_GM,
          .party_id = 5,
          .cls = 2,
          .gender = 1,
          .follow_id = 7,
          .name = "Ayla",
          .skill_total = 300,
          .title = 4,
          .guild = "Caf\xc3\xa9",
          .pet_file = 31,
          .pet_reborn = 2,
          .pet_name = "Imp",
          .spouse = "Bo",
          .pet_shiny = true,
          .shop = "Cheap goods"};
}

// A record as the server writes it reads back the same; a body cut short keeps the tail
// fields it holds whole and defaults the rest.
TEST(PresenceRecord, RoundTripsAndReadsWholeTailFields) {
  const core::Bytes body = record_body(full());
  ASSERT_EQ(body.size(), FULL);
  struct Case {
    std::size_t size;
    Record expect;
  };
  Record fixed = full();
  fixed.skill_total = fixed.title = fixed.pet_file = fixed.pet_reborn = 0;
  fixed.guild = fixed.pet_name = fixed.spouse = fixed.shop = "";
  fixed.pet_shiny = false;
  Record to_guild = fixed;
  to_guild.skill_total = 300;
  to_guild.title = 4;
  to_guild.guild = "Caf\xc3\xa9";
  // The shop text comes last, so one missing byte costs that field alone.
  Record to_shine = full();
  to_shine.shop = "";
  const Case cases[] = {
      {FULL, full()},
      {FULL - 1, to_shine},
      {RECORD, fixed},
      {RECORD + 8 + 15,
       [&] {
         // The name's text would fit in 15 bytes, but the guild field is 16 wide and a partial
         // field is dropped.
         Record r = to_guild;
         r.guild = "";
         return r;
       }()},
      {RECORD + 8 + 16, to_guild},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    EXPECT_EQ(read_record(core::ByteView(body).first(c.size)), c.expect);
  }
  // Below the required part there is no record at all, not one filled with defaults.
  EXPECT_EQ(read_record(core::ByteView(body).first(RECORD - 1)), std::nullopt);
  core::Bytes longer = body;
  // Bytes past the known fields are ignored, so a longer body still reads.
  longer.resize(FULL + 40, 0xFF);
  EXPECT_EQ(read_record(core::ByteView(longer)), full());
}

// Positions outside the u32 field go as its nearer end; a text outside Latin-1 as "?".
TEST(PresenceRecord, ClampsPositionsAndReplacesTexts) {
  Record odd = full();
  odd.x = -5;
  odd.y = std::int64_t{1} << 40;
  // One character of three UTF-8 bytes, which becomes a single "?".
  odd.shop = "\xe5\xba\x97";
  const auto back = read_record(core::ByteView(record_body(odd)));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->x, 0);
  EXPECT_EQ(back->y, 0xFFFFFFFF);
  EXPECT_EQ(back->shop, "?");
}

}  // namespace
}  // namespace ks2::rules::presence
