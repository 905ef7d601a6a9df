#include "rules/lang/scan.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "rules/lang/english.h"

namespace ks2::rules::lang {

namespace {

std::mutex g_mu;
std::optional<fs::path> g_source_root;
std::function<AnnouncementDefaults()> g_defaults;

// ---------------------------------------------------------------------------------------
// Lexing C++ source text.

enum class Kind { Word, Number, String, Char, Punct };

struct Token {
  Kind kind;
  std::string text;   // the spelling (a string's value for Kind::String)
  std::size_t line;   // where the token begins, from 1
  bool text_literal;  // a String whose prefix is none or u8 and whose escapes decoded
};

bool word_start(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}
bool word_char(char c) {
  return word_start(c) || (c >= '0' && c <= '9');
}
bool digit(char c) {
  return c >= '0' && c <= '9';
}
bool hex_digit(char c) {
  return digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
std::uint32_t hex_value(char c) {
  if (digit(c)) return static_cast<std::uint32_t>(c - '0');
  return static_cast<std::uint32_t>((c | 0x20) - 'a' + 10);
}
// Deeper nesting than this (brackets, conditionals) is not a source file of ours.
constexpr std::size_t kMaxNesting = 256;

class Lexer {
 public:
  Lexer(std::string_view src, std::string_view place) : s_(src), place_(place) {}

  std::vector<Token> run() {
    bool line_start = true;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      if (c == '\n') {
        ++line_;
        ++i_;
        line_start = true;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f') {
        ++i_;
        continue;
      }
      if (c == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {  // a spliced line
        i_ += 2;
        ++line_;
        continue;
      }
      if (starts("//")) {
        skip_line_comment();
        continue;
      }
      if (starts("/*")) {
        skip_block_comment();
        continue;
      }
      if (c == '#' && line_start) {
        skip_directive();
        continue;
      }
      line_start = false;
      if (string_prefix_at(i_)) continue;
      if (word_start(c)) {
        const std::size_t b = i_;
        while (i_ < s_.size() && word_char(s_[i_])) ++i_;
        out_.push_back({Kind::Word, std::string(s_.substr(b, i_ - b)), line_, false});
        continue;
      }
      if (digit(c) || (c == '.' && i_ + 1 < s_.size() && digit(s_[i_ + 1]))) {
        number();
        continue;
      }
      punct();
    }
    return std::move(out_);
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw core::DecodeError(std::string(place_) + ":" + std::to_string(line_) + ": " + why);
  }
  bool starts(std::string_view p) const { return s_.substr(i_, p.size()) == p; }

  void skip_line_comment() {
    while (i_ < s_.size() && s_[i_] != '\n') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
        ++line_;
        ++i_;
      }
      ++i_;
    }
  }
  void skip_block_comment() {
    const std::size_t end = s_.find("*/", i_ + 2);
    if (end == std::string_view::npos) fail("unterminated comment");
    line_ += static_cast<std::size_t>(std::count(s_.begin() + static_cast<std::ptrdiff_t>(i_),
                                                 s_.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
    i_ = end + 2;
  }
  // A preprocessor line (with its spliced lines and comments) holds no shown text.
  void skip_directive() {
    while (i_ < s_.size() && s_[i_] != '\n') {
      if (s_[i_] == '\\' && i_ + 1 < s_.size() && s_[i_ + 1] == '\n') {
        ++line_;
        i_ += 2;
        continue;
      }
      if (starts("/*")) {
        skip_block_comment();
        continue;
      }
      if (starts("//")) {
        skip_line_comment();
        return;
      }
      ++i_;
    }
  }

  // A string or character literal (with its prefix) at `at`; false when there is none.
  bool string_prefix_at(std::size_t at) {
    std::size_t p = at;
    std::string_view prefix;
    for (std::string_view cand : {"u8", "u", "U", "L", ""}) {
      if (s_.substr(p, cand.size()) == cand) {
        prefix = cand;
        break;
      }
    }
    p += prefix.size();
    bool raw = false;
    if (p < s_.size() && s_[p] == 'R' && p + 1 < s_.size() && s_[p + 1] == '"') {
      raw = true;
      ++p;
    }
    if (p >= s_.size() || (s_[p] != '"' && s_[p] != '\'')) return false;
    if (raw && s_[p] != '"') return false;
    const bool text = prefix.empty() || prefix == "u8";
    const std::size_t line = line_;
    i_ = p;
    std::string value;
    bool ok = true;
    Kind kind = Kind::String;
    if (raw) {
      value = raw_string();
    } else if (s_[p] == '"') {
      ok = quoted('"', value);
    } else {
      kind = Kind::Char;
      ok = quoted('\'', value);
    }
    // A user-defined literal's suffix ("..."sv) belongs to the literal.
    while (i_ < s_.size() && word_char(s_[i_])) ++i_;
    out_.push_back({kind, std::move(value), line, kind == Kind::String && text && ok});
    return true;
  }

  std::string raw_string() {
    const std::size_t open = s_.find('(', i_ + 1);
    if (open == std::string_view::npos || open - i_ - 1 > 16) fail("bad raw string");
    const std::string close = ")" + std::string(s_.substr(i_ + 1, open - i_ - 1)) + "\"";
    const std::size_t end = s_.find(close, open + 1);
    if (end == std::string_view::npos) fail("unterminated raw string");
    std::string value(s_.substr(open + 1, end - open - 1));
    line_ += static_cast<std::size_t>(std::count(value.begin(), value.end(), '\n'));
    i_ = end + close.size();
    return value;
  }

  // A quoted literal with its escapes decoded; false when an escape gives no UTF-8 text.
  bool quoted(char q, std::string& value) {
    ++i_;
    bool ok = true;
    while (true) {
      if (i_ >= s_.size() || s_[i_] == '\n') fail("unterminated literal");
      const char c = s_[i_];
      if (c == q) {
        ++i_;
        break;
      }
      if (c != '\\') {
        value += c;
        ++i_;
        continue;
      }
      if (i_ + 1 >= s_.size()) fail("unterminated literal");
      const char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case 'n':
          value += '\n';
          break;
        case 't':
          value += '\t';
          break;
        case 'r':
          value += '\r';
          break;
        case 'a':
          value += '\a';
          break;
        case 'b':
          value += '\b';
          break;
        case 'f':
          value += '\f';
          break;
        case 'v':
          value += '\v';
          break;
        case '\\':
        case '\'':
        case '"':
        case '?':
          value += e;
          break;
        case '\n':
          ++line_;
          break;  // a spliced line inside the literal
        case 'x': {
          std::uint32_t v = 0;
          std::size_t n = 0;
          while (i_ < s_.size() && hex_digit(s_[i_])) {
            if (v <= 0xFF) v = (v << 4) | hex_value(s_[i_]);
            if (v > 0xFF) ok = false;
            ++i_;
            ++n;
          }
          if (n == 0) ok = false;
          value += static_cast<char>(v & 0xFF);
          break;
        }
        case 'u':
        case 'U': {
          const std::size_t n = e == 'u' ? 4 : 8;
          std::uint32_t v = 0;
          for (std::size_t k = 0; k < n; ++k) {
            if (i_ >= s_.size() || !hex_digit(s_[i_])) {
              ok = false;
              break;
            }
            v = (v << 4) | hex_value(s_[i_]);
            ++i_;
          }
          if (v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) {
            ok = false;
          } else {
            value += core::text::from_code_point(static_cast<char32_t>(v));
          }
          break;
        }
        default:
          if (e >= '0' && e <= '7') {
            std::uint32_t v = static_cast<std::uint32_t>(e - '0');
            for (int k = 0; k < 2 && i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '7'; ++k, ++i_) {
              v = v * 8 + static_cast<std::uint32_t>(s_[i_] - '0');
            }
            if (v > 0xFF) ok = false;
            value += static_cast<char>(v & 0xFF);
          } else {
            ok = false;  // not an escape of the language
          }
      }
    }
    return ok && core::text::valid_utf8(value);
  }

  void number() {
    const std::size_t b = i_;
    while (i_ < s_.size()) {
      const char c = s_[i_];
      const bool exponent_sign =
          (c == '+' || c == '-') && i_ > b &&
          (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E' || s_[i_ - 1] == 'p' || s_[i_ - 1] == 'P');
      const bool digit_separator = c == '\'' && i_ + 1 < s_.size() && word_char(s_[i_ + 1]);
      if (!exponent_sign && !word_char(c) && c != '.' && !digit_separator) break;
      ++i_;
    }
    out_.push_back({Kind::Number, std::string(s_.substr(b, i_ - b)), line_, false});
  }

  void punct() {
    static constexpr std::string_view kPuncts[] = {
        "<=>", "<<=", ">>=", "...", "->*", "::", "->", "++", "--", "<<", ">>", "<=", ">=",
        "==",  "!=",  "&&",  "||",  "+=",  "-=", "*=", "/=", "%=", "&=", "|=", "^=", ".*",
    };
    for (std::string_view p : kPuncts) {
      if (starts(p)) {
        out_.push_back({Kind::Punct, std::string(p), line_, false});
        i_ += p.size();
        return;
      }
    }
    out_.push_back({Kind::Punct, std::string(1, s_[i_]), line_, false});
    ++i_;
  }

  std::string_view s_;
  std::string_view place_;
  std::size_t i_ = 0;
  std::size_t line_ = 1;
  std::vector<Token> out_;
};

// ---------------------------------------------------------------------------------------
// Reading the token stream: brackets, literals, calls and the positions whose literals
// no player reads.

template <std::size_t N>
bool in(const std::string_view (&set)[N], std::string_view v) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

bool is_open(const Token& t) {
  return t.kind == Kind::Punct && (t.text == "(" || t.text == "[" || t.text == "{");
}
bool is_close(const Token& t) {
  return t.kind == Kind::Punct && (t.text == ")" || t.text == "]" || t.text == "}");
}
bool is_punct(const Token& t, std::string_view p) {
  return t.kind == Kind::Punct && t.text == p;
}
bool is_word(const Token& t, std::string_view w) {
  return t.kind == Kind::Word && t.text == w;
}

constexpr std::string_view kKeywordsBeforeBracket[] = {
    "return", "co_return", "co_yield", "throw", "case", "else", "do", "new", "delete", "operator"};
constexpr std::string_view kMapNames[] = {"map",          "unordered_map", "multimap", "unordered_multimap",
                                          "ordered_map",  "flat_map",      "Json",     "json",
                                          "ordered_json", "object"};
// Operators that end a comparison's operand.
constexpr std::string_view kOperandStops[] = {",",  ";",  "?",  ":",  "&&", "||", "=",   "+=",  "-=",
                                              "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>=", "&",
                                              "|",  "^",  "==", "!=", "<=", ">=", "<=>"};
constexpr std::string_view kComparisons[] = {"==", "!=", "<=", ">=", "<=>"};

// A run of adjacent string literals, which the language joins into one.
struct Group {
  std::size_t first;
  std::size_t last;  // inclusive
  std::string value;
  bool text;
};

// A line found in the file, with where it stands in the file's structure.
struct Candidate {
  std::size_t depth;
  std::size_t index;
  std::size_t line;
  std::string text;
};

class Reader {
 public:
  Reader(std::vector<Token> tokens, std::string_view place) : t_(std::move(tokens)), place_(place) {
    match_.assign(t_.size(), kNone);
    depth_.assign(t_.size(), 0);
    parent_.assign(t_.size(), kNone);
    dropped_.assign(t_.size(), 0);
    group_of_.assign(t_.size(), kNone);
    std::vector<std::size_t> stack;
    std::size_t depth = 0;  // brackets that count as structure: not a namespace's braces
    std::vector<std::uint8_t> counted;
    for (std::size_t i = 0; i < t_.size(); ++i) {
      depth_[i] = depth;
      if (!stack.empty()) parent_[i] = stack.back();
      if (is_open(t_[i])) {
        if (stack.size() >= kMaxNesting) {
          throw core::DecodeError(std::string(place_) + ":" + std::to_string(t_[i].line) +
                                  ": nested too deeply");
        }
        stack.push_back(i);
        counted.push_back(namespace_body(i) ? 0 : 1);
        depth += counted.back();
      } else if (is_close(t_[i])) {
        if (stack.empty() || !pairs(t_[stack.back()].text, t_[i].text)) {
          throw core::DecodeError(std::string(place_) + ":" + std::to_string(t_[i].line) + ": unbalanced '" +
                                  t_[i].text + "'");
        }
        match_[i] = stack.back();
        match_[stack.back()] = i;
        stack.pop_back();
        depth -= counted.back();
        counted.pop_back();
        depth_[i] = depth;
      }
    }
    if (!stack.empty()) {
      throw core::DecodeError(std::string(place_) + ":" + std::to_string(t_[stack.back()].line) +
                              ": unclosed '" + t_[stack.back()].text + "'");
    }
    for (std::size_t i = 0; i < t_.size(); ++i) {
      if (t_[i].kind != Kind::String) continue;
      if (i > 0 && t_[i - 1].kind == Kind::String) {
        Group& g = groups_.back();
        g.last = i;
        g.value += t_[i].text;
        g.text = g.text && t_[i].text_literal;
      } else {
        groups_.push_back({i, i, t_[i].text, t_[i].text_literal});
      }
      group_of_[i] = groups_.size() - 1;
    }
    for (Group& g : groups_) g.text = g.text && core::text::valid_utf8(g.value);
  }

  std::vector<Candidate> candidates() {
    mark();
    std::vector<Candidate> out;
    for (const Group& g : groups_) {
      if (g.text && !dropped_[g.first] && !dropped_[g.last])
        out.push_back({depth_[g.first], g.first, t_[g.first].line, g.value});
    }
    for (auto& tpl : templates_) {
      if (!dropped_[tpl.call])
        out.push_back({depth_[tpl.literal], tpl.literal, t_[tpl.literal].line, std::move(tpl.key)});
    }
    std::stable_sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
      return a.depth != b.depth ? a.depth < b.depth : a.index < b.index;
    });
    return out;
  }

