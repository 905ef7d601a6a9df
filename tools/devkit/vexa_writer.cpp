/*
 * Builds sprite sheets, their image blocks and small WAV files as byte strings in memory. A pixel
 * grid goes through encode_stream into a BlockSpec's stream, image_block puts the header and
 * palette before it, and the result becomes the payload of a SheetWriter frame. SheetWriter only
 * collects frames, directory bytes and overrides; positions are worked out when bytes() or
 * offsets() is called, so its setters may come in any order, except that raw_directory drops
 * earlier group records.
 */
#include "tools/devkit/vexa_writer.h"

#include <stdexcept>

#include "core/bytes.h"

namespace ks2::devkit {

std::string test_palette() {
  std::string p(768, '\0');
  for (int i = 0; i < 256; ++i)
    set_entry(p, i, static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
              static_cast<std::uint8_t>(i / 2));
  return p;
}

// The palette must already hold at least 3 * i + 3 bytes, since nothing here grows it.
void set_entry(std::string& palette, int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  palette[3 * i] = static_cast<char>(r);
  palette[3 * i + 1] = static_cast<char>(g);
  palette[3 * i + 2] = static_cast<char>(b);
}

std::string image_block(const BlockSpec& s) {
  core::ByteWriter w;
  w.bytes("VEXA IMG256 FILE").zeros(4).u16(s.width).u16(s.height).zeros(4).i16(s.anchor_x).i16(s.anchor_y);
  // An explicit stream_len changes only the number written; the whole stream still follows.
  w.u32(s.stream_len.value_or(static_cast<std::uint32_t>(s.stream.size())));
  w.u8(s.colour[0]).u8(s.colour[1]).u8(s.colour[2]).u8(0);
  w.bytes(s.palette).bytes(s.stream);
  return w.take_string();
}

std::string encode_stream(int width, int height, const std::vector<Pixel>& pixels) {
  if (pixels.size() != static_cast<std::size_t>(width) * height) throw std::invalid_argument("grid size");
  core::ByteWriter w;
  for (int y = 0; y < height; ++y) {
    int x = 0;
    while (x < width) {
      int start = x;
      if (!pixels[y * width + x]) {
        while (x < width && !pixels[y * width + x]) ++x;
        // A gap that reaches the row's end gets no skip code. A row of five with two gaps, two
        // pixels and a gap gives skip 2, run 2, and then the end of row.
        if (x < width) w.u8(0xFE).u16(static_cast<std::uint16_t>(x - start));
        continue;
      }
      while (x < width && pixels[y * width + x]) ++x;
      w.u8(0xFF).u16(static_cast<std::uint16_t>(x - start));
      for (int k = start; k < x; ++k) w.u8(pixels[y * width + k]->first).u8(pixels[y * width + k]->second);
    }
    if (y + 1 < height) w.u8(0xFD);
  }
  return w.take_string();
}

SheetWriter& SheetWriter::add(std::string label, std::string payload) {
  frames_.emplace_back(std::move(label), std::move(payload));
  return *this;
}

SheetWriter& SheetWriter::group(std::string name, std::string label) {
  directory_ += '\x01';
  // The length byte counts the closing zero, so "abc" is written as 4; one byte holds lengths up
  // to 255.
  directory_ += static_cast<char>(name.size() + 1);
  directory_ += name + '\0';
  directory_ += '\x02';
  directory_ += static_cast<char>(label.size() + 1);
  directory_ += label + '\0';
  return *this;
}

SheetWriter& SheetWriter::raw_directory(std::string bytes, std::string lead) {
  directory_ = std::move(bytes);
  lead_ = std::move(lead);
  return *this;
}

SheetWriter& SheetWriter::frame_count(std::uint32_t n) {
  count_ = n;
  return *this;
}

SheetWriter& SheetWriter::directory_at(std::uint32_t pos) {
  dir_at_ = pos;
  return *this;
}

std::vector<std::uint32_t> SheetWriter::offsets() const {
  std::vector<std::uint32_t> out;
  // The header and each table entry (32 + 4 + 4) take 40 bytes. Two payloads of 10 and 5 bytes
  // start at 120 and 130, and the directory's lead at 135.
  std::uint32_t at = 40 + 40 * static_cast<std::uint32_t>(frames_.size());
  for (const auto& f : frames_) {
    out.push_back(at);
    at += static_cast<std::uint32_t>(f.second.size());
  }
  return out;
}

std::string SheetWriter::bytes() const {
  const auto offs = offsets();
  std::uint32_t payload_end = 40 + 40 * static_cast<std::uint32_t>(frames_.size());
  for (const auto& f : frames_) payload_end += static_cast<std::uint32_t>(f.second.size());
  core::ByteWriter w;
  // The explicit 16 keeps the closing zero in the magic.
  w.bytes(std::string_view("VEXA MEDIA FILE\0", 16)).zeros(8);
  w.u32(count_.value_or(static_cast<std::uint32_t>(frames_.size()))).zeros(4);
  w.u32(40).u32(dir_at_.value_or(payload_end));
  for (std::size_t i = 0; i < frames_.size(); ++i) {
    std::string label = frames_[i].first;
    // Pads a short label with zeros and cuts a longer one to 32 bytes, which keeps the table
    // entries at 40.
    label.resize(32, '\0');
    w.bytes(label).u32(offs[i]).u32(static_cast<std::uint32_t>(frames_[i].second.size()));
  }
  for (const auto& f : frames_) w.bytes(f.second);
  w.bytes(lead_).bytes(directory_);
  return w.take_string();
}

std::string from_hex(std::string_view hex) {
  std::string out;
  int hi = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    // Skipped characters leave a waiting high digit in place, so "F F" also gives the one byte
    // 0xFF.
    if (hi < 0) {
      hi = v;
    } else {
      out += static_cast<char>(hi * 16 + v);
      hi = -1;
    }
  }
  if (hi >= 0) throw std::invalid_argument("odd number of hex digits");
  return out;
}

std::string wav_bytes(const std::vector<std::int16_t>& samples, int rate) {
  const std::uint32_t data = static_cast<std::uint32_t>(samples.size() * 2);
  core::ByteWriter w;
  // The RIFF size leaves out its own 8 leading bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's header make 36.
  w.bytes("RIFF").u32(36 + data).bytes("WAVE");
  w.bytes("fmt ")
      .u32(16)
      .u16(1)
      .u16(1)
      .u32(static_cast<std::uint32_t>(rate))
      .u32(static_cast<std::uint32_t>(rate * 2));
  w.u16(2).u16(16);
  w.bytes("data").u32(data);
  for (std::int16_t s : samples) w.i16(s);
  return w.take_string();
}

}  // namespace ks2::devkit
