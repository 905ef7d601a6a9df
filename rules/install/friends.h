// The friends windows' frames of the window sheet (system/MapMenu.MDA) as the install
// paints them, and the chat history log's: for each frame, its number, where its close
// cross and scroll arrows are painted, and the frame-local boxes of its value wells,
// lists, tabs and painted labels. The client's windows draw and hit them there; the
// development world paints its frames around them.
#pragma once

#include <array>
#include <string_view>

#include "rules/install/layout.h"

namespace ks2::rules::install::friends {

// A label painted into a frame (a button without art of its own): its name and its box.
struct Label {
  std::string_view name;
  Box box;
};

// The friends panel (frame 0): three list tabs, the name list, five action cells along
// the bottom, the fourth and fifth of which are the list's arrows.
struct ChatSystemArt {
  struct Tab {
    std::string_view label;
    Box box;
    std::array<int, 3> frames;  // normal, hover, selected in TAB_SHEET
  };
  static constexpr int FRAME = 0;
  static constexpr Box CLOSE{133, 5, 32, 32};
  static constexpr std::string_view TAB_SHEET = "system/MapButton.MDA";
  static constexpr std::array<Tab, 3> TABS{{{"Buddy", {15, 48, 44, 23}, {12, 13, 14}},
                                            {"Guest", {62, 48, 44, 23}, {15, 16, 17}},
                                            {"Block", {109, 48, 44, 23}, {18, 19, 20}}}};
  static constexpr Box LIST{19, 78, 139, 286};
  static constexpr std::array<Box, 5> BUTTONS = [] {
    std::array<Box, 5> out{};
    for (int i = 0; i < 5; ++i) out[static_cast<std::size_t>(i)] = {23 + 26 * i, 382, 24, 24};
    return out;
  }();
  static constexpr Box UP = BUTTONS[3];
  static constexpr Box DOWN = BUTTONS[4];
};

// The Send Message box (frame 11): no close cross.
struct FriendSendArt {
  static constexpr int FRAME = 11;
  static constexpr Box TO{118, 24, 257, 23};
  static constexpr Box MESSAGE{29, 53, 377, 23};
  static constexpr std::array<Label, 3> BUTTONS{
      {{"plus", {379, 26, 22, 21}}, {"confirm", {250, 82, 68, 20}}, {"cancel", {338, 82, 58, 20}}}};
};

// The message reader (frame 10).
struct FriendMailArt {
  static constexpr int FRAME = 10;
  static constexpr Box CLOSE{292, 10, 26, 30};
  static constexpr Box F_NAME{62, 51, 129, 23};
  static constexpr Box F_ID{228, 51, 84, 23};
  static constexpr Box F_DATE{63, 83, 159, 23};
  static constexpr Box BODY{20, 116, 293, 147};
  static constexpr std::array<Label, 4> BUTTONS{{{"next", {232, 82, 72, 22}},
                                                 {"acquaintance", {20, 272, 98, 22}},
                                                 {"add", {138, 272, 83, 22}},
                                                 {"reply", {256, 272, 54, 22}}}};
};

// The status check (frame 14).
struct FriendInfoArt {
  static constexpr int FRAME = 14;
  static constexpr Box CLOSE{313, 10, 30, 30};
  static constexpr std::array<Label, 8> F{{{"id", {66, 60, 87, 23}},
                                           {"level", {204, 60, 36, 23}},
                                           {"name", {66, 90, 174, 23}},
                                           {"title", {66, 120, 174, 23}},
                                           {"guild", {66, 150, 174, 23}},
                                           {"race", {66, 180, 61, 23}},
                                           {"friend", {187, 180, 53, 23}},
                                           {"relation", {66, 210, 174, 23}}}};
  // The portrait's centre and diameter.
  static constexpr Point PORTRAIT_C{291, 85};
  static constexpr int PORTRAIT_D = 56;
  static constexpr std::array<Label, 7> BUTTONS{{{"delete", {262, 128, 60, 22}},
                                                 {"block", {262, 158, 60, 22}},
                                                 {"pm", {262, 188, 60, 22}},
                                                 {"update", {262, 218, 60, 22}},
                                                 {"acquaintance", {20, 250, 98, 22}},
                                                 {"add", {134, 250, 83, 22}},
                                                 {"history", {246, 250, 88, 22}}}};
};

// The search window (frame 13).
struct FriendSearchArt {
  static constexpr int FRAME = 13;
  static constexpr Box CLOSE{293, 10, 30, 28};
  static constexpr Box F_NAME{68, 51, 130, 24};
  static constexpr Box F_ID{68, 84, 130, 24};
  static constexpr Box RESULT{21, 116, 291, 114};
  static constexpr std::array<Label, 4> BUTTONS{{{"confirm", {238, 70, 64, 20}},
                                                 {"acquaintance", {22, 238, 96, 20}},
                                                 {"add", {137, 238, 82, 20}},
                                                 {"pm", {258, 238, 48, 20}}}};
};

// The chat history log (frame 3): seven tabs painted in a row, each with the chat
// channels it shows, over the list.
struct HistoryLogArt {
  struct Tab {
    std::string_view label;
    std::array<int, 2> channels;  // 0: no second channel
  };
  static constexpr int FRAME = 3;
  static constexpr Box CLOSE{405, 10, 28, 27};
  static constexpr Box UP{375, 286, 20, 20};
  static constexpr Box DOWN{400, 286, 20, 20};
  static constexpr std::array<Tab, 7> TABS{{{"Local", {1, 0}},
                                            {"Party", {2, 0}},
                                            {"PM", {6, 7}},
                                            {"Guild", {5, 0}},
                                            {"Market", {4, 0}},
                                            {"World", {3, 0}},
                                            {"System", {8, 9}}}};
  static constexpr int TAB_X = 23, TAB_Y = 47, TAB_W = 52, TAB_H = 18, TAB_PITCH = 58;
  static constexpr Box LIST{21, 73, 402, 206};
};

}  // namespace ks2::rules::install::friends
