/*
 * Checks the VEXA decoder from single palettes up to whole sheets, against hand-written figures
 * and against its own scalar path. Small byte streams go through block, which wraps them in a
 * header and palette, then through decode_block, and px picks single pixels out of the frame. The
 * palette memo and the vector placement switch are shared state: tests clear the memo where they
 * need fresh computation, and turn vector placement back on before checking results. The key fill
 * tests work directly on a Canvas, while the sheet tests build files from literal bytes or with
 * SheetWriter and read them back.
 */
#include "client/assets/vexa/vexa.h"

#include <gtest/gtest.h>

#include <random>

#include "core/error.h"
#include "tests/support/vexa_writer.h"

namespace ks2::client::assets::vexa {
namespace {

using test::from_hex;

// The view refers to the string's own bytes, so the string must outlive it. A temporary inside one
// call expression is fine, but a view that is kept needs a named string.
core::ByteView bv(const std::string& s) {
  return core::as_bytes(s);
}

// Returns ints because gtest prints uint8_t values as characters. There is no bounds check, so x
// and y must lie inside the frame.
std::array<int, 4> px(const Frame& f, int x, int y) {
  const std::size_t i = (static_cast<std::size_t>(y) * f.width + x) * 4;
  return {f.rgba[i], f.rgba[i + 1], f.rgba[i + 2], f.rgba[i + 3]};
}
std::array<int, 3> entry(const core::Bytes& pal, int i) {
  return {pal[3 * i], pal[3 * i + 1], pal[3 * i + 2]};
}

// ---- Palettes ----------------------------------------------------------------------------

TEST(VexaPalette, QuantiserTablesHoldTheirTellingEntries) {
  // Each table lowers values from a threshold up and leaves those below it alone. Red drops by 8
  // from 40 and blue by 8 from 56, while green drops by 4 from 20 to 147 and by 8 from 148. The
  // cases sit on both sides of each step.
  struct Case {
    const std::array<std::uint8_t, 256>& table;
    int in, out;
  } cases[] = {{_QUANT_R(), 39, 39}, {_QUANT_R(), 40, 32},   {_QUANT_R(), 255, 247}, {_QUANT_G(), 19, 19},
               {_QUANT_G(), 20, 16}, {_QUANT_G(), 147, 143}, {_QUANT_G(), 148, 140}, {_QUANT_G(), 255, 247},
               {_QUANT_B(), 55, 55}, {_QUANT_B(), 56, 48},   {_QUANT_B(), 255, 247}};
  for (const auto& c : cases) EXPECT_EQ(c.table[c.in], c.out) << c.in;
}

TEST(VexaPalette, InterfaceMappingShiftsRotatesAndSteps) {
  std::string stored(768, '\x77');
  // Stored entry 0 comes out as entry 1 with its channels turned from (r, g, b) to (b, r, g), then
  // quantised: 60 becomes red 52, 10 stays as green 10, and 200 becomes blue 192.
  test::set_entry(stored, 0, 10, 200, 60);
  auto out = _ui_palette(bv(stored));
  EXPECT_EQ(entry(out, 1), (std::array<int, 3>{52, 10, 192}));

  test::set_entry(stored, 0, 255, 0, 0);
  test::set_entry(stored, 1, 0, 255, 0);
  test::set_entry(stored, 2, 0, 0, 255);
  // The last two stored entries must not show in the result: output entry 255 is the fixed (240,
  // 244, 240), not something derived from (1, 2, 3) or (4, 5, 6).
  test::set_entry(stored, 254, 1, 2, 3);
  test::set_entry(stored, 255, 4, 5, 6);
  out = _rotate_palette(bv(stored), UI_HUE_ROTATION);
  EXPECT_EQ(entry(out, 0), (std::array<int, 3>{0, 0, 0}));
  EXPECT_EQ(entry(out, 1), (std::array<int, 3>{0, 247, 0}));
  EXPECT_EQ(entry(out, 2), (std::array<int, 3>{0, 0, 247}));
  EXPECT_EQ(entry(out, 3), (std::array<int, 3>{247, 0, 0}));
  EXPECT_EQ(entry(out, 255), (std::array<int, 3>{240, 244, 240}));
  EXPECT_EQ(out.size(), 768u);
}

TEST(VexaPalette, HueRotationFigures) {
  // The third case by hand: (200, 100, 50) has hue 20, maximum 200 and minimum 50. Turned by 90 it
  // has hue 110, so red is 50 + 150 * 10 / 60 = 75, green is 200 and blue is 50. Turning by -270
  // must land on the same colour.
  struct Case {
    std::array<int, 3> in;
    double degrees;
    std::array<int, 3> out;
  } cases[] = {
      {{255, 0, 0}, 240.0, {0, 0, 255}},
      {{255, 0, 0}, 60.0, {255, 255, 0}},
      {{200, 100, 50}, 90.0, {75, 200, 50}},
      {{200, 100, 50}, -270.0, {75, 200, 50}},
      {{255, 0, 0}, 120.000001, {0, 255, 0}},
      {{255, 0, 0}, 120.0, {0, 247, 0}},  // 120 is the interface mapping
      {{128, 128, 128}, 77.0, {128, 128, 128}},
      {{0, 0, 0}, 200.0, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    std::string pal(768, '\0');
    // Put the colour at entry 0 for the rotation and at entry 0 for the mapping's entry 1.
    test::set_entry(pal, 0, c.in[0], c.in[1], c.in[2]);
    auto out = _rotate_palette(bv(pal), c.degrees);
    // The comparison is exact on purpose: 120.000001 takes the general rotation and gives 255,
    // while 120.0 takes the mapping and gives the quantised 247, one entry further up.
    auto got = c.degrees == UI_HUE_ROTATION ? entry(out, 1) : entry(out, 0);
    EXPECT_EQ(got, c.out) << c.degrees;
  }
}

TEST(VexaPalette, ZeroAndFullTurnKeepEveryEntry) {
  const std::string pal = test::test_palette();
  // A full turn goes in as 360, not 0, so this also checks that the rotation brings each channel
  // back without a rounding loss.
  auto full = _rotate_palette(bv(pal), 360.0);
  EXPECT_EQ(std::string(full.begin(), full.end()), pal);
  // Zero returns the palette itself, whatever its length.
  for (const std::string& p : {std::string("abc"), pal + "tail"}) {
    auto same = _rotate_palette(bv(p), 0.0);
    EXPECT_EQ(std::string(same.begin(), same.end()), p);
  }
}

TEST(VexaPalette, ShortAndLongPalettes) {
  // 100 bytes hold only 33 whole entries, and both the mapping and the general rotation need 256.
  const std::string shortp(100, '\x10');
  EXPECT_THROW(_rotate_palette(bv(shortp), UI_HUE_ROTATION), core::DecodeError);
  EXPECT_THROW(_rotate_palette(bv(shortp), 45.0), core::DecodeError);
  const std::string longp = test::test_palette() + std::string(50, '\x01');
  // Bytes past the 768th are dropped when a rotation is computed, unlike at hue 0, where the tail
  // is kept.
  EXPECT_EQ(_rotate_palette(bv(longp), 45.0).size(), 768u);
  EXPECT_EQ(_rotate_palette(bv(longp), UI_HUE_ROTATION).size(), 768u);
  // The palette is long enough here, so the error is about the angle: NaN raises ValueError, not
  // DecodeError.
  EXPECT_THROW(_rotate_palette(bv(longp), std::nan("")), core::ValueError);
}

TEST(VexaPalette, MemoServesRepeatsAndForgetsTheLeastRecent) {
  // Start from an empty memo, or a result for 33 degrees left by another test could hide the first
  // computation.
  testing::reset_palette_memo();
  const std::string pal = test::test_palette();
  const auto before = testing::palette_computations();
  auto a = _rotate_palette(bv(pal), 33.0);
  auto b = _rotate_palette(bv(pal), 33.0);
  EXPECT_EQ(a, b);
  EXPECT_EQ(testing::palette_computations(), before + 1);
  // As many new angles as the memo has places push out the entry for 33 degrees, which was used
  // before any of them.
  for (int i = 1; i <= static_cast<int>(PALETTE_MEMO_SIZE); ++i) _rotate_palette(bv(pal), 1000.0 + i);
  const auto filled = testing::palette_computations();
  // The palette is worked out again, which the counter shows by rising once, and the new result
  // must equal the one that was dropped.
  EXPECT_EQ(_rotate_palette(bv(pal), 33.0), a);
  EXPECT_EQ(testing::palette_computations(), filled + 1);
}

// ---- Image blocks ----------------------------------------------------------------------------

std::string block(std::uint16_t w, std::uint16_t h, const std::string& stream,
                  std::string palette = test::test_palette(),
                  std::array<std::uint8_t, 3> colour = {0, 0, 0}) {
  // The default block colour is black, which switches the key fill off, so a test of that fill has
  // to pass another colour.
  test::BlockSpec s;
  s.width = w;
  s.height = h;
  s.stream = stream;
  s.palette = std::move(palette);
  s.colour = colour;
  return test::image_block(s);
}

TEST(VexaBlock, WorkedFourByTwo) {
  // FF starts a run with a two-byte little-endian count followed by index and alpha pairs, FE
  // skips a counted number of pixels, and FD ends the row. Here row 0 has the pairs (5, 255) and
  // (0, 16), and row 1 skips one pixel, then draws (0, 240).
  const std::string stream = from_hex("FF 02 00 05 FF 00 10 FD FE 01 00 FF 01 00 00 F0");
  const std::string blk = block(4, 2, stream);
  // The block's header and stream as literal bytes: a round trip alone would hide a
  // mistake shared by the writer and the reader.
  const std::string literal = std::string("VEXA IMG256 FILE") +
                              from_hex("00000000 0400 0200 00000000 0000 0000 10000000 000000 00") +
                              test::test_palette() + stream;
  ASSERT_EQ(blk, literal);
  // Both settings give the same picture, because the only keyed pixel, (1, 0), lies on the top
  // edge and so cannot be enclosed.
  for (bool fill : {false, true}) {
    Frame f = decode_block(bv(blk), 0.0, fill);
    ASSERT_EQ(f.width, 4);
    ASSERT_EQ(f.height, 2);
    EXPECT_EQ(f.label, "");
    EXPECT_EQ(px(f, 0, 0), (std::array<int, 4>{5, 250, 2, 255}));
    EXPECT_EQ(px(f, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
    // Index 0 with alpha 240 is a shadow and is drawn as black at that alpha. The same index with
    // alpha 16 at (1, 0) is keyed and stays clear.
    EXPECT_EQ(px(f, 1, 1), (std::array<int, 4>{0, 0, 0, 240}));
    for (auto [x, y] : {std::pair{2, 0}, {3, 0}, {0, 1}, {2, 1}, {3, 1}})
      EXPECT_EQ(px(f, x, y), (std::array<int, 4>{0, 0, 0, 0}));
  }
  // The keyed pixel as the placement lists it.
  Runs runs;
  // src is the offset of a run's first pair in the stream, past its code and count: the first run
  // starts at 0 and its pairs at 3, the second starts at 11 and its pair at 14.
  runs.src = {3, 14};
  runs.len = {2, 1};
  runs.x = {0, 1};
  runs.y = {0, 1};
  std::vector<std::uint8_t> out(4 * 2 * 4, 0);
  std::vector<Keyed> keyed;
  // Kept in a named string because pal only refers to its bytes.
  const std::string palette = test::test_palette();
  const auto pal = core::as_bytes(palette);
  _place_runs(out.data(), 4, 2, bv(stream), pal, runs, std::nullopt, {}, &keyed);
  // A keyed pixel is listed as x, y and the alpha from the stream. The shadow pixel at alpha 240
  // was drawn, so it is not in the list.
  EXPECT_EQ(keyed, (std::vector<Keyed>{{1, 0, 16}}));
}

// Frames decoded one after another keep their own colours: a palette that differs from
// the last one in a single byte, another hue or another fill never draws with the
// colours worked out for the other.
TEST(VexaBlock, NearlyEqualChoicesDrawTheirOwnColours) {
  // One run draws indices 7, 8 and 5. Index 7 shows the changed byte at hue 0, index 8 shows it
  // under the interface mapping, and index 5 holds the marker colour that the key fill replaces.
  const std::string stream = from_hex("FF 03 00 07 FF 08 FF 05 FF");
  std::string base = test::test_palette();
  test::set_entry(base, 7, 10, 20, 30);
  test::set_entry(base, 5, 0xFC, 0xF8, 0x00);
  std::string other = base;
  other[3 * 7 + 2] = 31;  // one byte of entry 7 (drawn as entry 8 by the interface mapping)
  struct Case {
    const std::string* pal;
    double hue;
    bool key_fill;
  };
  // Neighbouring cases differ in as little as possible, so colours wrongly carried over from the
  // previous decode would show. Under the mapping the changed blue becomes red, and 30 and 31 both
  // stay below the step at 40, so the quantiser cannot merge them.
  const Case cases[] = {{&base, 0.0, false},
                        {&other, 0.0, false},
                        {&base, UI_HUE_ROTATION, false},
                        {&other, UI_HUE_ROTATION, false},
                        {&base, 0.0, true},
                        {&base, 45.0, false}};
  std::vector<loader::PixelBytes> first;
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      // The second pass works the palettes out afresh, and must still give the pixels of the first
      // pass.
      if (round == 1 && i == 0) testing::reset_palette_memo();
      const Case& c = cases[i];
      const Frame f = decode_block(bv(block(3, 1, stream, *c.pal, {1, 2, 3})), c.hue, false, c.key_fill);
      // The scalar path serves as the reference. The switch affects later decodes too, so it goes
      // back on before the comparison.
      testing::set_vector_placement(false);
      const Frame ref = decode_block(bv(block(3, 1, stream, *c.pal, {1, 2, 3})), c.hue, false, c.key_fill);
      testing::set_vector_placement(true);
      EXPECT_EQ(f.rgba, ref.rgba) << "case " << i;
      if (round == 0) {
        first.push_back(f.rgba);
      } else {
        EXPECT_EQ(f.rgba, first[i]) << "case " << i;
      }
    }
  }
  EXPECT_EQ(px(decode_block(bv(block(3, 1, stream, base))), 0, 0), (std::array<int, 4>{10, 20, 30, 255}));
  EXPECT_EQ(px(decode_block(bv(block(3, 1, stream, other))), 0, 0), (std::array<int, 4>{10, 20, 31, 255}));
  // Comparing each case with its own reference would miss two cases that both drew the same
  // colours, so the pictures are also compared with one another.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    for (std::size_t j = i + 1; j < std::size(cases); ++j) EXPECT_NE(first[i], first[j]) << i << " vs " << j;
}

// Pixels no run reaches stay transparent: gaps inside a row, skipped rows, a run cut at
// the right edge and the rows after the stream ends.
TEST(VexaBlock, PixelsNoRunReachesStayClear) {
  // Row 0: a gap of 2, then a run of 3 cut to 2 at the edge; row 1 empty; row 2: one
  // pixel at 1; rows 3 and 4 never reached.
  const std::string stream = from_hex("FE 02 00 FF 03 00 09 FF 09 FF 09 FF FD FD FE 01 00 FF 01 00 09 FF");
  for (bool vector : {true, false}) {
    // Both placement paths must clear what they do not draw. The cut run's third pair also has to
    // be stepped over, or its FF would be read as the start of another run.
    testing::set_vector_placement(vector);
    const Frame f = decode_block(bv(block(4, 5, stream)), 0.0, true);
    testing::set_vector_placement(true);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 4; ++x) {
        const bool drawn = (y == 0 && x >= 2) || (y == 2 && x == 1);
        EXPECT_EQ(px(f, x, y)[3], drawn ? 255 : 0) << x << "," << y << " vector " << vector;
        // Alpha 0 alone is not enough: the colour bytes of an untouched pixel must be zero as
        // well.
        if (!drawn) {
          EXPECT_EQ(px(f, x, y), (std::array<int, 4>{0, 0, 0, 0}));
        }
      }
    }
  }
}

// A block that ends before its palette starts draws nothing at hue 0, twice in a row
// (the second time from the colours kept for the first).
TEST(VexaBlock, BlockWithoutPaletteBytes) {
  // The palette starts at byte 40 of a block, so 38 bytes leave none of it.
  const std::string blk = block(2, 1, "").substr(0, 38);
  for (int round = 0; round < 2; ++round) {
    const Frame f = decode_block(bv(blk), 0.0, true);
    // The canvas is 2 by 1 at four bytes a pixel, so 8 zero bytes.
    EXPECT_EQ(f.rgba, loader::PixelBytes(8, 0));
  }
  EXPECT_THROW(decode_block(bv(blk), UI_HUE_ROTATION), core::DecodeError);
}

TEST(VexaBlock, HeaderFields) {
  test::BlockSpec s;
  s.width = 3;
  s.height = 1;
  // A negative anchor shows that the field is signed, and 300 that it is wider than one byte.
  s.anchor_x = -1;
  s.anchor_y = 300;
  Frame f = decode_block(bv(test::image_block(s)));
  EXPECT_EQ(f.anchor_x, -1);
  EXPECT_EQ(f.anchor_y, 300);
  EXPECT_EQ(f.rgba, loader::PixelBytes(12, 0));  // an empty stream: all transparent
  // A height of 0 gives no pixels whatever the stream holds.
  Frame flat = decode_block(bv(block(5, 0, from_hex("FF 01 00 07 FF"))));
  EXPECT_TRUE(flat.rgba.empty());
  // Nor a width of 0; its rows are still counted (see Failures for a stream cut inside them).
  Frame thin = decode_block(bv(block(0, 1, from_hex("FF 01 00 07 00 FD FF"))));
  EXPECT_TRUE(thin.rgba.empty());
}

TEST(VexaBlock, StreamCodes) {
  // Index 0 is clear at alpha 223 (DF) and drawn from 224 (E0). A zero-length run takes no pairs,
  // so the next FF is a code again. Bytes that are neither FD, FE nor FF are passed over where a
  // code is expected, but inside pairs those values are plain data. A pixel drawn at alpha 0 keeps
  // its colour, (8, 247, 4, 0), unlike an untouched one.
  struct Case {
    const char* name;
    std::uint16_t w, h;
    std::string stream;
    std::vector<std::array<int, 4>> expect;  // row-major
  } cases[] = {
      {"shadow threshold", 2, 1, from_hex("FF 02 00 00 DF 00 E0"), {{0, 0, 0, 0}, {0, 0, 0, 224}}},
      {"zero-length run", 2, 1, from_hex("FF 00 00 FF 01 00 03 80"), {{3, 252, 1, 128}, {0, 0, 0, 0}}},
      {"run past the right edge",
       2,
       2,
       from_hex("FE 01 00 FF 03 00 01 FF 02 FF 03 FF"),
       {{0, 0, 0, 0}, {1, 254, 0, 255}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
      {"plain bytes passed over",
       1,
       2,
       from_hex("00 7F FC FD 10 FF 01 00 04 09"),
       {{0, 0, 0, 0}, {4, 251, 2, 9}}},
      {"codes after the last row ignored",
       1,
       1,
       from_hex("FF 01 00 02 FF FD FF 09 00 01"),
       {{2, 253, 1, 255}}},
      {"skip then run",
       3,
       1,
       from_hex("FE 02 00 FF 01 00 06 01"),
       {{0, 0, 0, 0}, {0, 0, 0, 0}, {6, 249, 3, 1}}},
      {"run, skip, run",
       3,
       1,
       from_hex("FF 01 00 06 01 FE 01 00 FF 01 00 08 00"),
       {{6, 249, 3, 1}, {0, 0, 0, 0}, {8, 247, 4, 0}}},
      {"drawn at alpha 0", 1, 1, from_hex("FF 01 00 08 00"), {{8, 247, 4, 0}}},
  };
  for (const auto& c : cases) {
    Frame f = decode_block(bv(block(c.w, c.h, c.stream)));
    // Expected pixels run row by row, so i % w is the column and i / w the row: pixel 1 of a
    // canvas one pixel wide is (0, 1).
    for (std::size_t i = 0; i < c.expect.size(); ++i)
      EXPECT_EQ(px(f, static_cast<int>(i % c.w), static_cast<int>(i / c.w)), c.expect[i])
          << c.name << " pixel " << i;
  }
}

TEST(VexaBlock, Failures) {
  // A count or pair that a needed row lacks is an error, even if its pixels lie beyond the right
  // edge. The canvas without columns holds the same bytes as the thin frame in HeaderFields. With
  // two rows the last FF is read and has no count, while with one row reading stops at FD. The
  // largest canvas would need about 17 GB of pixels.
  struct Case {
    const char* name;
    std::string blk;
    std::string message;  // empty: any DecodeError
  } cases[] = {
      {"wrong magic", "VEXA IMG257 FILE" + std::string(900, '\0'), "not a VEXA IMG256 block"},
      {"too short for the magic", "VEXA IMG", "not a VEXA IMG256 block"},
      {"a sound payload", test::wav_bytes({1, 2, 3}), "not a VEXA IMG256 block"},
      {"30 bytes", block(1, 1, "").substr(0, 30), ""},
      {"skip count cut", block(4, 1, from_hex("FE 01")), ""},
      {"run count cut", block(4, 1, from_hex("FF")), ""},
      {"skip count cut after a run", block(4, 1, from_hex("FF 01 00 06 01 FE 01")), ""},
      {"stream cut in the second row of a canvas without columns",
       block(0, 2, from_hex("FF 01 00 07 00 FD FF")), ""},
      {"pairs past the end", block(4, 1, from_hex("FF 03 00 01 FF 02 FF")), ""},
      {"pairs past the end beyond the edge", block(1, 1, from_hex("FF 03 00 01 FF 02 FF")), ""},
      {"canvas too large", block(65535, 65535, ""), ""},
  };
  for (const auto& c : cases) {
    try {
      decode_block(bv(c.blk));
      ADD_FAILURE() << c.name << ": decoded";
    } catch (const core::DecodeError& e) {
      // Only a wrong magic has a fixed message; the other cases need just the right type of error.
      if (!c.message.empty()) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
      }
    }
  }
}

TEST(VexaBlock, StreamShorterThanItsLengthReadsWhatIsThere) {
  test::BlockSpec s;
  s.width = 2;
  s.height = 1;
  s.stream = from_hex("FF 01 00 09 FF");
  // The header claims 4000 bytes but only 5 follow. Those 5 hold one complete run, so the decode
  // succeeds; a run cut short would still fail.
  s.stream_len = 4000;
  Frame f = decode_block(bv(test::image_block(s)));
  EXPECT_EQ(px(f, 0, 0), (std::array<int, 4>{9, 246, 4, 255}));
}

TEST(VexaBlock, BlockEndingInsideItsPalette) {
  // The stream would start at 808, so a block that ends in its palette has no runs: at
  // hue 0 it is a transparent canvas; any mapping of the short palette fails.
  const std::string cut = block(2, 1, "", std::string(10, '\x40'));
  Frame f = decode_block(bv(cut), 0.0, false);
  EXPECT_EQ(f.rgba, loader::PixelBytes(8, 0));
  EXPECT_THROW(decode_block(bv(cut), UI_HUE_ROTATION), core::DecodeError);
  EXPECT_THROW(decode_block(bv(cut), 30.0), core::DecodeError);
  // The placement itself refuses an index that a short palette lacks.
  Runs runs;
  // One run of a single pixel whose pair starts at offset 0, since pairs holds no code or count.
  runs.src = {0};
  runs.len = {1};
  runs.x = {0};
  runs.y = {0};
  std::vector<std::uint8_t> out(4, 0);
  // Index 9 needs palette bytes 27 to 29, and the palette has 10.
  const std::string pairs = from_hex("09 FF");
  const std::string pal(10, '\x40');
  EXPECT_THROW(_place_runs(out.data(), 1, 1, bv(pairs), bv(pal), runs, std::nullopt, {}, nullptr),
               core::DecodeError);
}

TEST(VexaBlock, KeyFill) {
  std::string pal = test::test_palette();
  // This colour is the marker: with the key fill on, pixels of this entry take the block colour,
  // as pixels of index 0 do.
  test::set_entry(pal, 5, 0xFC, 0xF8, 0x00);
  const std::string stream = from_hex("FF 04 00 00 0A 05 80 06 FF 00 10");
  const std::string white = block(4, 1, stream, pal, {255, 255, 255});
  Frame f = decode_block(bv(white), 0.0, true, true);
  // The fill replaces only the colour. The alpha still comes from the stream, so even the faint
  // index 0 pixels at 10 and 16 are drawn instead of being keyed.
  EXPECT_EQ(px(f, 0, 0), (std::array<int, 4>{255, 255, 255, 10}));
  EXPECT_EQ(px(f, 1, 0), (std::array<int, 4>{255, 255, 255, 128}));
  EXPECT_EQ(px(f, 2, 0), (std::array<int, 4>{6, 249, 3, 255}));
  EXPECT_EQ(px(f, 3, 0), (std::array<int, 4>{255, 255, 255, 16}));
  // Under the interface mapping the marker moves up one index: 6, not 5.
  Frame ui = decode_block(bv(white), UI_HUE_ROTATION, true, true);
  // Index 6 shows stored entry 5 here, the marker, so it turns white. Index 5 has become an
  // ordinary colour and is drawn from the mapped palette.
  EXPECT_EQ(px(ui, 2, 0), (std::array<int, 4>{255, 255, 255, 255}));
  const auto mapped = _ui_palette(core::as_bytes(pal));
  EXPECT_EQ(px(ui, 1, 0), (std::array<int, 4>{mapped[15], mapped[16], mapped[17], 128}));
  // A black block colour turns the key fill off.
  const std::string black = block(4, 1, stream, pal, {0, 0, 0});
  // With the fill off the marker is drawn in its own palette colour and index 0 follows the keyed
  // and shadow rule again.
  EXPECT_EQ(decode_block(bv(black), 0.0, true, true).rgba, decode_block(bv(black), 0.0, true, false).rgba);
}

TEST(VexaBlock, EncodedGridsDecodeToTheirColours) {
  // A fixed seed gives the same grids in each run, so a failing round can be repeated.
  std::mt19937 rng(7);
  const std::string pal = test::test_palette();
  for (int round = 0; round < 20; ++round) {
    const int w = 1 + static_cast<int>(rng() % 40), h = 1 + static_cast<int>(rng() % 30);
    std::vector<test::Pixel> grid(static_cast<std::size_t>(w * h));
    // About a third of the pixels stay empty. Indices start at 1 because index 0 has the keyed and
    // shadow rules, for which the plain palette lookup below would be wrong.
    for (auto& p : grid)
      if (rng() % 3)
        p = std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(1 + rng() % 255), rng() % 256);
    Frame f = decode_block(bv(block(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                                    test::encode_stream(w, h, grid), pal)));
    for (int i = 0; i < w * h; ++i) {
      std::array<int, 4> want{0, 0, 0, 0};
      if (grid[i]) {
        // The casts to uint8_t matter because char may be signed: a palette byte of 255 would
        // otherwise be expected as -1.
        const int idx = grid[i]->first;
        want = {static_cast<std::uint8_t>(pal[3 * idx]), static_cast<std::uint8_t>(pal[3 * idx + 1]),
                static_cast<std::uint8_t>(pal[3 * idx + 2]), grid[i]->second};
      }
      ASSERT_EQ(px(f, i % w, i / w), want) << "round " << round << " pixel " << i;
    }
  }
}

// Art-like grids (long and short runs, keyed and shadow pixels, every index) decode to
// the same bytes on the vector placement paths as on the scalar one, in every mode.
TEST(VexaBlock, VectorPlacementMatchesTheScalarPath) {
  std::mt19937 rng(11);
  std::string pal = test::test_palette();
  // Entry 200 carries the marker colour, so the key fill has pixels to replace apart from those of
  // index 0.
  pal[3 * 200] = static_cast<char>(0xFC), pal[3 * 200 + 1] = static_cast<char>(0xF8), pal[3 * 200 + 2] = 0;
  // Every third picture is sparse: long gaps, empty rows, runs far apart; every third
  // is thick with keyed pixels, many of them side by side (each shaded pixel is drawn for
  // the next).
  for (int round = 0; round < 18; ++round) {
    const bool sparse = round % 3 == 2, keyed = round % 3 == 1;
    const int w = 1 + static_cast<int>(rng() % (sparse ? 900 : 300)),
              h = 1 + static_cast<int>(rng() % (sparse ? 60 : 20));
    std::vector<test::Pixel> grid(static_cast<std::size_t>(w * h));
    for (int y = 0; y < h; ++y) {
      // Leaves about one row in three empty in the sparse pictures.
      if (sparse && rng() % 3 == 0) continue;
      for (int x = static_cast<int>(rng() % (sparse ? 600 : 4)); x < w;) {
        const int run = 1 + static_cast<int>(rng() % 150);
        for (int k = 0; k < run && x < w; ++k, ++x) {
          const auto r = rng() % 100;
          // In keyed pictures 45 of 100 pixels get index 0, and 40 of those an alpha below 224,
          // which keys them. In the others it is 8 and 5. The rest may draw any index, 0 included.
          const auto idx = static_cast<std::uint8_t>(r < (keyed ? 45 : 8) ? 0 : rng() % 256);
          const auto alpha = static_cast<std::uint8_t>(r < (keyed ? 40 : 5) ? rng() % 224 : rng() % 256);
          grid[static_cast<std::size_t>(y * w + x)] = std::pair{idx, alpha};
        }
        // The gap may be 0, which leaves two stretches side by side.
        x += static_cast<int>(rng() % (sparse ? 700 : 5));
      }
    }
    // The block colour must not be black, or the last mode would run without its key fill.
    const std::string blk = block(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h),
                                  test::encode_stream(w, h, grid), pal, {250, 240, 200});
    for (const auto& [hue, enclosed, key_fill] :
         {std::tuple{0.0, false, false}, std::tuple{UI_HUE_ROTATION, true, false},
          std::tuple{UI_HUE_ROTATION, true, true}}) {
      ks2::client::assets::vexa::testing::set_vector_placement(false);
      const Frame scalar = decode_block(bv(blk), hue, enclosed, key_fill);
      // Turned back on before the assertion, which leaves the test on failure and would otherwise
      // leave the scalar path on for later tests.
      ks2::client::assets::vexa::testing::set_vector_placement(true);
      const Frame vector = decode_block(bv(blk), hue, enclosed, key_fill);
      ASSERT_EQ(vector.rgba, scalar.rgba)
          << "round " << round << " " << w << "x" << h << " fill " << enclosed << key_fill;
    }
  }
}

