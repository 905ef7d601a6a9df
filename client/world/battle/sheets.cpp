#include "client/world/battle/sheets.h"

#include <re2/re2.h>

#include <charconv>
#include <memory>
#include <string>

namespace ks2::client::world::battle {

namespace {

// A pattern compiled on its first use (never at static initialisation).
std::unique_ptr<const re2::RE2> compile(std::string_view pattern, bool icase) {
  re2::RE2::Options options;
  options.set_case_sensitive(!icase);
  options.set_log_errors(false);
  return std::make_unique<const re2::RE2>(std::string(pattern), options);
}

const re2::RE2* mc_re() {
  static const auto re = compile(_MC_RE, false);
  return re.get();
}
const re2::RE2* sound_re() {
  static const auto re = compile(_SOUND_RE, true);
  return re.get();
}
const re2::RE2* own_sound_re() {
  static const auto re = compile(_OWN_SOUND_RE, true);
  return re.get();
}

// Digits as a number; nothing past the int range. Empty digits read as `empty`.
std::optional<int> number(std::string_view digits, std::optional<int> empty = std::nullopt) {
  if (digits.empty()) return empty;
  int n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return n;
}

}  // namespace

std::optional<int> match_main_command(std::string_view key) {
  std::string n;
  if (!re2::RE2::FullMatch(key, *mc_re(), &n)) return std::nullopt;
  return number(n);
}

std::optional<WindowSound> match_window_sound(std::string_view stem) {
  std::string lo, hi, cue;
  const re2::RE2& re = *sound_re();
  // The third group is optional: an unmatched group comes back empty.
  if (!re2::RE2::FullMatch(stem, re, &lo, &hi, &cue)) return std::nullopt;
  WindowSound out;
  out.lo = *number(lo);
  out.hi = *number(hi);
  if (!cue.empty()) out.cue = number(cue);
  return out;
}

std::optional<int> match_own_sound(std::string_view stem) {
  std::string index;
  if (!re2::RE2::FullMatch(stem, *own_sound_re(), &index)) return std::nullopt;
  return number(index, 0);
}

}  // namespace ks2::client::world::battle
