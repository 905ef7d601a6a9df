// The layouts of the mail windows: the inbox, a letter, the composer and the one-line
// entry box, each with its frame settings and the window-local boxes of its fields,
// slots, arrows and painted labels (where the install paints them, rules/install/mail.h,
// as the windows' rectangles). The mail windows that draw over these frames
// (mail_windows.h) take their Layout's constants from here.
#pragma once

#include <array>

#include "client/ui/panels/friends.h"
#include "client/ui/window.h"
#include "rules/install/mail.h"

namespace ks2::client::ui::panels {

// The inbox (frame 48): six letters a page beside their attachment slots.
struct InboxLayout {
  using Art = rules::install::mail::InboxArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "inbox",
                                       .pos = {SCREEN_W - 289 - 20, 90},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 40,
                                       .up = rect_of(Art::UP),
                                       .down = rect_of(Art::DOWN)};
  static constexpr int ROWS = Art::ROWS;
  static constexpr Rect SLOT = rect_of(Art::SLOT);
  static constexpr int PITCH = Art::PITCH;
  static constexpr int TEXT_X = 71, TEXT_W = 159;
  static constexpr std::array<PaintedLabel, 2> BUTTONS = labels_of(Art::BUTTONS);
  static constexpr Colour NEW{247, 220, 64};
};

// A letter (frame 50).
struct MailLayout {
  using Art = rules::install::mail::MailArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "mail",
                                       .pos = {SCREEN_W - 578 - 24, 90},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 40,
                                       .up = rect_of(Art::UP),
                                       .down = rect_of(Art::DOWN)};
  static constexpr Rect F_FROM = rect_of(Art::F_FROM);
  static constexpr Rect F_ID = rect_of(Art::F_ID);
  static constexpr Rect F_SUBJECT = rect_of(Art::F_SUBJECT);
  static constexpr Rect BODY = rect_of(Art::BODY);
  static constexpr std::array<Rect, 2> SLOTS = rects_of(Art::SLOTS);
  static constexpr std::array<PaintedLabel, 2> BUTTONS = labels_of(Art::BUTTONS);
  static constexpr int LINE = 15;
};

// The player's letter (frame 49).
struct ComposeLayout {
  using Art = rules::install::mail::ComposeArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "compose",
                                       .pos = {8, 90},
                                       .close = rect_of(Art::CLOSE),
                                       .drag_h = 40,
                                       .up = rect_of(Art::UP),
                                       .down = rect_of(Art::DOWN),
                                       .content_right = true};
  static constexpr std::array<PaintedLabel, 4> F = labels_of(Art::F);
  static constexpr Rect BODY = rect_of(Art::BODY);
  static constexpr Rect SLOT = rect_of(Art::SLOT);
  static constexpr Rect REMAINING = rect_of(Art::REMAINING);
  static constexpr std::array<PaintedLabel, 3> BUTTONS = labels_of(Art::BUTTONS);
  static constexpr int LINE = 15;
};

// The one-line entry box (frame 36).
struct PleaseEnterLayout {
  using Art = rules::install::mail::PleaseEnterArt;
  static constexpr WindowTraits TRAITS{.frame = Art::FRAME,
                                       .key = "pleaseenter",
                                       .pos = {(SCREEN_W - 435) / 2, 240},
                                       .drag_h = 22,
                                       .closable = false,
                                       .modal = true};
  static constexpr Rect FIELD = rect_of(Art::FIELD);
  static constexpr std::array<PaintedLabel, 2> BUTTONS = labels_of(Art::BUTTONS);
};

}  // namespace ks2::client::ui::panels
