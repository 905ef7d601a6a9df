// The Holy window (key "holy"): the Give window re-dressed for the Holy Set's services,
// in one of five modes. Roll (up to three Carnelians), Clean (one Big Diamond) and Rainbow
// (one Stone of Rainbow) stage material on the three plates; Upgrade and Reforge stage
// the piece alone and show its price on the plates. The piece plate takes a Holy piece,
// or in Reforge a race-line +10 of the player's forging trade. Confirm sends the Holy
// service request (0x07/0x4e), or for a reforge the Forge's (0x04/0x40); a done answer
// empties the plates (and in Reforge drops the melted piece), a refusal keeps everything.
//
// The dialogue opens the roll itself on the Gear Making board; Roll stays this window's
// fallback mode, with its three plates.
//
// A staging keeps the item type its slot held, and the piece also the lines record the
// session held for it: on every frame and again at Confirm a staging whose slot now holds
// something else is dropped; a Confirm that drops anything sends nothing (the notice box
// says so), nor does one without a piece.
// Between a request and its answer the piece's record is allowed to change (the server's
// pushes come before its answer); a done answer records the piece afresh.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/panels/bag/staging.h"
#include "client/ui/panels/exchange/give.h"
#include "rules/forging/costs.h"

namespace ks2::client::ui::panels {

class HolyWindow : public GiveWindow, public AnsweredWindow {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = GiveWindow::TRAITS;
    t.key = "holy";
    t.content_right = false;
    return t;
  }();
  static constexpr std::int64_t ROLL = 0, CLEAN = 1, RAINBOW = 2, UPGRADE = 3, REFORGE = 99;
  // Lower-panel boxes and points.
  static constexpr std::array<Rect, 2> REPAINT{{{148, 6, 126, 98}, {10, 6, 72, 16}}};
  static constexpr Point FILL_AT{150, 10};
  static constexpr Rect PLATE_SRC{19, 22, 38, 38};
  static constexpr Rect PIECE_BOX{196, 36, 34, 34};
  static constexpr Point MATERIAL_AT{16, 8};
  static constexpr Point HOLY_GEAR_AT{150, 12};
  static constexpr Point GOLD_AT{150, 80};
  static constexpr Colour GLOW{26, 26, 18};
  // The mode's name; empty for a code that is no mode.
  static std::string_view word_of(std::int64_t mode);
  // The materials word of a mode without a price ("Carnelians" by default).
  static std::string_view material_of(std::int64_t mode);
  // A Carnelian whose number lies in a pool band.
  static bool rolls(std::int64_t item_type);

  using GiveWindow::GiveWindow;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t npc, std::string name, std::int64_t mode);
  void open_for(const NpcService& s) override { open_for(s.npc_id, s.npc_name, s.service); }
  void answered(const ServiceAnswer& answer) override;

  bool single() const { return service == CLEAN || service == RAINBOW; }
  bool priced() const { return service == UPGRADE || service == REFORGE; }
  std::string _trade() const;
  bool _stages(std::int64_t item_type) const;
  bool takes(std::int64_t item_type) const;
  // The staged piece's price in a priced mode, or nothing (no piece, or a top-tier one).
  std::optional<rules::forging::Cost> cost() const;
  int _times_staged(std::uint32_t slot) const;
  void _stage(std::uint32_t slot) override;
  void _unstage(int index);
  bool _piece_at(Point pos) const;
  std::optional<int> _qty_at(Point) const override { return std::nullopt; }
  void _confirm() override;
  bool wants_keys() const override { return false; }
  // The staged piece's slot, or nothing.
  std::optional<std::uint32_t> piece_slot() const;

  std::int64_t service = ROLL;
  std::optional<bag::Pin> piece;
  bool hot_piece = false;
  // A request went out and its answer has not come.
  bool awaiting = false;

 protected:
  SDL_Surface* _load() override;
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool content_key(const Event&) override { return false; }
  void draw_content(SDL_Surface* surface) override;
  void _draw_price(SDL_Surface* surface, const bag::Bag& held);
  // Drops a piece and plates whose slots now hold something else; true when it dropped any.
  bool _drop_stale();
  const net::session::HolyBySlot* _lines() const;
};

}  // namespace ks2::client::ui::panels
