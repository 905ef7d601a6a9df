// The art of a busy skill cast for the benchmarks: three sheets of round glows and the
// script ani/skl400R.ani of eight frames of 30 layers over them (bank 400).
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/ani_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vexa_writer.h"

namespace ks2::bench {

// A round glow of w x w, brighter to its middle.
inline std::string glow(int w, int shade) {
  std::vector<test::Pixel> px(static_cast<std::size_t>(w) * w);
  for (int y = 0; y < w; ++y) {
    for (int x = 0; x < w; ++x) {
      const double d = std::hypot(x - w / 2.0, y - w / 2.0) / (w / 2.0);
      if (d < 1.0) {
        px[static_cast<std::size_t>(y) * w + x] = std::pair{
            static_cast<std::uint8_t>(1 + (shade + static_cast<int>(d * 60)) % 250), std::uint8_t{255}};
      }
    }
  }
  test::BlockSpec b;
  b.width = b.height = static_cast<std::uint16_t>(w);
  b.anchor_x = b.anchor_y = static_cast<std::int16_t>(w / 2);
  b.stream = test::encode_stream(w, w, px);
  return test::image_block(b);
}

// Writes the glow sheets and the cast's script into `dir`.
inline void write_cast_art(const test::TempDir& dir) {
  for (int k = 0; k < 3; ++k) {
    test::SheetWriter s;
    for (int i = 0; i < 8; ++i) s.add("f" + std::to_string(i), glow(48 + 16 * k + 4 * i, 30 * k + i));
    dir.write("ani/glow" + std::to_string(k) + ".MDA", s.bytes());
  }
  test::AniSpec spec;
  spec.sheets = {{"glow0.MDA", 1}, {"glow1.MDA", 2}, {"glow2.MDA", 3}};
  spec.maxlayers = 30;
  for (int f = 0; f < 8; ++f) {
    test::AniFrameSpec frame{.x = 810, .y = 635};
    for (int l = 0; l < 30; ++l) {
      frame.layers.push_back({.sheet_id = 1 + l % 3,
                              .frame = (f + l) % 8,
                              .order = l,
                              .x = 500 + 23 * l,
                              .y = 600 + (l % 5) * 30});
    }
    spec.frames.push_back(frame);
  }
  dir.write("ani/skl400R.ani", test::ani_bytes(spec));
}

}  // namespace ks2::bench
