// The marriage family's wire bodies as the client reads and writes them (family 0x03):
//
//   0xBB MARRY      client -> server   u32 npc id
//   0xBC RESULT     server -> client   parse_result / result_body
//   0xBD CELEBRATE  client -> server   u32 npc id
//   0xBE WEDDING    server -> client   parse_wedding / wedding_body
//   0xBF SPOUSE     server -> client   parse_spouse / spouse_body
//   0xC0 DIVORCE    client -> server   divorce_body
//
// Little-endian; names are the 16-byte name field of rules/charnames (its writer and reader
// are the design's `_name` and `_unname`), read from as many of their bytes as the body
// holds. A body too short for its leading u32 throws core::DecodeError. Pure: any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/bytes.h"

namespace ks2::rules::marriage {

inline constexpr std::size_t NAME_WIDTH = 16;
inline constexpr std::uint32_t DIVORCE_ONE_SIDED = 0;
inline constexpr std::uint32_t DIVORCE_MUTUAL = 1;
inline constexpr std::uint32_t CELEBRATE_SECONDS = 600;

struct Result {
  std::uint32_t code = 0;
  std::uint32_t partner_id = 0;
  std::string partner_name;
  friend bool operator==(const Result&, const Result&) = default;
};

struct Wedding {
  std::uint32_t left = 0;  // seconds the celebration has left; 0: none
  std::string a, b;        // the couple
  friend bool operator==(const Wedding&, const Wedding&) = default;
};

// Throws under 8 bytes; the name is empty under 24.
Result parse_result(core::ByteView body);
// Throws under 4 bytes; the name is empty under 20.
std::pair<std::uint32_t, std::string> parse_spouse(core::ByteView body);
// Throws under 4 bytes.
Wedding parse_wedding(core::ByteView body);

// The divorce request as its codec writes it (proto/requests/world.h), which the server reads
// it by.
core::Bytes divorce_body(std::uint32_t npc_id, std::uint32_t kind);

// The server's pushes, for the development server and the tests.
core::Bytes result_body(const Result& result);
core::Bytes spouse_body(std::uint32_t spouse_id, std::string_view name);
core::Bytes wedding_body(const Wedding& wedding);
// A celebration with `seconds_left` (a negative count is written as 0).
core::Bytes wedding_body(std::int64_t seconds_left, std::string_view a, std::string_view b);

}  // namespace ks2::rules::marriage