 private:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  // Whether the "{" at `open` opens a namespace's body (or an extern "C" block), which
  // adds no depth: the file's top level runs on inside it.
  bool namespace_body(std::size_t open) const {
    if (!is_punct(t_[open], "{")) return false;
    if (open >= 2 && t_[open - 1].kind == Kind::String && is_word(t_[open - 2], "extern")) return true;
    for (std::size_t j = open; j-- > 0;) {
      if (is_word(t_[j], "namespace")) return true;
      if (t_[j].kind != Kind::Word && !is_punct(t_[j], "::")) return false;
    }
    return false;
  }

  static bool pairs(const std::string& open, const std::string& close) {
    return (open == "(" && close == ")") || (open == "[" && close == "]") || (open == "{" && close == "}");
  }

  void drop(std::size_t from, std::size_t to) {  // inclusive
    for (std::size_t i = from; i <= to && i < t_.size(); ++i) dropped_[i] = 1;
  }
  void drop_group_at(std::size_t i) {
    if (group_of_[i] == kNone) return;
    const Group& g = groups_[group_of_[i]];
    drop(g.first, g.last);
  }

  // The name of the call whose "(" stands at `open`, or nothing: a plain, member or
  // scoped name (its last part), over template arguments.
  std::optional<std::string> call_name(std::size_t open) const {
    if (open == 0) return std::nullopt;
    std::size_t k = open - 1;
    if (is_punct(t_[k], ">") || is_punct(t_[k], ">>")) {
      int level = 0;
      const std::size_t window = k > 64 ? k - 64 : 0;
      for (std::size_t j = k + 1; j-- > window;) {
        if (j == window) return std::nullopt;
        const Token& tok = t_[j];
        if (is_punct(tok, ">")) level += 1;
        if (is_punct(tok, ">>")) level += 2;
        if (is_punct(tok, "<")) level -= 1;
        if (is_punct(tok, ";") || is_punct(tok, "{") || is_punct(tok, "}")) return std::nullopt;
        if (is_close(tok) && match_[j] != kNone) {
          j = match_[j];
          continue;
        }
        if (level == 0) {
          if (j == 0) return std::nullopt;
          k = j - 1;
          break;
        }
        if (j == 0) return std::nullopt;
      }
    }
    if (t_[k].kind != Kind::Word) return std::nullopt;
    return t_[k].text;
  }

