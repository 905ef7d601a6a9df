/*
 * Chat lines are turned into small painted boxes and kept until their time runs out. A line is
 * split into styled runs of text and faces, wrapped into rows of placed entries, cut if too long,
 * and then painted from that layout. The layer stores only the text and deadline when a line is
 * said; the first draw lays it out, and later draws repaint only when the face step or blink state
 * differs from the last painting. Expired entries go when the layer is asked about them, so no
 * separate update call is needed.
 */
#include "client/world/bubbles.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "client/ui/clock.h"
#include "client/ui/dialog/markup.h"
#include "client/ui/emoticons/codes.h"
#include "client/ui/emoticons/frames.h"
#include "client/ui/emoticons/sheet.h"
#include "client/ui/text.h"
#include "core/log.h"

namespace ks2::client::world::bubbles {

namespace emo = ui::emoticons;
using ui::text::RAW;

namespace {

void outline(SDL_Surface* s, gfx::Rgba c) {
  const Uint32 px = SDL_MapRGBA(s->format, c.r, c.g, c.b, c.a);
  const SDL_Rect sides[4] = {
      {0, 0, s->w, 1}, {0, s->h - 1, s->w, 1}, {0, 0, 1, s->h}, {s->w - 1, 0, 1, s->h}};
  for (const auto& side : sides) SDL_FillRect(s, &side, px);
}

// The pieces of a text run: each word with the blank after it, the last word alone;
// empty words (two blanks in a row, a blank at either end) kept as empty pieces.
std::vector<std::string> pieces(const std::string& s) {
  // The text "a  b " gives "a ", " ", "b " and a final empty piece, which layout skips. Blanks
  // stay in the pieces so that their width counts when the next word is placed.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t blank = s.find(' ', start);
    if (blank == std::string::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, blank - start + 1));
    start = blank + 1;
  }
}

int row_end(const Row& row) {
  return row.empty() ? 0 : row.back().x + row.back().w;
}

// Keeps the first MAX_ROWS rows; the last kept row ends in the ellipsis, dropping what
// it must from its end to make room.
void cut_rows(std::vector<Row>& rows) {
  // Layout stops soon after the row count passes MAX_ROWS, so seeing one row too many is enough to
  // know the line was too long.
  if (rows.size() <= MAX_ROWS) return;
  rows.resize(MAX_ROWS);
  // The last kept row has at least one entry, because layout opens another row only when the
  // current one is not empty. Taking its back is therefore valid.
  Row& last = rows.back();
  const int ew = RAW.text_width(ELLIPSIS);
  while (last.size() > 1 && row_end(last) + ew > LIMIT) last.pop_back();
  Entry& tail = last.back();
  if (row_end(last) + ew > LIMIT && tail.kind == Kind::Text) {
    // One word wider than the row: it is cut to fit with the ellipsis.
    tail.text = RAW.ellipsize(tail.text, LIMIT - tail.x);
    // The width must follow the shortened text, since the box width is later worked out from the
    // row's end.
    tail.w = RAW.text_width(tail.text);
    return;
  }
  // The ellipsis takes the colour of the word it follows, or the plain ink after a face, and it
  // never blinks.
  const Colour ink = tail.kind == Kind::Text ? tail.colour : INK;
  last.push_back({row_end(last), Kind::Text, std::string(ELLIPSIS), 0, ew, ink, false});
}

// What a painting of the box depends on at this moment: the face clock's step when it
// holds a face, the blink when it holds blinking text.
std::uint64_t look_moment(const Layout& l) {
  bool faces = false, blinks = false;
  for (const Row& row : l.rows) {
    for (const Entry& e : row) {
      faces = faces || e.kind == Kind::Emote;
      blinks = blinks || (e.kind == Kind::Text && e.blink);
    }
  }
  const std::uint64_t ms = ui::clock::ticks();
  // Without faces the step stays 0, so plain text gives the same moment on every frame and is
  // painted just once.
  const std::uint64_t step =
      faces ? static_cast<std::uint64_t>(static_cast<double>(ms) * emo::FPS / 1000.0) : 0;
  // The blink state sits in the lowest bit: step 7 gives 15 with the blink on and 14 with it off,
  // so two different looks never share a number.
  return step * 2 + (blinks && ui::clock::blink_on(ms) ? 1 : 0);
}

}  // namespace

