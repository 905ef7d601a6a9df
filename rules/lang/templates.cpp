#include "rules/lang/templates.h"

#include <re2/re2.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "core/text.h"

namespace ks2::rules::lang {

namespace {

// A slot found in a text: its first byte (the "{") and one past its last (the "}").
struct SlotSpan {
  std::size_t begin;
  std::size_t end;
};

// The next slot at or after `from`: "{", a run without braces, "}" (left to right, no
// overlap).
std::optional<SlotSpan> next_slot(std::string_view s, std::size_t from) {
  std::size_t i = s.find('{', from);
  while (i != std::string_view::npos) {
    const std::size_t j = s.find_first_of("{}", i + 1);
    if (j == std::string_view::npos) return std::nullopt;
    if (s[j] == '}') return SlotSpan{i, j + 1};
    i = j;  // another "{" before any "}": the slot can only start there
  }
  return std::nullopt;
}

// The characters a pattern text escapes: the pattern syntax's own and the white space.
bool escaped_in_pattern(char c) {
  constexpr std::string_view kEscaped("()[]{}?*+-|^$\\.&~# \t\n\r\v\f");
  return kEscaped.find(c) != std::string_view::npos;
}

// The length in bytes of the well-formed UTF-8 sequence at `i`, or 1 for a byte that
// does not start one (each such byte counts as a character of its own).
std::size_t char_length(std::string_view s, std::size_t i) {
  const auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(s[k]); };
  const std::uint8_t c = b(i);
  if (c < 0x80) return 1;
  const std::size_t left = s.size() - i;
  const auto cont = [&](std::size_t k, std::uint8_t lo = 0x80, std::uint8_t hi = 0xBF) {
    return k < left && b(i + k) >= lo && b(i + k) <= hi;
  };
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 1;
  if (c >= 0xE0 && c <= 0xEF) {
    const std::uint8_t lo = c == 0xE0 ? 0xA0 : 0x80;
    const std::uint8_t hi = c == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 1;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    const std::uint8_t lo = c == 0xF0 ? 0x90 : 0x80;
    const std::uint8_t hi = c == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 1;
  }
  return 1;
}

// The character boundaries of a line: every offset of an ASCII line, else the offsets
// reached by stepping character by character from the start.
class Boundaries {
 public:
  explicit Boundaries(std::string_view s) : s_(s) {
    ascii_ = std::all_of(s.begin(), s.end(), [](char c) { return static_cast<std::uint8_t>(c) < 0x80; });
    if (ascii_) return;
    at_.assign(s.size() + 1, 0);
    for (std::size_t i = 0; i < s.size(); i += char_length(s, i)) at_[i] = 1;
    at_[s.size()] = 1;
  }
  bool at(std::size_t i) const { return ascii_ || at_[i] != 0; }
  // The boundary one character after `i` (i < size).
  std::size_t next(std::size_t i) const { return ascii_ ? i + 1 : i + char_length(s_, i); }
  // Whether `piece` stands at `i`, starting and ending on boundaries.
  bool occurs(std::string_view piece, std::size_t i) const {
    return i + piece.size() <= s_.size() && s_.compare(i, piece.size(), piece) == 0 && at(i) &&
           at(i + piece.size());
  }

 private:
  std::string_view s_;
  bool ascii_ = true;
  std::vector<std::uint8_t> at_;
};

}  // namespace

std::optional<Template> ui_pattern(std::string_view key) {
  Template t;
  std::size_t from = 0;
  while (auto slot = next_slot(key, from)) {
    t.pieces_.emplace_back(key.substr(from, slot->begin - from));
    t.names_.emplace_back(key.substr(slot->begin + 1, slot->end - slot->begin - 2));
    from = slot->end;
  }
  if (t.names_.empty()) return std::nullopt;
  t.pieces_.emplace_back(key.substr(from));

  for (std::size_t i = 0; i < t.pieces_.size(); ++i) {
    for (char c : t.pieces_[i]) {
      if (escaped_in_pattern(c)) t.pattern_text_ += '\\';
      t.pattern_text_ += c;
    }
    t.min_bytes_ += t.pieces_[i].size();
    if (i + 1 < t.pieces_.size()) {
      t.pattern_text_ += "(?P<v" + std::to_string(i) + ">.+?)";
      t.min_bytes_ += 1;
    }
  }
  t.pattern_text_ += "\\Z";
  t.pattern_length_ = core::text::length(t.pattern_text_);
  return t;
}

