// The Gear Making board (key "gearmaking"): the holy enchanter's roll board, frame 55 of
// "system/MapMenu.MDA" (300 x 330, every caption painted in). The player drags a Holy
// piece from the bag onto the big slot and four Carnelians onto the "+" slots; Confirm
// sends the Carnelian roll (0x07/0x4e, service 0) and the six line cells count dots from
// "." to "......." until the answer, then show the piece's rolled lines as the session
// holds them. An unanswered roll is given up after WAIT_GIVE_UP seconds of frame time.
// The board opens the bag beside itself.
//
// Every staging keeps the item type its slot held (the piece also its lines record): on
// every frame and at Confirm a staging whose slot now holds something else is let go, so
// the roll never names a stack the player did not stage. While the roll is out only the
// piece's leaving its slot counts (the server's pushes rework it before its answer); a
// done answer records the piece afresh.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/ui/npc_window.h"
#include "client/ui/panels/bag/staging.h"
#include "client/ui/window.h"
#include "core/json.h"

namespace ks2::client::ui::panels {

class GearMakingWindow : public Window, public DropTarget, public NpcWindow, public AnsweredWindow {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t;
    t.frame = 55;
    t.key = "gearmaking";
    t.pos = {8, 90};
    t.close = {258, 8, 28, 28};
    t.drag_h = 40;
    t.content_right = true;
    return t;
  }();
  static constexpr Rect PIECE{40, 89, 34, 34};
  static constexpr std::array<Rect, 4> MATS{
      {{37, 175, 36, 36}, {101, 175, 36, 36}, {166, 175, 36, 36}, {230, 175, 36, 36}}};
  static constexpr std::array<std::pair<std::string_view, Rect>, 4> FIELDS{{{"skill", {172, 59, 100, 22}},
                                                                            {"level", {172, 87, 100, 22}},
                                                                            {"exp", {172, 114, 100, 22}},
                                                                            {"gold", {172, 141, 100, 22}}}};
  static constexpr std::array<Rect, 6> CELLS{{{24, 221, 79, 27},
                                              {110, 221, 80, 27},
                                              {196, 221, 80, 27},
                                              {24, 252, 79, 27},
                                              {110, 252, 80, 27},
                                              {196, 252, 80, 27}}};
  static constexpr Rect CONFIRM{122, 286, 67, 20};
  static constexpr int DOTS = 7;
  static constexpr double DOT_STEP = 0.12;
  static constexpr double WAIT_GIVE_UP = 6.0;
  static constexpr Colour ORANGE{247, 160, 40};
  static constexpr Colour SLOT_GLOW{26, 26, 18};
  static constexpr Colour CONFIRM_GLOW{30, 30, 20};
  static constexpr std::string_view NO_ROLL =
      "That Carnelian rolls nothing. Bring a Delicate or a Perfect one.";
  static constexpr std::string_view WRONG_DROP =
      "Put a piece of the Holy Set in the slot, and Carnelians below it.";
  static constexpr std::string_view NO_PIECE = "Put a piece of the Holy Set in the slot first.";

  // A Carnelian whose number lies in a pool band.
  static bool rolls(std::int64_t item_type);
  // A line's name row and figure row ("Fire Res", "+15"; "Neglect", "Ice 6").
  static std::pair<std::string, std::string> cell_rows(const core::Json& line);

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }

  void open_for(std::int64_t npc, std::string name = {});
  void open_for(const NpcService& s) override { open_for(s.npc_id, s.npc_name); }
  void on_open() override;
  void update(double dt) override;
  void answered(const ServiceAnswer& answer) override;
  bool accept_drop(const Carry& payload, Point pos) override;

  // The session's bag (empty without one).
  const bag::Bag& bag() const;
  // `where`: "piece", "mat" or nothing (placed by what it is).
  bool stage(std::uint32_t slot, std::optional<std::string_view> where = std::nullopt);
  void _confirm();
  int dots() const;
  std::optional<std::string> _at(Point pos) const;
  std::vector<core::Json> piece_lines() const;
  std::optional<std::uint32_t> piece_slot() const;
  std::optional<std::uint32_t> mat_slot(std::size_t i) const;

  std::int64_t npc_id = 0;
  std::string npc_name;
  std::optional<bag::Pin> piece;
  std::array<std::optional<bag::Pin>, 4> mats{};
  std::optional<double> rolling;
  std::optional<ServiceAnswer> answer;
  std::optional<std::string> hot;

 protected:
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  bool keeps_right_click(Point pos) const override { return _at(pos).has_value(); }
  void draw_content(SDL_Surface* surface) override;
  void _toast(std::string_view line) const;
  void _sound(std::string_view name) const;
  SDL_Surface* _icon(std::int64_t item_type);
  void _draw_item(SDL_Surface* surface, Rect box, std::int64_t item_type);
  // Lets go of stagings whose slots now hold something else.
  void _drop_stale();
  const net::session::HolyBySlot* _lines() const;

 private:
  std::map<std::int64_t, gfx::Surface> icons_;
};

}  // namespace ks2::client::ui::panels
