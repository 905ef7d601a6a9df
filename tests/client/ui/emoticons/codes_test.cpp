/*
 * Checks the fixed relation between face numbers and typed codes, and how chat text is cut by it
 * into text and face pieces. The tables and the splitter are tested with the face count passed in,
 * while the last test installs a sheet source and checks the calls that depend on how many faces
 * that sheet gives. Faces are numbered from 1 and codes from 0, so the same digits mean different
 * things in the two tables. Sheet state is shared across the process, so the last test resets it
 * before each source it sets and again at its end.
 */
#include "client/ui/emoticons/codes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "client/ui/emoticons/sheet.h"
#include "tests/support/face_sheet.h"

namespace ks2::client::ui::emoticons {
namespace {

using P = Piece;
P T(std::string s) {
  return text_piece(std::move(s));
}
// Takes a face number, not the typed code: the piece expected for "#12" is E(10), because code 12
// belongs to face 10.
P E(int face) {
  return emote_piece(face);
}

// Face by face, the fixed relation of faces and typed codes.
TEST(FaceCodes, CodeOfAndFaceOfAreTheFixedTablesAndExactReverses) {
  // Pairs of face and code. Faces 1 to 75 take rising codes but step over 5, 7, 10, 13, 30, 54 and
  // 59, which belong to faces 76 to 82. Face 5 therefore has code 4 and face 6 has code 6.
  const std::vector<std::pair<int, int>> code_of_table{
      {1, 0},   {2, 1},   {3, 2},   {4, 3},   {5, 4},   {6, 6},   {7, 8},   {8, 9},   {9, 11},  {10, 12},
      {11, 14}, {12, 15}, {13, 16}, {14, 17}, {15, 18}, {16, 19}, {17, 20}, {18, 21}, {19, 22}, {20, 23},
      {21, 24}, {22, 25}, {23, 26}, {24, 27}, {25, 28}, {26, 29}, {27, 31}, {28, 32}, {29, 33}, {30, 34},
      {31, 35}, {32, 36}, {33, 37}, {34, 38}, {35, 39}, {36, 40}, {37, 41}, {38, 42}, {39, 43}, {40, 44},
      {41, 45}, {42, 46}, {43, 47}, {44, 48}, {45, 49}, {46, 50}, {47, 51}, {48, 52}, {49, 53}, {50, 74},
      {51, 75}, {52, 76}, {53, 77}, {54, 78}, {55, 79}, {56, 80}, {57, 81}, {58, 82}, {59, 83}, {60, 84},
      {61, 85}, {62, 86}, {63, 87}, {64, 88}, {65, 89}, {66, 90}, {67, 91}, {68, 92}, {69, 93}, {70, 94},
      {71, 95}, {72, 96}, {73, 97}, {74, 98}, {75, 99}, {76, 5},  {77, 7},  {78, 10}, {79, 13}, {80, 30},
      {81, 59}, {82, 54},
  };
  // A pair dropped from the table would otherwise go unnoticed, as the loop below checks just the
  // pairs it finds.
  ASSERT_EQ(code_of_table.size(), 82u);
  for (const auto& [face, code] : code_of_table) {
    EXPECT_EQ(CODE_OF[static_cast<std::size_t>(face)], code) << "face " << face;
    EXPECT_EQ(code_of(face), code) << "face " << face;
    EXPECT_EQ(FACE_OF[static_cast<std::size_t>(code)], face) << "code " << code;
  }
  // Code by code: rows are tens, columns units; 0 is a code without a face.
  const int face_grid[10][10] = {
      {1, 2, 3, 4, 5, 76, 6, 77, 7, 8},          // 0_
      {78, 9, 10, 79, 11, 12, 13, 14, 15, 16},   // 1_
      {17, 18, 19, 20, 21, 22, 23, 24, 25, 26},  // 2_
      {80, 27, 28, 29, 30, 31, 32, 33, 34, 35},  // 3_
      {36, 37, 38, 39, 40, 41, 42, 43, 44, 45},  // 4_
      {46, 47, 48, 49, 82, 0, 0, 0, 0, 81},      // 5_
      {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},            // 6_
      {0, 0, 0, 0, 50, 51, 52, 53, 54, 55},      // 7_
      {56, 57, 58, 59, 60, 61, 62, 63, 64, 65},  // 8_
      {66, 67, 68, 69, 70, 71, 72, 73, 74, 75},  // 9_
  };
  // Of the 100 codes, 18 have no face: 55 to 58 and 60 to 73. That leaves 82, and the way back
  // through code_of shows that no two codes share a face.
  int faces = 0;
  for (int code = 0; code < 100; ++code) {
    EXPECT_EQ(face_of(code), face_grid[code / 10][code % 10]) << "code " << code;
    if (face_of(code) != 0) {
      ++faces;
      EXPECT_EQ(code_of(face_of(code)), code) << "code " << code;
    }
  }
  EXPECT_EQ(faces, 82);
  // The two lookups report a miss differently: face_of gives 0, which is no valid face, while
  // code_of gives an empty optional, since 0 is a valid code.
  for (int outside : {-1, 100, 1000}) EXPECT_EQ(face_of(outside), 0) << outside;
  for (int outside : {0, 83, -5}) EXPECT_FALSE(code_of(outside).has_value()) << outside;
}

TEST(FaceCodes, SplitCutsLinesIntoTextAndFaces) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<P> pieces;
  };
  // A code is one or two digits, and a third digit turns the whole run into text instead of
  // leaving a face followed by a digit. Digits may come from other scripts, but the # must be the
  // ASCII one. Text around a code with no face stays in a single piece, as "#60 " shows.
  const std::vector<Case> cases{
      {"a face between words", "hi #12 there", {T("hi "), E(10), T(" there")}},
      {"one digit", "#5", {E(76)}},
      {"a leading zero", "#05", {E(76)}},
      {"zero", "#0", {E(1)}},
      {"double zero", "#00", {E(1)}},
      {"the last code", "#99", {E(75)}},
      {"the tail of face 49", "#54", {E(82)}},
      {"code 59", "#59", {E(81)}},
      {"a code without a face joins the text", "#60 #12", {T("#60 "), E(10)}},
      {"three digits", "#123", {T("#123")}},
      {"four digits", "#1234", {T("#1234")}},
      {"a lone #", "#", {T("#")}},
      {"# at the end", "ab#", {T("ab#")}},
      {"two faces touching", "#12#12", {E(10), E(10)}},
      {"a # before a code", "##12", {T("#"), E(10)}},
      {"empty", "", {}},
      {"no face", "plain words", {T("plain words")}},
      {"full-width digits", "#\uff11\uff12", {E(10)}},
      {"Arabic-Indic digits", "x#\u0661\u0662y", {T("x"), E(10), T("y")}},
      {"full-width then a third digit", "#\uff11\uff12\uff13", {T("#\uff11\uff12\uff13")}},
      {"a full-width # is text",
       "\uff03"
       "12",
       {T("\uff03"
          "12")}},
      {"next to markup", "#Y#12#E", {T("#Y"), E(10), T("#E")}},
      {"a digit after a face code with markup", "#G#5#7", {T("#G"), E(76), E(77)}},
      {"blanks kept", "  #01  ", {T("  "), E(2), T("  ")}},
      {"bytes that are no UTF-8", "\xff#12\xfe", {T("\xff"), E(10), T("\xfe")}},
  };
  for (const Case& c : cases) EXPECT_EQ(split(c.text, 82), c.pieces) << c.what;
  // Without the face sheet there are 81 faces: code 54 (face 82) stays text.
  EXPECT_EQ(split("#54 #53", 81), (std::vector<P>{T("#54 "), E(49)}));
}

