/*
 * Checks the decoder of animation scripts: what it reads from well-formed bytes, and the exact
 * message it throws for malformed ones. One test spells its input out byte by byte and compares
 * its length with the writer's output, which ties the writer to the real layout; the other decoder
 * tests then build their input from an AniSpec through that writer. The failure tests change one
 * property of a good spec, or cut its bytes, and pass the result through decode_error, which turns
 * the outcome into a string. A last test covers the splitting of a sheet's entries into pictures
 * and sounds.
 */
#include "client/assets/ani.h"

#include <gtest/gtest.h>

#include <tuple>

#include "core/error.h"
#include "tests/support/ani_writer.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::assets::ani {
namespace {

using test::AniFrameSpec;
using test::AniLayerSpec;
using test::AniSpec;

// The sheet ids 9 and 5 differ from the table positions 0 and 1 and are out of order, so a decoder
// that kept the raw id or sorted the table would be caught. The second frame has no layers, which
// makes it exactly 40 bytes long in the file; the truncation checks depend on that.
AniSpec two_sheets() {
  AniSpec s;
  s.maxlayers = 2;
  s.sheets = {{"fire.mda", 9}, {"smoke.MDA", 5}};
  s.frames = {{10, 20, 30, {{5, 3, 1, -4, 7, 2, 0}, {9, 0, 0, 8, -9, 1, 0}}}, {0, 0, 0, {}}};
  return s;
}

// Returns the message of a DecodeError, or "(decoded)" when the bytes are accepted. Another kind
// of exception is not caught here and fails the calling test.
std::string decode_error(const std::string& bytes) {
  try {
    AniFile f(bytes);
  } catch (const core::DecodeError& e) {
    return e.what();
  }
  return "(decoded)";
}

TEST(AniFile, LiteralOneSheetScript) {
  // One sheet, maxlayers 3: the frame stream begins at offset 620.
  std::string bytes =
      std::string("VEXA CONTROL FILE") + test::from_hex("00 00 1A") +
      test::from_hex(
          "01000000 01000000 28000000 01000000 03000000 07000000 00000000 F9FFFFFF 00000000 00000000");
  // The magic, three bytes and ten 32-bit header values take 60 bytes. The name field is 256
  // bytes, 6 of name and 250 of zeros, and another 256 bytes of text follow that the decoded
  // result does not show, which brings the total to 572; zeros then fill up to 620.
  bytes += std::string("a\xE9.mda") + std::string(250, '\0') + std::string(256, 'p');
  bytes += std::string(620 - bytes.size(), '\0');
  // A frame starts with its three coordinates (11, -10, 3), 24 zero bytes and the layer count, 40
  // bytes in all. The single layer then takes seven 32-bit values, 28 bytes, although maxlayers is
  // 3: the stream holds only the layers in use.
  bytes += test::from_hex("0B000000 F6FFFFFF 03000000") + std::string(24, '\0') + test::from_hex("01000000");
  bytes += test::from_hex("07000000 0C000000 00000000 64000000 9CFFFFFF 02000000 00000000");
  AniFile f(bytes);
  EXPECT_EQ(f.frame_count, 1);
  EXPECT_EQ(f.frame_ms, 40);
  EXPECT_EQ(f.duration_ms(), 40);
  EXPECT_EQ(f.sheets, std::vector<std::string>{"a\u00e9.mda"});
  ASSERT_EQ(f.frames.size(), 1u);
  EXPECT_EQ(f.frames[0], (AniFrame{11, -10, 3, {{0, 12, 0, 100, -100, 2}}}));
  EXPECT_EQ(f.bounds(), std::make_tuple(100, -100, 100, -100));
  // The writer must give the same length for the same content, or the tests built on it would
  // exercise a different layout.
  EXPECT_EQ(test::ani_bytes({.maxlayers = 3,
                             .sheets = {{"a\xE9.mda", 7}},
                             .frames = {{11, -10, 3, {{7, 12, 0, 100, -100, 2, 0}}}}})
                .size(),
            bytes.size());
}

TEST(AniFile, SheetIdsMapByTablePosition) {
  AniFile f(test::ani_bytes(two_sheets()));
  EXPECT_EQ(f.sheets, (std::vector<std::string>{"fire.mda", "smoke.MDA"}));
  ASSERT_EQ(f.frames.size(), 2u);
  // The first value is now a position in the sheet table, not an id: id 5 belongs to the second
  // sheet and becomes 1, id 9 becomes 0.
  EXPECT_EQ(f.frames[0].layers[0], (Layer{1, 3, 1, -4, 7, 2}));
  EXPECT_EQ(f.frames[0].layers[1], (Layer{0, 0, 0, 8, -9, 1}));
  EXPECT_EQ(f.frames[0].x, 10);
  EXPECT_EQ(f.frames[0].z, 30);
  EXPECT_TRUE(f.frames[1].layers.empty());
  // The bounds are the smallest x and y, then the largest x and y, over the layer offsets (-4, 7)
  // and (8, -9). The frame's own position (10, 20, 30) does not enter.
  EXPECT_EQ(f.bounds(), std::make_tuple(-4, -9, 8, 7));
}

TEST(AniFile, HeaderLimitsAndTiming) {
  // Both ends of the accepted sheet count; 64 is refused in the failure test. The one frame uses
  // no sheet, so sheets that no layer refers to are allowed.
  for (int n : {1, 63}) {
    AniSpec s;
    for (int k = 0; k < n; ++k) s.sheets.push_back({"s" + std::to_string(k), 100 + k});
    s.frames = {{}};
    EXPECT_EQ(AniFile(test::ani_bytes(s)).sheets.size(), static_cast<std::size_t>(n));
  }
  AniSpec s;
  s.sheets = {{"x", 1}};
  s.frames = {{}};
  // The third header value is the time per frame. It is passed on unchecked, so one frame of -5 ms
  // gives a duration of -5.
  s.head[2] = -5;
  AniFile neg(test::ani_bytes(s));
  EXPECT_EQ(neg.frame_ms, -5);
  EXPECT_EQ(neg.duration_ms(), -5);
  EXPECT_EQ(neg.bounds(), std::make_tuple(0, 0, 0, 0));
  s.head[2] = 0;
  EXPECT_EQ(AniFile(test::ani_bytes(s)).duration_ms(), 0);
}

TEST(AniFile, Failures) {
  struct Case {
    const char* name;
    std::string bytes;
    std::string message;  // empty: any DecodeError
  } cases[] = {
      {"no magic", "VEXA CONTROL FIL", "not a VEXA CONTROL FILE"},
      {"other magic", "VEXA KONTROL FILE" + std::string(100, '\0'), "not a VEXA CONTROL FILE"},
      {"cut inside the header", std::string("VEXA CONTROL FILE") + std::string(20, '\0'), ""},
  };
  for (const auto& c : cases) {
    const std::string got = decode_error(c.bytes);
    if (c.message.empty()) {
      EXPECT_NE(got, "(decoded)") << c.name;
    } else {
      EXPECT_EQ(got, c.message) << c.name;
    }
  }

  // The header's plausibility.
  {
    AniSpec s;
    // With filling off, the header goes out exactly as set, so it can contradict the sheets and
    // frames that follow it.
    s.fill_head = false;
    s.head = {1, 0, 50, 2, 3, 7, 0, 0, 0, 0};
    s.maxlayers = 3;
    s.sheets = {{"a", 7}, {"b", 8}};
    EXPECT_EQ(decode_error(test::ani_bytes(s)), "implausible header (1, 0, 50, 2, 3, 7, 0, 0, 0, 0)");
    s.head = {1, 1, 50, 64, 3, 7, 0, -1, 0, 0};
    EXPECT_EQ(decode_error(test::ani_bytes(s)), "implausible header (1, 1, 50, 64, 3, 7, 0, -1, 0, 0)");
    s.head = {1, 1, 50, 0, 3, 7, 0, 0, 0, 0};
    EXPECT_EQ(decode_error(test::ani_bytes(s)).rfind("implausible header ", 0), 0u);
    s.head = {1, 1, 50, 2, 0, 7, 0, 0, 0, 0};
    EXPECT_EQ(decode_error(test::ani_bytes(s)).rfind("implausible header ", 0), 0u);
  }

  // Layer counts.
  {
    AniSpec s = two_sheets();
    // A third layer in a file whose maxlayers is 2.
    s.frames[0].layers.push_back({5});
    EXPECT_EQ(decode_error(test::ani_bytes(s)), "implausible layer count 3");
    s = two_sheets();
    const std::string good = test::ani_bytes(s);
    // The last 40 bytes are the empty second frame, so cutting 41 takes one byte from the first
    // frame's layer values: the count 2 is then more than the remaining bytes can hold. Cutting 20
    // leaves the first frame whole and ends inside the second one's fixed part, which gives the
    // other message.
    EXPECT_EQ(decode_error(good.substr(0, good.size() - 41)),
              "implausible layer count 2");  // inside the columns
    EXPECT_EQ(decode_error(good.substr(0, good.size() - 20)), "frame stream ran off the end");
  }

  // Spare bytes: up to four are fine; the check comes before the sheet-id check.
  for (int spare = 0; spare <= 5; ++spare) {
    AniSpec s = two_sheets();
    s.spare = std::string(static_cast<std::size_t>(spare), 'z');
    const std::string got = decode_error(test::ani_bytes(s));
    EXPECT_EQ(got, spare <= 4 ? "(decoded)" : "5 bytes left after the frames");
    // Id 1 is in no table entry, so with five spare bytes the file has two faults and the message
    // tells which check ran first.
    s.frames[0].layers[0].sheet_id = 1;
    if (spare == 5) {
      EXPECT_EQ(decode_error(test::ani_bytes(s)), "5 bytes left after the frames");
    }
  }

  // Sheet ids.
  {
    AniSpec s;
    s.maxlayers = 3;
    s.sheets = {{"a", 3}, {"b", 7}};
    s.frames = {{0, 0, 0, {{7}, {1}, {3}}}};
    // The message lists the ids in use in sorted order, not in layer order 7, 1, 3; only id 1
    // lacks a sheet.
    EXPECT_EQ(decode_error(test::ani_bytes(s)), "sheet ids [3, 7] do not account for [1, 3, 7]");
    // Two sheets sharing an id are refused even when no layer uses them, since the id would not
    // pick out one position.
    s.sheets = {{"a", 4}, {"b", 4}};
    s.frames = {{}};
    EXPECT_EQ(decode_error(test::ani_bytes(s)), "sheet ids [4, 4] do not account for []");
  }
}

TEST(AniFile, NamesAndRawValues) {
  AniSpec s;
  // A name may fill its whole 256-byte field with no terminating zero. The second literal is split
  // because "b" is a hex digit and would otherwise be read as part of the escape.
  s.sheets = {{std::string(256, 'N'), 2},
              {"\xC0"
               "b",
               6}};
  s.maxlayers = 1;
  // Frame numbers are kept as stored, negative or huge, with no check against the sheet. The
  // seventh value, 77 here, has no place in the decoded layer.
  s.frames = {{0, 0, 0, {{2, -3, 9, 0, 0, 0, 77}}}, {0, 0, 0, {{6, 1000000, 0, 0, 0, 0, 0}}}};
  AniFile f(test::ani_bytes(s));
  EXPECT_EQ(f.sheets[0], std::string(256, 'N'));
  EXPECT_EQ(f.sheets[1], "\u00c0b");
  EXPECT_EQ(f.frames[0].layers[0].frame, -3);
  EXPECT_EQ(f.frames[0].layers[0].order, 9);
  EXPECT_EQ(f.frames[1].layers[0], (Layer{1, 1000000, 0, 0, 0, 0}));
}

TEST(AniFile, SplitMedia) {
  test::BlockSpec b;
  b.width = 1;
  b.height = 1;
  const std::string img = test::image_block(b);
  const std::string wav1 = test::wav_bytes({1, 2});
  const std::string wav2 = test::wav_bytes({3});
  test::SheetWriter w;
  w.add("a", img).add("w1", wav1).add("junk", "hello").add("b", img).add("w2", wav2);
  vexa::MDAFile mda(w.bytes());
  // The entries are told apart by content: "hello" is neither picture nor sound and is dropped.
  // The sounds keep their order in the sheet.
  auto [images, sounds] = split_media(mda);
  EXPECT_EQ(images, 2);
  EXPECT_EQ(sounds, (std::vector<std::string>{wav1, wav2}));
}

}  // namespace
}  // namespace ks2::client::assets::ani
