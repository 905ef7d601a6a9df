/*
 * Builds a synthetic sheet in memory: frames() lists labelled payloads in order, and sheet()
 * writes that list out through a SheetWriter. Faces are marked off only by their labels, where a
 * counter starting again opens the next face, so the order of the add calls matters. Nothing is
 * kept between calls.
 */
#include "tests/support/face_sheet.h"

#include "tests/support/vexa_writer.h"
#include "tests/support/world_sheet.h"

namespace ks2::test::faces {

namespace {

std::string counter(int value, int digits) {
  std::string v = std::to_string(value);
  while (static_cast<int>(v.size()) < digits) v.insert(0, 1, '0');
  return v;
}

std::string plain() {
  return picture(SIDE, SIDE, SIDE / 2, SIDE);
}

// A 4 x 4 frame of two colours: palette entry 6, whose stored colour (252, 248, 0) the
// interface mapping gives as exactly (0, 244, 240), and at (1, 1) entry 7, stored as
// (252, 248, 1) and given as (1, 244, 240).
std::string keyed() {
  BlockSpec b;
  b.width = 4;
  b.height = 4;
  b.anchor_x = 2;
  b.anchor_y = 4;
  // Pixel values sit one above the index set_entry takes: value 6 below shows the colour stored at
  // 5, and 7 the one at 6.
  set_entry(b.palette, 5, 252, 248, 0);
  set_entry(b.palette, 6, 252, 248, 1);
  std::vector<Pixel> px(16, Pixel{{6, 255}});
  px[5] = Pixel{{7, 255}};
  b.stream = encode_stream(4, 4, px);
  return image_block(b);
}

}  // namespace

std::vector<Frame> frames() {
  std::vector<Frame> out;
  int serial = 0;
  auto add = [&](const std::string& stem, std::string payload) {
    // The serial runs on across faces, so labels stay distinct though stems repeat: face 1 opens
    // with 10001.1 and face 2 with 10001.3.
    out.push_back({stem + "." + std::to_string(++serial), std::move(payload)});
  };
  for (int face = 1; face <= 81; ++face) {
    if (face == 7) add("pad", plain());     // no key: a straggler
    if (face == 40) add("10001", plain());  // a lone counter: a straggler too
    if (face == 49) {
      for (int j = 0; j < 25; ++j) add(counter(j, 5), plain());
      for (int j = 0; j < 6; ++j) add(counter(10001 + j, 5), plain());
      continue;
    }
    const int n = face == 62 ? 8 : 2;
    for (int j = 0; j < n; ++j) {
      // The step of 3 leaves gaps in a rising run: face 62 goes 10001, 10004 and on to 10022.
      std::string stem = face == 3   ? (j == 0 ? "win0001" : "WIN0002")
                         : face == 4 ? "LOOK" + counter(j + 1, 4)
                                     : counter(10001 + j * 3, 5);
      std::string payload = plain();
      if (face == SIZED_FACE) payload = j == 0 ? picture(20, 10, 10, 10) : picture(30, 40, 15, 40);
      if (face == WIDE_FACE) payload = picture(100, 10, 50, 10);
      if (face == BROKEN_FACE && j == 1) payload = "VEXA IMG256 FILE broken";
      if (face == KEYED_FACE && j == 0) payload = keyed();
      add(stem, std::move(payload));
    }
  }
  return out;
}

std::string sheet() {
  SheetWriter w;
  for (auto& f : frames()) w.add(f.label, f.payload);
  return w.bytes();
}

std::string sheet_of(const std::vector<std::string>& labels) {
  SheetWriter w;
  // Labels go in as given, with no serial added.
  for (const auto& l : labels) w.add(l, plain());
  return w.bytes();
}

}  // namespace ks2::test::faces
