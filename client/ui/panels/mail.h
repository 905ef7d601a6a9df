// The layouts of the mail windows: the inbox, a letter, the composer and the one-line
// entry box, each with its frame settings and the window-local boxes of its fields,
// slots, arrows and painted labels. The windows that draw over these frames build on
// them; until then the registry stands a placeholder under each key.
#pragma once

#include <array>

#include "client/ui/panels/friends.h"
#include "client/ui/window.h"

namespace ks2::client::ui::panels {

// The inbox (frame 48): six letters a page beside their attachment slots.
struct InboxLayout {
  static constexpr WindowTraits TRAITS{.frame = 48,
                                       .key = "inbox",
                                       .pos = {SCREEN_W - 289 - 20, 90},
                                       .close = {247, 8, 28, 28},
                                       .drag_h = 40,
                                       .up = Rect{245, 323, 20, 20},
                                       .down = Rect{245, 345, 20, 20}};
  static constexpr int ROWS = 6;
  static constexpr Rect SLOT{30, 63, 34, 34};
  static constexpr int PITCH = 50;
  static constexpr int TEXT_X = 71, TEXT_W = 159;
  static constexpr std::array<PaintedLabel, 2> BUTTONS{
      {{"inbox", {30, 370, 60, 20}}, {"sent", {175, 370, 45, 20}}}};
  static constexpr Colour NEW{247, 220, 64};
};

// A letter (frame 50).
struct MailLayout {
  static constexpr WindowTraits TRAITS{.frame = 50,
                                       .key = "mail",
                                       .pos = {SCREEN_W - 578 - 24, 90},
                                       .close = {247, 8, 28, 28},
                                       .drag_h = 40,
                                       .up = Rect{245, 269, 20, 20},
                                       .down = Rect{245, 290, 20, 20}};
  static constexpr Rect F_FROM{58, 47, 104, 21};
  static constexpr Rect F_ID{183, 47, 55, 21};
  static constexpr Rect F_SUBJECT{58, 72, 180, 21};
  static constexpr Rect BODY{22, 102, 216, 204};
  static constexpr std::array<Rect, 2> SLOTS{{{147, 317, 35, 35}, {195, 317, 35, 35}}};
  static constexpr std::array<PaintedLabel, 2> BUTTONS{
      {{"refuse", {115, 367, 50, 18}}, {"reply", {188, 367, 40, 18}}}};
  static constexpr int LINE = 15;
};

// The player's letter (frame 49).
struct ComposeLayout {
  static constexpr WindowTraits TRAITS{.frame = 49,
                                       .key = "compose",
                                       .pos = {8, 90},
                                       .close = {247, 8, 28, 28},
                                       .drag_h = 40,
                                       .up = Rect{245, 217, 20, 20},
                                       .down = Rect{245, 238, 20, 20},
                                       .content_right = true};
  static constexpr std::array<PaintedLabel, 4> F{{{"to", {61, 47, 103, 21}},
                                                  {"id", {183, 47, 55, 21}},
                                                  {"subject", {61, 72, 177, 21}},
                                                  {"gold", {64, 284, 88, 22}}}};
  static constexpr Rect BODY{21, 100, 220, 160};
  static constexpr Rect SLOT{24, 271, 35, 35};
  static constexpr Rect REMAINING{27, 337, 139, 22};
  static constexpr std::array<PaintedLabel, 3> BUTTONS{
      {{"send", {178, 338, 40, 20}}, {"inbox", {30, 370, 60, 20}}, {"sent", {175, 370, 45, 20}}}};
  static constexpr int LINE = 15;
};

// The one-line entry box (frame 36).
struct PleaseEnterLayout {
  static constexpr WindowTraits TRAITS{.frame = 36,
                                       .key = "pleaseenter",
                                       .pos = {(SCREEN_W - 435) / 2, 240},
                                       .drag_h = 22,
                                       .closable = false,
                                       .modal = true};
  static constexpr Rect FIELD{30, 53, 375, 22};
  static constexpr std::array<PaintedLabel, 2> BUTTONS{
      {{"confirm", {252, 85, 60, 18}}, {"cancel", {341, 85, 50, 18}}}};
};

}  // namespace ks2::client::ui::panels
