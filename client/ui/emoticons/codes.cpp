/*
 * Finds typed face codes in UTF-8 text and maps them to faces through the two fixed tables.
 * find_codes does the scanning and reports every well-formed code; split and placeholder then pass
 * over those that face_for rejects for the current face count. That count comes from the face
 * sheet, so the same line can split differently once the sheet has been read.
 */
#include "client/ui/emoticons/codes.h"

#include <unicode/utf8.h>

#include "core/text.h"

namespace ks2::client::ui::emoticons {

namespace {

// The decimal value of the digit at byte `at`, and where the character after it starts;
// nothing when no decimal digit starts there.
std::optional<std::pair<int, std::size_t>> digit_at(std::string_view s, std::size_t at) {
  if (at >= s.size()) return std::nullopt;
  const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
  const auto length = static_cast<std::int32_t>(s.size());
  auto i = static_cast<std::int32_t>(at);
  UChar32 c = 0;
  U8_NEXT(p, i, length, c);
  if (c < 0) return std::nullopt;
  const int v = core::text::digit_value(static_cast<char32_t>(c));
  if (v < 0) return std::nullopt;
  return std::pair{v, static_cast<std::size_t>(i)};
}

}  // namespace

std::optional<int> code_of(int face) {
  if (face < 1 || face > TABLE_FACES) return std::nullopt;
  return CODE_OF[static_cast<std::size_t>(face)];
}

int face_of(int code) {
  if (code < 0 || code >= CODE_LIMIT) return 0;
  return FACE_OF[static_cast<std::size_t>(code)];
}

int face_for(int code, int faces) {
  const int face = face_of(code);
  return face >= 1 && face <= faces ? face : 0;
}

// With the fallback count of 81, code 54 is left out, since it stands for face 82.
std::vector<int> codes() {
  const int faces = count();
  std::vector<int> out;
  for (int c = 0; c < CODE_LIMIT; ++c) {
    if (face_for(c, faces) != 0) out.push_back(c);
  }
  return out;
}

std::string token(int code) {
  std::string digits = std::to_string(code);
  if (code >= 0 && digits.size() < 2) digits.insert(0, 1, '0');
  return "#" + digits;
}

std::vector<CodeMatch> find_codes(std::string_view text) {
  std::vector<CodeMatch> out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '#') {
      ++i;
      continue;
    }
    // In "##12" the first "#" finds no digit here and the scan moves one byte, so the second "#"
    // still starts a code.
    const auto first = digit_at(text, i + 1);
    if (!first) {
      ++i;
      continue;
    }
    int code = first->first;
    std::size_t end = first->second;
    // Offsets count bytes, not characters: "#" with a full-width 1 and 2 spans 7 bytes and still
    // gives code 12.
    if (const auto second = digit_at(text, end)) {
      code = code * 10 + second->first;
      end = second->second;
    }
    if (digit_at(text, end)) {
      // Three digits or more: no code here. The digits are no "#", so the scan moves on.
      i = end;
      continue;
    }
    out.push_back({i, end, code});
    i = end;
  }
  return out;
}

std::vector<Piece> split(std::string_view text, int faces) {
  std::vector<Piece> out;
  std::size_t pos = 0;
  for (const CodeMatch& m : find_codes(text)) {
    const int face = face_for(m.code, faces);
    // pos stays where it is, so the code's own characters go out with the text after them: with 81
    // faces "a#54b" is one text piece.
    if (face == 0) continue;
    if (m.begin > pos) out.push_back(text_piece(std::string(text.substr(pos, m.begin - pos))));
    out.push_back(emote_piece(face));
    pos = m.end;
  }
  if (pos < text.size()) out.push_back(text_piece(std::string(text.substr(pos))));
  return out;
}
std::vector<Piece> split(std::string_view text) {
  return split(text, count());
}

int face_for(int code) {
  return face_for(code, count());
}

std::string placeholder(std::string_view text) {
  const int faces = count();
  std::string out;
  std::size_t pos = 0;
  for (const CodeMatch& m : find_codes(text)) {
    if (face_for(m.code, faces) == 0) continue;
    out.append(text.substr(pos, m.begin - pos));
    // The blanks are three whatever the code's length, so after a "#5" byte offsets in the result
    // no longer match those in the source.
    out.append("   ");
    pos = m.end;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace ks2::client::ui::emoticons