  void mark() {
    for (std::size_t i = 0; i < t_.size(); ++i) {
      const Token& tok = t_[i];
      if (is_punct(tok, "(")) {
        if (auto name = call_name(i)) {
          if (in(_UI_SKIP_CALLS, *name)) {
            drop(i, match_[i]);
          } else if (in(FORMAT_CALLS, *name)) {
            format_call(i);
          }
        }
      } else if (is_punct(tok, "[")) {
        const bool attribute = i + 1 < t_.size() && is_punct(t_[i + 1], "[");
        if (attribute || subscript_at(i)) drop(i, match_[i]);
      } else if (tok.kind == Kind::Punct &&
                 (in(kComparisons, tok.text) || tok.text == "<" || tok.text == ">")) {
        const bool beside_literal = (i > 0 && t_[i - 1].kind == Kind::String) ||
                                    (i + 1 < t_.size() && t_[i + 1].kind == Kind::String);
        if (in(kComparisons, tok.text) || beside_literal) comparison(i);
      } else if (is_punct(tok, "{")) {
        if (map_context(i)) map_keys(i);
      } else if (tok.kind == Kind::String && group_of_[i] != kNone && groups_[group_of_[i]].first == i) {
        const Group& g = groups_[group_of_[i]];
        const bool starts_statement =
            i == 0 || is_punct(t_[i - 1], ";") || is_punct(t_[i - 1], "{") || is_punct(t_[i - 1], "}");
        const bool ends_statement = g.last + 1 < t_.size() && is_punct(t_[g.last + 1], ";");
        if (starts_statement && ends_statement) drop(g.first, g.last);
        if (i > 0 && (is_word(t_[i - 1], "extern") || is_word(t_[i - 1], "operator"))) drop(g.first, g.last);
      }
    }
  }

