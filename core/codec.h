// Legacy text codings: GBK (names on the wire) and Latin-1 (old labels). Everything
// else in the tree is UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ks2::core::codec {

enum class Errors {
  Strict,   // a character (or byte sequence) that does not convert throws ValueError/DecodeError
  Replace,  // it becomes "?" when encoding, U+FFFD when decoding
  Ignore,   // it is dropped
};

// UTF-8 -> GBK (code page 936, with the euro sign at 0x80). Invalid UTF-8 input counts
// as unconvertible.
std::string to_gbk(std::string_view utf8, Errors errors = Errors::Strict);
// Like to_gbk with Errors::Strict, but answers nothing instead of throwing.
std::optional<std::string> try_to_gbk(std::string_view utf8);
// GBK -> UTF-8.
std::string from_gbk(std::string_view gbk, Errors errors = Errors::Replace);

// UTF-8 -> Latin-1 (one byte per code point up to U+00FF).
std::string to_latin1(std::string_view utf8, Errors errors = Errors::Strict);
// Latin-1 -> UTF-8; every byte converts.
std::string from_latin1(std::string_view latin1);

// Code page 437 (the original IBM PC set, the default of ZIP member names) -> UTF-8;
// every byte converts.
std::string from_cp437(std::string_view cp437);

}  // namespace ks2::core::codec
