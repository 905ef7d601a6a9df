/*
 * Checks the byte layout of the Survival Test messages and the wording of the lines shown to
 * players. Requests and states are built and parsed as little-endian 32-bit fields, and state
 * bodies take their gold figures from the ladder in the fixture's survival.json. The parsers
 * answer nullopt for bodies that are too short and ignore extra bytes, while the builders throw on
 * values that do not fit a field.
 */
#include "rules/survival/wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/error.h"
#include "rules/common/data_dir.h"
#include "tests/support/hex_bytes.h"
#include "tests/support/temp_dir.h"

namespace ks2::rules::survival {
namespace {

using core::Json;

// Uses a ladder of three rounds and no bonus, so banks are easy to follow: later rounds pay 600 as
// well.
class SurvivalWireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data_dir::set(dir.path());
    testing::reset();
    dir.write("survival.json", Json{{"bank", Json::array({100, 250, 600})}}.dump());
  }
  void TearDown() override {
    testing::reset();
    data_dir::reset();
  }
  test::TempDir dir;
  // Must be declared after dir, whose path it uses. The fixture creates no none.json, so the lines
  // are checked with no announcements file present.
  test::ScopedEnv announcements{"KS2_ANNOUNCEMENTS_PATH", (dir / "none.json").string()};
};

TEST_F(SurvivalWireTest, Requests) {
  EXPECT_EQ(test::hex_of(request_body(ACTION_CLAIM)), "0300000000000000");
  // 1234 is 0x04d2, sent low byte first as d2040000.
  EXPECT_EQ(test::hex_of(request_body(ACTION_START, 1234)), "01000000d2040000");
  EXPECT_THROW(request_body(-1), core::ValueError);
  EXPECT_THROW(request_body(1, 0x100000000LL), core::ValueError);
  using Got = std::optional<std::pair<std::uint32_t, std::uint32_t>>;
  EXPECT_EQ(parse_request(core::ByteView(test::bytes_of("020000"))), Got());
  // The action alone is enough, and the argument then reads as 0. An unknown action such as 99 is
  // passed on, so refusing it is left to the caller.
  EXPECT_EQ(parse_request(core::ByteView(test::bytes_of("02000000"))), (Got{{2, 0}}));
  EXPECT_EQ(parse_request(core::ByteView(test::bytes_of("63000000d2040000ffffffff"))), (Got{{99, 1234}}));
  EXPECT_EQ(parse_request(core::ByteView(request_body(0, 5))), (Got{{0, 5}}));
}

TEST_F(SurvivalWireTest, States) {
  // Without a run the first four fields are zero. Flags and then the code follow, which makes six
  // fields or 24 bytes.
  EXPECT_EQ(test::hex_of(state_body(std::nullopt, 0, CODE_NO_RUN)),
            std::string(32, '0') + "0000000004000000");
  // A fresh run: nothing won, the next bank is the first round's.
  EXPECT_EQ(parse_state(core::ByteView(state_body(survival::Run{1, 0}, FLAG_OFFER))),
            (State{1, 0, 0, 100, FLAG_OFFER, 0}));
  // Two rounds won bank 250, and the next field shows the bank after a third win, 600.
  EXPECT_EQ(parse_state(core::ByteView(state_body(survival::Run{1, 2}))), (State{1, 2, 250, 600, 0, 0}));
  // Round 30 won: no next bank whatever the bank.
  EXPECT_EQ(parse_state(core::ByteView(state_body(survival::Run{1, 30}, FLAG_LAST))),
            (State{1, 30, 600, 0, FLAG_LAST, 0}));
  const core::Bytes b = state_body(survival::Run{11, 12}, 3, CODE_RUNNING);
  // One byte short of the full 24 is refused, while one byte more changes nothing.
  EXPECT_EQ(parse_state(core::ByteView(b).first(23)), std::nullopt);
  core::Bytes longer = b;
  longer.push_back(7);
  EXPECT_EQ(parse_state(core::ByteView(longer)), parse_state(core::ByteView(b)));
  EXPECT_THROW(state_body(survival::Run{1, 0}, -1), core::ValueError);
}

TEST_F(SurvivalWireTest, CodesAndLines) {
  EXPECT_EQ(CODE_LINES.size(), 7u);
  EXPECT_EQ(code_line(CODE_LOST), "Your party has fallen in the Survival Test. The gold is lost.");
  // These codes have no line of their own, and callers must handle nullopt for them.
  for (std::uint32_t none : {CODE_OK, CODE_CLAIMED, CODE_GATE}) EXPECT_EQ(code_line(none), std::nullopt);
  const std::vector<std::string> two{"Mira", "Tobren"};
  EXPECT_EQ(level_line(two), "Mira, Tobren must be level 50 to take the Survival Test.");
  // An empty list is not refused. It leaves a sentence that opens with a space, so callers should
  // pass at least one name.
  EXPECT_EQ(level_line({}), " must be level 50 to take the Survival Test.");
  EXPECT_EQ(runs_line({"Mira"}, "junior"), "Mira cannot take the Survival Test again today.");
  EXPECT_EQ(runs_line({"Mira"}, "low"), "Mira cannot take the Senior Survival Test again today.");
  EXPECT_EQ(runs_line({"Mira"}, "ultimate"), "Mira cannot take the Ultimate Survival Test again today.");
  EXPECT_EQ(junior_line({"Mira"}),
            "Mira must first stand through the Survival Test in Harrowgate to the last wave.");
  EXPECT_EQ(pc_line({"Mira"}),
            "Mira cannot take the Survival Test again today: a PC may start 10 runs a day.");
  EXPECT_EQ(short_line(8),
            "Claiming this purse costs 8 Reputation and you have less. You receive nothing from this claim.");
  EXPECT_EQ(challenge_line("Mira", 10),
            "#YMira#E and their party are challenging the Survival Test - round 10.");
  // The gold is grouped in thousands with commas, while the round is printed plain.
  EXPECT_EQ(win_line("Mira", 30, 13000000),
            "#YMira#E and their party beat round 30 of the Survival Test! They win #Y13,000,000#E gold!");
  EXPECT_EQ(rumor_line("Mira"),
            "#YMira#E has had their rumour come true! Their party has received double gold from the Survival "
            "Test!");
}

}  // namespace
}  // namespace ks2::rules::survival
