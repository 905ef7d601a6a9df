#include "client/assets/cursor.h"

#include <gtest/gtest.h>

#include "core/error.h"
#include "tests/support/cursor_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::assets::cursor {
namespace {

core::ByteView bv(const std::string& s) {
  return core::as_bytes(s);
}

std::array<int, 4> px(const CurImage& c, int x, int y) {
  const auto* p = &c.rgba[(static_cast<std::size_t>(y) * c.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

test::CurSpec two_by_two(int bpp) {
  test::CurSpec s;
  s.bpp = bpp;
  s.hot_x = 1;
  s.hot_y = 0;
  if (bpp == 8) {
    s.palette = {{0, 0, 0}, {10, 20, 30}, {200, 100, 50}};
    s.pixels = {{1}, {2}, {2}, {1}};
  } else {
    s.pixels = {{10, 20, 30, 0}, {40, 50, 60, 128}, {70, 80, 90, 255}, {1, 2, 3, 4}};
  }
  s.transparent = {false, false, false, true};
  return s;
}

TEST(Cursor, LiteralThirtyTwoBitCursor) {
  // A 1 x 2 cursor, 32 bits: top pixel (1, 2, 3) alpha 0 (becomes opaque), bottom pixel
  // masked. Stored bottom row first.
  const std::string blob = test::from_hex(
      "0000 0200 0100 01 02 00 00 0300 0500 00000000 16000000"  // directory, image at 22
      "28000000 01000000 04000000 0100 2000 00000000 00000000 00000000 00000000 00000000 00000000"
      "0A0B0C7F 03020100"    // colour rows: bottom (10, 11, 12 at 127), top (1, 2, 3 at 0)
      "80000000 00000000");  // mask rows: bottom transparent, top opaque
  CurImage c = _decode_cur(bv(blob));
  EXPECT_EQ(c.width, 1);
  EXPECT_EQ(c.height, 2);
  EXPECT_EQ(c.hotspot, (std::pair{3, 5}));
  EXPECT_EQ(px(c, 0, 0), (std::array<int, 4>{1, 2, 3, 255}));
  EXPECT_EQ(px(c, 0, 1), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(Cursor, DepthsMasksAndRows) {
  struct Case {
    int bpp;
    std::array<int, 4> p00, p10, p01;
  } cases[] = {
      {32, {10, 20, 30, 255}, {40, 50, 60, 128}, {70, 80, 90, 255}},
      {24, {10, 20, 30, 255}, {40, 50, 60, 255}, {70, 80, 90, 255}},
      {8, {10, 20, 30, 255}, {200, 100, 50, 255}, {200, 100, 50, 255}},
  };
  for (const auto& c : cases) {
    CurImage img = _decode_cur(bv(test::cur_bytes(two_by_two(c.bpp))));
    ASSERT_EQ(img.width, 2);
    ASSERT_EQ(img.height, 2);
    EXPECT_EQ(px(img, 0, 0), c.p00) << c.bpp;
    EXPECT_EQ(px(img, 1, 0), c.p10) << c.bpp;
    EXPECT_EQ(px(img, 0, 1), c.p01) << c.bpp;
    EXPECT_EQ(px(img, 1, 1), (std::array<int, 4>{0, 0, 0, 0})) << c.bpp;  // masked
    EXPECT_EQ(img.hotspot, (std::pair{1, 0}));
  }
}

TEST(Cursor, StridesAndLargerHeaders) {
  // 20 pixels of 24 bits: 60-byte colour rows; 32 pixels of 8 bits: 32-byte rows; a
  // 56-byte bitmap header moves everything after it.
  for (auto [w, bpp, header] :
       {std::tuple{20, 24, 40u}, {32, 8, 40u}, {32, 32, 56u}, {3, 1, 40u}, {5, 4, 40u}}) {
    test::CurSpec s;
    s.width = w;
    s.height = 3;
    s.bpp = bpp;
    s.header_size = header;
    s.palette = {{0, 0, 0}, {9, 8, 7}};
    for (int i = 0; i < w * 3; ++i) {
      const std::uint8_t v = static_cast<std::uint8_t>(i % 2);
      s.pixels.push_back(bpp <= 8 ? std::array<std::uint8_t, 4>{v, 0, 0, 0}
                                  : std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(i), 5, 6, 255});
    }
    CurImage img = _decode_cur(bv(test::cur_bytes(s)));
    for (int i = 0; i < w * 3; ++i) {
      std::array<int, 4> want =
          bpp <= 8 ? (i % 2 ? std::array<int, 4>{9, 8, 7, 255} : std::array<int, 4>{0, 0, 0, 255})
                   : std::array<int, 4>{i, 5, 6, 255};
      ASSERT_EQ(px(img, i % w, i / w), want) << w << "x" << bpp << " pixel " << i;
    }
  }
}

TEST(Cursor, OtherDepthsStayTransparent) {
  test::CurSpec s = two_by_two(32);
  s.bpp = 16;
  s.pixels.clear();
  const std::string whole = test::cur_bytes(s);
  CurImage img = _decode_cur(bv(whole));
  EXPECT_EQ(img.rgba, std::vector<std::uint8_t>(16, 0));
  // Its colour rows and mask gone changes nothing: no pixel of it is read.
  img = _decode_cur(bv(whole.substr(0, 22 + 40)));
  EXPECT_EQ(img.width, 2);
  EXPECT_EQ(img.rgba, std::vector<std::uint8_t>(16, 0));
}

TEST(Cursor, TruncatedAndOversizedImagesFail) {
  const std::string good = test::cur_bytes(two_by_two(32));
  for (std::size_t cut : {std::size_t{0}, std::size_t{11}, std::size_t{21}, std::size_t{30}, good.size() - 4})
    EXPECT_THROW(_decode_cur(bv(good.substr(0, cut))), core::DecodeError) << cut;
  test::CurSpec huge = two_by_two(32);
  std::string big = test::cur_bytes(huge);
  big[22 + 4] = '\xFF', big[22 + 5] = '\xFF', big[22 + 6] = '\xFF', big[22 + 7] = '\x7F';  // width 2^31 - 1
  EXPECT_THROW(_decode_cur(bv(big)), core::DecodeError);
  std::string negative = good;
  negative[22 + 8] = '\xFC', negative[22 + 9] = '\xFF', negative[22 + 10] = '\xFF',
                negative[22 + 11] = '\xFF';
  EXPECT_THROW(_decode_cur(bv(negative)), core::DecodeError);
  // An 8-bit palette cut short fails when a pixel points past it.
  test::CurSpec pal = two_by_two(8);
  std::string p = test::cur_bytes(pal);
  p[22 + 0] = '\x00', p[22 + 1] = '\x10';  // header size 4096: the palette starts past the end
  EXPECT_THROW(_decode_cur(bv(p)), core::DecodeError);
}

TEST(Cursor, AnimatedCursors) {
  test::CurSpec a = two_by_two(32);
  test::CurSpec b = two_by_two(24);
  b.hot_x = 7;
  b.hot_y = 9;
  const std::string ca = test::cur_bytes(a), cb = test::cur_bytes(b);

  auto two = decode_ani(bv(test::acon_bytes({ca, cb})));
  ASSERT_EQ(two.frames.size(), 2u);
  EXPECT_EQ(two.frames[0].rgba, _decode_cur(bv(ca)).rgba);
  EXPECT_EQ(two.frames[1].rgba, _decode_cur(bv(cb)).rgba);
  EXPECT_EQ(two.hotspot, (std::pair{7, 9}));  // the last frame's

  // A bare cursor is one frame with its own hotspot.
  auto bare = decode_ani(bv(ca));
  ASSERT_EQ(bare.frames.size(), 1u);
  EXPECT_EQ(bare.hotspot, (std::pair{1, 0}));

  // Odd-sized chunks are padded; two "fram" lists give the frames of both.
  const std::string riff = test::riff_bytes("ACON", {{"anih", "odd"},
                                                     test::fram_list({{"seq ", "x"}, {"icon", ca}}),
                                                     {"rate", "12345"},
                                                     test::fram_list({{"icon", cb}})});
  EXPECT_EQ(_parse_acon(bv(riff)).size(), 2u);
  EXPECT_EQ(decode_ani(bv(riff)).frames.size(), 2u);

  // No icons, no list: nothing, hotspot (0, 0).
  auto none =
      decode_ani(bv(test::riff_bytes("ACON", {{"anih", std::string(36, '\0')}, test::fram_list({})})));
  EXPECT_TRUE(none.frames.empty());
  EXPECT_EQ(none.hotspot, (std::pair{0, 0}));
  EXPECT_TRUE(_parse_acon(bv(test::riff_bytes("ACON", {{"LIST", "INFOabc"}}))).empty());

  // A chunk claiming more than there is ends the walk after it; its cut body is still
  // scanned when it is a "fram" list.
  std::string cut = test::riff_bytes("ACON", {test::fram_list({{"icon", ca}})});
  cut[16] = '\x00', cut[17] = '\x00', cut[18] = '\x01';  // the LIST size: 65536
  EXPECT_EQ(_parse_acon(bv(cut)).size(), 1u);

  // An error in any frame fails the whole cursor.
  EXPECT_THROW(decode_ani(bv(test::acon_bytes({ca, cb.substr(0, 30)}))), core::DecodeError);
}

TEST(Cursor, OtherRiffFormsFail) {
  for (const std::string& bad : {test::wav_bytes({1}), std::string("RIFF\x04\0\0\0AC", 10)}) {
    try {
      decode_ani(bv(bad));
      ADD_FAILURE();
    } catch (const core::DecodeError& e) {
      EXPECT_EQ(std::string(e.what()), "not a RIFF/ACON animated cursor");
    }
  }
}

TEST(Cursor, LoadsThroughTheArtNamespace) {
  test::TempDir dir;
  dir.write("system/mouse0.ani", test::acon_bytes({test::cur_bytes(two_by_two(32))}));
  auto ani = load_ani(vfs::ArtPath(dir / "system" / "mouse0.ani"));
  EXPECT_EQ(ani.frames.size(), 1u);
  EXPECT_THROW(load_ani(vfs::ArtPath(dir / "system" / "missing.ani")), core::Error);
}

}  // namespace
}  // namespace ks2::client::assets::cursor

namespace ks2::client::assets::cursor {
namespace {

std::string header_only(int side, int bpp) {
  // The directory and a bitmap header that claim a side x side image and nothing after.
  std::string s = test::cur_bytes({.width = 1, .height = 1, .bpp = 32, .pixels = {{1, 2, 3, 4}}});
  s.resize(22 + 40);
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(22 + 4, static_cast<std::uint32_t>(side));
  put32(22 + 8, static_cast<std::uint32_t>(side * 2));
  s[22 + 14] = static_cast<char>(bpp);
  s[22 + 15] = 0;
  return s;
}

// A tiny file cannot make the decoder hold gigabytes of pixels.
TEST(Cursor, WhatOneFileMayMakeTheDecoderHoldIsBounded) {
  // An image drawn whose rows are not in the file gets no canvas; one of a depth that is
  // not drawn reads no row and stands transparent at its size, within the file's budget.
  for (int bpp : {1, 8, 24, 32}) {
    EXPECT_THROW(_decode_cur(bv(header_only(1024, bpp))), core::DecodeError) << bpp;
  }
  for (int bpp : {2, 16}) {
    const CurImage img = _decode_cur(bv(header_only(1024, bpp)));
    EXPECT_EQ(img.width, 1024) << bpp;
    EXPECT_EQ(img.rgba, std::vector<std::uint8_t>(std::size_t{1024} * 1024 * 4, 0)) << bpp;
  }
  const std::string undrawn_frame = header_only(1024, 16);
  const std::size_t fits_undrawn = MAX_CURSOR_PIXELS / (1024 * 1024);
  EXPECT_THROW(decode_ani(bv(test::acon_bytes(std::vector<std::string>(fits_undrawn + 1, undrawn_frame)))),
               core::DecodeError);
  // Many frames, each full-sized and present, stop at the file's pixel budget.
  const std::string full = test::cur_bytes({.width = 1024, .height = 1024, .bpp = 1});
  const std::size_t fits = MAX_CURSOR_PIXELS / (1024 * 1024);
  EXPECT_EQ(decode_ani(bv(test::acon_bytes(std::vector<std::string>(fits, full)))).frames.size(), fits);
  EXPECT_THROW(decode_ani(bv(test::acon_bytes(std::vector<std::string>(fits + 1, full)))), core::DecodeError);
  // The same frame many times over in one small file.
  std::vector<test::Chunk> icons(200, test::Chunk{"icon", full});
  const std::string many = test::riff_bytes("ACON", {test::fram_list(icons)});
  EXPECT_THROW(decode_ani(bv(many)), core::DecodeError);
}

}  // namespace
}  // namespace ks2::client::assets::cursor
