// The layouts of the friends windows and of the chat history log: each window's frame
// settings (sheet frame, key, place, close box, drag band) and the window-local boxes of
// the values, lists, tabs and painted labels its art carries (where the install paints
// them, rules/install/friends.h, as the windows' rectangles). The windows that draw over
// these frames (the friends windows and the chat history log, friend_windows.h) take their
// Layout's constants from here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "client/ui/window.h"
#include "rules/install/friends.h"

namespace ks2::client::ui::panels {

// A label painted into a panel: hover and press light it, nothing is drawn for it.
struct PaintedLabel {
  std::string_view name;
  Rect box;
};

// The install's boxes and painted labels (rules/install/friends.h) as the windows'
// rectangles and labels.
constexpr Rect rect_of(const rules::install::Box& b) {
  return {b.x, b.y, b.w, b.h};
}
template <std::size_t N>
constexpr std::array<Rect, N> rects_of(const std::array<rules::install::Box, N>& boxes) {
  std::array<Rect, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = rect_of(boxes[i]);
  return out;
}
template <std::size_t N>
constexpr std::array<PaintedLabel, N> labels_of(const std::array<rules::install::friends::Label, N>& labels) {
  std::array<PaintedLabel, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = {labels[i].name, rect_of(labels[i].box)};
  return out;
}

// The friends panel (frame 0): three list tabs, the name list, five action cells along
// the bottom, the fourth and fifth of which are the list's arrows.
struct ChatSystemLayout {
  using Art = rules::install::friends::ChatSystemArt;
  struct Tab {
    std::string_view label;
    Rect box;
    std::array<int, 3> frames;  // normal, hover, selected in TAB_SHEET
  };
  // The list's arrows: the window base scrolls by them.
  static constexpr Rect UP = rect_of(Art::UP);
  static constexpr Rect DOWN = rect_of(Art::DOWN);
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "friends",
                                       .pos = {625, 80},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 42,
                                       .up = UP,
                                       .down = DOWN};
  static constexpr std::string_view TAB_SHEET = Art::TAB_SHEET;
  static constexpr std::array<Tab, 3> TABS = [] {
    std::array<Tab, 3> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
      out[i] = {Art::TABS[i].label, rect_of(Art::TABS[i].box), Art::TABS[i].frames};
    return out;
  }();
  static constexpr Rect LIST = rect_of(Art::LIST);
  static constexpr int ROW_H = 18;
  static constexpr int ROW_TOP = 75;
  static constexpr std::array<Rect, 5> BUTTONS = rects_of(Art::BUTTONS);
  static constexpr int ADD_FRIEND = 2;
  static constexpr int SEARCH = 1;
};

// The Send Message box (frame 11).
struct FriendSendLayout {
  using Art = rules::install::friends::FriendSendArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "friendsend",
                                       .pos = {(SCREEN_W - 435) / 2, 230},
                                       .drag_h = 22,
                                       .closable = false};
  static constexpr Rect TO = rect_of(Art::TO);
  static constexpr Rect MESSAGE = rect_of(Art::MESSAGE);
  static constexpr std::array<PaintedLabel, 3> BUTTONS = labels_of(Art::BUTTONS);
};

// The message reader (frame 10).
struct FriendMailLayout {
  using Art = rules::install::friends::FriendMailArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "friendmail",
                                       .pos = {233, 120},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 42};
  static constexpr Rect F_NAME = rect_of(Art::F_NAME);
  static constexpr Rect F_ID = rect_of(Art::F_ID);
  static constexpr Rect F_DATE = rect_of(Art::F_DATE);
  static constexpr Rect BODY = rect_of(Art::BODY);
  static constexpr std::array<PaintedLabel, 4> BUTTONS = labels_of(Art::BUTTONS);
};

// The status check (frame 14).
struct FriendInfoLayout {
  using Art = rules::install::friends::FriendInfoArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "friendinfo",
                                       .pos = {223, 150},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 42};
  static constexpr std::array<PaintedLabel, 8> F = labels_of(Art::F);
  static constexpr Point PORTRAIT_C{Art::PORTRAIT_C.x, Art::PORTRAIT_C.y};
  static constexpr int PORTRAIT_D = Art::PORTRAIT_D;
  static constexpr std::array<PaintedLabel, 7> BUTTONS = labels_of(Art::BUTTONS);
};

// The search window (frame 13).
struct FriendSearchLayout {
  using Art = rules::install::friends::FriendSearchArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "friendsearch",
                                       .pos = {232, 150},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 40};
  static constexpr Rect F_NAME = rect_of(Art::F_NAME);
  static constexpr Rect F_ID = rect_of(Art::F_ID);
  static constexpr Rect RESULT = rect_of(Art::RESULT);
  static constexpr std::array<PaintedLabel, 4> BUTTONS = labels_of(Art::BUTTONS);
  static constexpr int ID_DIGITS = 9;
};

// The chat history log (frame 3): seven tabs, each with the chat channels it shows.
struct HistoryLogLayout {
  using Art = rules::install::friends::HistoryLogArt;
  using Tab = Art::Tab;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "historylog",
                                       .pos = {(SCREEN_W - 445) / 2, 110},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 40,
                                       .up = rect_of(Art::UP),
                                       .down = rect_of(Art::DOWN),
                                       .wheel_rows = 3};
  static constexpr std::array<Tab, 7> TABS = Art::TABS;
  static constexpr int TAB_X = Art::TAB_X, TAB_Y = Art::TAB_Y, TAB_W = Art::TAB_W, TAB_H = Art::TAB_H,
                       TAB_PITCH = Art::TAB_PITCH;
  static constexpr Rect LIST = rect_of(Art::LIST);
};

// The mail history with one friend: the history log's frame with the PM tab lit, and the
// message reader's Reply label cut from its art.
struct FriendHistoryLayout {
  static constexpr WindowTraits TRAITS{.frame = 3,
                                       .key = "friendhistory",
                                       .pos = {(SCREEN_W - 445) / 2, 130},
                                       .close = HistoryLogLayout::TRAITS.close,
                                       .drag_h = 40,
                                       .up = HistoryLogLayout::TRAITS.up,
                                       .down = HistoryLogLayout::TRAITS.down};
  static constexpr auto TABS = HistoryLogLayout::TABS;
  static constexpr Rect LIST = HistoryLogLayout::LIST;
  static constexpr int PM_TAB = 2;
  static constexpr int ROW_H = 16;
  static constexpr int INDENT = 12;
  static constexpr Point WITH_AT{26, 289};
  static constexpr Rect REPLY_ART = FriendMailLayout::BUTTONS[3].box;
  static constexpr std::array<PaintedLabel, 1> BUTTONS{{{"reply", {312, 285, 54, 22}}}};
  static constexpr Colour MINE = text::YELLOW;
  static constexpr Colour THEIRS = text::GREEN;
};

}  // namespace ks2::client::ui::panels
