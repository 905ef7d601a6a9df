/*
 * Walks UTF-8 text with ICU's U8_NEXT and U8_PREV macros and builds counting, cutting, trimming,
 * splitting and case rules on those walks. Most forward loops go through next_cp, which moves a
 * byte offset past one code point and yields U+FFFD for an ill-formed sequence, so they advance on
 * any bytes. Counts of code points become byte offsets through offset_of before slicing, so slices
 * keep the source bytes, ill-formed ones included. Nothing is kept between calls. The view from
 * cut_bytes points into the caller's bytes, which must outlive it.
 */
#include "core/text.h"

#include <unicode/locid.h>
#include <unicode/ucasemap.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>

namespace ks2::core::text {

namespace {

// Decodes one code point at s[i], advancing i; returns U+FFFD for an ill-formed sequence.
char32_t next_cp(std::string_view s, std::size_t& i) {
  UChar32 c;
  int32_t idx = static_cast<int32_t>(i);
  // U8_NEXT reads the first byte without a bounds check, so callers must keep i below s.size(). It
  // leaves c negative for an ill-formed sequence but still advances.
  U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, static_cast<int32_t>(s.size()), c);
  i = static_cast<std::size_t>(idx);
  return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

// Byte offset of the start of code point number n (or s.size()).
std::size_t offset_of(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  // The size test ends the walk early, so an n past the last code point gives s.size() and the
  // slices built on it come out short or empty.
  while (n > 0 && i < s.size()) {
    next_cp(s, i);
    --n;
  }
  return i;
}

}  // namespace

bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    int32_t idx = static_cast<int32_t>(i);
    // The macro is used directly because next_cp would hide the error: a U+FFFD really present in
    // the text looks the same as a replaced sequence.
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, static_cast<int32_t>(s.size()), c);
    if (c < 0) return false;
    i = static_cast<std::size_t>(idx);
  }
  return true;
}

std::u32string to_u32(std::string_view s) {
  std::u32string out;
  // A code point takes at least one byte, so the byte count is an upper bound.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) out.push_back(next_cp(s, i));
  return out;
}

std::string from_code_point(char32_t c) {
  std::string out;
  // Surrogates and values past U+10FFFF have no UTF-8 form. Replacing them first keeps the
  // branches below to one to four bytes and the output well-formed.
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    // U+20AC, for example, gives 0xE0|0x2, 0x80|0x02 and 0x80|0x2C, which is E2 82 AC.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  return out;
}

std::string to_valid_utf8(std::string_view s) {
  if (valid_utf8(s)) return std::string(s);
  // The result can be longer than the input, since U+FFFD takes three bytes and may stand for a
  // single bad byte.
  return from_u32(to_u32(s));
}

std::string drop_invalid_utf8(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    UChar32 c;
    int32_t idx = static_cast<int32_t>(i);
    U8_NEXT(reinterpret_cast<const uint8_t*>(s.data()), idx, static_cast<int32_t>(s.size()), c);
    // Copies the source bytes from i to idx, so nothing is re-encoded; an ill-formed sequence is
    // stepped over.
    if (c >= 0) out.append(s.substr(i, static_cast<std::size_t>(idx) - i));
    i = static_cast<std::size_t>(idx);
  }
  return out;
}

std::string from_u32(std::u32string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char32_t c : s) out += from_code_point(c);
  return out;
}

std::size_t length(std::string_view s) {
  std::size_t n = 0, i = 0;
  while (i < s.size()) {
    next_cp(s, i);
    ++n;
  }
  return n;
}

std::string prefix(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, offset_of(s, n)));
}

std::string substr(std::string_view s, std::size_t start, std::size_t n) {
  std::size_t a = offset_of(s, start);
  std::string_view rest = s.substr(a);
  // The second offset is counted within rest, not s. For "aéb" with start 1 and n 1, a is 1, rest
  // is "éb", its offset is 2 and the result is "é".
  return std::string(rest.substr(0, n == std::string::npos ? rest.size() : offset_of(rest, n)));
}

std::string drop_last(std::string_view s) {
  if (s.empty()) return {};
  int32_t i = static_cast<int32_t>(s.size());
  UChar32 c;
  // U8_PREV needs i above 0, hence the early return for empty text. It moves i back to where the
  // last code point starts.
  U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
  (void)c;
  return std::string(s.substr(0, static_cast<std::size_t>(i)));
}