// ---- Enclosed key fill -------------------------------------------------------------------------

struct Canvas {
  std::uint32_t w, h;
  std::vector<std::uint8_t> rgba;
  // Pixels start as zeros, which count as not drawn.
  Canvas(std::uint32_t w_, std::uint32_t h_) : w(w_), h(h_), rgba(w_ * h_ * 4, 0) {}
  void set(int x, int y, std::array<int, 4> c) {
    // Coordinates are not checked here or in at, so callers must stay inside the canvas.
    for (int k = 0; k < 4; ++k) rgba[(y * w + x) * 4 + k] = static_cast<std::uint8_t>(c[k]);
  }
  std::array<int, 4> at(int x, int y) const {
    const auto* p = &rgba[(y * w + x) * 4];
    return {p[0], p[1], p[2], p[3]};
  }
  void fill(std::array<int, 4> c) {
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) set(static_cast<int>(x), static_cast<int>(y), c);
  }
};

// A drawn ring around a clear centre. The top right pixel touches the centre only diagonally, so
// giving it another colour shows that diagonal neighbours count too.
Canvas ring(std::array<int, 4> top_right) {
  Canvas c(3, 3);
  c.fill({200, 100, 50, 255});
  c.set(1, 1, {0, 0, 0, 0});
  c.set(2, 0, top_right);
  return c;
}

