/*
 * Builds cursor files from the inside out: an inner block is finished as a string first, so that
 * its size is known when the header in front of it is written. An animated cursor wraps whole
 * cursor files, such as cur_bytes() returns, in chunks.
 */
#include "tools/devkit/cursor_writer.h"

#include "core/bytes.h"

namespace ks2::devkit {

std::string cur_bytes(const CurSpec& s) {
  const int w = s.width, h = s.height, bpp = s.bpp;
  // Rows are padded to whole 32-bit words: two pixels of 24 bits are 48 bits, so the row takes 8
  // bytes.
  const int row = ((w * bpp + 31) / 32) * 4;
  const int mrow = ((w + 31) / 32) * 4;
  std::string colour(static_cast<std::size_t>(row * h), '\0');
  std::string mask(static_cast<std::size_t>(mrow * h), '\0');
  for (int y = 0; y < h; ++y) {
    const int sy = h - 1 - y;  // bottom row first
    for (int x = 0; x < w; ++x) {
      // A transparent or pixels list that is not empty needs width * height elements, as both are
      // indexed without a bounds check.
      const std::size_t i = static_cast<std::size_t>(y * w + x);
      if (!s.transparent.empty() && s.transparent[i])
        mask[sy * mrow + x / 8] |= static_cast<char>(0x80 >> (x & 7));
      if (s.pixels.empty()) continue;
      const auto& p = s.pixels[i];
      char* c = colour.data() + sy * row;
      if (bpp == 32) {
        c[x * 4] = static_cast<char>(p[2]), c[x * 4 + 1] = static_cast<char>(p[1]);
        c[x * 4 + 2] = static_cast<char>(p[0]), c[x * 4 + 3] = static_cast<char>(p[3]);
      } else if (bpp == 24) {
        c[x * 3] = static_cast<char>(p[2]), c[x * 3 + 1] = static_cast<char>(p[1]),
              c[x * 3 + 2] = static_cast<char>(p[0]);
      } else if (bpp <= 8) {
        const int bit = x * bpp;
        // The leftmost pixel takes the high bits: at 4 bits, x = 0 shifts by 4 and x = 1 by 0. The
        // index must stay below 2^bpp to keep out of its neighbour's bits.
        c[bit / 8] |= static_cast<char>(p[0] << (8 - bpp - bit % 8));
      }
    }
  }
  core::ByteWriter bmp;
  bmp.u32(s.header_size).i32(w).i32(2 * h).u16(1).u16(static_cast<std::uint16_t>(bpp)).u32(0);
  // The fields up to here take 24 bytes, so header_size must be at least 24; 40 leaves 16 zeros.
  bmp.u32(static_cast<std::uint32_t>(colour.size() + mask.size())).zeros(s.header_size - 24);
  if (bpp <= 8) {
    for (int i = 0; i < (1 << bpp); ++i) {
      std::array<std::uint8_t, 3> e{0, 0, 0};
      if (static_cast<std::size_t>(i) < s.palette.size()) e = s.palette[i];
      bmp.u8(e[2]).u8(e[1]).u8(e[0]).u8(0);
    }
  }
  bmp.bytes(colour).bytes(mask);
  std::string image = bmp.take_string();
  core::ByteWriter w8;
  w8.u16(0).u16(2).u16(1);
  w8.u8(static_cast<std::uint8_t>(w)).u8(static_cast<std::uint8_t>(h)).u8(0).u8(0);
  // The image starts after the 6-byte file header and this one 16-byte directory entry, hence
  // offset 22.
  w8.u16(s.hot_x).u16(s.hot_y).u32(static_cast<std::uint32_t>(image.size())).u32(22);
  w8.bytes(image);
  return w8.take_string();
}

std::string chunk_bytes(const Chunk& c) {
  core::ByteWriter w;
  w.bytes(c.id).u32(static_cast<std::uint32_t>(c.body.size())).bytes(c.body);
  // The size field leaves the pad byte out, while riff_bytes() and fram_list() count it as part of
  // their own body.
  if (c.body.size() & 1) w.u8(0);
  return w.take_string();
}

std::string riff_bytes(const std::string& form, const std::vector<Chunk>& chunks) {
  std::string body = form;
  for (const auto& c : chunks) body += chunk_bytes(c);
  core::ByteWriter w;
  w.bytes("RIFF").u32(static_cast<std::uint32_t>(body.size())).bytes(body);
  return w.take_string();
}

Chunk fram_list(const std::vector<Chunk>& subs) {
  std::string body = "fram";
  for (const auto& c : subs) body += chunk_bytes(c);
  return {"LIST", body};
}

std::string acon_bytes(const std::vector<std::string>& cursors) {
  core::ByteWriter anih;
  anih.u32(36)
      .u32(static_cast<std::uint32_t>(cursors.size()))
      .u32(static_cast<std::uint32_t>(cursors.size()));
  anih.zeros(16).u32(10).u32(1);
  std::vector<Chunk> icons;
  for (const auto& c : cursors) icons.push_back({"icon", c});
  return riff_bytes("ACON", {{"anih", anih.take_string()}, fram_list(icons)});
}

}  // namespace ks2::devkit
