// The forge's bodies byte for byte, the state push's short and long forms, and the packer
// the quest bodies send once the forging rules are installed.
#include "rules/forging/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "rules/forging/costs.h"
#include "rules/forging/install.h"
#include "rules/forging/rules.h"
#include "rules/holy/lines.h"
#include "rules/quests/wire.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/item_tables.h"

namespace ks2::rules::forging {
namespace {

using core::Json;
using test::bytes_of;
using test::hex_of;

// Each test starts from a reset forge and ends by putting empty hooks back into the quest bodies
// and the holy card, so what install_readers() sets up in one test does not reach the next.
class ForgingWireTest : public test::ItemTablesTest {
 protected:
  void SetUp() override {
    test::ItemTablesTest::SetUp();
    testing::reset();
  }
  void TearDown() override {
    quests::install_body_seams({});
    holy::set_upgrade_cost_label({});
    testing::reset();
    test::ItemTablesTest::TearDown();
  }
};

TEST_F(ForgingWireTest, StateBodies) {
  const struct {
    const char* hex;
    State state;
  } reads[] = {
      {"", {0, "", 1}},
      {"f401", {0, "", 1}},
      {"f4010000", {500, "", 2}},
      {"f401000002000000", {500, "", 2}},
      {"f40100000200000007000000", {500, "armor", 7}},
      {"f40100000000000007000000ffff", {500, "", 7}},
      {"f40100000500000007000000", {500, "", 7}},
  };
  // Four or eight bytes give only the experience, and the level is worked out from it: 500 makes
  // level 2. From twelve bytes on, the type and the level are read as sent, so the same 500 comes
  // back with level 7. Type 5 has no name and reads as empty.
  for (const auto& c : reads) EXPECT_EQ(parse_state(bytes_of(c.hex)), c.state) << c.hex;
  EXPECT_EQ(hex_of(state_body(nullptr)), "000000000000000001000000");
  // 50000 is 0xC350, low byte first; "boots" goes out as 4 and the level worked out from the
  // experience is 13, or 0x0d.
  EXPECT_EQ(hex_of(state_body({{"forging_type", "boots"}, {"forging_exp", 50000}})),
            "50c30000040000000d000000");
  // The fraction is dropped, 500.9 to 500, and "ring" goes out as type 0, the same as no type.
  EXPECT_EQ(hex_of(state_body({{"forging_type", "ring"}, {"forging_exp", 500.9}})),
            "f40100000000000002000000");
  EXPECT_THROW(state_body({{"forging_exp", -1}}), core::ValueError);
  EXPECT_THROW(state_body({{"forging_exp", "lots"}}), core::ValueError);
}

TEST_F(ForgingWireTest, TheShortPushFollowsTheRulesFile) {
  // With steps at 100 and 200, 500 has passed both and stands at level 3, while 150 has passed one
  // and stands at level 2.
  put_json("forging.json", {{"levels", {100, 200}}});
  EXPECT_EQ(parse_state(bytes_of("f4010000")), (State{500, "", 3}));
  EXPECT_EQ(hex_of(state_body({{"forging_exp", 150}})), "960000000000000002000000");
  install_readers();
  EXPECT_EQ(hex_of(quests::forging_body({{"forging_exp", 150}, {"forging_type", "armor"}})),
            "960000000200000002000000");
}

TEST_F(ForgingWireTest, TheHolyCardTellsTheForgesUpgradePrices) {
  install_readers();
  const std::string card = holy::big_diamond_label(38300);
  for (const Int tier : {2, 3}) {
    EXPECT_NE(card.find(cost_label(upgrade_cost(tier))), std::string::npos) << card;
  }
}

TEST_F(ForgingWireTest, RequestAndResultBodies) {
  // The last field takes -1 and sends it as four ff bytes; a negative first field throws.
  EXPECT_EQ(hex_of(request_body(CRAFT, 7, -1)), "0100000007000000ffffffff");
  EXPECT_THROW(request_body(-1, 7, 0), core::ValueError);
  // Eleven bytes are one short of the three numbers. A thirteenth byte is ignored, and the -1
  // reads back unsigned.
  EXPECT_EQ(parse_request(bytes_of("0100000007000000ffffff")), std::nullopt);
  EXPECT_EQ(parse_request(bytes_of("0100000007000000ffffffff01")), (Request{1, 7, 0xFFFFFFFF}));
  // Four numbers make 16 bytes, and the empty text adds its closing zero.
  const core::Bytes ok = result_body(OK, CRAFT, 600, 50, "");
  EXPECT_EQ(ok.size(), 17u);
  EXPECT_EQ(ok.back(), 0);
  EXPECT_EQ(parse_result(ok), (Result{OK, CRAFT, 600, 50, ""}));
  // Each accented letter is two bytes of UTF-8 but becomes a single question mark.
  EXPECT_EQ(parse_result(result_body(REFUSED, JOIN, 0, 0, "\xc3\xa9t\xc3\xa9"))->text, "?t?");
  EXPECT_EQ(parse_result(bytes_of("00000000000000000000000000000000"))->text, "");
  EXPECT_EQ(parse_result(bytes_of("000000000000000000000000000000")), std::nullopt);
  // Text with no closing zero runs to the end of the body.
  EXPECT_EQ(parse_result(bytes_of("000000000000000000000000000000004142"))->text, "AB");
}

}  // namespace
}  // namespace ks2::rules::forging
