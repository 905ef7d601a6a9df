// The chat bar's drawing over the toolbar: the typed line with its caret, the transparent
// chat box in the world or in a fight, the face picker, and the channel menu that drops
// up over the channel tab (recording its rows for the clicks).
#include <algorithm>

#include "client/gfx/shapes.h"
#include "client/screens/hud.h"
#include "client/screens/world/chat.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/text.h"
#include "core/text.h"
#include "rules/chat/chat.h"

namespace ks2::client::screens::world {

namespace {

constexpr gfx::Rgba MENU_FILL{16, 24, 72, 255};
constexpr gfx::Rgba MENU_RIM{108, 148, 224, 255};
constexpr gfx::Rgba MENU_CHOSEN{40, 60, 140, 255};
constexpr ui::Colour MENU_GREY{120, 120, 130};

}  // namespace

const std::string& ChatBar::_shown() {
  if (shown_for_ == chat_text) return shown_text_;
  // The line is cut from the left so that the end being typed shows; the width always
  // counts the caret, so the text stands still while the caret blinks. The cut is found
  // by halving over the line's code points (a shorter end is never wider) and kept until
  // the line changes, so a frame measures nothing.
  const int room = INPUT_FIELD.w - CARET_ROOM;
  const std::u32string cps = core::text::to_u32(chat_text);
  const auto fits = [&](std::size_t from) {
    return ui::text::text_width(core::text::from_u32(std::u32string_view(cps).substr(from)) + "_",
                                ui::text::SIZE_BODY, true) <= room;
  };
  std::size_t lo = 0, hi = cps.size();
  if (!fits(0)) {
    while (lo + 1 < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (fits(mid)) {
        hi = mid;
      } else {
        lo = mid;
      }
    }
  } else {
    hi = 0;
  }
  shown_text_ = core::text::from_u32(std::u32string_view(cps).substr(hi));
  shown_for_ = chat_text;
  return shown_text_;
}

void ChatBar::_draw_chat(SDL_Surface* surface, bool battle) {
  const SDL_Rect f = INPUT_FIELD;
  if (chat_typing || !chat_text.empty()) {
    const bool caret = chat_typing && (host_.millis() / CARET_MS) % 2 == 0;
    // The player's own words: drawn as typed, never through the language lookup.
    const std::string line = _shown() + (caret ? "_" : "");
    if (!line.empty())
      ui::text::blit(surface, f.x + 4, f.y + 3, line, ui::text::WHITE, ui::text::SIZE_BODY, false, true);
  }
  if (host_.chat_hidden()) {
    host_.draw_chat_box(surface, battle ? CHAT_BOX_BATTLE : CHAT_BOX_WORLD, !battle);
  }
  if (chat_picker) {
    std::optional<std::pair<int, int>> hover;
    if (const auto m = host_.mouse()) hover = std::pair{m->x, m->y};
    chat_picker->draw(surface, hover, host_.millis());
  } else if (chat_menu_open && host_.has_hud()) {
    _draw_channel_menu(surface);
  }
}

void ChatBar::_draw_channel_menu(SDL_Surface* surface) {
  const int rows = static_cast<int>(hud::TAB_CHANNELS.size());
  const int tx = hud::TAB_POS.x, ty = hud::TAB_POS.y;
  const int top = ty - rows * MENU_ROW_H - 2;
  const SDL_Rect menu{tx, top, hud::TAB_PLATE.x + 26, rows * MENU_ROW_H + 2};
  gfx::fill_rect(surface, menu, MENU_FILL);
  gfx::outline_rect(surface, menu, MENU_RIM);
  chat_menu_rects.clear();
  const int chosen = host_.channel();
  for (int i = 0; i < rows; ++i) {
    const SDL_Rect row{menu.x + 1, top + 1 + i * MENU_ROW_H, menu.w - 2, MENU_ROW_H};
    const int cid = hud::TAB_CHANNEL_IDS[static_cast<std::size_t>(i)];
    ui::Colour ink = ui::chatwindow::channel_colour(cid);
    if (cid == static_cast<int>(rules::chat::SYSTEM) && !host_.is_gm()) ink = MENU_GREY;
    if (i == chosen) gfx::fill_rect(surface, row, MENU_CHOSEN);
    ui::text::blit_in(surface, row, hud::TAB_CHANNELS[static_cast<std::size_t>(i)].label, ink,
                      ui::text::SIZE_SMALL, "center");
    chat_menu_rects.emplace_back(row, i);
  }
}

std::optional<std::string> ChatBar::look() const {
  // The caret blinks and the picker's faces play: such a frame always draws.
  if (chat_typing || chat_picker) return std::nullopt;
  std::string key = chat_text;
  key += chat_menu_open ? "|menu" : "|";
  if (chat_menu_open) key += std::to_string(host_.channel()) + (host_.is_gm() ? "g" : "");
  return key;
}

}  // namespace ks2::client::screens::world
