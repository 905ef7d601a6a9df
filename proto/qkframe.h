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
#include <limits>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::proto {

inline constexpr char MAGIC[2] = {'Q', 'K'};
inline constexpr std::size_t HEADER_LEN = 12;
// The acknowledgement word the client puts in every frame it sends.
inline constexpr std::uint32_t SERVER_ACK = 0x7FFF7FFFu;
// The largest body a frame can carry (the length field is 16 bits and counts 8 header bytes).
inline constexpr std::size_t MAX_BODY = 65535 - 8;

struct QKFrame;

namespace detail {

// A block of received bytes that the frames cut from it share. The count is a plain
// integer: it is set by the one thread that cuts, and afterwards changed only where the
// frames themselves are moved or destroyed (see FrameBody).
struct FrameChunk {
  // The size of the chunks a reader reads into: a read and the usual carried-over rest.
  // Chunks of this size that no frame uses any more are kept for the next reads.
  static constexpr std::size_t STANDARD = 65536 + 4096;

  std::uint32_t refs;
  std::uint32_t capacity;

  std::uint8_t* bytes() noexcept { return reinterpret_cast<std::uint8_t*>(this + 1); }
  // A chunk of `capacity` bytes with the given count of users; a kept one if it fits.
  static FrameChunk* make(std::size_t capacity, std::uint32_t refs = 1);
  static void drop(FrameChunk* c) noexcept {
    if (--c->refs == 0) release(c);
  }
  static void release(FrameChunk* c) noexcept;
};

struct FrameChunk;
// Cuts every complete frame (`most` at most) out of the first `size` bytes of `chunk` onto
// `out`, the bodies viewing the chunk (counted as its users), and answers the bytes consumed. On an
// error nothing is appended and the count is unchanged.
std::size_t cut_chunk(FrameChunk* chunk, std::size_t size, std::vector<QKFrame>& out,
                      std::size_t most = std::numeric_limits<std::size_t>::max());

}  // namespace detail

// A frame's body, read-only once made. A body cut from received bytes is a view into the
// chunk the bytes arrived in, which all the frames of that read share, so cutting copies
// and allocates nothing per frame. A body made from bytes (or copied from another body)
// owns them: up to INLINE bytes inside the body itself, longer ones in a chunk of its own.
// It reads as the bytes it holds: a view of them, or a copy as core::Bytes for a field
// that keeps them.
//
// Threads: a copy is independent of its source. The bodies cut from one read share their
// chunk's count without a lock, so they may be handed to another thread together (the
// client's queue does so under its mutex), but two threads must not move or destroy bodies
// of one read at the same time; copy the frame first to keep it elsewhere.
class FrameBody {
 public:
  static constexpr std::size_t INLINE = 8;

  FrameBody() noexcept {}
  FrameBody(const std::uint8_t* data, std::size_t size) { assign(data, size); }
  FrameBody(core::ByteView bytes) { assign(bytes.data(), bytes.size()); }      // NOLINT: a body is its bytes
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

  const std::uint8_t* data() const noexcept { return chunk_ ? ptr_ : inline_; }
  std::size_t size() const noexcept { return size_; }
  KS2_TEST_SEAM bool empty() const noexcept { return size_ == 0; }
  const std::uint8_t* begin() const noexcept { return data(); }
  const std::uint8_t* end() const noexcept { return data() + size_; }
  std::uint8_t operator[](std::size_t i) const noexcept { return data()[i]; }
  core::ByteView view() const noexcept { return {data(), size_}; }
  operator core::ByteView() const noexcept { return view(); }           // NOLINT
  operator core::Bytes() const { return core::Bytes(begin(), end()); }  // NOLINT

  friend bool operator==(const FrameBody& a, const FrameBody& b) noexcept {
    return a.size_ == b.size_ && (a.size_ == 0 || std::memcmp(a.data(), b.data(), a.size_) == 0);
  }

