// The game's text markup: a `#` and a code letter (either case) colours the text after
// it, makes it blink, or ends such a stretch. Every reader of marked-up text (the talk
// box, the ticker, the quest log, the chat window, the speech boxes) turns a text into
// runs here, so this is the one definition of the markup.
//
//   #W #Y #G #R #B #P #O   a colour (W is the default colour)
//   #S                     blinking on, the colour kept
//   #E #N                  back to the default colour, blinking off
//
// Any other `#` (a face code such as `#46`, an unknown letter, a `#` that ends the text)
// is plain text and stays in the runs. Codes do not nest, and every recognised code
// closes the run before it, even one that changes nothing; runs are never empty.
//
// Pure functions: no state, nothing fails. Text is UTF-8; a byte sequence that is not
// valid UTF-8 is carried through unchanged as text (it can never form a code).
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/ui/font.h"

namespace ks2::client::world::dialog {

using Colour = ui::Colour;

struct ColourCode {
  char letter;
  Colour colour;
};

// W, Y, G, R, B in that order, and P, O; the two tables share no letter.
inline constexpr std::array<ColourCode, 5> COLORS{{{'W', {224, 228, 224}},
                                                   {'Y', {247, 243, 0}},
                                                   {'G', {0, 247, 0}},
                                                   {'R', {247, 0, 0}},
                                                   {'B', {0, 120, 247}}}};
inline constexpr std::array<ColourCode, 2> UPPER_COLORS{{{'P', {208, 128, 255}}, {'O', {255, 160, 40}}}};
inline constexpr Colour DEFAULT_COLOR = COLORS[0].colour;
inline constexpr char BLINK_CODE = 'S';
inline constexpr std::array<char, 1> END_CODES_UPPER{'N'};

// The colour of a code letter (upper case) in COLORS or UPPER_COLORS, if it names one.
const Colour* code_colour(char letter);

struct StyledRun {
  std::string text;
  Colour colour;
  bool blink = false;
  friend bool operator==(const StyledRun&, const StyledRun&) = default;
};
struct ColouredRun {
  std::string text;
  Colour colour;
  friend bool operator==(const ColouredRun&, const ColouredRun&) = default;
};

// Runs with their colour and blink flag, in reading order.
std::vector<StyledRun> parse_styled(std::string_view text);
// The same runs without the blink flag (a blinking run reads steady; runs that differed
// only in blinking stay apart).
std::vector<ColouredRun> parse_markup(std::string_view text);
// The text with every recognised code taken out.
std::string strip_markup(std::string_view text);
// Outside words (a player's or pet's name, the server's text) made safe to put inside
// marked-up text: a `#` that would start a code is followed by a blank, so the words
// read as they were written and never colour or end the text around them.
std::string escape_markup(std::string_view text);

}  // namespace ks2::client::world::dialog
