// The QK frame: the envelope of every message between the client and the game server.
//
// Wire layout (little-endian): "QK", u16 length (8 + body length), u32 ack, u16 subop,
// u16 opcode, then the body. The codec is pure: no input or output, no state between
// calls; the transport and the scripted test server both use it.
#pragma once

#include <cstddef>
#include <cstdint>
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

struct QKFrame {
  std::uint32_t ack = 0;
  std::uint16_t subop = 0;
  std::uint16_t opcode = 0;
  core::Bytes body;

  QKFrame() = default;
  QKFrame(std::uint32_t ack_, std::uint16_t subop_, std::uint16_t opcode_, core::Bytes body_ = {})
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