 private:
  friend struct QKFrame;
  // A view of `size` bytes at `data` inside `chunk`; the caller has counted this user.
  FrameBody(detail::FrameChunk* chunk, const std::uint8_t* data, std::uint32_t size) noexcept
      : size_(size), chunk_(chunk), ptr_(data) {}

  void assign(const std::uint8_t* data, std::size_t size) {
    size_ = static_cast<std::uint32_t>(size);
    std::uint8_t* to = inline_;
    if (size > INLINE) {
      chunk_ = detail::FrameChunk::make(size);
      to = chunk_->bytes();
      ptr_ = to;
    }
    if (size != 0) std::memcpy(to, data, size);
  }
  // Takes over `other`'s bytes (a copy of the inline ones, the chunk's count itself).
  void take(FrameBody& other) noexcept {
    size_ = other.size_;
    chunk_ = other.chunk_;
    if (chunk_) {
      ptr_ = other.ptr_;
      other.chunk_ = nullptr;
    } else {
      std::memcpy(inline_, other.inline_, INLINE);
    }
    other.size_ = 0;
  }
  void release() noexcept {
    if (chunk_) detail::FrameChunk::drop(chunk_);
    chunk_ = nullptr;
    size_ = 0;
  }

  std::uint32_t size_ = 0;
  detail::FrameChunk* chunk_ = nullptr;  // set for bytes held in a chunk, else inline
  union {
    std::uint8_t inline_[INLINE] = {};
    const std::uint8_t* ptr_;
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
  // A frame cut from `chunk`, its body built in place (see detail::cut_chunk).
  QKFrame(std::uint32_t ack_, std::uint16_t subop_, std::uint16_t opcode_, detail::FrameChunk* chunk,
          const std::uint8_t* data, std::uint32_t size) noexcept
      : ack(ack_), subop(subop_), opcode(opcode_), body(chunk, data, size) {}

  // The frame's wire bytes. Throws core::ValueError for a body longer than MAX_BODY.
  KS2_TEST_SEAM core::Bytes to_bytes() const;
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

// The same cut without copying the leftover: appends the frames to `out`, `most` of them at
// most, and answers the number of bytes consumed from the front of `buf`. On an error
// nothing is appended.
std::size_t cut_frames(core::ByteView buf, std::vector<QKFrame>& out,
                       std::size_t most = std::numeric_limits<std::size_t>::max());

// Receives a stream of frames read after read. Each read goes straight into a chunk of
// at least READ_SIZE free bytes (space()); commit() cuts the complete frames, whose bodies
// view that chunk, and carries the incomplete rest over to the next read. Chunks come back
// for reading once the frames cut from them are gone (a few are kept). A read that
// fills less than half its chunk is cut from a copy of its own size, so that a trickle of
// small reads never holds a large chunk per frame. Not thread-safe: one reader thread.
class FrameReader {
 public:
  static constexpr std::size_t READ_SIZE = 65536;

  FrameReader() = default;
  ~FrameReader();
  FrameReader(const FrameReader&) = delete;
  FrameReader& operator=(const FrameReader&) = delete;

  // Where the next read goes: at least READ_SIZE bytes, after what is carried over.
  std::span<std::uint8_t> space();
  // Takes the `n` bytes just read into space() (n <= its size), appends the complete
  // frames to `out` and keeps the rest. Throws core::DecodeError as cut_frames does; the
  // stream cannot be resumed after that.
  void commit(std::size_t n, std::vector<QKFrame>& out);
  // The bytes of a frame that has not fully arrived.
  KS2_TEST_SEAM std::size_t pending() const noexcept { return filled_; }

 private:
  detail::FrameChunk* chunk_ = nullptr;  // counts the reader itself as one user
  std::size_t filled_ = 0;
};

// A byte string as a quoted byte literal: b'AB\n\xff' (the quote chosen as a reader of
// such literals expects). Used in the codec's error message.
std::string byte_literal(core::ByteView bytes);

}  // namespace ks2::proto