std::optional<Match> Template::match(std::string_view line) const {
  const std::size_t n = line.size();
  if (n > MAX_MATCH_BYTES || n < min_bytes_) return std::nullopt;
  const std::string_view first = pieces_.front();
  const std::string_view last = pieces_.back();
  // Cheap tests first: most templates fail on the line's first or last bytes.
  if (line.substr(0, first.size()) != first || line.substr(n - last.size()) != last) return std::nullopt;

  const Boundaries b(line);
  const std::size_t k = names_.size();
  // latest[i]: the last offset at which piece i can stand with the rest of the line
  // still matching from there. Worked out from the right; a slot needs one character.
  std::vector<std::size_t> latest(k + 1);
  latest[k] = n - last.size();
  if (!b.occurs(last, latest[k])) return std::nullopt;
  for (std::size_t i = k - 1; i >= 1; --i) {
    const std::string_view piece = pieces_[i];
    if (latest[i + 1] < piece.size() + 1) return std::nullopt;
    std::size_t hi = latest[i + 1] - piece.size() - 1;
    for (;;) {
      const std::size_t s = line.rfind(piece, hi);
      if (s == std::string_view::npos) return std::nullopt;
      if (b.occurs(piece, s) && b.next(s + piece.size()) <= latest[i + 1]) {
        latest[i] = s;
        break;
      }
      if (s == 0) return std::nullopt;
      hi = s - 1;
    }
  }
  if (!b.occurs(first, 0) || first.size() >= n || b.next(first.size()) > latest[1]) return std::nullopt;

  // From the left: each value as short as still lets the rest match, that is up to the
  // first place its next piece stands (at or after one character) no later than latest.
  Match m;
  m.values.reserve(k);
  std::size_t pos = first.size();
  for (std::size_t i = 1; i <= k; ++i) {
    if (pos >= n) return std::nullopt;
    const std::size_t lower = b.next(pos);
    std::size_t at = latest[i];
    if (i < k) {
      const std::string_view piece = pieces_[i];
      std::size_t s = line.find(piece, lower);
      while (s != std::string_view::npos && s <= latest[i] && !b.occurs(piece, s))
        s = line.find(piece, s + 1);
      if (s == std::string_view::npos || s > latest[i]) return std::nullopt;
      at = s;
    }
    if (at < lower) return std::nullopt;
    m.values.push_back(line.substr(pos, at - pos));
    pos = at + pieces_[i].size();
  }
  return m;
}

std::string fill(std::string_view translation, const std::vector<std::string>& names, const Match& match,
                 const KnownNames* known) {
  std::string out;
  out.reserve(translation.size());
  std::size_t from = 0;
  while (auto slot = next_slot(translation, from)) {
    out.append(translation.substr(from, slot->begin - from));
    const std::string_view name = translation.substr(slot->begin + 1, slot->end - slot->begin - 2);
    const auto it = std::find(names.begin(), names.end(), name);
    const std::size_t index = static_cast<std::size_t>(it - names.begin());
    if (it == names.end() || index >= match.values.size()) {
      out.append(translation.substr(slot->begin, slot->end - slot->begin));
    } else {
      const std::string_view value = match.values[index];
      const std::string* shown = nullptr;
      if (known && !known->empty()) {
        if (auto k = known->find(std::string(value)); k != known->end()) shown = &k->second;
      }
      if (shown) {
        out.append(*shown);
      } else {
        out.append(value);
      }
    }
    from = slot->end;
  }
  out.append(translation.substr(from));
  return out;
}

namespace {

// The three patterns, compiled once. Byte-wise (Latin-1): every character they name is
// ASCII, so a UTF-8 line matches as its characters would, invalid bytes included.
const re2::RE2& compiled(std::string_view pattern) {
  static const auto make = [](std::string_view p) {
    re2::RE2::Options options;
    options.set_encoding(re2::RE2::Options::EncodingLatin1);
    options.set_log_errors(false);
    return std::make_unique<const re2::RE2>(re2::StringPiece(p.data(), p.size()), options);
  };
  static const auto value = make("(" + std::string(_VALUE) + ")");
  static const auto colour = make("(" + std::string(_COLOUR) + ")");
  static const auto plural = make(_PLURAL);
  if (pattern == _VALUE) return *value;
  if (pattern == _COLOUR) return *colour;
  return *plural;
}

std::vector<std::string> all_of(std::string_view text, std::string_view pattern) {
  std::vector<std::string> out;
  re2::StringPiece rest(text.data(), text.size());
  re2::StringPiece found;
  while (re2::RE2::FindAndConsume(&rest, compiled(pattern), &found))
    out.emplace_back(found.data(), found.size());
  return out;
}

}  // namespace

std::vector<std::string> values_of(std::optional<std::string_view> text) {
  std::vector<std::string> out = all_of(text.value_or(""), _VALUE);
  std::erase_if(out, [](const std::string& slot) {
    return re2::RE2::FullMatch(re2::StringPiece(slot), compiled(_PLURAL));
  });
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::string> colours_of(std::optional<std::string_view> text) {
  std::vector<std::string> out = all_of(text.value_or(""), _COLOUR);
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace ks2::rules::lang