  bool subscript_at(std::size_t i) const {
    if (i == 0) return false;
    const Token& before = t_[i - 1];
    if (before.kind == Kind::Word) return !in(kKeywordsBeforeBracket, before.text);
    return before.kind == Kind::String || is_punct(before, ")") || is_punct(before, "]");
  }

  // Marks both operands of the comparison at `op`.
  void comparison(std::size_t op) {
    drop(op, op);
    // Left operand.
    for (std::size_t j = op; j-- > 0;) {
      const Token& tok = t_[j];
      if (is_close(tok) && !is_punct(tok, "}")) {
        drop(match_[j], j);
        j = match_[j];
        continue;
      }
      if (is_open(tok) || is_punct(tok, "}") || (tok.kind == Kind::Punct && in(kOperandStops, tok.text)) ||
          is_word(tok, "return") || is_word(tok, "case")) {
        break;
      }
      drop(j, j);
    }
    // Right operand.
    for (std::size_t j = op + 1; j < t_.size(); ++j) {
      const Token& tok = t_[j];
      if (is_open(tok)) {
        drop(j, match_[j]);
        j = match_[j];
        continue;
      }
      if (is_close(tok) || (tok.kind == Kind::Punct && in(kOperandStops, tok.text))) break;
      drop(j, j);
    }
  }

