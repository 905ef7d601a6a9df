/*
 * Checks the fixed-size war state record byte for byte, both as state_body writes it and as
 * parse_state reads it back. Seven 32-bit numbers are followed by two 16-byte name fields, 60
 * bytes in all. The small helpers build the expected bytes independently of state_body, so a
 * mistake made alike in writer and reader still shows.
 */
#include "rules/guildwar/state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/error.h"

namespace ks2::rules::guildwar {
namespace {

core::Bytes u32le(std::initializer_list<std::uint32_t> vs) {
  core::ByteWriter w;
  for (auto v : vs) w.u32(v);
  return w.take();
}
core::Bytes cat(std::initializer_list<core::Bytes> parts) {
  core::Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Pads with zeros, or cuts, to the field's width without adding a NUL, so it can also build a
// field that is full to the last byte.
core::Bytes field(std::string_view raw) {
  core::Bytes out(raw.begin(), raw.end());
  out.resize(NAME_FIELD, 0);
  return out;
}

// The seconds left lose their fraction, 59.9 becoming 59, and é shrinks from two UTF-8 bytes to
// the single byte E9.
TEST(GuildWarState, BodyByteForByte) {
  const core::Bytes body = state_body(2, RED, 59.9, 3, 1, 2, true, "Caf\xc3\xa9", "Wolves");
  EXPECT_EQ(body, cat({u32le({2, 2, 59, 3, 1, 2, 1}), field("Caf\xe9"), field("Wolves")}));
  ASSERT_EQ(body.size(), STATE_BODY);
  EXPECT_EQ(parse_state(body), (State{2, 2, 59, 3, 1, 2, true, "Caf\xc3\xa9", "Wolves"}));
}

// The writer keeps the last byte for a NUL, so at most 15 characters survive. The cut is made
// after conversion to one byte per character: fifteen é fit although they take 30 bytes in UTF-8.
// A character with no single-byte form becomes one question mark, not one for each of its bytes.
TEST(GuildWarState, NameFields) {
  struct Case {
    const char* name;
    core::Bytes field;
    const char* back;
  };
  const Case cases[] = {
      {"", field(""), ""},
      {"ABCDEFGHIJKLMNOPQRST", field("ABCDEFGHIJKLMNO"), "ABCDEFGHIJKLMNO"},
      {"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
       "\xa9"
       "\xc3\xa9\xc3\xa9\xc3\xa9",
       field("\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9\xe9"),
       "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3"
       "\xa9"
       "\xc3\xa9\xc3\xa9"},
      {"\xe9\xbe\x99 Guild", field("? Guild"), "? Guild"},  // a Chinese character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(name16(c.name), c.field);
    const auto s = parse_state(cat({u32le({0, 1, 0, 0, 0, 0, 0}), c.field, field("")}));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->own_name, c.back);
  }
}

TEST(GuildWarState, Numbers) {
  struct Case {
    double left;
    std::uint32_t written;
  };
  // A finite negative time counts as 0, since a phase may have just run out.
  for (const Case& c :
       {Case{59.9, 59}, Case{-5, 0}, Case{-0.5, 0}, Case{0, 0}, Case{4294967295.7, 4294967295u}}) {
    SCOPED_TRACE(c.left);
    EXPECT_EQ(parse_state(state_body(1, 1, c.left, 0, 0, 0, false, "", ""))->left, c.written);
  }
  // Minus infinity is refused although -5 becomes 0, and 4294967296 is the first value past 32
  // bits. The other numbers are not clamped at all: a negative one throws.
  for (double bad : {std::nan(""), double(INFINITY), -double(INFINITY), 4294967296.0})
    EXPECT_THROW(state_body(1, 1, bad, 0, 0, 0, false, "", ""), core::ValueError);
  EXPECT_THROW(state_body(-1, 1, 0, 0, 0, 0, false, "", ""), core::ValueError);
  EXPECT_THROW(state_body(0, 4294967296LL, 0, 0, 0, 0, false, "", ""), core::ValueError);
  EXPECT_THROW(state_body(0, 1, 0, 0, -2, 0, false, "", ""), core::ValueError);
  EXPECT_THROW(state_body(0, 1, 0, 0, 0, 1LL << 40, false, "", ""), core::ValueError);
}

// A body one byte short gives no record, while extra bytes at the end are ignored. The reader is
// looser than the writer: any non-zero flag, such as 7, means carrying, and a name may fill all 16
// bytes.
TEST(GuildWarState, ParseLengthsAndFields) {
  const core::Bytes body = state_body(1, 0, 30, 4, 5, 3, false, "Us", "Them");
  EXPECT_FALSE(parse_state(core::ByteView(body).first(59)));
  EXPECT_FALSE(parse_state({}));
  core::Bytes longer = body;
  longer.insert(longer.end(), {9, 9, 9, 9});
  EXPECT_EQ(parse_state(longer), parse_state(body));
  EXPECT_EQ(parse_state(body)->team, 0u);  // in no war: still a record
  core::Bytes seven = cat({u32le({0, 1, 0, 0, 0, 0, 7}), field("ABCDEFGHIJKLMNOP"), field("")});
  const auto s = parse_state(seven);
  EXPECT_TRUE(s->carrying);
  EXPECT_EQ(s->own_name, "ABCDEFGHIJKLMNOP");  // a full field without a NUL
}

}  // namespace
}  // namespace ks2::rules::guildwar
