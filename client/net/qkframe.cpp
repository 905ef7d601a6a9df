/*
 * Turns QK frames into wire bytes and back. Both build, which first range-checks its wide
 * arguments, and QKFrame::to_bytes end in one encoder, so the header layout is written in one
 * place. In the other direction cut_frames walks a buffer and parse_frames adds a copy of the
 * unread tail. Nothing is kept between calls, so a caller reading a stream must present the
 * unconsumed bytes again, followed by the new ones.
 */
#include "client/net/qkframe.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/error.h"

namespace ks2::client::net {

namespace {

// The length field counts the 8 header bytes after itself plus the body: a 5-byte body gives 13
// and a frame of 17 bytes. The size check comes first because a larger body would wrap the 16-bit
// field.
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

// Looks at the signed 64-bit value before build narrows it: an operation of 0x10003 would
// otherwise go out as 3.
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
  // Double quotes are used only when the bytes hold a single quote and no double one; with both
  // present, single quotes stay and the inner ones are escaped.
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

std::size_t cut_frames(core::ByteView buf, std::vector<QKFrame>& out) {
  const std::size_t n = buf.size();
  const std::uint8_t* p = buf.data();
  std::size_t cursor = 0;
  std::vector<QKFrame> frames;
  // Room for as many frames as a typical read holds (the reserve is grown as it fills).
  frames.reserve(std::min<std::size_t>(n / 32 + 1, 4096));
  // A frame is consumed only when it fits in what is left, so cursor never passes n and the
  // unsigned subtraction cannot wrap.
  while (n - cursor >= HEADER_LEN) {
    const std::uint8_t* h = p + cursor;
    if (h[0] != static_cast<std::uint8_t>(MAGIC[0]) || h[1] != static_cast<std::uint8_t>(MAGIC[1])) {
      throw core::DecodeError(
          fmt::format("not QK-framed data at offset {}: {}", cursor, byte_literal(buf.subspan(cursor, 4))));
    }
    const std::size_t length = core::load_u16(h + 2);
    // A length below 8 would put the next frame inside this frame's own header.
    if (length < 8)
      throw core::DecodeError(fmt::format("bad QK frame length {} at offset {}", length, cursor));
    const std::size_t total = 4 + length;
    // The cursor stays at the start of the incomplete frame, so its header is read again on the
    // next call.
    if (total > n - cursor) break;
    frames.emplace_back(core::load_u32(h + 4), core::load_u16(h + 8), core::load_u16(h + 10),
                        FrameBody(h + HEADER_LEN, total - HEADER_LEN));
    cursor += total;
  }
  // Frames reach out only after the whole walk, which leaves it untouched when a later header
  // throws.
  if (out.empty()) {
    out = std::move(frames);
  } else {
    std::move(frames.begin(), frames.end(), std::back_inserter(out));
  }
  return cursor;
}

ParsedFrames parse_frames(core::ByteView buf) {
  ParsedFrames result;
  const std::size_t used = cut_frames(buf, result.frames);
  result.leftover.assign(buf.begin() + static_cast<std::ptrdiff_t>(used), buf.end());
  return result;
}

}  // namespace ks2::client::net
