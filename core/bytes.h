// Little-endian byte reading and writing with bounds checks. Reading past the end
// throws DecodeError; nothing is ever read out of bounds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::core {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
inline std::string_view as_chars(ByteView b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// Plain little-endian loads from a buffer the caller has already bounds-checked.
inline std::uint16_t load_u16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t load_u32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::uint64_t load_u64(const std::uint8_t* p) {
  return static_cast<std::uint64_t>(load_u32(p)) | (static_cast<std::uint64_t>(load_u32(p + 4)) << 32);
}

class ByteReader {
 public:
  explicit ByteReader(ByteView data) : data_(data) {}
  explicit ByteReader(std::string_view data) : data_(as_bytes(data)) {}

  std::uint8_t u8();
  std::uint16_t u16();
  std::uint32_t u32();
  std::uint64_t u64();
  std::int8_t i8() { return static_cast<std::int8_t>(u8()); }
  std::int32_t i32() { return static_cast<std::int32_t>(u32()); }

  // The next n bytes as a view into the underlying buffer.
  ByteView bytes(std::size_t n);
  // The next n bytes as a string (raw bytes, no decoding).
  std::string str(std::size_t n);
  // A fixed-width field cut at its first NUL byte.
  std::string fixed_str(std::size_t width);
  // Everything not yet read.
  ByteView rest();
  void skip(std::size_t n);
  void seek(std::size_t pos);

  std::size_t pos() const noexcept { return pos_; }
  std::size_t remaining() const noexcept { return data_.size() - pos_; }
  bool at_end() const noexcept { return pos_ >= data_.size(); }
  // True when at least n more bytes can be read.
  bool has(std::size_t n) const noexcept { return n <= remaining(); }

 private:
  const std::uint8_t* take(std::size_t n);

  ByteView data_;
  std::size_t pos_ = 0;
};

class ByteWriter {
 public:
  ByteWriter& u8(std::uint8_t v);
  ByteWriter& u16(std::uint16_t v);
  ByteWriter& u32(std::uint32_t v);
  ByteWriter& u64(std::uint64_t v);
  ByteWriter& i8(std::int8_t v) { return u8(static_cast<std::uint8_t>(v)); }
  ByteWriter& i16(std::int16_t v) { return u16(static_cast<std::uint16_t>(v)); }
  ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
  ByteWriter& bytes(ByteView b);
  ByteWriter& bytes(std::string_view b) { return bytes(as_bytes(b)); }
  // `s` cut to `width` bytes and padded with NUL bytes to exactly `width`.
  ByteWriter& fixed_str(std::string_view s, std::size_t width);
  ByteWriter& zeros(std::size_t n);

  // Overwrites a u16/u32 already written at `pos` (for length fields written after the body).
  void patch_u16(std::size_t pos, std::uint16_t v);
  void patch_u32(std::size_t pos, std::uint32_t v);

  std::size_t size() const noexcept { return buf_.size(); }
  const Bytes& data() const noexcept { return buf_; }
  Bytes take() { return std::move(buf_); }
  std::string take_string() { return std::string(buf_.begin(), buf_.end()); }

 private:
  Bytes buf_;
};

// A request argument checked against its field before anything is packed: `what` and
// the value in the ValueError of one that does not fit (below 0, or above the field).
std::uint32_t checked_u32(std::int64_t v, std::string_view what);
std::uint16_t checked_u16(std::int64_t v, std::string_view what);

}  // namespace ks2::core