std::vector<Run> _runs(std::string_view text) {
  std::vector<Run> out;
  for (const auto& styled : dialog::parse_styled(text)) {
    // The markup's default colour is swapped for the box's own ink. The test is by value, so text
    // explicitly given that same colour changes too.
    const Colour ink = styled.colour == dialog::DEFAULT_COLOR ? INK : styled.colour;
    for (auto& piece : emo::split(styled.text)) {
      if (piece.kind == emo::Piece::Kind::Emote) {
        out.push_back({Kind::Emote, {}, piece.face, ink, styled.blink});
      } else {
        out.push_back({Kind::Text, std::move(piece.text), 0, ink, styled.blink});
      }
    }
  }
  return out;
}

int _face_w(int n) {
  const int w = emo::size_of(n).first;
  // A face with no known width is given 32 pixels, and the 2 added leave a gap before the next
  // entry, 34 in all.
  return (w == 0 ? FACE_H : w) + 2;
}

int _row_h(const Row& row) {
  bool face = false;
  int h = FACE_ROW_H;
  for (const Entry& e : row) {
    if (e.kind != Kind::Emote) continue;
    face = true;
    h = std::max(h, emo::size_of(e.face).second + 4);
  }
  // Text alone takes 16 pixels; a row with a face takes at least 36, and a face 40 tall raises it
  // to 44.
  return face ? h : LINE_H;
}

Layout layout(std::string_view text) {
  Layout l;
  // There is one row even for empty text, which gives a box of 40 x 28: the minimum width, and one
  // text row between two margins.
  l.rows.emplace_back();
  int x = 0;
  auto new_row = [&] {
    l.rows.emplace_back();
    x = 0;
  };
  for (auto& run : _runs(text)) {
    if (l.rows.size() > MAX_ROWS) break;  // the rest is cut: no need to measure it
    if (run.kind == Kind::Emote) {
      const int w = _face_w(run.face);
      // An item wraps only if the row already holds something. One wider than the limit thus goes
      // on the row it finds empty, rather than leaving a blank row above it.
      if (x + w > LIMIT && !l.rows.back().empty()) new_row();
      l.rows.back().push_back({x, Kind::Emote, {}, run.face, w, run.colour, run.blink});
      x += w;
      continue;
    }
    for (auto& piece : pieces(run.text)) {
      // Checked again here because a single run can hold enough words to pass the row limit on its
      // own.
      if (l.rows.size() > MAX_ROWS) break;
      if (piece.empty()) continue;
      const int w = RAW.text_width(piece);
      if (x + w > LIMIT && !l.rows.back().empty()) {
        new_row();
        // A lone blank that falls at the wrap is dropped, so the new row does not start indented.
        if (piece == " ") continue;
      }
      l.rows.back().push_back({x, Kind::Text, std::move(piece), 0, w, run.colour, run.blink});
      x += w;
    }
  }
  // The cut comes before measuring, so that the ellipsis counts towards the width and dropped rows
  // add no height.
  cut_rows(l.rows);
  int widest = 0;
  for (const Row& row : l.rows) {
    if (row.empty()) continue;
    int end = row_end(row);
    const Entry& tail = row.back();
    // A blank after the last word is invisible and would make the right margin look wider than the
    // left.
    if (tail.kind == Kind::Text && !tail.text.empty() && tail.text.back() == ' ') end -= RAW.text_width(" ");
    widest = std::max(widest, end);
  }
  // A widest row of 100 gives a box of 112; one of 20 gives 32, raised to 40.
  l.width = std::max(MIN_W, std::min(BOX_W, widest + 2 * PAD));
  l.height = 2 * PAD;
  for (const Row& row : l.rows) l.height += _row_h(row);
  return l;
}

