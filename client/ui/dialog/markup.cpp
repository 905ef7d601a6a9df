/*
 * Reads text in one pass: a '#' with a code letter after it changes the current style, and
 * everything else gathers in a buffer that becomes a run when a code or the end is met. The
 * plain-colour and stripped forms are built on that same parse. Escaping tests for a code with the
 * same condition as the parser, so the two must change together.
 */
#include "client/ui/dialog/markup.h"

namespace ks2::client::world::dialog {

namespace {

// The code letter that the character starting at `s[i]` reads as once upper-cased, or 0
// when it can be none. Besides the ASCII letters, the long s (U+017F) upper-cases to S.
char code_letter(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return static_cast<char>(c);
  if (c == 0xC5 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF) return 'S';
  return 0;
}

// The byte length of the character starting at `s[i]` (1 for a stray byte).
std::size_t char_len(std::string_view s, std::size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // The lead byte gives the length, but a sequence cut short or broken counts as 1, so the parser
  // still moves on and stays within the text.
  std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
  if (i + n > s.size()) return 1;
  for (std::size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return n;
}

bool is_end(char letter) {
  if (letter == 'E') return true;
  for (char e : END_CODES_UPPER)
    if (e == letter) return true;
  return false;
}

}  // namespace

const Colour* code_colour(char letter) {
  // This table is searched first, so its colour wins for a letter found in both.
  for (const auto& c : UPPER_COLORS)
    if (c.letter == letter) return &c.colour;
  for (const auto& c : COLORS)
    if (c.letter == letter) return &c.colour;
  return nullptr;
}

std::vector<StyledRun> parse_styled(std::string_view text) {
  std::vector<StyledRun> runs;
  Colour colour = DEFAULT_COLOR;
  bool blink = false;
  std::string buffer;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '#' && i + 1 < text.size()) {
      const char letter = code_letter(text, i + 1);
      const bool recognised = letter != 0 && (is_end(letter) || letter == BLINK_CODE || code_colour(letter));
      if (recognised) {
        // The gathered text goes out under the old style before the code changes it; codes in a
        // row add no empty run.
        if (!buffer.empty()) runs.push_back({std::exchange(buffer, {}), colour, blink});
        if (is_end(letter)) {
          colour = DEFAULT_COLOR;
          blink = false;
        } else if (letter == BLINK_CODE) {
          blink = true;
        } else {
          // A colour code leaves blinking as it was; only an end code stops it.
          colour = *code_colour(letter);
        }
        // Skips 2 bytes for "#E", but 3 when the letter is the two-byte long s.
        i += 1 + char_len(text, i + 1);
        continue;
      }
    }
    const std::size_t n = char_len(text, i);
    buffer.append(text.substr(i, n));
    i += n;
  }
  if (!buffer.empty()) runs.push_back({std::move(buffer), colour, blink});
  return runs;
}

std::vector<ColouredRun> parse_markup(std::string_view text) {
  std::vector<ColouredRun> out;
  for (auto& r : parse_styled(text)) out.push_back({std::move(r.text), r.colour});
  return out;
}

std::string strip_markup(std::string_view text) {
  std::string out;
  for (const auto& r : parse_styled(text)) out += r.text;
  return out;
}

std::string escape_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] != '#' || i + 1 >= text.size()) continue;
    const char letter = code_letter(text, i + 1);
    // The space parts the '#' from its letter: "#E" becomes "# E", which parses as text.
    if (letter != 0 && (is_end(letter) || letter == BLINK_CODE || code_colour(letter))) out += ' ';
  }
  return out;
}

}  // namespace ks2::client::world::dialog
