// The lottery ticket's ask and the reveal box of a ticket or a Gambler's stake. The server
// rolls the 3 x 3 grid of faces, consumes the ticket (or takes the stake) and answers
// (0x07/0x47); the box only reveals that answer, a row per Next, and the prize is claimed
// (0x07/0x49) on the Next that shows the third row. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/session.h"
#include "client/ui/dialog/box.h"
#include "client/ui/window.h"
#include "client/world/talk/host.h"
#include "client/world/talk/words.h"
#include "core/json.h"
#include "core/seam.h"

namespace ks2::client::world::lottery {

using talk::GAMBLE_SLOT;
using talk::GAMBLE_TITLE;
using talk::LOTTERY_REFUSED;

inline constexpr std::string_view REVEAL_TEXT = "Here we go...";
inline constexpr std::string_view NEXT = "#GNext#E";
inline constexpr std::string_view CLOSE = "#YClose#E";
inline constexpr std::string_view BAG_FULL = "Your bag is full.";
inline constexpr std::string_view TICKET_GONE = "The ticket is no longer in your bag.";
inline constexpr int ROWS = 3, COLS = 3;
inline constexpr int CELL = 40, GAP = 6;
inline constexpr int GRID_H = ROWS * (CELL + GAP) - GAP;
inline constexpr gfx::Rgba CELL_FILL{8, 12, 48, 236};
inline constexpr gfx::Rgba CELL_RIM{58, 66, 128, 255};
inline constexpr gfx::Rgba X_COLOUR{247, 0, 0, 255};
inline constexpr int X_WIDTH = 3, X_INSET = 10;
inline constexpr ui::Colour FACE_TEXT{240, 208, 120};

// The ticket's item name (the box's name plate; the design's `TITLE`).
std::string title();
bool is_ticket(std::int64_t item_type);
// The Yes/No ask of the ticket in `slot`.
core::Json ask_node(std::int64_t slot);
// The outcome line of a tier, "{label}" filled ("nothing" for an empty label).
std::string outcome_text(std::int64_t tier, std::string_view label);

// What the box reads of the world: the session's last lottery answer, and for a ticket the
// bag's stack at a slot (nothing when empty).
struct LotterySource {
  std::function<std::optional<net::session::Lottery>()> answer;
  std::function<std::optional<net::session::Stack>(std::int64_t slot)> bag;
};
// A face's current frame scaled to fit 34 pixels, or null when there is no such face; the
// start-up installs the emoticon faces (client/startup.cpp), and without them a face shows
// as "#" and its number.
using FaceArt = std::function<SDL_Surface*(std::uint32_t face)>;
FaceArt& face_art();

class LotteryWindow final : public dialog::DialogWindow, public talk::LotteryBox {
 public:
  static constexpr int EXTRA_H = GRID_H + 8;

  // A ticket's box (its type read from the bag now) or, with GAMBLE_SLOT, a gamble's.
  LotteryWindow(App& app, std::int64_t slot, LotterySource source, std::string_view title);

  // Takes the session's answer when it is this box's; true once one is held.
  bool feed();
  // ---- talk::LotteryBox
  bool done() const override { return done_; }
  bool answer() const override { return answer_.has_value(); }
  std::int64_t tier() const override { return answer_ ? static_cast<std::int64_t>(answer_->tier) : 0; }
  bool won() const override { return done_ && tier() >= 1 && tier() <= 3; }
  std::int64_t slot() const override { return slot_; }
  std::vector<core::Json> choices() const override { return choices_; }
  bool next() override;
  void clear_result() override { result.reset(); }

  bool is_gamble() const { return slot_ == GAMBLE_SLOT; }
  KS2_TEST_SEAM int revealed() const { return revealed_; }
  void _finish(std::string_view text);
  static ui::Rect cell_rect(int x, int y, int k);
  void draw_extra(SDL_Surface* surface, int x, int y) override;

 private:
  std::int64_t slot_;
  LotterySource source_;
  std::optional<std::uint32_t> ticket_type_;
  int revealed_ = 0;
  std::optional<net::session::Lottery> answer_;
  bool done_ = false;
  std::vector<core::Json> choices_;
  gfx::Surface well_;
};

}  // namespace ks2::client::world::lottery