TEST(VexaKeyFill, WorkedFigures) {
  // The centre takes its darkest neighbour, scaled by (255 - alpha) / 255 and truncated. With
  // alpha 127, 90 gives 90 * 128 / 255 = 45.17, so 45. With alpha 0 the neighbour is copied
  // unchanged. Darkness is the plain sum of the channels: 90 + 60 + 30 = 180 beats 350.
  struct Case {
    std::array<int, 4> top_right;
    std::uint8_t alpha;
    std::array<int, 4> centre;
  } cases[] = {
      {{90, 60, 30, 255}, 127, {45, 30, 15, 255}},
      {{90, 60, 30, 255}, 0, {90, 60, 30, 255}},
      {{200, 100, 50, 255}, 127, {100, 50, 25, 255}},
      {{0, 0, 255, 255}, 0, {0, 0, 255, 255}},  // unweighted: 255 beats 350
  };
  for (const auto& c : cases) {
    Canvas cv = ring(c.top_right);
    _fill_enclosed_key(cv.rgba.data(), 3, 3, {{1, 1, c.alpha}});
    EXPECT_EQ(cv.at(1, 1), c.centre);
  }
}

TEST(VexaKeyFill, ResolvedPixelsFeedTheirNeighbours) {
  Canvas c(4, 3);
  c.fill({255, 255, 255, 255});
  c.set(1, 1, {0, 0, 0, 0});
  c.set(2, 1, {0, 0, 0, 0});
  // Pixels are settled in list order and written back at once. The first sees only white and gives
  // 128; the second then finds that 128 beside it and gives 64. The first counts as enclosed
  // although its right neighbour is still clear, because there is artwork further along the row.
  _fill_enclosed_key(c.rgba.data(), 4, 3, {{1, 1, 127}, {2, 1, 127}});
  EXPECT_EQ(c.at(1, 1), (std::array<int, 4>{128, 128, 128, 255}));
  EXPECT_EQ(c.at(2, 1), (std::array<int, 4>{64, 64, 64, 255}));
}