  // Whether the braced list opening at `open` initialises a map or a JSON object: a map
  // name stands earlier in its statement, or it is a list inside such a list.
  bool map_context(std::size_t open) {
    if (auto it = map_lists_.find(open); it != map_lists_.end()) return it->second;
    bool found = false;
    const Token* before = open > 0 ? &t_[open - 1] : nullptr;
    if (const std::size_t entry = element_of_list(open); entry != kNone) {
      // A list inside a braced list: a map's value when that list is a pair of a map (a
      // JSON object nested in another); the pairs themselves are no map lists.
      const std::size_t map = element_of_list(entry);
      found = map != kNone && map_context(map);
    } else if (before && !is_punct(*before, ")") && !is_word(*before, "else") && !is_word(*before, "do") &&
               !is_word(*before, "try")) {
      // A braced list that starts in this statement (a block after ")" or a keyword is no list).
      for (std::size_t j = open; j-- > 0;) {
        const Token& tok = t_[j];
        if (is_punct(tok, ";") || is_punct(tok, "}") || is_punct(tok, "{")) break;
        if (tok.kind == Kind::Word && in(kMapNames, tok.text)) {
          found = true;
          break;
        }
      }
    }
    map_lists_[open] = found;
    return found;
  }

  // The braced list that the list opening at `open` is an element of, or kNone.
  std::size_t element_of_list(std::size_t open) const {
    if (open == 0 || !(is_punct(t_[open - 1], "{") || is_punct(t_[open - 1], ","))) return kNone;
    const std::size_t outer = parent_[open];
    return outer != kNone && is_punct(t_[outer], "{") ? outer : kNone;
  }

  // In a map's braced list, each {"key", value} pair has its key marked.
  void map_keys(std::size_t open) {
    const std::size_t close = match_[open];
    for (std::size_t j = open + 1; j < close; ++j) {
      if (!is_punct(t_[j], "{")) {
        if (is_open(t_[j])) j = match_[j];
        continue;
      }
      const std::size_t inner_close = match_[j];
      const std::size_t first = j + 1;
      if (first < inner_close && t_[first].kind == Kind::String && group_of_[first] != kNone) {
        const Group& g = groups_[group_of_[first]];
        if (g.last + 1 < inner_close && is_punct(t_[g.last + 1], ",")) drop(g.first, g.last);
      }
      j = inner_close;
    }
  }

  // The arguments of the call whose "(" stands at `open`: token ranges [begin, end).
  std::vector<std::pair<std::size_t, std::size_t>> arguments(std::size_t open) const {
    std::vector<std::pair<std::size_t, std::size_t>> args;
    const std::size_t close = match_[open];
    std::size_t begin = open + 1;
    for (std::size_t j = open + 1; j <= close; ++j) {
      if (j == close || is_punct(t_[j], ",")) {
        if (j > begin || j != close) args.emplace_back(begin, j);
        begin = j + 1;
        continue;
      }
      if (is_open(t_[j])) j = match_[j];
    }
    return args;
  }

  // A format call with a literal format string gives a template key; everything inside
  // the call (its pieces, its arguments) is then no line of its own.
  void format_call(std::size_t open) {
    const auto args = arguments(open);
    // The format string: the first of the leading arguments that is a literal alone (an
    // output or a stream may come before it).
    std::size_t at = kNone;
    for (std::size_t a = 0; a < args.size() && a < 3; ++a) {
      const auto [b, e] = args[a];
      if (b < e && t_[b].kind == Kind::String && group_of_[b] != kNone &&
          groups_[group_of_[b]].last + 1 == e) {
        at = a;
        break;
      }
    }
    if (at == kNone) return;
    const Group& g = groups_[group_of_[args[at].first]];
    if (!g.text) return;
    std::vector<std::string> names;
    for (std::size_t a = at + 1; a < args.size(); ++a)
      names.push_back(_ui_value_name(print(args[a].first, args[a].second)));
    auto key = template_key(g.value, names);
    if (!key) return;
    // The call's own "(" stays unmarked: it tells whether an outer rule drops the call.
    drop(open + 1, match_[open]);
    templates_.push_back({open, g.first, std::move(*key)});
  }

  // The key of a format string: literal text with each replacement field written as its
  // argument's slot; nothing for a malformed format string.
  static std::optional<std::string> template_key(std::string_view f, const std::vector<std::string>& names) {
    std::string key;
    std::size_t next_auto = 0;
    for (std::size_t i = 0; i < f.size(); ++i) {
      const char c = f[i];
      if (c == '}') {
        if (i + 1 < f.size() && f[i + 1] == '}') {
          key += '}';
          ++i;
          continue;
        }
        return std::nullopt;
      }
      if (c != '{') {
        key += c;
        continue;
      }
      if (i + 1 < f.size() && f[i + 1] == '{') {
        key += '{';
        ++i;
        continue;
      }
      // A replacement field: {arg-id:format}; the format part may hold one nested {...}.
      std::size_t j = i + 1;
      int level = 1;
      while (j < f.size() && level > 0) {
        if (f[j] == '{') ++level;
        if (f[j] == '}') --level;
        if (level > 0) ++j;
      }
      if (j >= f.size()) return std::nullopt;
      std::string_view field = f.substr(i + 1, j - i - 1);
      const std::size_t colon = field.find(':');
      const std::string_view id = field.substr(0, colon);
      std::string name;
      if (id.empty()) {
        name = next_auto < names.size() ? names[next_auto] : "value";
        ++next_auto;
      } else if (std::all_of(id.begin(), id.end(), digit)) {
        const std::size_t n = static_cast<std::size_t>(std::stoul(std::string(id.substr(0, 9))));
        name = n < names.size() ? names[n] : "value";
      } else {
        name = _ui_value_name(id);
      }
      key += "{" + name + "}";
      i = j;
    }
    return key;
  }