std::string_view cut_bytes(std::string_view s, std::size_t max_bytes) {
  if (s.size() <= max_bytes) return s;
  std::size_t i = 0, last = 0;
  while (i < s.size()) {
    std::size_t j = i;
    next_cp(s, j);
    // Only code points that end within the limit are kept. "aé" is three bytes, so with max_bytes
    // 2 the "é" would end at 3 and the cut falls back to 1, giving "a".
    if (j > max_bytes) break;
    i = j;
    last = i;
  }
  return s.substr(0, last);
}

bool is_space(char32_t c) {
  return (c >= 0x1C && c <= 0x1F) || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

std::string lstrip(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t j = i;
    // The offset moves on only after white space, so i stays at the start of the first character
    // to keep. An ill-formed sequence reads as U+FFFD and ends the trimming.
    if (!is_space(next_cp(s, j))) break;
    i = j;
  }
  return std::string(s.substr(i));
}

std::string rstrip(std::string_view s) {
  int32_t end = static_cast<int32_t>(s.size());
  while (end > 0) {
    int32_t i = end;
    UChar32 c;
    U8_PREV(reinterpret_cast<const uint8_t*>(s.data()), 0, i, c);
    // An ill-formed tail counts as text and stops the trimming; c is tested before the cast
    // because it is negative then.
    if (c < 0 || !is_space(static_cast<char32_t>(c))) break;
    end = i;
  }
  return std::string(s.substr(0, static_cast<std::size_t>(end)));
}

std::string strip(std::string_view s) {
  return rstrip(lstrip(s));
}

std::vector<std::string> split_ws(std::string_view s) {
  std::vector<std::string> out;
  std::size_t i = 0, start = 0;
  bool in_word = false;
  while (i < s.size()) {
    std::size_t j = i;
    bool sp = is_space(next_cp(s, j));
    if (sp && in_word) {
      out.emplace_back(s.substr(start, i - start));
      in_word = false;
    } else if (!sp && !in_word) {
      start = i;
      in_word = true;
    }
    i = j;
  }
  // A word is stored when the space after it is met, so one that runs to the end of the text has
  // to be added here.
  if (in_word) out.emplace_back(s.substr(start));
  return out;
}

std::vector<std::string> split(std::string_view s, std::string_view sep) {
  std::vector<std::string> out;
  // An empty separator would be found at start again and again without moving on, so the whole
  // text is returned as one piece.
  if (sep.empty()) {
    out.emplace_back(s);
    return out;
  }
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      // The rest is added even when empty: "a," gives "a" and "", and empty text gives one empty
      // piece.
      out.emplace_back(s.substr(start));
      return out;
    }
    out.emplace_back(s.substr(start, at - start));
    start = at + sep.size();
  }
}

namespace {
std::string icu_case(std::string_view s, bool up) {
  // An ASCII letter has one small and one capital form whatever stands beside it, and
  // every other ASCII character keeps its own: ASCII text needs no trip through ICU.
  if (std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    std::string out(s);
    const char from = up ? 'a' : 'A', to = up ? 'A' : 'a';
    for (char& c : out)
      if (c >= from && c <= from + 25) c = static_cast<char>(c - from + to);
    return out;
  }
  icu::UnicodeString u =
      icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
  // The root locale keeps the result independent of the machine's language, such as the Turkish
  // rules for i. Full mapping can change the length: "ß" becomes "SS".
  if (up) {
    u.toUpper(icu::Locale::getRoot());
  } else {
    u.toLower(icu::Locale::getRoot());
  }
  std::string out;
  u.toUTF8String(out);
  return out;
}
}  // namespace

std::string lower(std::string_view s) {
  return icu_case(s, false);
}
std::string upper(std::string_view s) {
  return icu_case(s, true);
}
std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
  // Bytes outside A to Z must match exactly, so accented letters that differ in case compare
  // unequal.
  return a.size() == b.size() && ascii_lower(a) == ascii_lower(b);
}

