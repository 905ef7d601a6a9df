/*
 * Maps refusal codes to the texts players read, and checks the form of names, e-mail addresses and
 * passwords. The checks look only at the text given and keep no state; a missing value is treated
 * as the empty text, which each of them rejects. They answer yes or no, so the caller picks the
 * refusal code, whose words reason() then looks up in the table built by reasons().
 */
#include "server/auth/rules.h"

#include "core/text.h"

namespace ks2::server::auth {

// The table is built once, on the first call, and lives until the program ends, so the views that
// reason() hands out stay valid. A new code needs its text here and a larger CODE_COUNT.
const std::array<std::string, CODE_COUNT>& reasons() {
  // Each text set under its code's name, so that a code's number and its words never part.
  static const std::array<std::string, CODE_COUNT> texts = [] {
    std::array<std::string, CODE_COUNT> t;
    t[OK] = "";
    t[REFUSE_NAME] = "The account name must be " + std::to_string(NAME_MIN_CHARS) + " to " +
                     std::to_string(NAME_MAX_CHARS) + " letters, digits or underscores.";
    t[REFUSE_TAKEN] = "That account name is taken.";
    t[REFUSE_EMAIL] = "That does not look like an email address.";
    t[REFUSE_PASSWORD] = "The password must be " + std::to_string(PASSWORD_MIN) + " to " +
                         std::to_string(PASSWORD_MAX) + " characters.";
    t[REFUSE_LOGIN] = "Wrong account name or password.";
    t[REFUSE_UNVERIFIED] = "Please verify your email address before logging in.";
    t[REFUSE_NO_AUTH] = "Log in first.";
    t[REFUSE_ONLINE] = "That account is already logged in.";
    t[REFUSE_LOCKED] = "Too many failed attempts. Please reconnect.";
    t[REFUSE_CODE] = "That code is wrong or has expired.";
    t[REFUSE_ALREADY] = "That account is already verified.";
    t[REFUSE_COOLDOWN] = "A code was just sent. Please wait a minute before asking again.";
    t[REFUSE_TOKEN] = "Your saved login has expired. Please log in again.";
    t[REFUSE_VERSION] =
        "A new version of Kestrun II Thessil is out. Restart the game to update, or download it from " +
        std::string(DOWNLOAD_SITE) + ".";
    t[REFUSE_NOT_OPEN] = "Kestrun II Thessil is not open yet.";
    t[REFUSE_BANNED] = "This account is banned.";
    return t;
  }();
  return texts;
}

std::optional<std::string_view> reason(int code) {
  // Tested before the cast, which would turn a negative code into a huge index.
  if (code < 0 || code >= CODE_COUNT) return std::nullopt;
  return reasons()[static_cast<std::size_t>(code)];
}

bool valid_name(std::optional<std::string_view> name) {
  const std::string s = core::text::strip(name.value_or(""));
  if (s.size() < NAME_MIN_CHARS || s.size() > NAME_MAX_CHARS)
    return false;  // ASCII only: bytes are characters
  // Each byte of a multi-byte UTF-8 character falls outside these ranges, so accented letters are
  // refused.
  for (const char c : s) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool valid_email(std::optional<std::string_view> email) {
  const std::string s = core::text::strip(email.value_or(""));
  const std::u32string u = core::text::to_u32(s);
  if (u.empty() || u.size() > EMAIL_MAX) return false;
  std::size_t at = std::u32string::npos;
  for (std::size_t i = 0; i < u.size(); ++i) {
    if (core::text::is_space(u[i])) return false;
    if (u[i] == U'@') {
      if (at != std::u32string::npos) return false;
      at = i;
    }
  }
  if (at == std::u32string::npos || at == 0) return false;
  // After the "@": a dot that is neither its first nor its last character.
  const std::size_t first = at + 1, last = u.size() - 1;
  for (std::size_t i = first + 1; i < last; ++i)
    if (u[i] == U'.') return true;
  return false;
}

bool valid_password(std::optional<std::string_view> password) {
  const std::string_view s = password.value_or("");
  // A code point takes at most 4 bytes in UTF-8, so more than 128 bytes cannot be 32 characters,
  // and a huge text is refused without being counted.
  if (s.size() > PASSWORD_MAX * 4) return false;
  const std::size_t n = core::text::length(s);
  return n >= PASSWORD_MIN && n <= PASSWORD_MAX;
}

}  // namespace ks2::server::auth
