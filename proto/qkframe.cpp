#include "proto/qkframe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>

#include "core/error.h"

namespace ks2::proto {

namespace {

// The magic as a little-endian 16-bit word.
constexpr std::uint16_t MAGIC_WORD = static_cast<std::uint16_t>(MAGIC[0] | (MAGIC[1] << 8));

core::Bytes encode(std::uint32_t ack, std::uint16_t subop, std::uint16_t opcode, core::ByteView body) {
  if (body.size() > MAX_BODY) {
    throw core::ValueError(fmt::format("QK frame body of {} bytes is longer than {}", body.size(), MAX_BODY));
  }
  core::ByteWriter w;
  w.bytes(std::string_view(MAGIC, 2))
      .u16(static_cast<std::uint16_t>(body.size() + 8))
      .u32(ack)
      .u16(subop)
      .u16(opcode)
      .bytes(body);
  return w.take();
}

std::int64_t checked(std::int64_t v, std::int64_t max, const char* what) {
  if (v < 0 || v > max)
    throw core::ValueError(fmt::format("QK frame {} {} out of range 0..{}", what, v, max));
  return v;
}

}  // namespace

core::Bytes QKFrame::to_bytes() const {
  return encode(ack, subop, opcode, body);
}

std::string QKFrame::to_string() const {
  return fmt::format("QKFrame(op=0x{:02x} sub=0x{:02x} ack=0x{:08x} len={})", opcode, subop, ack,
                     body.size());
}

core::Bytes build(std::int64_t opcode, std::int64_t subop, core::ByteView body, std::int64_t ack) {
  return encode(static_cast<std::uint32_t>(checked(ack, 0xFFFFFFFFll, "ack")),
                static_cast<std::uint16_t>(checked(subop, 0xFFFF, "sub-operation")),
                static_cast<std::uint16_t>(checked(opcode, 0xFFFF, "operation")), body);
}

std::string byte_literal(core::ByteView bytes) {
  const bool has_single = std::find(bytes.begin(), bytes.end(), '\'') != bytes.end();
  const bool has_double = std::find(bytes.begin(), bytes.end(), '"') != bytes.end();
  const char quote = (has_single && !has_double) ? '"' : '\'';
  std::string out = "b";
  out += quote;
  for (std::uint8_t c : bytes) {
    if (c == '\\' || c == static_cast<std::uint8_t>(quote)) {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c >= 0x20 && c <= 0x7E) {
      out += static_cast<char>(c);
    } else {
      out += fmt::format("\\x{:02x}", c);
    }
  }
  out += quote;
  return out;
}

namespace detail {

namespace {

// Reading chunks no frame uses any more, for the next reads. Frames are released on the
// thread that handles them and chunks taken on the reader's, hence the lock (once per
// chunk, never per frame). Never destroyed: frames may outlive static destruction.
struct ChunkPool {
  static constexpr std::size_t KEEP = 8;
  ChunkPool() { spare.reserve(KEEP); }
  std::mutex mu;
  std::vector<FrameChunk*> spare;
};

ChunkPool& pool() {
  static ChunkPool* const p = new ChunkPool;
  return *p;
}

}  // namespace

FrameChunk* FrameChunk::make(std::size_t capacity, std::uint32_t refs) {
  FrameChunk* c = nullptr;
  if (capacity <= STANDARD && capacity > STANDARD / 2) {
    capacity = STANDARD;
    ChunkPool& p = pool();
    std::lock_guard lock(p.mu);
    if (!p.spare.empty()) {
      c = p.spare.back();
      p.spare.pop_back();
    }
  }
  if (!c) c = static_cast<FrameChunk*>(::operator new(sizeof(FrameChunk) + capacity));
  c->refs = refs;
  c->capacity = static_cast<std::uint32_t>(capacity);
  return c;
}

void FrameChunk::release(FrameChunk* c) noexcept {
  if (c->capacity == STANDARD) {
    ChunkPool& p = pool();
    std::lock_guard lock(p.mu);
    if (p.spare.size() < ChunkPool::KEEP) {
      p.spare.push_back(c);  // the vector's room is reserved: this never allocates
      return;
    }
  }
  ::operator delete(c);
}

namespace {

// The error for a whole header at `h` (offset `at`) that no frame can start with. Kept out
// of the cutting loop so that the loop's values stay in registers.
[[noreturn, gnu::noinline, gnu::cold]] void bad_header(const std::uint8_t* h, std::size_t at) {
  if (core::load_u16(h) != MAGIC_WORD) {
    throw core::DecodeError(fmt::format("not QK-framed data at offset {}: {}", at, byte_literal({h, 4})));
  }
  throw core::DecodeError(fmt::format("bad QK frame length {} at offset {}", core::load_u16(h + 2), at));
}

}  // namespace

std::size_t cut_chunk(FrameChunk* chunk, std::size_t n, std::vector<QKFrame>& out, std::size_t most) {
  const std::uint8_t* const p = chunk->bytes();
  const std::uint8_t* const stop = p + n;
  const std::uint8_t* h = p;
  const std::size_t first = out.size();
  // Room for as many frames as a typical read holds (the reserve is grown as it fills).
  out.reserve(first + std::min<std::size_t>({n / 32 + 1, 4096, most}));
  try {
    while (static_cast<std::size_t>(stop - h) >= HEADER_LEN && out.size() - first < most) {
      const std::uint32_t lead = core::load_u32(h);  // the magic, then the length
      const std::size_t length = lead >> 16;
      // A length below 8 would put the next frame inside this frame's own header.
      if ((lead & 0xFFFFu) != MAGIC_WORD || length < 8) [[unlikely]]
        bad_header(h, static_cast<std::size_t>(h - p));
      if (static_cast<std::size_t>(stop - h) < 4 + length) break;
      out.emplace_back(core::load_u32(h + 4), core::load_u16(h + 8), core::load_u16(h + 10), chunk,
                       h + HEADER_LEN, static_cast<std::uint32_t>(length - 8));
      h += 4 + length;
    }
  } catch (...) {
    // The frames cut so far go with the error; count them first so that their release
    // leaves the count as it was.
    chunk->refs += static_cast<std::uint32_t>(out.size() - first);
    out.erase(out.begin() + static_cast<std::ptrdiff_t>(first), out.end());
    throw;
  }
  chunk->refs += static_cast<std::uint32_t>(out.size() - first);
  return static_cast<std::size_t>(h - p);
}

}  // namespace detail

namespace {

// The bytes of `buf`'s first `most` whole frames (all of `buf` when `most` is unbounded), up
// to and with the header of one no frame can start with, for the cut to find it.
std::size_t span_of(core::ByteView buf, std::size_t most) {
  if (most == std::numeric_limits<std::size_t>::max()) return buf.size();
  std::size_t at = 0;
  for (std::size_t n = 0; n < most && buf.size() - at >= HEADER_LEN; ++n) {
    const std::uint32_t lead = core::load_u32(buf.data() + at);
    const std::size_t length = lead >> 16;
    if ((lead & 0xFFFFu) != MAGIC_WORD || length < 8) return at + HEADER_LEN;
    if (buf.size() - at < 4 + length) break;
    at += 4 + length;
  }
  return at;
}

}  // namespace

std::size_t cut_frames(core::ByteView buf, std::vector<QKFrame>& out, std::size_t most) {
  // Only the bytes of the frames cut are copied: a few frames cut from a long buffer hold
  // a chunk of their own size, not the buffer's.
  const std::size_t span = span_of(buf, most);
  if (span < HEADER_LEN) return 0;
  detail::FrameChunk* chunk = detail::FrameChunk::make(span);
  std::memcpy(chunk->bytes(), buf.data(), span);
  std::size_t used = 0;
  try {
    used = detail::cut_chunk(chunk, span, out, most);
  } catch (...) {
    detail::FrameChunk::drop(chunk);
    throw;
  }
  detail::FrameChunk::drop(chunk);
  return used;
}

FrameReader::~FrameReader() {
  if (chunk_) detail::FrameChunk::drop(chunk_);
}

std::span<std::uint8_t> FrameReader::space() {
  if (!chunk_ || chunk_->capacity - filled_ < READ_SIZE) {
    detail::FrameChunk* next = detail::FrameChunk::make(filled_ + READ_SIZE);
    if (filled_ != 0) std::memcpy(next->bytes(), chunk_->bytes(), filled_);
    if (chunk_) detail::FrameChunk::drop(chunk_);
    chunk_ = next;
  }
  return {chunk_->bytes() + filled_, chunk_->capacity - filled_};
}

void FrameReader::commit(std::size_t n, std::vector<QKFrame>& out) {
  filled_ += n;
  if (filled_ < HEADER_LEN) return;
  detail::FrameChunk* from = chunk_;
  if (filled_ < chunk_->capacity / 2) {
    // A small read: its frames get a chunk of their own size, this one stays for reading.
    from = detail::FrameChunk::make(filled_);
    std::memcpy(from->bytes(), chunk_->bytes(), filled_);
  }
  std::size_t used = 0;
  try {
    used = detail::cut_chunk(from, filled_, out);
  } catch (...) {
    if (from != chunk_) detail::FrameChunk::drop(from);
    throw;
  }
  const std::size_t rest = filled_ - used;
  if (from != chunk_) {
    detail::FrameChunk::drop(from);
    if (used != 0) std::memmove(chunk_->bytes(), chunk_->bytes() + used, rest);
  } else if (chunk_->refs > 1) {
    // The frames keep this chunk: the rest moves to a new one now, so that the reader
    // never touches a chunk once its frames have been handed on.
    detail::FrameChunk* next = detail::FrameChunk::make(rest + READ_SIZE);
    std::memcpy(next->bytes(), chunk_->bytes() + used, rest);
    detail::FrameChunk::drop(chunk_);
    chunk_ = next;
  } else if (used != 0) {
    std::memmove(chunk_->bytes(), chunk_->bytes() + used, rest);
  }
  filled_ = rest;
}

ParsedFrames parse_frames(core::ByteView buf) {
  ParsedFrames result;
  const std::size_t used = cut_frames(buf, result.frames);
  result.leftover.assign(buf.begin() + static_cast<std::ptrdiff_t>(used), buf.end());
  return result;
}

}  // namespace ks2::proto