std::string_view category(char32_t c) {
  // The order must follow ICU's UCharCategory values, because u_charType is used as the index: 0
  // is "Cn", 1 is "Lu", 9 is "Nd".
  static constexpr std::array<std::string_view, U_CHAR_CATEGORY_COUNT> names = {
      "Cn", "Lu", "Ll", "Lt", "Lm", "Lo", "Mn", "Me", "Mc", "Nd", "Nl", "No", "Zs", "Zl", "Zp",
      "Cc", "Cf", "Co", "Cs", "Pd", "Ps", "Pe", "Pc", "Po", "Sm", "Sc", "Sk", "So", "Pi", "Pf"};
  const int t = u_charType(static_cast<UChar32>(c));
  return (t >= 0 && t < U_CHAR_CATEGORY_COUNT) ? names[static_cast<std::size_t>(t)] : "Cn";
}

bool is_alpha(char32_t c) {
  // Covers Lu, Ll, Lt, Lm and Lo; combining marks (M*) and letter-like numbers (Nl) are not
  // letters here.
  return category(c)[0] == 'L';
}

bool writes_words_together(char32_t c) {
  UErrorCode err = U_ZERO_ERROR;
  UScriptCode script = uscript_getScript(static_cast<UChar32>(c), &err);
  if (U_FAILURE(err)) return false;
  switch (script) {
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_THAI:
    case USCRIPT_LAO:
    case USCRIPT_KHMER:
    case USCRIPT_MYANMAR:
      return true;
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED: {
      // Common and inherited characters belong to no single script, so width decides: the
      // ideographic full stop U+3002 is wide and counts, an ASCII full stop does not.
      auto width = static_cast<UEastAsianWidth>(
          u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH));
      return width == U_EA_WIDE || width == U_EA_FULLWIDTH;
    }
    default:
      return false;
  }
}

std::string join_words(std::string_view a, std::string_view b) {
  if (a.empty()) return std::string(b);
  if (b.empty()) return std::string(a);
  std::u32string left = to_u32(a), right = to_u32(b);
  // Both neighbours must qualify: "你好" and "世界" join directly, while "HP" and "你好" get a blank.
  bool together = !left.empty() && !right.empty() && writes_words_together(left.back()) &&
                  writes_words_together(right.front());
  std::string out(a);
  if (!together) out += ' ';
  out += b;
  return out;
}
bool is_digit(char32_t c) {
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}
bool is_numeric(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
int digit_value(char32_t c) {
  return is_digit(c) ? u_charDigitValue(static_cast<UChar32>(c)) : -1;
}
bool is_printable(char32_t c) {
  // The plain space is in Zs, so it has to be accepted before the category test would refuse it.
  if (c == U' ') return true;
  char k = category(c)[0];
  return k != 'C' && k != 'Z';
}

bool starts_with(std::string_view s, std::string_view p) {
  // substr clamps to the text's end, so a prefix longer than s simply compares unequal.
  return s.substr(0, p.size()) == p;
}
bool ends_with(std::string_view s, std::string_view x) {
  // The size test comes first because the subtraction would wrap for a longer x.
  return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}

std::string replace_all(std::string_view s, std::string_view from, std::string_view to) {
  // An empty pattern would match at the same place forever.
  if (from.empty()) return std::string(s);
  std::string out;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(from, start);
    if (at == std::string_view::npos) break;
    out.append(s.substr(start, at - start));
    out.append(to);
    // The search resumes after the match in s, so inserted text is not searched again: replacing
    // "aa" by "a" in "aaa" gives "aa".
    start = at + from.size();
  }
  out.append(s.substr(start));
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out.append(sep);
    out.append(parts[i]);
  }
  return out;
}

std::string hex(std::string_view bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // Bytes are taken as unsigned so that values from 0x80 up give valid indexes: 0xAF picks digits
  // 10 and 15, "af".
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::optional<std::string> unhex(std::string_view digits) {
  // Makes digits[i + 1] below valid for each pair. Empty text passes and gives an empty string,
  // not nullopt.
  if (digits.size() % 2 != 0) return std::nullopt;
  auto value = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(digits.size() / 2);
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int hi = value(digits[i]);
    const int lo = value(digits[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return out;
}

std::string grouped(std::int64_t n) {
  // The magnitude as unsigned, so that INT64_MIN groups too.
  const bool negative = n < 0;
  // Unsigned subtraction wraps, so INT64_MIN yields 2^63, which a signed negation could not hold.
  const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(m);
  std::string out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) out.push_back('-');
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where the digits still to write are a multiple of three: "1234567" gets one at
    // i = 1 (six left) and i = 4 (three left). The i > 0 test keeps "123456" from starting with
    // one.
    if (i > 0 && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace ks2::core::text
