/*
 * Measures, codes and judges character names, and works out which names are in use and when a
 * character may rename again. Names are walked one code point at a time, and gbk_of gives each
 * one's bytes both to byte_len and to encode, so the length a rule measures is the length the wire
 * field needs. Comparisons go through fold: refusal matches the fold against the word lists, and
 * taken matches it against a list such as the one in_use gathers. The time-based rules take the
 * caller's time, or the system clock when none is given.
 */
#include "rules/charnames.h"

#include <chrono>
#include <cmath>

#include "core/arith.h"
#include "core/codec.h"
#include "core/error.h"
#include "core/text.h"
#include "rules/chat/filter.h"
#include "rules/common/table_value.h"

namespace ks2::rules::charnames {

namespace {

// U+4E00 to U+9FA5, the range of the name's shape (design name: _HANZI).
bool hanzi_cp(char32_t c) {
  return c >= 0x4E00 && c <= 0x9FA5;
}
bool ascii_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}
bool ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}
bool separator(char32_t c) {
  // The range test comes first because the cast keeps only the low byte: U+0120 would otherwise
  // turn into 0x20 and pass as a space.
  return c < 0x80 && SEPARATORS.find(static_cast<char>(c)) != std::string_view::npos;
}
bool banned(char32_t c) {
  for (char32_t b : BANNED_CHARS) {
    if (b == c) return true;
  }
  return false;
}

// One character's GBK bytes; "?" when GBK cannot code it.
std::string gbk_of(char32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return core::codec::to_gbk(core::text::from_code_point(c), core::codec::Errors::Replace);
}

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

// A record's number field: missing or empty reads as `fallback`; anything else that is
// no number is the store's error.
double number_field(const core::Json& map, const char* key, double fallback) {
  // A map that is no object gives the fallback too, so callers may pass a bare value without
  // checking it first.
  if (!map.is_object()) return fallback;
  auto it = map.find(key);
  if (it == map.end() || it->is_null()) return fallback;
  if (it->is_string() && it->get<std::string>().empty()) return fallback;
  if (auto d = table_value::real(*it, {.booleans = true})) return *d;
  throw core::ValueError(std::string("character record field '") + key + "' is not a number");
}

std::string name_text(const core::Json& v) {
  if (v.is_null()) return {};
  if (v.is_string()) return v.get<std::string>();
  // A name stored as something other than text is compared by its compact JSON form, so the number
  // 123 reads as "123".
  return core::dump_json(v, {.indent = -1, .ascii = false});
}

}  // namespace

bool is_hanzi(std::string_view ch) {
  std::u32string c = core::text::to_u32(ch);
  return c.size() == 1 && core::text::valid_utf8(ch) && hanzi_cp(c[0]);
}

std::size_t byte_len(std::string_view name) {
  std::size_t n = 0;
  for (char32_t c : core::text::to_u32(name)) n += gbk_of(c).size();
  return n;
}

core::Bytes encode(std::string_view name, std::size_t width, bool nul) {
  // With `nul` on, a width of 16 leaves room for 15 bytes. Width 0 is handled apart because width
  // - 1 would wrap round to a huge unsigned value.
  std::size_t room = nul ? (width == 0 ? 0 : width - 1) : width;
  core::Bytes out;
  out.reserve(width);
  for (char32_t c : core::text::to_u32(name)) {
    std::string b = gbk_of(c);
    // Stops at the first character that does not fit, so the field holds a prefix of the name.
    // With 14 of 15 bytes used, a two-byte character ends the loop, even if a one-byte character
    // follows it.
    if (out.size() + b.size() > room) break;
    out.insert(out.end(), b.begin(), b.end());
  }
  out.resize(width, 0);
  return out;
}

std::string decode(core::ByteView raw) {
  std::string_view bytes = core::as_chars(raw);
  std::size_t nul = bytes.find('\0');
  // A field with no NUL is read to its end, which a 15-byte name in a 15-byte field relies on.
  if (nul != std::string_view::npos) bytes = bytes.substr(0, nul);
  return core::codec::from_gbk(bytes, core::codec::Errors::Replace);
}

// Judges the one character and the new length, not the shape: "Ab-" must be accepted on the way to
// "Ab-c", and has_shape refuses it if typing stops there.
bool typable(std::string_view name, std::string_view ch) {
  if (!core::text::valid_utf8(ch)) return false;
  std::u32string c = core::text::to_u32(ch);
  if (c.size() != 1) return false;
  char32_t x = c[0];
  if (!(ascii_letter(x) || ascii_digit(x) || separator(x) || is_hanzi(ch))) return false;
  if (banned(x)) return false;
  return byte_len(std::string(name) + std::string(ch)) <= NAME_MAX_BYTES;
}

// The name's shape, scanned by hand (design name: _SHAPE, the pattern it stands for:
// a letter or Chinese character first, then letters, digits and Chinese characters, each
// separator right before one of them).
bool has_shape(std::string_view name) {
  if (!core::text::valid_utf8(name)) return false;
  std::u32string s = core::text::to_u32(name);
  if (s.empty() || !(ascii_letter(s[0]) || hanzi_cp(s[0]))) return false;
  for (std::size_t i = 1; i < s.size(); ++i) {
    char32_t c = s[i];
    bool word = ascii_letter(c) || ascii_digit(c) || hanzi_cp(c);
    if (word) continue;
    if (!separator(c)) return false;
    // A separator stands only right before a letter, digit or Chinese character.
    if (i + 1 >= s.size()) return false;
    char32_t next = s[i + 1];
    if (!(ascii_letter(next) || ascii_digit(next) || hanzi_cp(next))) return false;
  }
  return true;
}