  // The printed text of an expression: tokens joined (a space only between two words),
  // "->" read as ".", redundant outer parentheses dropped, text literals quoted, and a
  // conditional "c ? a : b" read as "a if c else b".
  std::string print(std::size_t b, std::size_t e, std::size_t nesting = 0) const {
    if (nesting > kMaxNesting) return "value";
    while (e > b + 1 && is_punct(t_[b], "(") && match_[b] == e - 1) {
      ++b;
      --e;
    }
    // A conditional at the top level.
    std::size_t question = kNone;
    std::size_t colon = kNone;
    int pending = 0;
    for (std::size_t j = b; j < e; ++j) {
      if (is_open(t_[j])) {
        j = match_[j];
        continue;
      }
      if (is_punct(t_[j], "?")) {
        if (question == kNone) question = j;
        ++pending;
      } else if (is_punct(t_[j], ":") && question != kNone && --pending == 0) {
        colon = j;
        break;
      }
    }
    if (question != kNone && colon != kNone) {
      return print(question + 1, colon, nesting + 1) + " if " + print(b, question, nesting + 1) + " else " +
             print(colon + 1, e, nesting + 1);
    }
    std::string out;
    bool last_word = false;
    for (std::size_t j = b; j < e; ++j) {
      const Token& tok = t_[j];
      const bool word = tok.kind == Kind::Word || tok.kind == Kind::Number;
      if (word && last_word) out += ' ';
      if (tok.kind == Kind::String || tok.kind == Kind::Char) {
        out += "'" + tok.text + "'";
      } else if (is_punct(tok, "->")) {
        out += '.';
      } else {
        out += tok.text;
      }
      last_word = word;
    }
    return out;
  }

  std::vector<Token> t_;
  std::string_view place_;
  std::vector<std::size_t> match_;
  std::vector<std::size_t> depth_;
  std::vector<std::size_t> parent_;  // the nearest bracket a token stands in
  std::vector<std::uint8_t> dropped_;
  std::vector<std::size_t> group_of_;
  std::vector<Group> groups_;
  struct FormatTemplate {
    std::size_t call;     // the call's "("
    std::size_t literal;  // its format string
    std::string key;
  };
  std::vector<FormatTemplate> templates_;
  std::unordered_map<std::size_t, bool> map_lists_;
};

// ---------------------------------------------------------------------------------------
// Which files are scanned, and the server's data lines.

bool source_file(const fs::path& p) {
  const std::string ext = p.extension().string();
  return std::find(SOURCE_EXTENSIONS.begin(), SOURCE_EXTENSIONS.end(), ext) != SOURCE_EXTENSIONS.end();
}

// Orders paths part by part (folder names, then the file name), by character code.
bool path_less(const fs::path& a, const fs::path& b) {
  return std::lexicographical_compare(
      a.begin(), a.end(), b.begin(), b.end(),
      [](const fs::path& x, const fs::path& y) { return x.string() < y.string(); });
}

std::vector<fs::path> files_in(const fs::path& dir, bool recursive) {
  std::vector<fs::path> out;
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) return out;
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (it->is_regular_file(ec) && source_file(it->path())) out.push_back(it->path());
    }
  } else {
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      if (it->is_regular_file(ec) && source_file(it->path())) out.push_back(it->path());
    }
  }
  if (ec) throw core::io_error("cannot list " + dir.string(), ec.value());
  std::sort(out.begin(), out.end(), path_less);
  return out;
}

std::string relative_place(const fs::path& path, const fs::path& root) {
  return path.lexically_relative(root).generic_string();
}

void add(LineCatalogue& out, const std::string& line, const std::string& place) {
  if (!out.contains(line)) out.set(line, place);
}

bool counts(const core::Json& v) {
  if (!v.is_string()) return false;
  const std::u32string chars = core::text::to_u32(v.get_ref<const std::string&>());
  return std::any_of(chars.begin(), chars.end(), [](char32_t c) { return !core::text::is_space(c); });
}

void announcement_lines(LineCatalogue& out, const fs::path& data) {
  std::function<AnnouncementDefaults()> defaults;
  {
    std::lock_guard lock(g_mu);
    defaults = g_defaults;
  }
  if (!defaults) return;  // the announcement rules are not available
  try {
    for (const auto& [key, entry] : defaults()) {
      const core::Json& text = entry.is_object() ? entry.value("text", core::Json()) : entry;
      if (counts(text)) add(out, text.get<std::string>(), "announcements.DEFAULTS:" + key);
    }
    const core::Json file = _load("announcements.json", data);
    if (!file.is_object()) return;
    const core::Json lines = file.value("lines", core::Json());
    if (core::truthy(lines)) {
      if (!lines.is_object()) return;
      for (const auto& [key, text] : lines.items()) {
        if (counts(text)) add(out, text.get<std::string>(), "data/announcements.json:" + key);
      }
    }
    const core::Json ticker = file.value("ticker", core::Json());
    if (!core::truthy(ticker)) return;
    if (!ticker.is_object()) return;
    const core::Json ticker_lines = ticker.value("lines", core::Json());
    if (!core::truthy(ticker_lines) || !ticker_lines.is_array()) return;
    for (const core::Json& text : ticker_lines) {
      if (counts(text)) add(out, text.get<std::string>(), "data/announcements.json:ticker");
    }
  } catch (const std::exception&) {
    // The step ends quietly; what it added stays.
  }
}

