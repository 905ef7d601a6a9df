// Speech boxes: a Local or Party line stands for a few seconds in a box over its
// speaker's head (the local character, another player, or a fighter or spectator while a
// fight lasts). The box is wrapped to at most BOX_W pixels and MAX_ROWS rows (more than any
// legal line takes; the rest of a longer one cut, the last row ending in "…"), its text coloured by the `#`
// markup, blinking runs on the shared blink clock, faces typed as `#NN` inline and moving on the one face
// clock. A player's own words: measured and drawn without the language step.
//
// BubbleLayer keeps each speaker's latest line, its deadline, its layout and its last
// painting; the box is painted again when a face's frame or the blink moves on (faces
// move, text blinks), never laid out again. Main thread only. The same layer serves the world screen and,
// while a fight lasts, the battle.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/font.h"
#include "core/seam.h"
#include "rules/chat/chat.h"

namespace ks2::client::world::bubbles {

using Colour = ui::Colour;

inline constexpr double HOLD = 6.0;  // seconds a box stands after its line
inline constexpr int BOX_W = 220;    // widest box, margins and rim included
inline constexpr int PAD = 6;
inline constexpr int LIFT = 6;  // gap between the box's bottom edge and the head point
inline constexpr gfx::Rgba FILL{8, 12, 48, 214};
inline constexpr gfx::Rgba RIM{58, 66, 128, 255};
inline constexpr Colour INK{236, 238, 240};
inline constexpr int LINE_H = 16;
inline constexpr int FACE_H = 32;
inline constexpr int FACE_ROW_H = FACE_H + 4;
inline constexpr int LIMIT = BOX_W - 2 * PAD;  // the inner width
inline constexpr int MIN_W = 40;
// Rows a box holds at most; a longer line is cut and its last row ends in ELLIPSIS. Above
// the longest line a chat bar or a server line carries (rules::chat::MAX_BYTES): every row
// after the first starts with a face or a piece that costs the line two bytes at least (a
// face code, a word and its blank, a colour code before a word's part), so no such line is
// ever cut; only a longer line from a broken server is, which keeps its box's surface
// bounded.
inline constexpr std::size_t MAX_ROWS = rules::chat::MAX_BYTES / 2 + 1;
inline constexpr std::string_view ELLIPSIS = "\u2026";

// The face over a fighter the server marks away, and the size of its box.
inline constexpr int AWAY_FACE = 10;
inline constexpr int AWAY_FACE_SIZE = 32;

enum class Kind { Text, Emote };

// A stretch of a line in one look.
struct Run {
  Kind kind = Kind::Text;
  std::string text;  // Text
  int face = 0;      // Emote
  Colour colour = INK;
  bool blink = false;
  friend bool operator==(const Run&, const Run&) = default;
};

// One placed thing on a row; x counts from the inner left edge.
struct Entry {
  int x = 0;
  Kind kind = Kind::Text;
  std::string text;  // the piece: a word with at most one trailing blank, or one blank
  int face = 0;
  int w = 0;
  Colour colour = INK;
  bool blink = false;
  friend bool operator==(const Entry&, const Entry&) = default;
};
using Row = std::vector<Entry>;

struct Layout {
  std::vector<Row> rows;
  int width = 0;
  int height = 0;
};

std::vector<Run> _runs(std::string_view text);
int _face_w(int n);
int _row_h(const Row& row);
Layout layout(std::string_view text);
// The box as it looks at this moment (faces at their frame, blinking text by the blink
// clock); `blink` overrides the blink clock.
gfx::Surface render(const Layout& l, std::optional<bool> blink = std::nullopt);
gfx::Surface render(std::string_view text);

// Where a box of `w` x `h` goes to stand centred on x with its bottom LIFT above `top`.
SDL_Point box_origin(int x, int top, int w, int h);
// The away face (AWAY_FACE in an AWAY_FACE_SIZE box) with its bottom centre at (x, bottom).
void draw_away_face(SDL_Surface* surface, int x, int bottom);

class BubbleLayer {
 public:
  // Seconds on a clock that never goes back (the monotonic clock unless given).
  using Clock = std::function<double()>;
  explicit BubbleLayer(Clock clock = nullptr);

  // Shows `text` over `char_id` for HOLD seconds from now, replacing its earlier line.
  void say(std::int64_t char_id, std::string_view text);
  // Whether `char_id` has a box standing now; drops the entry once its time is up (the
  // box still stands at the deadline itself).
  bool active(std::int64_t char_id);
  // Draws `char_id`'s standing box centred on x, LIFT pixels above `top`.
  void draw(SDL_Surface* surface, std::int64_t char_id, int x, int top);
  // Whether any box stands now (the entries past their time dropped): while one does,
  // the screen under it changes every frame.
  bool any();
  KS2_TEST_SEAM std::size_t size() const { return live_.size(); }

 private:
  struct Live {
    std::string text;
    double deadline = 0.0;
    std::optional<Layout> laid;
    // The box as last painted and the moment it shows (face step, blink); painted again
    // only when a face's frame or the blink has moved on.
    gfx::Surface painted;
    std::optional<std::uint64_t> painted_at;
  };
  Clock clock_;
  std::map<std::int64_t, Live> live_;
};

}  // namespace ks2::client::world::bubbles
