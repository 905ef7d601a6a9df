// The one placeholder scanner, and the small text helpers the placeholders share.
#include <charconv>
#include <limits>

#include "client/world/quests/placeholders.h"
#include "core/text.h"
#include "rules/maps/zones.h"

namespace ks2::client::world::quests {

// The matcher sees the text just after the opening and returns how many characters it used there,
// with the replacement. The scan resumes behind them in the source text, so a replacement is never
// searched for further placeholders.
std::string replace_each(std::string_view text, std::string_view opening, const Matcher& match) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t open = text.find(opening, i);
    if (open == std::string_view::npos) break;
    out.append(text.substr(i, open - i));
    const std::size_t after = open + opening.size();
    if (auto m = match(text.substr(after))) {
      out += m->second;
      i = after + m->first;
    } else {
      out += text[open];  // not a match: the brace stays, the scan goes on after it
      i = open + 1;
    }
  }
  if (i < text.size()) out.append(text.substr(i));
  return out;
}

std::string replace_numbered(std::string_view text, std::string_view name,
                             const std::function<std::string(std::optional<std::int64_t>)>& fill) {
  const std::string opening = "{" + std::string(name) + ":";
  if (text.find(opening) == std::string_view::npos) return std::string(text);
  return replace_each(text, opening,
                      [&](std::string_view rest) -> std::optional<std::pair<std::size_t, std::string>> {
                        // For the name "kill" and the text "{kill:42}", rest begins "42}", d
                        // becomes 2, and 3 characters are consumed with the brace. Without a digit
                        // or the closing brace the text stays as written.
                        std::size_t d = 0;
                        while (d < rest.size() && rest[d] >= '0' && rest[d] <= '9') ++d;
                        if (d == 0 || d >= rest.size() || rest[d] != '}') return std::nullopt;
                        std::uint64_t value = 0;
                        std::optional<std::int64_t> qid;
                        const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + d, value);
                        // A number above 4294967295 still counts as a placeholder: it is consumed,
                        // but fill receives nothing in place of an id and chooses the wording
                        // itself.
                        if (ec == std::errc() && ptr == rest.data() + d &&
                            value <= std::numeric_limits<std::uint32_t>::max()) {
                          qid = static_cast<std::int64_t>(value);
                        }
                        return std::pair{d + 1, fill(qid)};
                      });
}

std::string replace_key(std::string text, std::string_view key, std::string_view value) {
  if (text.find(key) == std::string::npos) return text;
  return core::text::replace_all(text, key, value);
}

// The magnitude is taken in unsigned arithmetic because negating the smallest int64 would
// overflow.
std::string grouped(std::int64_t n) {
  const bool negative = n < 0;
  const std::uint64_t m = negative ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
  const std::string digits = std::to_string(m);
  std::string out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the digits left, itself included, are a multiple of three.
    // 1234567 gets one at i = 1 (six left) and i = 4 (three left), giving 1,234,567; the test on i
    // keeps 123 from starting with a comma.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return negative ? "-" + out : out;
}

std::string map_stem(std::int64_t number) {
  return rules::zones::stem_for_number(number);
}

}  // namespace ks2::client::world::quests