TEST(VexaKeyFill, DarkeningTruncatesInDoublePrecision) {
  Canvas c(3, 3);
  c.fill({255, 255, 255, 200});
  c.set(1, 1, {0, 0, 0, 0});
  _fill_enclosed_key(c.rgba.data(), 3, 3, {{1, 1, 43}});
  // On paper 255 * 212 / 255 is exactly 212, but in double precision the product falls just short
  // and truncates to 211. Rounding, or another order of operations, would change this. The alpha
  // of 200 is copied from the neighbour.
  EXPECT_EQ(c.at(1, 1), (std::array<int, 4>{211, 211, 211, 200}));
}

TEST(VexaKeyFill, PixelsThatAreNotEnclosedStay) {
  // Edges of the canvas.
  Canvas c(3, 3);
  c.fill({10, 10, 10, 255});
  for (auto [x, y] : {std::pair{0, 1}, {2, 1}, {1, 0}, {1, 2}}) {
    // A fresh copy for each edge, so a cleared pixel from one case does not open the canvas in the
    // next.
    Canvas e = c;
    e.set(x, y, {0, 0, 0, 0});
    _fill_enclosed_key(e.rgba.data(), 3, 3,
                       {{static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0}});
    EXPECT_EQ(e.at(x, y), (std::array<int, 4>{0, 0, 0, 0}));
  }
  // A notch open at the top.
  Canvas notch(3, 3);
  notch.fill({10, 10, 10, 255});
  notch.set(1, 0, {0, 0, 0, 0});
  notch.set(1, 1, {0, 0, 0, 0});
  // Looking up from the centre finds only the clear pixel at (1, 0) and then the edge. One open
  // direction is enough to leave the pixel clear.
  _fill_enclosed_key(notch.rgba.data(), 3, 3, {{1, 1, 0}});
  EXPECT_EQ(notch.at(1, 1), (std::array<int, 4>{0, 0, 0, 0}));
  // Enclosed by distant artwork with no drawn neighbour.
  Canvas far(5, 5);
  for (int i = 0; i < 5; ++i)
    far.set(i, 0, {9, 9, 9, 255}), far.set(i, 4, {9, 9, 9, 255}), far.set(0, i, {9, 9, 9, 255}),
        far.set(4, i, {9, 9, 9, 255});
  // The frame is found in each direction at distance 2, so the pixel is enclosed, but its eight
  // neighbours are clear and there is no colour to take.
  _fill_enclosed_key(far.rgba.data(), 5, 5, {{2, 2, 0}});
  EXPECT_EQ(far.at(2, 2), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(VexaKeyFill, AlphaZeroArtworkCountsForNothingButSolidBlackDoes) {
  // The left neighbour is drawn at alpha 0: not drawn, so the pixel is not enclosed.
  Canvas c = ring({200, 100, 50, 255});
  c.set(0, 1, {5, 5, 5, 0});
  _fill_enclosed_key(c.rgba.data(), 3, 3, {{1, 1, 0}});
  EXPECT_EQ(c.at(1, 1), (std::array<int, 4>{0, 0, 0, 0}));
  // A solid black key pixel counts for both and is the darkest neighbour.
  Canvas b = ring({200, 100, 50, 255});
  b.set(0, 1, {0, 0, 0, 230});
  _fill_enclosed_key(b.rgba.data(), 3, 3, {{1, 1, 0}});
  // The black neighbour has channel sum 0, the lowest possible, and passes on its alpha of 230
  // along with its colour.
  EXPECT_EQ(b.at(1, 1), (std::array<int, 4>{0, 0, 0, 230}));
}

TEST(VexaKeyFill, DecoderShadesEnclosedKeysOnlyWhenAsked) {
  std::string pal = test::test_palette();
  test::set_entry(pal, 1, 200, 100, 50);
  std::vector<test::Pixel> grid(9, std::pair<std::uint8_t, std::uint8_t>(1, 255));
  // The centre is keyed at alpha 127, so shading scales its neighbours' (200, 100, 50) by 128 /
  // 255 to (100, 50, 25).
  grid[4] = std::pair<std::uint8_t, std::uint8_t>(0, 127);
  const std::string blk = block(3, 3, test::encode_stream(3, 3, grid), pal);
  EXPECT_EQ(px(decode_block(bv(blk), 0.0, true), 1, 1), (std::array<int, 4>{100, 50, 25, 255}));
  EXPECT_EQ(px(decode_block(bv(blk), 0.0, false), 1, 1), (std::array<int, 4>{0, 0, 0, 0}));
  // With the key fill in force nothing is keyed, so nothing is shaded.
  Frame k = decode_block(bv(block(3, 3, test::encode_stream(3, 3, grid), pal, {1, 2, 3})), 0.0, true, true);
  EXPECT_EQ(px(k, 1, 1), (std::array<int, 4>{1, 2, 3, 127}));
}

// ---- Sheets ---------------------------------------------------------------------------------------

TEST(VexaSheet, LiteralSheetParses) {
  // Header, one frame record (label "a\xE9", payload at 80, 12 bytes), the payload and a
  // directory, all as literal bytes.
  const std::string sheet = std::string("VEXA MEDIA FILE", 15) +
                            from_hex("00 0000000000000000 01000000 00000000 28000000 5C000000") +
                            from_hex("61E9") + std::string(30, '\0') + from_hex("50000000 0C000000") +
                            std::string("RIFF") + from_hex("04000000") + "WAVE" + from_hex("01020304 01 0D") +
                            "MainCommand0" + from_hex("00 02 04") + "abc" + from_hex("00");
  // The header takes 40 bytes, with the frame count at 24 and the directory offset, 0x5C = 92, at
  // 36. The record fills 40 to 79, with the payload's position at 72 and size at 76. The directory
  // starts right after the payload, which is why reading a size at payload offset 20 lands in its
  // text.
  MDAFile mda(sheet);
  ASSERT_EQ(mda.size(), 1u);
  // Labels are stored as Latin-1 and returned as UTF-8, so the single byte E9 becomes a two-byte
  // character.
  EXPECT_EQ(mda.frames[0], (FrameInfo{"a\u00e9", 80, 12}));
  EXPECT_EQ(mda.directory, (Directory{{"MainCommand0", "abc"}}));
  EXPECT_EQ(mda.label_index("a\u00e9"), 0);
  EXPECT_EQ(mda.directory_label("MainCommand0"), "abc");
  EXPECT_EQ(mda.directory_label("MainCommand1"), std::nullopt);
  // A sound payload's "size" is whatever lies at its offsets 20 and 22.
  EXPECT_EQ(mda.frame_size(0), (std::pair{0x6E69, 0x6F43}));  // "in" and "Co" of the directory
  EXPECT_THROW(mda.decode(0), core::DecodeError);
}

TEST(VexaSheet, FramesLabelsAndDecoding) {
  const std::string blk = block(2, 1, from_hex("FF 01 00 07 FF"));
  const std::string big = block(5, 6, from_hex("FF 01 00 07 FF"));
  test::SheetWriter w;
  w.add("walk", blk)
      .add("", big)
      .add("walk", big)
      .add("snd", test::wav_bytes(std::vector<std::int16_t>(20, 5)));
  // The second group names a label that no frame has. The sheet still loads, and only decoding
  // that group fails.
  w.group("MainCommand0", "walk").group("Gone", "nothing");
  MDAFile mda(w.bytes(), false);
  ASSERT_EQ(mda.size(), 4u);
  EXPECT_EQ(mda.frames[1].label, "");
  // Two frames share this label and the later one wins, so looking it up gives the 5 by 6 picture
  // and not the 2 by 1 one.
  EXPECT_EQ(mda._label_index.at("walk"), 2);
  EXPECT_EQ(mda.frame_size(0), (std::pair{2, 1}));
  EXPECT_EQ(mda.frame_size(2), (std::pair{5, 6}));
  EXPECT_EQ(mda.frame_size(-1), (std::pair{1, 1}));  // a WAVE header's format and channel count
  Frame f = mda.decode(0);
  EXPECT_EQ(f.label, "walk");
  EXPECT_EQ(px(f, 0, 0), (std::array<int, 4>{7, 248, 3, 255}));
  // Negative indices count from the end: with four frames -2 is frame 2, and the lowest valid
  // index is -4.
  EXPECT_EQ(mda.decode(-2).width, 5);
  EXPECT_EQ(mda.decode_label("walk").width, 5);
  EXPECT_EQ(mda.decode_group("MainCommand0").width, 5);
  EXPECT_THROW(mda.decode(4), core::NotFoundError);
  EXPECT_THROW(mda.decode(-5), core::NotFoundError);
  EXPECT_THROW(mda.decode(3), core::DecodeError);  // the sound is no image
  try {
    mda.decode_label("run");
    ADD_FAILURE();
  } catch (const core::NotFoundError& e) {
    EXPECT_EQ(std::string(e.what()), "run");
  }
  try {
    mda.decode_group("Gone");
    ADD_FAILURE();
  } catch (const core::NotFoundError& e) {
    // The error names the missing label and not the group that was asked for.
    EXPECT_EQ(std::string(e.what()), "nothing");
  }
  EXPECT_THROW(mda.decode_group("Absent"), core::NotFoundError);
  // Through the store's interface.
  const loader::SheetFile& sheet = mda;
  EXPECT_EQ(sheet.decode(0, 0.0, false).label, "walk");
}

TEST(VexaSheet, EmptySheetStillReadsItsDirectory) {
  test::SheetWriter w;
  w.group("G", "x");
  MDAFile mda(w.bytes());
  EXPECT_EQ(mda.size(), 0u);
  EXPECT_TRUE(mda._label_index.empty());
  EXPECT_EQ(mda.directory, (Directory{{"G", "x"}}));
  // The group is found but its label has no frame, which is reported like an unknown label.
  EXPECT_THROW(mda.decode_group("G"), core::NotFoundError);
  EXPECT_THROW(mda.decode(0), core::NotFoundError);
}

TEST(VexaSheet, PayloadCutAtTheEndOfTheFile) {
  std::string sheet =
      test::SheetWriter().add("x", block(1, 1, from_hex("FF 01 00 03 FF"))).directory_at(0xFFFFFFF0).bytes();
  // Claim a larger payload than the file holds.
  sheet[76] = '\xFF';
  sheet[77] = '\xFF';
  MDAFile mda(sheet);
  EXPECT_EQ(px(mda.decode(0), 0, 0), (std::array<int, 4>{3, 252, 1, 255}));
  // A directory offset past the end of the file gives an empty directory, not an error.
  EXPECT_TRUE(mda.directory.empty());
}

TEST(VexaSheet, DirectoryRecords) {
  // After four skipped bytes come records of a tag, a length and a text: 01 names a group and 02
  // gives the label for the group named last. Groups A and B followed by label x thus map only B.
  // A label before any group, or a group with no label after it, adds nothing. A length that runs
  // past the end takes what is left, and repeating a group changes its value but not its place.
  struct Case {
    const char* name;
    std::string lead;
    std::string records;
    Directory expect;
  } cases[] = {
      {"two groups then a label",
       std::string(4, '\0'),
       from_hex("01 02 4100 01 02 4200 02 02 7800"),
       {{"B", "x"}}},
      {"label without a group", std::string(4, '\0'), from_hex("02 02 7800 01 02 4100"), {}},
      {"group at the very end",
       std::string(4, '\0'),
       from_hex("01 02 4100 02 02 7800 01 02 4300"),
       {{"A", "x"}}},
      {"tags in the skipped lead", from_hex("01 02 02 01"), from_hex("01 01 41 02 01 79"), {{"A", "y"}}},
      {"text without a zero taken whole",
       std::string(4, '\0'),
       from_hex("01 03 414243 02 02 797A"),
       {{"ABC", "yz"}}},
      {"text cut at a zero", std::string(4, '\0'), from_hex("01 03 410043 02 03 790000"), {{"A", "y"}}},
      {"stray bytes skipped", std::string(4, '\0'), from_hex("00 FF 01 01 41 00 07 02 01 7A"), {{"A", "z"}}},
      {"length past the end", std::string(4, '\0'), from_hex("01 01 41 02 09 797A"), {{"A", "yz"}}},
      {"tag in the last byte", std::string(4, '\0'), from_hex("01 01 41 02"), {}},
      {"later mapping replaces",
       std::string(4, '\0'),
       from_hex("01 01 41 02 01 78 01 01 41 02 01 79"),
       {{"A", "y"}}},
      {"record order, not name order",
       std::string(4, '\0'),
       from_hex("01 01 42 02 01 78 01 01 41 02 01 79"),
       {{"B", "x"}, {"A", "y"}}},
      {"a name recorded again keeps its place",
       std::string(4, '\0'),
       from_hex("01 01 42 02 01 78 01 01 41 02 01 79 01 01 42 02 01 7A"),
       {{"B", "z"}, {"A", "y"}}},
      {"Latin-1 text", std::string(4, '\0'), from_hex("01 01 E9 02 01 FF"), {{"\u00e9", "\u00ff"}}},
  };
  for (const auto& c : cases) {
    // The sheet has no frames; its directory is all that parse_directory is tested on.
    const std::string sheet = test::SheetWriter().raw_directory(c.records, c.lead).bytes();
    EXPECT_EQ(parse_directory(bv(sheet)), c.expect) << c.name;
  }
}

TEST(VexaSheet, MalformedSheetsFail) {
  const std::string good = test::SheetWriter().add("a", "payload").add("b", "more").bytes();
  std::string no_zero = good;
  // Fills the whole first record, position and size included, so the label meets no zero anywhere
  // in its record.
  for (int i = 40; i < 80; ++i) no_zero[i] = 'x';
  std::string long_count = good;
  // The count claims a third record, which would have to fill bytes 120 to 159, beyond the end of
  // this small file.
  long_count[24] = 3;
  // A null message accepts any DecodeError. The huge count must fail the same way: 0xFFFFFFFF
  // records of 40 bytes do not fit in 32 bits, so a size worked out in that width could wrap
  // around and seem to fit.
  struct Case {
    const char* name;
    std::string data;
    const char* message;
  } cases[] = {
      {"empty", "", "not a VEXA MEDIA FILE"},
      {"other magic", "VEXA MEDIA FILEX" + good.substr(16), "not a VEXA MEDIA FILE"},
      {"magic only", good.substr(0, 16), nullptr},
      {"header cut", good.substr(0, 39), nullptr},
      {"record past the end", long_count, nullptr},
      {"huge count", good.substr(0, 24) + from_hex("FFFFFFFF") + good.substr(28), nullptr},
      {"label without a zero", no_zero, nullptr},
  };
  for (const auto& c : cases) {
    try {
      MDAFile m(c.data);
      ADD_FAILURE() << c.name;
    } catch (const core::DecodeError& e) {
      if (c.message) {
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
      }
    }
  }
  // A label filling all 32 bytes runs on into the position field up to its first zero.
  std::string full = good;
  for (int i = 40; i < 72; ++i) full[i] = 'L';
  MDAFile m(full);
  EXPECT_EQ(m.frames[0].label.substr(0, 32), std::string(32, 'L'));
  EXPECT_EQ(m.frames[0].label.size(), 33u);  // the position's low byte (0x78), then a zero
}

}  // namespace
}  // namespace ks2::client::assets::vexa
