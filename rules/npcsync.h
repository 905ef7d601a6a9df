// Content sync on the wire: the message family 0x13 that brings the server's copies of
// the NPC file, a few data files and the language overlays to the client after log-in.
//
// The client offers the digest of the copy it holds (HAVE, HAVE_FILE); the server
// answers that the copy is current (a DATA head with parts 0) or with the whole file as
// one zlib stream cut into parts of CHUNK bytes (DATA, FILE). The Assembler rebuilds a
// file from its parts and hands it on only when its SHA-256 matches. Shared by the
// client and the game server; no connection and no files here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "core/seam.h"
#include "proto/messages.h"

namespace ks2::rules::npcsync {

using proto::OP_CONTENT;  // the numbers are the protocol's (proto/messages.def)
inline constexpr std::uint16_t SUB_HAVE = proto::SUB_CONTENT_HAVE;  // client: the held NPC file's digest
inline constexpr std::uint16_t SUB_DATA = proto::SUB_CONTENT_DATA;  // server: one part of the NPC file
inline constexpr std::uint16_t SUB_HAVE_FILE =
    proto::SUB_CONTENT_HAVE_FILE;  // client: a name and its held digest
inline constexpr std::uint16_t SUB_FILE =
    proto::SUB_CONTENT_FILE;  // server: a name and one part of that file

// The named files the sync carries besides the language overlays.
inline constexpr std::array<std::string_view, 4> FILES = {"skill_fx.json", "anim_speed.json",
                                                          "status_fx.json", "wednesday_questions.json"};
// Bytes of compressed data in one part.
inline constexpr std::size_t CHUNK = 60000;
// The DATA head: u16 part, u16 parts, 32 digest bytes (design name: _HEAD).
inline constexpr std::size_t HEAD_LEN = 36;

// What a receiving assembler will hold, so that a hostile server cannot exhaust memory:
// part numbers below MAX_PARTS, at most MAX_PACKED bytes of collected data, and a file of
// at most MAX_FILE bytes once inflated.
inline constexpr std::size_t MAX_PARTS = 1024;
inline constexpr std::size_t MAX_PACKED = 32u << 20;
inline constexpr std::size_t MAX_FILE = 64u << 20;
// What the assemblers of one budget inflate together (every name of one connection),
// counted whatever became of each stream: a stream inflates about a thousand times its
// size, so a few megabytes of parts sent for many names, or the same answer sent again
// and again, would otherwise make gigabytes. A stream that would pass it is refused. Twice
// MAX_FILE: room for every file a receiver keeps, and for one sent again.
inline constexpr std::size_t MAX_OUTPUT = 2 * MAX_FILE;

// The name is one of FILES or a language overlay name. The NPC file is not a served name.
bool served(std::string_view name);
// SHA-256 of the file's bytes as 64 lower-case hexadecimal characters.
std::string digest(std::string_view raw);

// HAVE: the held digest (non-ASCII dropped, at most 64 bytes), or nothing.
core::Bytes have_body(std::string_view held);
// The offered digest, or "" unless it is exactly 64 hexadecimal characters (case and
// surrounding white space forgiven).
std::string parse_have(core::ByteView body);
// HAVE_FILE: u8 name length, the ASCII name, a HAVE body. Throws core::ValueError for a
// name that is not ASCII or longer than 255 bytes.
core::Bytes have_file_body(std::string_view name, std::string_view held);
// (name, digest); both empty for an empty body or a name that is not served.
std::pair<std::string, std::string> parse_have_file(core::ByteView body);

// DATA bodies answering an offer for `raw`: one head with parts 0 when `current`, else
// the zlib stream (level 9) cut into CHUNK-byte parts.
std::vector<core::Bytes> data_bodies(std::string_view raw, bool current);
// The same as FILE bodies: the length byte and the name before each DATA body.
std::vector<core::Bytes> file_bodies(std::string_view name, std::string_view raw, bool current);
// (name, DATA body); both empty for an empty body or a name that is not served.
std::pair<std::string, core::Bytes> split_file(core::ByteView body);

// The bytes that a group of assemblers hold together (every served name of one
// connection): at most MAX_PACKED across all of them, not MAX_PACKED each; and the bytes
// they have inflated so far, at most MAX_OUTPUT, never given back.
struct SharedBudget {
  std::size_t held = 0;
  std::size_t inflated = 0;
};

// Rebuilds one answer stream on the receiving side.
class Assembler {
 public:
  // An assembler with a budget of its own, or one that shares `budget` with others.
  Assembler() : budget_(std::make_shared<SharedBudget>()) {}
  explicit Assembler(std::shared_ptr<SharedBudget> budget) : budget_(std::move(budget)) {}
  Assembler(Assembler&& other) noexcept;
  Assembler& operator=(Assembler&& other) noexcept;
  Assembler(const Assembler&) = delete;
  Assembler& operator=(const Assembler&) = delete;
  ~Assembler();

  struct Result {
    enum class Kind { Current, File };
    Kind kind;
    // Current: the server's digest (64 hexadecimal characters). File: the file's bytes.
    std::string value;
  };

  // Takes one DATA body. Nothing while the file is incomplete or for a frame that does
  // not add up; Current for a head with parts 0 (and the collection is dropped); File
  // when the last missing part has arrived, the stream inflates and its digest matches.
  std::optional<Result> feed(core::ByteView body);
  // Why the last collection was dropped without a file (a part number past the bound,
  // more bytes than the budget, a part missing, a stream that does not inflate within
  // MAX_FILE or within what is left of MAX_OUTPUT, a digest that does not match), once;
  // nothing when none was since the last look. The receiving side says it, so that a
  // refused file leaves one line.
  std::optional<std::string> take_refusal() { return std::exchange(refusal_, std::nullopt); }

  KS2_TEST_SEAM std::size_t held_parts() const { return parts_.size(); }
  KS2_TEST_SEAM std::size_t held_bytes() const { return held_bytes_; }

 private:
  void reset();

  std::map<std::uint16_t, core::Bytes> parts_;
  std::size_t held_bytes_ = 0;
  std::shared_ptr<SharedBudget> budget_;
  std::optional<std::string> refusal_;
};

namespace testing {
// The server's shared map of compressed streams (by digest), at most 16 entries.
std::size_t packed_size();
void clear_packed();
}  // namespace testing

}  // namespace ks2::rules::npcsync
