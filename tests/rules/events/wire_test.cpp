/*
 * Pins the byte layout of the event messages and then reads the same bodies back. The writers turn
 * JSON rows into little-endian 32-bit numbers and length-prefixed strings, and throw
 * core::ValueError on rows they can't encode. The parsers take those bytes and throw
 * core::DecodeError on cut bodies, except parse_request, which returns an empty result. The hex
 * tests fix the format itself, which a round trip alone would not, since a writer and a parser can
 * change together.
 */
#include "rules/events/wire.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/hex_bytes.h"

namespace ks2::rules::events {
namespace {

using core::Json;
using test::bytes_of;
using test::hex_of;

TEST(EventWire, ShortStrings) {
  EXPECT_EQ(hex_of(_pstr("")), "00");
  const std::string ascii(300, 'a');
  EXPECT_EQ(_pstr(ascii), bytes_of("ff" + hex_of(core::Bytes(ascii.begin(), ascii.begin() + 255))));
  std::string two;
  // 200 characters of two bytes make 400 bytes. The limit of 255 counts bytes, so 127 characters
  // fit whole in 254 and the last place gets the first byte of the next one.
  for (int i = 0; i < 200; ++i) two += "\xc3\xa9";
  const core::Bytes cut = _pstr(two);
  ASSERT_EQ(cut.size(), 256u);
  EXPECT_EQ(cut[0], 0xff);
  EXPECT_EQ(cut[255], 0xc3) << "cut inside the 128th character";
}

TEST(EventWire, StateBody) {
  EXPECT_EQ(hex_of(state_body(Json::array())), "00000000");
  const Json row = Json::parse(
      R"([{"id": 1, "live": true, "seconds": 90.9, "map": 76, "key": "crab_pit", "label": "today 8:00 PM EDT"}])");
  const core::Bytes body = state_body(row);
  // 4 bytes of count, 20 of numbers, 1 + 8 for the key and 1 + 17 for the label. The 90.9 seconds
  // are cut to 90, which is 5a.
  EXPECT_EQ(body.size(), 47u);
  EXPECT_EQ(hex_of(body),
            "01000000"
            "01000000"
            "01000000"
            "5a000000"
            "4c000000"
            "08" +
                hex_of(_pstr("crab_pit")).substr(2) + "11" + hex_of(_pstr("today 8:00 PM EDT")).substr(2));
  // Fields other than the id may be left out and are written as zero or an empty string; negative
  // seconds become 0.
  EXPECT_EQ(hex_of(state_body(Json::parse(R"([{"id": 2, "seconds": -5}])"))),
            "01000000"
            "02000000"
            "00000000"
            "00000000"
            "00000000"
            "00"
            "00");
  // The id is required and must fit 32 unsigned bits: 4294967296 is one too many. A negative map
  // is refused, unlike negative seconds.
  for (const char* bad : {R"([{"live": true}])", R"([{"id": -1}])", R"([{"id": 4294967296}])",
                          R"([{"id": "x"}])", R"([{"id": 1, "map": -1}])", R"([5])", R"({"id": 1})"}) {
    EXPECT_THROW(state_body(Json::parse(bad)), core::ValueError) << bad;
  }
}

TEST(EventWire, SpawnsBody) {
  const Json two =
      Json::parse(R"([{"id": 5, "x": 640, "y": 480}, {"id": 6, "file": 0, "x": 100, "y": 200}])");
  const core::Bytes body = spawns_body(1, 76, 136, two);
  // 12 bytes of head, two records of 16 and one length byte for each empty name. Both a missing
  // file and a file of 0 take the default 136, which is 88 in hex.
  EXPECT_EQ(body.size(), 46u);
  EXPECT_EQ(hex_of(body),
            "010000004c00000002000000"
            "0500000088000000"
            "80020000e0010000"
            "0600000088000000"
            "64000000c8000000"
            "0000");
}

TEST(EventWire, SpawnsOwnSheetsNamesAndFaults) {
  const Json own = Json::parse(R"([{"id": 7, "file": 281, "x": 1, "y": 2, "name": "Gold Chest"}])");
  const core::Bytes body = spawns_body(3, 9, 136, own);
  // 24 hex digits skip the head and 8 more the record's id, leaving the file number: 281 is 0x119.
  EXPECT_EQ(hex_of(body).substr(24 + 8, 8), "19010000");
  EXPECT_EQ(hex_of(spawns_body(3, 9, 136, Json::array())), "030000000900000000000000");
  for (const char* bad :
       {R"([{"x": 1, "y": 2}])", R"([{"id": 1, "y": 2}])", R"([{"id": 1, "x": -1, "y": 2}])"}) {
    EXPECT_THROW(spawns_body(1, 1, 1, Json::parse(bad)), core::ValueError) << bad;
  }
  EXPECT_THROW(spawns_body(-1, 1, 1, Json::array()), core::ValueError);
}

TEST(EventWire, Requests) {
  // Seven bytes are one short of two numbers; the ninth byte further down is ignored.
  EXPECT_FALSE(parse_request(bytes_of("03000000010000")));
  EXPECT_FALSE(parse_request({}));
  EXPECT_EQ(parse_request(bytes_of("0300000001000000ff")), (std::pair<std::uint32_t, std::uint32_t>{3, 1}));
}

// What the client reads back is what the server wrote.
TEST(EventWire, PushesReadBack) {
  const Json rows =
      Json::parse(R"([{"id": 1, "live": true, "seconds": 90, "map": 76, "key": "crab_pit", "label": "L"},
                                    {"id": 2}])");
  EXPECT_EQ(parse_state(state_body(rows)),
            (std::vector<StateRow>{{1, true, 90, 76, "crab_pit", "L"}, {2, false, 0, 0, "", ""}}));
  const Json spawns =
      Json::parse(R"([{"id": 5, "x": 640, "y": 480, "name": "Robber"}, {"id": 6, "x": 1, "y": 2}])");
  const core::Bytes body = spawns_body(1, 76, 136, spawns);
  const Spawns expected{1, 76, {{5, 136, 640, 480, "Robber"}, {6, 136, 1, 2, ""}}};
  EXPECT_EQ(parse_spawns(body), expected);
  // Names follow the last record, not the record they belong to, so this cut drops both names and
  // keeps both records.
  const core::Bytes no_tail(body.begin(), body.begin() + 12 + 32);
  Spawns nameless = expected;
  nameless.spawns[0].name.clear();
  EXPECT_EQ(parse_spawns(no_tail), nameless) << "a body may end after the records";
  // 0 and 11 bytes fall short of the head, and 43 is one byte short of the two records the head
  // promises.
  for (std::size_t n : {0u, 11u, 12u + 31u}) {
    EXPECT_THROW(parse_spawns(core::ByteView(body.data(), n)), core::DecodeError) << n;
  }
  const core::Bytes state = state_body(rows);
  // The last byte is the length of the second row's empty label; even that may not be missing.
  EXPECT_THROW(parse_state(core::ByteView(state.data(), state.size() - 1)), core::DecodeError);
  EXPECT_THROW(parse_state(bytes_of("ffffffff")), core::DecodeError);
}

}  // namespace
}  // namespace ks2::rules::events