std::string fold(std::string_view name) {
  std::string lower = core::text::lower(name);
  std::string out;
  out.reserve(lower.size());
  for (char c : lower) {
    // Dropping single bytes cannot split a character, since the separators are ASCII and every
    // byte of a longer UTF-8 character is 0x80 or above. "Ab-C d" becomes "abcd".
    if (SEPARATORS.find(c) == std::string_view::npos) out += c;
  }
  return out;
}

bool folds_to(std::string_view name, std::string_view folded) {
  // An ASCII character lowers to itself or its small letter whatever stands beside it, so
  // the fold of an ASCII name is read off byte by byte; any other name is folded whole.
  std::size_t at = 0;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return fold(name) == folded;
    if (SEPARATORS.find(c) != std::string_view::npos) continue;
    const char small = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    // The size test must come before the index, as `name` may fold to more than `folded` holds.
    if (at == folded.size() || folded[at] != small) return false;
    ++at;
  }
  // Leftover bytes mean no match: "A-b" against "abc" ends with `at` at 2 of 3.
  return at == folded.size();
}

std::optional<std::string> refusal(std::string_view name) {
  std::size_t len = byte_len(name);
  // Length and shape are tested first, so a name that breaks them gets SHAPE_LINE even if it also
  // holds a forbidden word.
  if (len < NAME_MIN_BYTES || len > NAME_MAX_BYTES || !has_shape(name)) return std::string(SHAPE_LINE);
  for (char32_t c : core::text::to_u32(name)) {
    if (banned(c)) return std::string(NOT_ALLOWED_LINE);
  }
  std::string folded = fold(name);
  for (auto r : RESERVED) {
    // Reserved names must match the whole fold, while the staff words below match anywhere in it.
    // "G-M" folds to "gm" and is refused here, "Gmx" is not; "Admin-1" folds to "admin1" and is
    // caught by "admin".
    if (folded == r) return std::string(NOT_ALLOWED_LINE);
  }
  for (auto w : STAFF_WORDS) {
    if (folded.find(w) != std::string::npos) return std::string(NOT_ALLOWED_LINE);
  }
  for (auto w : CJK_STAFF_WORDS) {
    if (folded.find(w) != std::string::npos) return std::string(NOT_ALLOWED_LINE);
  }
  // The word filter's check runs guarded: a failure lets the name pass.
  try {
    if (folded == fold(DEVELOPER_NAME) || chat::name_has_slur(name)) return std::string(NOT_ALLOWED_LINE);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return std::nullopt;
}

bool taken(std::string_view name, const std::vector<std::string>& existing) {
  std::string folded = fold(name);
  for (const auto& e : existing) {
    if (folds_to(e, folded)) return true;
  }
  return false;
}

std::vector<std::string> in_use(const core::Json& records, std::optional<std::int64_t> except_id,
                                std::optional<double> now) {
  double t = now ? *now : now_seconds();
  std::vector<std::string> out;
  if (!records.is_array()) return out;
  for (const auto& rec : records) {
    if (except_id) {
      // The id is read only when someone is to be left out. A record without one counts as -1 and
      // so stays in the list for any other `except_id`.
      double id = number_field(rec, "id", -1);
      if (core::trunc_to<std::int64_t>(id) == *except_id) continue;
    }
    std::string name;
    if (rec.is_object()) {
      if (auto it = rec.find("name"); it != rec.end()) name = name_text(*it);
    }
    // A record with no name still adds an empty string, which only a name that folds to nothing
    // would match.
    out.push_back(name);
    if (!rec.is_object()) continue;
    auto rn = rec.find("rename");
    if (rn == rec.end() || !rn->is_object() || rn->empty()) continue;
    auto old = rn->find("old");
    if (old == rn->end() || !old->is_string() || old->get<std::string>().empty()) continue;
    // The hold ends at the very second of `until`, and a missing `until` reads as 0, long past on
    // a real clock.
    if (number_field(*rn, "until", 0) > t) out.push_back(old->get<std::string>());
  }
  return out;
}

std::int64_t cooldown_left(const core::Json& character, std::optional<double> now) {
  double t = now ? *now : now_seconds();
  double at = 0;
  if (character.is_object()) {
    auto rn = character.find("rename");
    if (rn != character.end() && rn->is_object()) at = number_field(*rn, "at", 0);
  }
  // A character never renamed has `at` 0, so on a real clock the result is far below zero and the
  // answer is 0.
  double left = at + static_cast<double>(RENAME_COOLDOWN_DAYS * DAY) - t;
  if (left <= 0) return 0;
  // Part days round up: 30 days are 2592000 seconds, and with 172799 of them left the answer is 2.
  // One second left still gives 1, so 0 is returned only once the wait is over.
  return core::trunc_to<std::int64_t>(std::ceil(left / static_cast<double>(DAY)));
}

}  // namespace ks2::rules::charnames
