/*
 * Reads and writes little-endian fields over byte buffers. Each read and skip passes through
 * ByteReader::take, the one place that checks the length and advances the position, while the
 * writer appends to its own buffer and returns itself so that calls chain. The patch methods
 * overwrite bytes already appended and leave the size as it was.
 */
#include "core/bytes.h"

#include <bit>
#include <cstring>

#include "core/error.h"

namespace ks2::core {

const std::uint8_t* ByteReader::take(std::size_t n) {
  // Compared with what is left, not as pos_ + n, which could wrap for a huge n. The throw comes
  // before pos_ moves, so a failed read leaves the reader where it was.
  if (n > remaining()) {
    throw DecodeError("truncated: need " + std::to_string(n) + " bytes at offset " + std::to_string(pos_) +
                      ", have " + std::to_string(remaining()));
  }
  const std::uint8_t* p = data_.data() + pos_;
  pos_ += n;
  return p;
}

std::uint8_t ByteReader::u8() {
  return *take(1);
}
std::uint16_t ByteReader::u16() {
  return load_u16(take(2));
}
std::uint32_t ByteReader::u32() {
  return load_u32(take(4));
}
std::uint64_t ByteReader::u64() {
  return load_u64(take(8));
}

ByteView ByteReader::bytes(std::size_t n) {
  return {take(n), n};
}

std::string ByteReader::str(std::size_t n) {
  const auto* p = take(n);
  return std::string(reinterpret_cast<const char*>(p), n);
}

std::string ByteReader::fixed_str(std::size_t width) {
  const auto* p = take(width);
  // The whole width is consumed by now, so the next field starts at the right offset however short
  // the text is: 'a' 'b' 0 'x' with width 4 gives "ab" and advances 4.
  const void* nul = std::memchr(p, 0, width);
  std::size_t len = nul ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - p) : width;
  return std::string(reinterpret_cast<const char*>(p), len);
}

ByteView ByteReader::rest() {
  return bytes(remaining());
}

void ByteReader::skip(std::size_t n) {
  take(n);
}

void ByteReader::seek(std::size_t pos) {
  // The end itself is a valid position, with nothing remaining. A larger one would make the
  // unsigned subtraction in remaining() wrap and defeat the check in take.
  if (pos > data_.size()) {
    throw DecodeError("seek to offset " + std::to_string(pos) + " past the end (" +
                      std::to_string(data_.size()) + " bytes)");
  }
  pos_ = pos;
}

ByteWriter& ByteWriter::u8(std::uint8_t v) {
  buf_.push_back(v);
  return *this;
}
ByteWriter& ByteWriter::u16(std::uint16_t v) {
  buf_.push_back(static_cast<std::uint8_t>(v));
  buf_.push_back(static_cast<std::uint8_t>(v >> 8));
  return *this;
}
ByteWriter& ByteWriter::u32(std::uint32_t v) {
  // Low byte first: 0x11223344 is appended as 44 33 22 11.
  for (int i = 0; i < 4; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}
ByteWriter& ByteWriter::u64(std::uint64_t v) {
  for (int i = 0; i < 8; ++i) buf_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return *this;
}

ByteWriter& ByteWriter::bytes(ByteView b) {
  buf_.insert(buf_.end(), b.begin(), b.end());
  return *this;
}

ByteWriter& ByteWriter::fixed_str(std::string_view s, std::size_t width) {
  // The cut counts bytes, not characters, and a text that fills the width gets no closing NUL:
  // with width 4, "abcdef" is stored as "abcd" and "ab" as "ab" plus two NULs.
  std::size_t n = s.size() < width ? s.size() : width;
  bytes(s.substr(0, n));
  return zeros(width - n);
}

ByteWriter& ByteWriter::zeros(std::size_t n) {
  buf_.insert(buf_.end(), n, 0);
  return *this;
}

void ByteWriter::patch_u16(std::size_t pos, std::uint16_t v) {
  if (pos + 2 > buf_.size()) throw ValueError("patch past the end of the buffer");
  buf_[pos] = static_cast<std::uint8_t>(v);
  buf_[pos + 1] = static_cast<std::uint8_t>(v >> 8);
}

void ByteWriter::patch_u32(std::size_t pos, std::uint32_t v) {
  if (pos + 4 > buf_.size()) throw ValueError("patch past the end of the buffer");
  for (int i = 0; i < 4; ++i) buf_[pos + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

namespace {
// Takes a signed 64-bit value so that the check sees the number before the callers narrow it; a
// bare cast to 16 bits would turn 65536 into 0 and -1 into 65535.
std::int64_t checked_field(std::int64_t v, std::int64_t max, std::string_view what) {
  if (v < 0 || v > max) {
    throw ValueError(std::string(what) + " " + std::to_string(v) + " is out of range 0.." +
                     std::to_string(max));
  }
  return v;
}
}  // namespace

std::uint32_t checked_u32(std::int64_t v, std::string_view what) {
  return static_cast<std::uint32_t>(checked_field(v, 0xFFFFFFFFll, what));
}

std::uint16_t checked_u16(std::int64_t v, std::string_view what) {
  return static_cast<std::uint16_t>(checked_field(v, 0xFFFF, what));
}

}  // namespace ks2::core
