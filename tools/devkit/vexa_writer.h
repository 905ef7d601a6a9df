// Writes sprite sheets (.MDA) and their image blocks for tests and the development world,
// field by field from the format: the header, the frame table, payloads, the trailing
// directory, and an encoder of pixel grids into the block's pixel-code stream.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ks2::devkit {

// A palette of 256 (red, green, blue) entries; entry i = (i, 255 - i, i / 2) unless set.
std::string test_palette();
// Sets palette entry i.
void set_entry(std::string& palette, int i, std::uint8_t r, std::uint8_t g, std::uint8_t b);

struct BlockSpec {
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::int16_t anchor_x = 0;
  std::int16_t anchor_y = 0;
  std::array<std::uint8_t, 3> colour{0, 0, 0};  // the block colour
  std::string palette = test_palette();         // 768 bytes (shorter to write a short block)
  std::string stream;                           // the pixel-code stream
  std::optional<std::uint32_t> stream_len;      // L as written (default: the stream's size)
};
// The image block's bytes: header, palette (as given), stream.
std::string image_block(const BlockSpec& spec);

// One pixel of a grid to encode: nothing for a skipped (untouched) pixel.
using Pixel = std::optional<std::pair<std::uint8_t, std::uint8_t>>;  // (index, alpha)
// Encodes a width x height grid (rows top to bottom) into a pixel-code stream: a run
// (0xFF) for each stretch of pixels, a skip (0xFE) over gaps, an end of row (0xFD) after
// each row but the last.
std::string encode_stream(int width, int height, const std::vector<Pixel>& pixels);

class SheetWriter {
 public:
  // Appends a frame (label as raw bytes, at most 32 without a zero).
  SheetWriter& add(std::string label, std::string payload);
  // Appends a directory record pair: group, then label.
  SheetWriter& group(std::string name, std::string label);
  // Raw directory bytes after the 4 skipped ones (replaces the records).
  SheetWriter& raw_directory(std::string bytes, std::string lead = std::string(4, '\0'));
  // Header frame count / directory position override.
  SheetWriter& frame_count(std::uint32_t n);
  SheetWriter& directory_at(std::uint32_t pos);

  std::string bytes() const;
  // Payload positions in the last bytes() result, by frame.
  std::vector<std::uint32_t> offsets() const;

 private:
  std::vector<std::pair<std::string, std::string>> frames_;
  std::string directory_;
  std::string lead_ = std::string(4, '\0');
  std::optional<std::uint32_t> count_;
  std::optional<std::uint32_t> dir_at_;
};

// Bytes from hexadecimal pairs; blanks between them are ignored ("FF 02 00").
std::string from_hex(std::string_view hex);

// A minimal RIFF WAVE file: mono, 16-bit, 8000 Hz, the given samples.
std::string wav_bytes(const std::vector<std::int16_t>& samples, int rate = 8000);

}  // namespace ks2::devkit