void walk_events(LineCatalogue& out, const core::Json& x, const std::string& key, int depth) {
  if (depth > 256) return;
  if (x.is_object()) {
    for (const auto& [k, v] : x.items()) walk_events(out, v, k, depth + 1);
  } else if (x.is_array()) {
    for (const core::Json& item : x) walk_events(out, item, key, depth + 1);
  } else if ((key == "announce" || key == "line" || key == "label") && counts(x)) {
    add(out, x.get<std::string>(), "data/events.json:" + key);
  }
}

void event_lines(LineCatalogue& out, const fs::path& data) {
  try {
    const core::Json file = _load("events.json", data);
    if (!file.is_object()) return;
    walk_events(out, file.value("events", core::Json()), "", 0);
  } catch (const std::exception&) {
    // The step ends quietly; what it added stays.
  }
}

bool ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool ascii_upper(char c) {
  return c >= 'A' && c <= 'Z';
}
bool ascii_lower(char c) {
  return c >= 'a' && c <= 'z';
}

// `s` with every slot ("{" ... "}" without braces between) removed.
std::string without_slots(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    if (s[i] == '{') {
      const std::size_t j = s.find_first_of("{}", i + 1);
      if (j != std::string_view::npos && s[j] == '}') {
        i = j + 1;
        continue;
      }
    }
    out += s[i++];
  }
  return out;
}

// "$" of a search: the end of the text, or just before a line break that ends it.
std::string_view before_end(std::string_view s) {
  if (!s.empty() && s.back() == '\n') return s.substr(0, s.size() - 1);
  return s;
}

}  // namespace

fs::path source_root() {
  std::lock_guard lock(g_mu);
  return g_source_root ? *g_source_root : ROOT();
}

void set_source_root(std::optional<fs::path> root) {
  std::lock_guard lock(g_mu);
  g_source_root = std::move(root);
}

void set_announcement_defaults(std::function<AnnouncementDefaults()> defaults) {
  std::lock_guard lock(g_mu);
  g_defaults = std::move(defaults);
}

bool _ui_shown(std::string_view s) {
  const std::u32string chars = core::text::to_u32(s);
  const std::string words = without_slots(s);
  // 1: too short, or no ASCII letter outside the slots.
  if (chars.size() < 2 || std::none_of(words.begin(), words.end(), ascii_letter)) return false;
  // 2: paths, identifiers and tables.
  if (words.find_first_of("/\\_") != std::string::npos || s.find(" | ") != std::string_view::npos)
    return false;
  // 3: markup, format and file-like starts, colour codes apart.
  if (std::string_view("#%.<=").find(s[0]) != std::string_view::npos) {
    const bool colour =
        s.size() >= 2 && s[0] == '#' && std::string_view("YGRW").find(s[1]) != std::string_view::npos;
    if (!colour) return false;
  }
  // 4: a lower-case key, or an all-capitals word of four or more.
  const bool lower_key = std::all_of(s.begin(), s.end(), [](char c) { return ascii_lower(c) || digit(c); });
  const bool caps =
      s.size() >= 4 && std::all_of(s.begin(), s.end(), [](char c) { return ascii_upper(c) || digit(c); });
  if (lower_key || caps) return false;
  // 5: a capitalised word followed by digits (a sound or map stem).
  {
    std::size_t i = 0;
    if (i < chars.size() && chars[i] < 0x80 && ascii_upper(static_cast<char>(chars[i]))) {
      ++i;
      while (i < chars.size() && chars[i] < 0x80 && ascii_lower(static_cast<char>(chars[i]))) ++i;
      const std::size_t digits_from = i;
      while (i < chars.size() && core::text::is_digit(chars[i])) ++i;
      if (i > digits_from) {
        if (i < chars.size() && chars[i] < 0x80 && ascii_lower(static_cast<char>(chars[i]))) ++i;
        if (i == chars.size()) return false;
      }
    }
  }
  const bool has_space = s.find(' ') != std::string_view::npos;
  if (!has_space) {
    // 6: an identifier (a lower-case letter followed by an upper-case one).
    for (std::size_t i = 0; i + 1 < s.size(); ++i) {
      if (ascii_lower(s[i]) && ascii_upper(s[i + 1])) return false;
    }
    // 7: a file name.
    const std::string_view t = before_end(s);
    std::size_t n = 0;
    while (n < t.size() && n < 5 && ascii_letter(t[t.size() - 1 - n])) ++n;
    for (std::size_t k = 2; k <= std::min<std::size_t>(n, 4); ++k) {
      if (t.size() > k && t[t.size() - 1 - k] == '.') return false;
    }
  }
  if (has_space) return true;
  std::string_view bare = s;
  if (bare.size() >= 2 && bare[0] == '#' && std::string_view("YGRW").find(bare[1]) != std::string_view::npos)
    bare.remove_prefix(2);
  if (core::text::ends_with(bare, "#E")) {
    bare.remove_suffix(2);
  } else if (core::text::ends_with(bare, "#E\n")) {
    bare = bare.substr(0, bare.size() - 3);
    // the line break after the code stays, as the pattern's "$" leaves it
  }
  if (bare.empty()) return false;
  const std::u32string b = core::text::to_u32(bare.substr(0, std::min<std::size_t>(bare.size(), 4)));
  return !b.empty() && core::text::category(b[0]) == "Lu";
}