gfx::Surface render(const Layout& l, std::optional<bool> blink) {
  // The blink is read once for the whole box, so all blinking words show or hide together.
  const bool shows = blink.value_or(ui::clock::blink_on());
  gfx::Surface box = gfx::make_surface({l.width, l.height}, true);
  gfx::fill(box.get(), FILL);
  int y = PAD;
  for (const Row& row : l.rows) {
    const int rh = _row_h(row);
    // Centres the text in a taller face row: with a height of 36 it starts 10 pixels down.
    const int ty = y + (rh - LINE_H) / 2;
    for (const Entry& e : row) {
      if (e.kind == Kind::Emote) {
        if (const auto face = emo::icon(e.face))
          gfx::blit_blend(face.get(), box.get(), PAD + e.x, y + rh / 2 - face->h / 2);
        continue;
      }
      // Hidden text is skipped but keeps its place, as positions come from the layout and nothing
      // after it shifts.
      if (e.blink && !shows) continue;
      RAW.blit(box.get(), PAD + e.x, ty, e.text, e.colour);
    }
    y += rh;
  }
  // The rim goes on last, so it covers anything that reaches the edge.
  outline(box.get(), RIM);
  return box;
}

gfx::Surface render(std::string_view text) {
  return render(layout(text));
}

SDL_Point box_origin(int x, int top, int w, int h) {
  // For x 100, top 50 and a box of 112 x 28 the origin is (44, 16). The result is not held within
  // the screen.
  return {x - w / 2, top - LIFT - h};
}

void draw_away_face(SDL_Surface* surface, int x, int bottom) {
  const auto face = emo::icon(AWAY_FACE, AWAY_FACE_SIZE);
  if (!face) return;
  gfx::blit_blend(face.get(), surface, x - face->w / 2, bottom - face->h);
}

BubbleLayer::BubbleLayer(Clock clock) : clock_(std::move(clock)) {
  if (!clock_) {
    // The steady clock is unaffected by changes to the system time, which could otherwise stretch
    // or shorten a box's stay.
    clock_ = [] {
      return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
  }
}

void BubbleLayer::say(std::int64_t char_id, std::string_view text) {
  // The whole entry is replaced, so the old layout and painting go with the old text. A line said
  // at 10 seconds stands up to and including 16.
  live_[char_id] = Live{std::string(text), clock_() + HOLD, std::nullopt};
}

bool BubbleLayer::active(std::int64_t char_id) {
  const auto it = live_.find(char_id);
  if (it == live_.end()) return false;
  if (clock_() > it->second.deadline) {
    live_.erase(it);
    return false;
  }
  return true;
}

bool BubbleLayer::any() {
  // One reading serves all entries, so they are judged against the same moment.
  const double now = clock_();
  std::erase_if(live_, [now](const auto& kv) { return now > kv.second.deadline; });
  return !live_.empty();
}

void BubbleLayer::draw(SDL_Surface* surface, std::int64_t char_id, int x, int top) {
  // This check also drops an expired entry. The lookup below does not test the time again, so it
  // cannot miss.
  if (!active(char_id)) return;
  Live& live = live_.at(char_id);
  try {
    // The layout is made at the first draw and kept, so a line that is never drawn is never
    // measured.
    if (!live.laid) live.laid = layout(live.text);
    const std::uint64_t moment = look_moment(*live.laid);
    if (!live.painted || live.painted_at != moment) {
      live.painted = render(*live.laid);
      live.painted_at = moment;
    }
    const SDL_Point at = box_origin(x, top, live.painted->w, live.painted->h);
    gfx::blit_blend(live.painted.get(), surface, at.x, at.y);
  } catch (const std::exception& e) {
    // A box that cannot be drawn is dropped, not drawn (and failed) every frame.
    core::log::get("ks2.world")
        ->warn("the speech box of {} cannot be drawn ({}): dropped", char_id, e.what());
    // The reference taken above dies with this erase and must not be used afterwards. The speaker
    // has no box until the next line is said.
    live_.erase(char_id);
  }
}

}  // namespace ks2::client::world::bubbles