TEST(FaceCodes, TokenCodesAndPlaceholderFollowTheSheet) {
  for (const auto& [code, text] : std::vector<std::pair<int, const char*>>{
           {0, "#00"}, {5, "#05"}, {7, "#07"}, {74, "#74"}, {99, "#99"}}) {
    EXPECT_EQ(token(code), text);
  }
  testing::reset();
  testing::set_sheet_source([] { return test::faces::sheet(); });
  std::vector<int> expected;
  // The expected list is in rising order: 55 codes from 0 to 54, then 59, then 26 from 74 to 99,
  // 82 in all.
  for (int c = 0; c <= 54; ++c) expected.push_back(c);
  expected.push_back(59);
  for (int c = 74; c <= 99; ++c) expected.push_back(c);
  EXPECT_EQ(codes(), expected);
  EXPECT_EQ(face_for(54), 82);
  // A face becomes three blanks whatever its typed length: here they join the blank on either side
  // to make five. The full-width code below takes seven bytes and still gives three.
  EXPECT_EQ(placeholder("hi #12 there"), "hi" + std::string(5, ' ') + "there");
  EXPECT_EQ(placeholder("#60"), "#60");
  EXPECT_EQ(placeholder("#\uff11\uff12!"), "   !");

  // A sheet that cannot be read: 81 faces, and code 54 stays text.
  testing::reset();
  testing::set_sheet_source([]() -> std::string { throw std::runtime_error("no packs"); });
  // The search is sure to find 54, which the first loop put in, so erase gets a valid iterator and
  // not the end.
  expected.erase(std::find(expected.begin(), expected.end(), 54));
  EXPECT_EQ(codes(), expected);
  // The fixed table still maps code 54 to face 82, but face_for also respects the number of faces
  // at hand, and 82 is above 81.
  EXPECT_EQ(face_for(54), 0);
  EXPECT_EQ(split("#54"), (std::vector<P>{T("#54")}));
  // Keeps the throwing source from reaching tests that run later in the same process.
  testing::reset();
}

}  // namespace
}  // namespace ks2::client::ui::emoticons
