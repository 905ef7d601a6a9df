/*
 * Runs the window that opens a lottery ticket and uncovers its faces row by row. next drives it:
 * it polls feed until the answer for this slot arrives, uncovers one row a call, and with the last
 * row calls _finish, which shows the outcome and leaves only the close choice. draw_extra paints
 * the grid from the answer and the number of rows revealed.
 */
#include "client/world/lottery.h"

#include "client/gfx/shapes.h"
#include "core/log.h"
#include "rules/items/catalog.h"
#include "rules/items/grants.h"

namespace ks2::client::world::lottery {

using core::Json;

namespace {

std::string replace_all(std::string s, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, so a replacement that itself contains `what` is
  // not expanded again. `what` must not be empty, or the loop would find a match at every
  // position.
  for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
  return s;
}

}  // namespace

std::string title() {
  // A missing catalog entry costs only the name: the window and the question still get a usable
  // title.
  try {
    return rules::items::get(rules::items::REVUDE_TICKET)->name;
  } catch (const std::exception& e) {
    core::log::get("ks2.lottery")->warn("the ticket has no catalog name: {}", e.what());
    return "Lottery Ticket";
  }
}

bool is_ticket(std::int64_t item_type) {
  return item_type == rules::items::REVUDE_TICKET;
}

Json ask_node(std::int64_t slot) {
  // design name: ASK_TEXT ("Do you want to open your", the ticket's name, "?").
  return Json{
      {"text", "Do you want to open your " + title() + "?"},
      {"choices", Json::array({Json{{"label", "#GYes#E"}, {"lottery_open", slot}}, Json{{"label", "No"}}})}};
}

std::string outcome_text(std::int64_t tier, std::string_view label) {
  std::string line;
  switch (tier) {
    case 1:
      line = "Three in a line! You won #G{label}.#E";
      break;
    case 2:
      line = "Two lines! You won #G{label}.#E";
      break;
    case 3:
      line = "#YJACKPOT!#E All nine! You won #G{label}.#E";
      break;
    default:
      // Any other tier returns here, and its label is ignored.
      return "No luck this time.";
  }
  return replace_all(line, "{label}", label.empty() ? std::string_view("nothing") : label);
}

FaceArt& face_art() {
  static FaceArt art;
  return art;
}

LotteryWindow::LotteryWindow(App& app, std::int64_t slot, LotterySource source, std::string_view box_title)
    : dialog::DialogWindow(app, std::nullopt, REVEAL_TEXT, {std::string(NEXT)}, std::string(box_title),
                           EXTRA_H),
      slot_(slot),
      source_(std::move(source)),
      choices_{Json{{"label", NEXT}, {"lottery_next", true}}} {
  if (!is_gamble() && source_.bag) {
    // Remembers what lay in the slot at opening, so next can tell when the ticket has been used up
    // or replaced by another item.
    if (const auto stack = source_.bag(slot_)) ticket_type_ = stack->first;
  }
  well_ = gfx::make_surface({CELL, CELL}, true);
  gfx::fill(well_.get(), CELL_FILL);
  gfx::outline_rect(well_.get(), {0, 0, CELL, CELL}, CELL_RIM);
}

bool LotteryWindow::feed() {
  if (answer_) return true;
  const auto got = source_.answer ? source_.answer() : std::nullopt;
  // An answer for another slot is ignored. Once one is accepted it is kept, and the source is not
  // asked again.
  if (!got || static_cast<std::int64_t>(got->slot) != slot_) return false;
  answer_ = *got;
  // A refusal ends the window at once without uncovering rows one by one.
  if (answer_->tier == LOTTERY_REFUSED)
    _finish(answer_->label.empty() ? BAG_FULL : std::string_view(answer_->label));
  return true;
}

bool LotteryWindow::next() {
  if (done_) return true;
  if (!feed()) {
    // Still waiting: the ticket must still be in its slot, else no answer will come.
    if (!is_gamble() && source_.bag) {
      const auto stack = source_.bag(slot_);
      if (!stack || !ticket_type_ || stack->first != *ticket_type_ || !is_ticket(stack->first)) {
        _finish(TICKET_GONE);
        return true;
      }
    }
    return false;
  }
  // feed may have just finished the window with a refusal; going on would replace that message
  // with an outcome text.
  if (done_) return true;
  // The last row and the outcome come in the same call: if ROWS is 3, the third successful call
  // shows row 3 and finishes.
  revealed_ = std::min(ROWS, revealed_ + 1);
  if (revealed_ < ROWS) return true;
  _finish(outcome_text(answer_->tier, answer_->label));
  return true;
}

void LotteryWindow::_finish(std::string_view text) {
  done_ = true;
  // Ending with faces at hand uncovers them all; ending without an answer, as when the ticket is
  // gone, leaves every cell crossed.
  revealed_ = answer_ && !answer_->faces.empty() ? ROWS : 0;
  choices_ = {Json{{"label", CLOSE}}};
  relayout(text, {std::string(CLOSE)});
}

// Cells are numbered along the rows: with three columns, k = 4 is row 1, column 1.
ui::Rect LotteryWindow::cell_rect(int x, int y, int k) {
  const int row = k / COLS, col = k % COLS;
  return {x + (CELL + GAP) * col, y + 4 + (CELL + GAP) * row, CELL, CELL};
}

void LotteryWindow::draw_extra(SDL_Surface* surface, int x, int y) {
  for (int k = 0; k < ROWS * COLS; ++k) {
    const ui::Rect r = cell_rect(x, y, k);
    gfx::blit_blend(well_.get(), surface, r.x, r.y);
    std::uint32_t face = 0;
    // The size test guards against an answer with fewer faces than the grid has cells; those cells
    // keep face 0 and get the cross.
    if (answer_ && k / COLS < revealed_ && static_cast<std::size_t>(k) < answer_->faces.size())
      face = answer_->faces[static_cast<std::size_t>(k)];
    if (face != 0) {
      // Both an unset art source and a null picture fall back to the face's number as text.
      SDL_Surface* art = face_art() ? face_art()(face) : nullptr;
      if (art) {
        gfx::blit_blend(art, surface, r.x + (CELL - art->w) / 2, r.y + (CELL - art->h) / 2);
      } else {
        _blit_text(surface, r.x + 4, r.y + 4, "#" + std::to_string(face), FACE_TEXT);
      }
      continue;
    }
    const int l = r.x + X_INSET, t = r.y + X_INSET, rr = r.right() - X_INSET, b = r.bottom() - X_INSET;
    gfx::line(surface, {l, t}, {rr, b}, X_COLOUR, X_WIDTH);
    gfx::line(surface, {rr, t}, {l, b}, X_COLOUR, X_WIDTH);
  }
}

}  // namespace ks2::client::world::lottery
