/*
 * Checks the byte reader and writer that share one little-endian layout. The reader moves a
 * position through a view, and each read takes its bytes from there or throws DecodeError. The
 * writer appends fields in chained calls, may patch ones already written, and hands over its
 * buffer at the end. Fields carry no tags, so they must be read back in the order and widths they
 * were written.
 */
#include "core/bytes.h"

#include <gtest/gtest.h>

#include "core/error.h"

namespace ks2::core {
namespace {

TEST(ByteReader, ReadsLittleEndianFields) {
  const Bytes data = {0x01, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xff, 0xff, 0xff,
                      0xff, 1,    2,    3,    4,    5,    6,    7,    8};
  ByteReader r{ByteView(data)};
  EXPECT_EQ(r.u8(), 0x01);
  EXPECT_EQ(r.u16(), 0x1234);
  EXPECT_EQ(r.u32(), 0x12345678u);
  EXPECT_EQ(r.i32(), -1);
  EXPECT_EQ(r.u64(), 0x0807060504030201ull);
  EXPECT_TRUE(r.at_end());
}

TEST(ByteReader, ReadingPastTheEndThrowsAndKeepsPosition) {
  const Bytes data = {1, 2, 3};
  ByteReader r{ByteView(data)};
  r.u8();
  EXPECT_THROW(r.u32(), DecodeError);
  EXPECT_EQ(r.pos(), 1u);  // a failed read consumes nothing
  EXPECT_EQ(r.u16(), 0x0302);
  EXPECT_THROW(r.u8(), DecodeError);
  EXPECT_THROW(r.bytes(1), DecodeError);
  // A position equal to the size is valid and means the end; only one beyond it is refused.
  EXPECT_THROW(r.seek(4), DecodeError);
  EXPECT_NO_THROW(r.seek(3));
}

TEST(ByteReader, HugeLengthsDoNotWrap) {
  const Bytes data = {1, 2, 3};
  ByteReader r{ByteView(data)};
  r.u8();
  // With the position at 1, adding SIZE_MAX wraps to 0, which would pass a check of the form pos +
  // n <= size.
  EXPECT_THROW(r.bytes(SIZE_MAX), DecodeError);
  EXPECT_THROW(r.skip(SIZE_MAX - 1), DecodeError);
  EXPECT_FALSE(r.has(SIZE_MAX));
}

TEST(ByteReader, FixedStringStopsAtFirstNul) {
  // The length is given because the literal holds NULs. The first read uses up all 8 bytes
  // although it returns only two, so the next one starts at "xyz".
  ByteReader r(std::string_view("ab\0cd\0\0\0xyz", 11));
  EXPECT_EQ(r.fixed_str(8), "ab");
  EXPECT_EQ(r.fixed_str(3), "xyz");  // no NUL: the whole field
}

TEST(ByteWriter, RoundTripsThroughReader) {
  ByteWriter w;
  w.u8(7).u16(0xBEEF).u32(0xDEADBEEF).i32(-5).u64(1ull << 40).fixed_str("name", 6);
  Bytes b = w.take();
  ASSERT_EQ(b.size(), 1u + 2 + 4 + 4 + 8 + 6);
  ByteReader r{ByteView(b)};
  EXPECT_EQ(r.u8(), 7);
  EXPECT_EQ(r.u16(), 0xBEEF);
  EXPECT_EQ(r.u32(), 0xDEADBEEFu);
  EXPECT_EQ(r.i32(), -5);
  EXPECT_EQ(r.u64(), 1ull << 40);
  EXPECT_EQ(r.fixed_str(6), "name");
}

TEST(ByteWriter, FixedStringCutsAndPads) {
  ByteWriter w;
  // A text that is too long is cut with no closing NUL, and an empty one becomes all padding.
  w.fixed_str("abcdef", 4).fixed_str("", 2);
  EXPECT_EQ(w.take_string(), std::string("abcd\0\0", 6));
}

TEST(ByteWriter, PatchesLengthFields) {
  ByteWriter w;
  // Zeros hold the places, and the patches then overwrite them by offset: the u16 at 0, the u32 at
  // 2.
  w.u16(0).u32(0);
  w.patch_u16(0, 0x0102);
  w.patch_u32(2, 0x03040506);
  EXPECT_EQ(w.take_string(), std::string("\x02\x01\x06\x05\x04\x03", 6));
  ByteWriter small;
  EXPECT_THROW(small.patch_u32(0, 1), ValueError);
}

}  // namespace
}  // namespace ks2::core
