// Face codes: the faces (small animated emoticons) a line of text shows by a typed code,
// "#" and one or two decimal digits ("#12", "#05"). A face is numbered 1 to 82 in the
// order of the face sheet; the code people type (0 to 99) is a separate, fixed
// numbering. 82 codes show a face, the other 18 stay plain text.
//
// The digits are any Unicode decimal digits read by their value (full-width digits from
// a Chinese input method count); the "#" must be the ASCII one. A "#" followed by three
// or more digits is no code at all. Nothing here draws: this file is free of SDL.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/seam.h"

namespace ks2::client::ui::emoticons {

// The number of faces the game's sheet yields; the tables below cover them.
inline constexpr int TABLE_FACES = 82;
inline constexpr int CODE_LIMIT = 100;  // codes are 0 .. 99

namespace detail {
constexpr std::array<int, TABLE_FACES + 1> build_code_of() {
  std::array<int, TABLE_FACES + 1> out{};
  out[0] = -1;
  int face = 1;
  for (int c : {0, 1, 2, 3, 4, 6, 8, 9, 11, 12}) out[face++] = c;
  for (int c = 14; c <= 29; ++c) out[face++] = c;
  for (int c = 31; c <= 53; ++c) out[face++] = c;
  for (; face <= 75; ++face) out[face] = face + 24;
  for (int c : {5, 7, 10, 13, 30, 59, 54}) out[face++] = c;
  return out;
}
constexpr std::array<int, CODE_LIMIT> build_face_of() {
  std::array<int, CODE_LIMIT> out{};
  const auto code_of = build_code_of();
  for (int f = 1; f <= TABLE_FACES; ++f) out[code_of[f]] = f;
  return out;
}
}  // namespace detail

// Face number -> code (entry 0 unused, -1); FACE_OF: code -> face number, 0 for a code
// with no face. Fixed tables, exact reverses of each other.
inline constexpr std::array<int, TABLE_FACES + 1> CODE_OF = detail::build_code_of();
inline constexpr std::array<int, CODE_LIMIT> FACE_OF = detail::build_face_of();

// The code of a face, or nothing for a number outside the table.
std::optional<int> code_of(int face);
// The face a code shows in the table, or 0 (codes outside 0..99 included).
int face_of(int code);

// The number of faces the face sheet yields (81 while it cannot be read); defined by the
// face sheet (sheet.cpp).
int count();

// Every code that shows a face (face_for against count()), ascending: the face picker's order.
std::vector<int> codes();
// The typed form of a code: "#" and the code zero-padded to two digits ("#05").
std::string token(int code);

// One piece of a line: a run of text, or a face by its number.
struct Piece {
  enum class Kind { Text, Emote };
  Kind kind = Kind::Text;
  std::string text;  // Text
  int face = 0;      // Emote
  friend bool operator==(const Piece&, const Piece&) = default;
};
inline Piece text_piece(std::string s) {
  return {Piece::Kind::Text, std::move(s), 0};
}
inline Piece emote_piece(int face) {
  return {Piece::Kind::Emote, {}, face};
}

// One face code found in a line: its byte span and its code.
struct CodeMatch {
  std::size_t begin = 0;
  std::size_t end = 0;
  int code = 0;
};
// Every face code of `text`, left to right, without overlap (whether or not it shows a
// face). Never fails; bytes that are not UTF-8 are plain text. design name: _EMOTE_RE
// ("#", one or two digits, no third).
std::vector<CodeMatch> find_codes(std::string_view text);

// The line cut into text runs and faces; text runs are never empty, and a code without a
// face joins the text around it.
std::vector<Piece> split(std::string_view text);
// The face a typed code shows: FACE_OF's face when it is within 1 .. faces, else 0.
int face_for(int code, int faces);
// `split` against a given face count (the one above passes count()).
std::vector<Piece> split(std::string_view text, int faces);
// face_for against count().
KS2_BY_DESIGN int face_for(int code);
// The line with every code that shows a face replaced by three blanks, so that a text
// wrapper can measure it as plain text.
KS2_BY_DESIGN std::string placeholder(std::string_view text);

}  // namespace ks2::client::ui::emoticons
