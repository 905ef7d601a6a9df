// The mail windows' frames of the window sheet (system/MapMenu.MDA) as the install paints
// them: the inbox, a letter, the composer and the one-line entry box, each with its
// number, where its close cross and scroll arrows are painted, and the frame-local boxes
// of its fields, slots and painted labels. The client's windows draw and hit them there;
// the development world paints its frames around them.
#pragma once

#include <array>

#include "rules/install/friends.h"
#include "rules/install/layout.h"

namespace ks2::rules::install::mail {

using friends::Label;

// The inbox (frame 48): six letters a page, each beside its attachment slot.
struct InboxArt {
  static constexpr int FRAME = 48;
  static constexpr Box CLOSE{247, 8, 28, 28};
  static constexpr Box UP{245, 323, 20, 20};
  static constexpr Box DOWN{245, 345, 20, 20};
  static constexpr int ROWS = 6;
  // The first row's slot; each next row lies PITCH lower.
  static constexpr Box SLOT{30, 63, 34, 34};
  static constexpr int PITCH = 50;
  static constexpr std::array<Label, 2> BUTTONS{{{"inbox", {30, 370, 60, 20}}, {"sent", {175, 370, 45, 20}}}};
};

// A letter (frame 50).
struct MailArt {
  static constexpr int FRAME = 50;
  static constexpr Box CLOSE{247, 8, 28, 28};
  static constexpr Box UP{245, 269, 20, 20};
  static constexpr Box DOWN{245, 290, 20, 20};
  static constexpr Box F_FROM{58, 47, 104, 21};
  static constexpr Box F_ID{183, 47, 55, 21};
  static constexpr Box F_SUBJECT{58, 72, 180, 21};
  static constexpr Box BODY{22, 102, 216, 204};
  static constexpr std::array<Box, 2> SLOTS{{{147, 317, 35, 35}, {195, 317, 35, 35}}};
  static constexpr std::array<Label, 2> BUTTONS{
      {{"refuse", {115, 367, 50, 18}}, {"reply", {188, 367, 40, 18}}}};
};

// The player's letter (frame 49).
struct ComposeArt {
  static constexpr int FRAME = 49;
  static constexpr Box CLOSE{247, 8, 28, 28};
  static constexpr Box UP{245, 217, 20, 20};
  static constexpr Box DOWN{245, 238, 20, 20};
  static constexpr std::array<Label, 4> F{{{"to", {61, 47, 103, 21}},
                                           {"id", {183, 47, 55, 21}},
                                           {"subject", {61, 72, 177, 21}},
                                           {"gold", {64, 284, 88, 22}}}};
  static constexpr Box BODY{21, 100, 220, 160};
  static constexpr Box SLOT{24, 271, 35, 35};
  static constexpr Box REMAINING{27, 337, 139, 22};
  static constexpr std::array<Label, 3> BUTTONS{
      {{"send", {178, 338, 40, 20}}, {"inbox", {30, 370, 60, 20}}, {"sent", {175, 370, 45, 20}}}};
};

// The one-line entry box (frame 36): no close cross.
struct PleaseEnterArt {
  static constexpr int FRAME = 36;
  static constexpr Box FIELD{30, 53, 375, 22};
  static constexpr std::array<Label, 2> BUTTONS{
      {{"confirm", {252, 85, 60, 18}}, {"cancel", {341, 85, 50, 18}}}};
};

}  // namespace ks2::rules::install::mail
