// The QK frame: the envelope of every message between the client and the game server.
//
// Wire layout (little-endian): "QK", u16 length (8 + body length), u32 ack, u16 subop,
// u16 opcode, then the body. The codec is pure: no input or output, no state between
// calls; the transport and the scripted test server both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"

namespace ks2::client::net {

inline constexpr char MAGIC[2] = {'Q', 'K'};
inline constexpr std::size_t HEADER_LEN = 12;
// The acknowledgement word the client puts in every frame it sends.
inline constexpr std::uint32_t SERVER_ACK = 0x7FFF7FFFu;
// The largest body a frame can carry (the length field is 16 bits and counts 8 header bytes).
inline constexpr std::size_t MAX_BODY = 65535 - 8;

// A frame's body, read-only once made. Bodies up to INLINE bytes (most frames: position
// echoes, vitals, short pushes) live inside the frame itself, longer ones on the heap, so
// that cutting a read's many short frames allocates nothing per frame. It reads as the
// bytes it holds: a view of them, or a copy as core::Bytes for a field that keeps them.
class FrameBody {
 public:
  static constexpr std::size_t INLINE = 48;

  FrameBody() noexcept {}
  FrameBody(const std::uint8_t* data, std::size_t size) { assign(data, size); }
  FrameBody(core::ByteView bytes) { assign(bytes.data(), bytes.size()); }  // NOLINT: a body is its bytes
  FrameBody(const core::Bytes& bytes) { assign(bytes.data(), bytes.size()); }  // NOLINT
  FrameBody(std::initializer_list<std::uint8_t> bytes) { assign(bytes.begin(), bytes.size()); }
  FrameBody(const FrameBody& other) { assign(other.data(), other.size()); }
  FrameBody(FrameBody&& other) noexcept { take(other); }
  FrameBody& operator=(const FrameBody& other) {
    if (this != &other) {
      FrameBody copy(other);
      *this = std::move(copy);
    }
    return *this;
  }
  FrameBody& operator=(FrameBody&& other) noexcept {
    if (this != &other) {
      release();
      take(other);
    }
    return *this;
  }
  ~FrameBody() { release(); }

  const std::uint8_t* data() const noexcept { return size_ <= INLINE ? inline_ : heap_; }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const std::uint8_t* begin() const noexcept { return data(); }
  const std::uint8_t* end() const noexcept { return data() + size_; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data()[i]; }
  core::ByteView view() const noexcept { return {data(), size_}; }
  operator core::ByteView() const noexcept { return view(); }  // NOLINT
  operator core::Bytes() const { return core::Bytes(begin(), end()); }  // NOLINT

  friend bool operator==(const FrameBody& a, const FrameBody& b) noexcept {
    return a.size_ == b.size_ && std::memcmp(a.data(), b.data(), a.size_) == 0;
  }

 private:
  void assign(const std::uint8_t* data, std::size_t size) {
    size_ = static_cast<std::uint32_t>(size);
    std::uint8_t* to = inline_;
    if (size > INLINE) to = heap_ = new std::uint8_t[size];
    if (size != 0) std::memcpy(to, data, size);
  }
  // Takes over `other`'s bytes (a copy of the inline ones, the heap block itself).
  void take(FrameBody& other) noexcept {
    size_ = other.size_;
    if (size_ <= INLINE) {
      std::memcpy(inline_, other.inline_, size_);
    } else {
      heap_ = other.heap_;
    }
    other.size_ = 0;
  }
  void release() noexcept {
    if (size_ > INLINE) delete[] heap_;
    size_ = 0;
  }

  std::uint32_t size_ = 0;
  union {
    std::uint8_t inline_[INLINE];
    std::uint8_t* heap_;
  };
};

struct QKFrame {
  std::uint32_t ack = 0;
  std::uint16_t subop = 0;
  std::uint16_t opcode = 0;
  FrameBody body;

  QKFrame() = default;
  QKFrame(std::uint32_t ack_, std::uint16_t subop_, std::uint16_t opcode_, FrameBody body_ = {})
      : ack(ack_), subop(subop_), opcode(opcode_), body(std::move(body_)) {}

  // The frame's wire bytes. Throws core::ValueError for a body longer than MAX_BODY.
  core::Bytes to_bytes() const;
  // The dispatch key (opcode, subop).
  std::pair<std::uint16_t, std::uint16_t> key() const { return {opcode, subop}; }
  // "QKFrame(op=0x03 sub=0x07 ack=0x7fff7fff len=0)", for logs.
  std::string to_string() const;

  friend bool operator==(const QKFrame&, const QKFrame&) = default;
};

// The bytes of one frame to send. Note the argument order (operation first). Values that
// do not fit their field (negative, above 16/32 bits, a body over MAX_BODY bytes) are
// refused with core::ValueError; nothing is truncated.
core::Bytes build(std::int64_t opcode, std::int64_t subop, core::ByteView body = {},
                  std::int64_t ack = SERVER_ACK);

struct ParsedFrames {
  std::vector<QKFrame> frames;
  core::Bytes leftover;  // the bytes of a frame that has not fully arrived
};

// Cuts every complete frame out of `buf`, in stream order, and hands back the bytes not
// yet consumed. Incomplete data is never an error. Throws core::DecodeError when a whole
// header does not start with the magic ("not QK-framed data at offset N: b'....'") or
// carries a length below 8 ("bad QK frame length L at offset N"); frames already cut in
// that call are lost with it.
ParsedFrames parse_frames(core::ByteView buf);

// The same cut without copying the leftover: appends the frames to `out` and answers the
// number of bytes consumed from the front of `buf`. On an error nothing is appended.
std::size_t cut_frames(core::ByteView buf, std::vector<QKFrame>& out);

// A byte string as a quoted byte literal: b'AB\n\xff' (the quote chosen as a reader of
// such literals expects). Used in the codec's error message.
std::string byte_literal(core::ByteView bytes);

}  // namespace ks2::client::net
