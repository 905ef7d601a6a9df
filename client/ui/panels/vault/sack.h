// The sack window (key "sack"): one sack item of the bag, shown one side at a time on the
// bag grid (the bag's four pages, or the sack's own slots 24 to a page). A left click on a
// stack moves the whole stack across through one sack request; the sack side is drawn
// from the server's sack state, the bag side from the bag, and a refusal code in the state
// becomes a line in the notice box. The page band carries a label between Back and Next.
//
// The window keeps the sack slots its requests named, oldest first; a state retargets the
// window (the sack moved to another bag slot) only when it answers a request for the sack
// the window shows now, so a late answer for another sack changes nothing.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "client/net/session/mirror.h"
#include "client/ui/panels/bag/bag.h"

namespace ks2::client::ui::panels {

class SackWindow : public BagPanel {
 public:
  static constexpr WindowTraits TRAITS = [] {
    WindowTraits t = BagPanel::TRAITS;
    t.key = "sack";
    t.pos = {(SCREEN_W - 287) / 2, (SCREEN_H - 375) / 2};
    return t;
  }();
  static constexpr Rect TO{18, 107, 120, 19};
  static constexpr Rect MY_GOLD{157, 19, 102, 19};
  static constexpr Rect GOLD{158, 63, 100, 19};
  // Also the box painted over when the art loads (the design's `REPAINT`, the same box).
  static constexpr Rect SIDE{160, 100, 105, 24};
  static constexpr Point FILL_AT{150, 10};
  static constexpr Rect BACK{82, 16, 21, 21};
  static constexpr Rect NEXT{214, 16, 21, 21};
  static constexpr Rect LABEL_BOX{103, 15, 111, 24};
  static constexpr Colour FALLBACK_FILL{0, 0, 32, 231};
  enum class Side { bag, sack };

  using BagPanel::BagPanel;
  const WindowTraits& traits() const override { return TRAITS; }
  std::optional<int> label_frame() const override { return std::nullopt; }
  int pages() const override;  // design name: _pages
  std::optional<int> page_at(Point) const override { return std::nullopt; }

  // Shows the sack in bag slot `slot` (the bag side first) and asks for its contents.
  void open_for(std::int64_t slot);
  void on_close() override { tooltip.reset(); }
  void update(double dt) override;
  void draw(SDL_Surface* surface) override;

  // The session's sack state when it is this window's sack; nothing otherwise.
  const net::session::Sack* state() const;
  std::uint32_t _sack_type() const;
  std::int64_t capacity() const;
  // The side shown, slot -> (item type, quantity); sack slots past the capacity are left out.
  bag::Bag _entries() const;
  std::string _side_label() const;
  std::optional<std::string> _button_at(Point pos) const;
  void _switch();
  void _pick(std::uint32_t slot);

  std::optional<std::uint32_t> sack_slot;
  Side side = Side::bag;
  std::optional<std::string> hot_button;
  std::int64_t _seen = -1;
  // The sack slots named by the requests not yet answered, oldest first.
  std::deque<std::uint32_t> _asked;

 protected:
  SDL_Surface* _load() override;
  void setup() override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

 private:
  bool _send(std::int64_t action, std::int64_t other, std::int64_t qty);
  // One arrow's art, turned, drawn in `box` (the design's `_arrow` with its drawing).
  void _draw_arrow(SDL_Surface* surface, Rect box, int frame, bool live);
  gfx::Surface art_;
};

}  // namespace ks2::client::ui::panels
