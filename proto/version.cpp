/*
 * Turns a dotted version text into a list of numbers and admits it when that list is not below the
 * minimum; one unreadable piece makes the whole text count as 0, which is refused.
 */
#include "proto/version.h"

#include <charconv>
#include <string>

#include "core/text.h"

namespace ks2::proto::version {

namespace {

// One dotted piece: optional sign, then decimal digits, white space around it allowed.
std::optional<std::int64_t> piece(std::string_view raw) {
  std::string s = core::text::strip(raw);
  std::string_view v = s;
  bool neg = false;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) {
    neg = v[0] == '-';
    v.remove_prefix(1);
  }
  if (v.empty()) return std::nullopt;
  for (char c : v)
    if (c < '0' || c > '9') return std::nullopt;
  std::int64_t n = 0;
  // A piece too large for 64 bits comes back as an error here, so it is refused rather than
  // wrapped.
  auto [ptr, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
  if (ec != std::errc() || ptr != v.data() + v.size()) return std::nullopt;
  return neg ? -n : n;
}

}  // namespace

std::vector<std::int64_t> parse(std::optional<std::string_view> text) {
  if (!text) return {0};
  std::string s = core::text::strip(*text);
  std::vector<std::int64_t> out;
  for (const std::string& p : core::text::split(s, ".")) {
    auto n = piece(p);
    if (!n) return {0};
    out.push_back(*n);
  }
  return out;
}

bool supported(std::optional<std::string_view> text) {
  std::string_view t = (text && !text->empty()) ? *text : std::string_view("0");
  return parse(t) >= parse(MIN_SUPPORTED);
}

}  // namespace ks2::proto::version
