// Writes Windows cursors for tests and the development world from the format:
// single-image cursors (.cur: the directory, a bitmap header, palette, colour image
// bottom row first, AND mask) and animated cursors (RIFF "ACON" with a "fram" list of
// "icon" chunks).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ks2::devkit {

struct CurSpec {
  int width = 2;
  int height = 2;  // the image's height (the header holds twice this)
  int bpp = 32;
  std::uint16_t hot_x = 0, hot_y = 0;
  std::uint32_t header_size = 40;
  // Colour per pixel, rows top to bottom: (r, g, b, a) for 32 bits, (r, g, b) for 24,
  // the index in [0] for paletted depths.
  std::vector<std::array<std::uint8_t, 4>> pixels;
  // Transparent (mask bit set) per pixel, rows top to bottom; empty for none.
  std::vector<bool> transparent;
  // Palette entries as (r, g, b) for paletted depths; padded to 2^bpp.
  std::vector<std::array<std::uint8_t, 3>> palette;
};

std::string cur_bytes(const CurSpec& spec);

// One chunk: id, body; written with its size and a pad byte after an odd body.
struct Chunk {
  std::string id;
  std::string body;
};
std::string chunk_bytes(const Chunk& c);
// A RIFF file of the given form from whole chunks.
std::string riff_bytes(const std::string& form, const std::vector<Chunk>& chunks);
// An "ACON" file with an "anih" header and one "fram" list of the cursors as "icon" chunks.
std::string acon_bytes(const std::vector<std::string>& cursors);
// A "LIST" chunk of type "fram" holding the sub-chunks.
Chunk fram_list(const std::vector<Chunk>& subs);

}  // namespace ks2::devkit
