// The layouts of the friends windows and of the chat history log: each window's frame
// settings (sheet frame, key, place, close box, drag band) and the window-local boxes of
// the values, lists, tabs and painted labels its art carries. The windows that draw over
// these frames build on them (each class takes its Layout's constants); until then the
// registry stands a placeholder under each key.
#pragma once

#include <array>
#include <string_view>

#include "client/ui/window.h"

namespace ks2::client::ui::panels {

// A label painted into a panel: hover and press light it, nothing is drawn for it.
struct PaintedLabel {
  std::string_view name;
  Rect box;
};

// The friends panel (frame 0): three list tabs, the name list, five action cells along
// the bottom, the fourth and fifth of which are the list's arrows.
struct ChatSystemLayout {
  struct Tab {
    std::string_view label;
    Rect box;
    std::array<int, 3> frames;  // normal, hover, selected in TAB_SHEET
  };
  static constexpr WindowTraits TRAITS{
      .frame = 0, .key = "friends", .pos = {625, 80}, .close = {133, 5, 32, 32}, .drag_h = 42};
  static constexpr std::string_view TAB_SHEET = "system/MapButton.MDA";
  static constexpr std::array<Tab, 3> TABS{{{"Buddy", {15, 48, 44, 23}, {12, 13, 14}},
                                            {"Guest", {62, 48, 44, 23}, {15, 16, 17}},
                                            {"Block", {109, 48, 44, 23}, {18, 19, 20}}}};
  static constexpr Rect LIST{19, 78, 139, 286};
  static constexpr int ROW_H = 18;
  static constexpr int ROW_TOP = 75;
  static constexpr std::array<Rect, 5> BUTTONS = [] {
    std::array<Rect, 5> out{};
    for (int i = 0; i < 5; ++i) out[static_cast<std::size_t>(i)] = {23 + 26 * i, 382, 24, 24};
    return out;
  }();
  static constexpr Rect UP = BUTTONS[3];
  static constexpr Rect DOWN = BUTTONS[4];
  static constexpr int ADD_FRIEND = 2;
  static constexpr int SEARCH = 1;
};

// The Send Message box (frame 11).
struct FriendSendLayout {
  static constexpr WindowTraits TRAITS{
      .frame = 11, .key = "friendsend", .pos = {(SCREEN_W - 435) / 2, 230}, .drag_h = 22, .closable = false};
  static constexpr Rect TO{118, 24, 257, 23};
  static constexpr Rect MESSAGE{29, 53, 377, 23};
  static constexpr std::array<PaintedLabel, 3> BUTTONS{
      {{"plus", {379, 26, 22, 21}}, {"confirm", {250, 82, 68, 20}}, {"cancel", {338, 82, 58, 20}}}};
};

// The message reader (frame 10).
struct FriendMailLayout {
  static constexpr WindowTraits TRAITS{
      .frame = 10, .key = "friendmail", .pos = {233, 120}, .close = {292, 10, 26, 30}, .drag_h = 42};
  static constexpr Rect F_NAME{62, 51, 129, 23};
  static constexpr Rect F_ID{228, 51, 84, 23};
  static constexpr Rect F_DATE{63, 83, 159, 23};
  static constexpr Rect BODY{20, 116, 293, 147};
  static constexpr std::array<PaintedLabel, 4> BUTTONS{{{"next", {232, 82, 72, 22}},
                                                        {"acquaintance", {20, 272, 98, 22}},
                                                        {"add", {138, 272, 83, 22}},
                                                        {"reply", {256, 272, 54, 22}}}};
};

// The status check (frame 14).
struct FriendInfoLayout {
  static constexpr WindowTraits TRAITS{
      .frame = 14, .key = "friendinfo", .pos = {223, 150}, .close = {313, 10, 30, 30}, .drag_h = 42};
  static constexpr std::array<PaintedLabel, 8> F{{{"id", {66, 60, 87, 23}},
                                                  {"level", {204, 60, 36, 23}},
                                                  {"name", {66, 90, 174, 23}},
                                                  {"title", {66, 120, 174, 23}},
                                                  {"guild", {66, 150, 174, 23}},
                                                  {"race", {66, 180, 61, 23}},
                                                  {"friend", {187, 180, 53, 23}},
                                                  {"relation", {66, 210, 174, 23}}}};
  static constexpr Point PORTRAIT_C{291, 85};
  static constexpr int PORTRAIT_D = 56;
  static constexpr std::array<PaintedLabel, 7> BUTTONS{{{"delete", {262, 128, 60, 22}},
                                                        {"block", {262, 158, 60, 22}},
                                                        {"pm", {262, 188, 60, 22}},
                                                        {"update", {262, 218, 60, 22}},
                                                        {"acquaintance", {20, 250, 98, 22}},
                                                        {"add", {134, 250, 83, 22}},
                                                        {"history", {246, 250, 88, 22}}}};
};

// The search window (frame 13).
struct FriendSearchLayout {
  static constexpr WindowTraits TRAITS{
      .frame = 13, .key = "friendsearch", .pos = {232, 150}, .close = {293, 10, 30, 28}, .drag_h = 40};
  static constexpr Rect F_NAME{68, 51, 130, 24};
  static constexpr Rect F_ID{68, 84, 130, 24};
  static constexpr Rect RESULT{21, 116, 291, 114};
  static constexpr std::array<PaintedLabel, 4> BUTTONS{{{"confirm", {238, 70, 64, 20}},
                                                        {"acquaintance", {22, 238, 96, 20}},
                                                        {"add", {137, 238, 82, 20}},
                                                        {"pm", {258, 238, 48, 20}}}};
  static constexpr int ID_DIGITS = 9;
};

// The chat history log (frame 3): seven tabs, each with the chat channels it shows.
struct HistoryLogLayout {
  struct Tab {
    std::string_view label;
    std::array<int, 2> channels;  // 0: no second channel
  };
  static constexpr WindowTraits TRAITS{.frame = 3,
                                       .key = "historylog",
                                       .pos = {(SCREEN_W - 445) / 2, 110},
                                       .close = {405, 10, 28, 27},
                                       .drag_h = 40,
                                       .up = Rect{375, 286, 20, 20},
                                       .down = Rect{400, 286, 20, 20},
                                       .wheel_rows = 3};
  static constexpr std::array<Tab, 7> TABS{{{"Local", {1, 0}},
                                            {"Party", {2, 0}},
                                            {"PM", {6, 7}},
                                            {"Guild", {5, 0}},
                                            {"Market", {4, 0}},
                                            {"World", {3, 0}},
                                            {"System", {8, 9}}}};
  static constexpr int TAB_X = 23, TAB_Y = 47, TAB_W = 52, TAB_H = 18, TAB_PITCH = 58;
  static constexpr Rect LIST{21, 73, 402, 206};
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
  static constexpr int TAB_X = HistoryLogLayout::TAB_X, TAB_Y = HistoryLogLayout::TAB_Y,
                       TAB_W = HistoryLogLayout::TAB_W, TAB_H = HistoryLogLayout::TAB_H,
                       TAB_PITCH = HistoryLogLayout::TAB_PITCH;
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