std::string _ui_value_name(std::optional<std::string_view> expression) {
  if (!expression) return "value";
  std::string out;
  for (char c : *expression) {
    const bool keep = ascii_letter(c) || digit(c) || c == '_' || c == '.';
    const char put = keep ? c : '_';
    if (put == '_' && !out.empty() && out.back() == '_') continue;
    out += put;
  }
  const std::size_t b = out.find_first_not_of('_');
  if (b == std::string::npos) return "value";
  const std::size_t e = out.find_last_not_of('_');
  out = out.substr(b, e - b + 1);
  return out.substr(0, 40);
}

void scan_source(std::string_view text, std::string_view place, LineCatalogue& out) {
  if (!core::text::valid_utf8(text)) throw core::DecodeError(std::string(place) + ": not UTF-8 text");
  std::string_view body = text;
  if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
  Reader reader(Lexer(body, place).run(), place);
  for (const Candidate& c : reader.candidates()) {
    if (_ui_shown(c.text)) add(out, c.text, std::string(place) + ":" + std::to_string(c.line));
  }
}

void _ui_scan(const fs::path& path, LineCatalogue& out, const fs::path& root) {
  scan_source(core::read_file(path), relative_place(path, root), out);
}

LineCatalogue _ui_english(const std::optional<fs::path>& root) {
  const fs::path base = root ? *root : source_root();
  LineCatalogue out;
  for (const fs::path& file : files_in(base / "client", true)) {
    const fs::path rel = file.lexically_relative(base);
    if (std::any_of(rel.begin(), rel.end(), [](const fs::path& part) { return part == "admin"; })) continue;
    if (file.stem() == "zones") continue;
    _ui_scan(file, out, base);
  }
  return out;
}

LineCatalogue _server_english(const std::optional<fs::path>& data, const std::optional<fs::path>& root) {
  const fs::path base = root ? *root : source_root();
  const fs::path dir = data ? *data : DATA();
  LineCatalogue out;
  // The rules' own files, then each module folder's (a module spanning files keeps them in
  // a folder named after it); then the server's side: its own files and every folder
  // under it at any depth (the request handlers, the log-ins, the world of the players in
  // play ...), all but the host, the listener and TLS, which say nothing to a player.
  std::vector<std::pair<fs::path, std::string>> files;
  for (const fs::path& file : files_in(base / "rules", false)) files.emplace_back(file, "");
  std::error_code ec;
  std::vector<fs::path> modules;
  if (fs::is_directory(base / "rules", ec)) {
    for (auto it = fs::directory_iterator(base / "rules", ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      if (it->is_directory(ec)) modules.push_back(it->path());
    }
    if (ec) throw core::io_error("cannot list " + (base / "rules").string(), ec.value());
  }
  std::sort(modules.begin(), modules.end(), path_less);
  for (const fs::path& m : modules) {
    for (const fs::path& file : files_in(m, false)) files.emplace_back(file, m.filename().string());
  }
  for (const fs::path& file : files_in(base / "server", true)) {
    const fs::path rel = file.lexically_relative(base / "server");
    if (rel.begin() != rel.end() && *rel.begin() == SERVER_HOST_FOLDER) continue;
    files.emplace_back(file, "");
  }
  for (const auto& [file, module] : files) {
    // A module left out is left out with all its files (lang.cpp, lang_scan.cpp, lang/ ...).
    const std::string stem = module.empty() ? file.stem().string() : module;
    const bool skipped = std::any_of(_SERVER_SKIP.begin(), _SERVER_SKIP.end(), [&](std::string_view name) {
      return stem == name || core::text::starts_with(stem, std::string(name) + "_");
    });
    if (skipped) continue;
    const std::string own = file.stem().string();
    if (core::text::starts_with(own, "build_") || core::text::starts_with(own, "test_")) continue;
    const std::string bytes = core::read_file(file);  // a read failure ends the scan
    if (!core::text::valid_utf8(bytes))
      throw core::DecodeError(relative_place(file, base) + ": not UTF-8 text");
    try {
      scan_source(bytes, relative_place(file, base), out);
    } catch (const core::DecodeError&) {
      // A file that does not lex is passed over.
    }
  }
  announcement_lines(out, dir);
  event_lines(out, dir);
  return out;
}

}  // namespace ks2::rules::lang
