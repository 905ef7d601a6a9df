// UTF-8 text and Unicode rules. Where the game counts characters (limits, cuts,
// Backspace, ellipsis) it counts code points, never bytes. Case mapping, white space
// and general categories come from ICU.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::core::text {

// True when `s` is well-formed UTF-8 (no overlongs, no surrogates, nothing past U+10FFFF).
bool valid_utf8(std::string_view s);

// Decodes `s`; ill-formed sequences become U+FFFD, one per maximal bad subpart.
std::u32string to_u32(std::string_view s);
std::string from_u32(std::u32string_view s);
std::string from_code_point(char32_t c);
// `s` itself when it is well-formed; otherwise a copy with every ill-formed sequence
// replaced by U+FFFD, as `to_u32` decodes it.
std::string to_valid_utf8(std::string_view s);
// `s` with every ill-formed sequence left out (the well-formed code points keep their order).
std::string drop_invalid_utf8(std::string_view s);

// Number of code points (ill-formed bytes count one each).
std::size_t length(std::string_view s);
// The first `n` code points.
std::string prefix(std::string_view s, std::size_t n);
// Code points [start, start + n).
std::string substr(std::string_view s, std::size_t start, std::size_t n = std::string::npos);
// Drops the last code point (Backspace).
std::string drop_last(std::string_view s);
// The longest prefix of at most `max_bytes` bytes that does not split a character.
std::string_view cut_bytes(std::string_view s, std::size_t max_bytes);

// White space as the text rules count it: Unicode White_Space plus the information
// separators U+001C to U+001F.
bool is_space(char32_t c);
// `s` without white space at both ends / the start / the end.
std::string strip(std::string_view s);
std::string lstrip(std::string_view s);
std::string rstrip(std::string_view s);
// Splits at runs of white space, dropping empty pieces.
std::vector<std::string> split_ws(std::string_view s);
// Splits at every occurrence of `sep` (which must not be empty), keeping empty pieces.
std::vector<std::string> split(std::string_view s, std::string_view sep);

// Full Unicode case mapping (language-neutral).
std::string lower(std::string_view s);
std::string upper(std::string_view s);

// ASCII-only case mapping, for protocol keys and file names.
std::string ascii_lower(std::string_view s);
bool iequals_ascii(std::string_view a, std::string_view b);

// The Unicode general category of `c` as its two-letter name ("Lu", "Nd", "Zs", "Cn" ...).
std::string_view category(char32_t c);
bool is_alpha(char32_t c);
bool is_digit(char32_t c);    // decimal digit (Nd)
bool is_numeric(char32_t c);  // any numeric type: decimal, digit or numeric, in any script
// The value 0 to 9 of a decimal digit (any script), -1 for any other character.
int digit_value(char32_t c);
bool is_printable(char32_t c);  // not in the categories C* and Z* other than the plain space

bool starts_with(std::string_view s, std::string_view prefix);
bool ends_with(std::string_view s, std::string_view suffix);
std::string replace_all(std::string_view s, std::string_view from, std::string_view to);
std::string join(const std::vector<std::string>& parts, std::string_view sep);

// True for a character of a script written without blanks between words (Han, kana,
// Thai, Lao, Khmer, Myanmar) and for the wide punctuation that goes with them.
bool writes_words_together(char32_t c);
// Two pieces of running text joined as words: one blank between them, except where the
// last character of `a` and the first of `b` both write words together. An empty piece
// gives the other unchanged.
std::string join_words(std::string_view a, std::string_view b);

// Lower-case hexadecimal text of raw bytes.
std::string hex(std::string_view bytes);
// The raw bytes of hexadecimal text (either case, an even number of digits, nothing else);
// nothing when the text is not that.
std::optional<std::string> unhex(std::string_view digits);

// A whole number in decimal with a comma between each group of three digits counted from
// the right ("1,234,567", "-1,000", "999").
std::string grouped(std::int64_t n);

}  // namespace ks2::core::text
