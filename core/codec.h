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

// UTF-8 -> GBK: the common GBK table (ASCII as itself, every other character as a lead
// byte 0x81-0xFE and a trail byte 0x40-0x7E or 0x80-0xFE). The euro sign, the single
// byte 0x80 and the user-defined (private-use) areas of code page 936 are not GBK.
// Invalid UTF-8 input counts as unconvertible.
std::string to_gbk(std::string_view utf8, Errors errors = Errors::Strict);
// GBK -> UTF-8, position by position: a byte (or lead byte and the byte after it) that
// forms no GBK character is bad for that one byte (U+FFFD with Replace), and decoding
// resumes at the next byte, so a lead byte before an ASCII character gives U+FFFD and
// that character.
std::string from_gbk(std::string_view gbk, Errors errors = Errors::Replace);

// UTF-8 -> Latin-1 (one byte per code point up to U+00FF).
std::string to_latin1(std::string_view utf8, Errors errors = Errors::Strict);
// Latin-1 -> UTF-8; every byte converts.
std::string from_latin1(std::string_view latin1);

// UTF-8 -> ASCII (the wire's text fields: pet and skill names ...). With Replace every
// other character, and every byte of invalid UTF-8, becomes one "?".
std::string to_ascii(std::string_view utf8, Errors errors = Errors::Replace);
// ASCII -> UTF-8: every byte above 0x7F becomes U+FFFD.
std::string from_ascii(std::string_view ascii);

// Code page 437 (the original IBM PC set, the default of ZIP member names) -> UTF-8;
// every byte converts.
std::string from_cp437(std::string_view cp437);

}  // namespace ks2::core::codec
