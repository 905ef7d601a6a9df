// The one-line prompt boxes: one small modal frame (frame 35 of "system/MapMenu.MDA",
// 279 x 105, centred, no close box, no drag band) with the field and the Confirm and
// Cancel labels painted in. The box draws its question, what was typed with a caret "|"
// after it, and the glow of the label under the pointer (or of the pressed one).
//
//   GuildNameWindow        "guildname"     a new guild's name; Confirm founds the guild
//   ShopNameWindow         "shopname"      the own vendor shop's name; hands it to "vendor"
//   RenameWindow           "rename"        a character's new name under the name rule
//   GuildDonateWindow      "guilddonate"   gold for the guild; Confirm donates it
//   RedeemAmountWindow     "redeemamount"  a number for whoever asks (ui::AmountWindow)
//   BankAmountWindow       "bankamount"    the same with ten digits and "How much?"
//   BankPinWindow          "bankpin"       4 to 6 digits shown as stars (ui::PinWindow)
//
// Every box takes every key press while it is up: Backspace drops the last character,
// Return and the keypad's Enter confirm, Escape closes; any other key's typed text goes
// in one code point at a time, each judged alone by the box's character rule, while the
// field has room (an input method's commit of several characters too). A key that
// typed nothing the box took is not used and goes on to the world.
//
// A click acts only when press and release land on the same label. Names are tidied
// before use and an empty result sends nothing and leaves the box open. Nothing is
// predicted: the server's answers reach the player through the world's notice box.
// Main thread only.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/ui/npc_window.h"
#include "client/ui/window.h"
#include "rules/charnames.h"

namespace ks2::client::net {
namespace session {
class Session;
}
using session::Session;
}  // namespace ks2::client::net

namespace ks2::client::ui::panels {

// A box's question and the most characters its field takes.
struct PromptTraits {
  std::string_view prompt;
  std::size_t name_max = 12;
};

// The largest figure an amount box hands on: the guild request's and the bank's u32.
inline constexpr std::uint64_t AMOUNT_CAP = 4'294'967'295ULL;
// The figure of a field of ASCII digits, capped at AMOUNT_CAP; nothing when the field is
// empty or holds anything else. Any number of digits reads (saturating), so a ten-digit
// entry above the cap hands on the cap.
std::optional<std::uint64_t> typed_amount(std::string_view digits);
// `s` split at runs of white space and joined with single blanks.
std::string tidy_name(std::string_view s);

class GuildNameWindow : public Window, public NpcWindow {
 public:
  static constexpr int W = 279, H = 105;
  static constexpr WindowTraits TRAITS{.frame = 35,
                                       .key = "guildname",
                                       .pos = {(SCREEN_W - W) / 2, (SCREEN_H - H) / 2},
                                       .drag_h = 0,
                                       .closable = false,
                                       .modal = true};
  static constexpr PromptTraits PROMPT{"Name your guild", 12};
  static constexpr Rect FIELD{57, 39, 159, 23};
  static constexpr Rect CONFIRM{63, 64, 64, 20};
  static constexpr Rect CANCEL{156, 64, 54, 20};
  static constexpr std::string_view CARET = "|";

  using Window::Window;
  const WindowTraits& traits() const override { return TRAITS; }
  virtual const PromptTraits& prompt_traits() const { return PROMPT; }

  // A fresh ask at the NPC: an empty field, no lit label.
  void open_for(std::int64_t npc);
  void open_for(const NpcService& service) override { open_for(service.npc_id); }
  bool wants_keys() const override { return true; }
  // "confirm", "cancel" (tried in that order) or nothing, for a window-local point.
  std::optional<std::string> _hit(Point pos) const;
  // Acts on what was typed: here, founds the guild at the NPC.
  virtual void _confirm();

  std::string name;
  std::int64_t npc_id = 0;
  std::optional<std::string> hot;
  std::optional<std::string> pressed;

 protected:
  void setup() override;
  bool content_key(const Event& event) override;
  bool content_event(const Event& event, Point pos) override;
  void draw_content(SDL_Surface* surface) override;

  // Whether the one typed character `ch` may follow `name` (the field's room aside).
  virtual bool takes(std::string_view ch) const;
  // The question drawn above the field, and the field's text before the caret.
  virtual std::string shown_prompt() const { return std::string(prompt_traits().prompt); }
  virtual std::string field_text() const { return name; }
  // Each code point of `typed` alone, while the field has room; true when one went in.
  bool type_text(std::string_view typed);
  void play(std::string_view sound) const;
  // The application's session, or null.
  net::Session* session() const;
};

// What the shop-name prompt's Confirm says to a name of blanks alone.
inline constexpr std::string_view SHOP_NAME_FIRST_LINE = "Type a name for your shop first.";
// The PIN box's word for a Confirm on too few digits (none at all included).
inline constexpr std::string_view PIN_DIGITS_LINE = "Type a PIN of 4 to 6 digits first.";

class ShopNameWindow final : public GuildNameWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "shopname");
  static constexpr PromptTraits PROMPT{"Name your shop", 20};
  using GuildNameWindow::GuildNameWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }

  // The field prefilled with the shop's last name, cut to 20 characters.
  void open_for(std::string_view last_name = {});
  void open_for(const NpcService&) override { open_for(std::string_view()); }
  // Hands the tidied name to the vendor-shop window, which opens the shop.
  void _confirm() override;

 protected:
  // Printable ASCII with the blank.
  bool takes(std::string_view ch) const override;
};

class RenameWindow final : public GuildNameWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "rename");
  // The name rule bounds the field by wire bytes; no name holds more characters.
  static constexpr PromptTraits PROMPT{"Your new name", rules::charnames::NAME_MAX_BYTES};
  using GuildNameWindow::GuildNameWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }

  // The name stripped at its ends: the rule's refusal as a notice (the box stays open),
  // else the rename request.
  void _confirm() override;

 protected:
  bool takes(std::string_view ch) const override { return rules::charnames::typable(name, ch); }
};

class GuildDonateWindow : public GuildNameWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "guilddonate");
  static constexpr PromptTraits PROMPT{"Donate gold to the guild", 10};
  using GuildNameWindow::GuildNameWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }

  // A figure above 0 goes to the guild (capped); the box closes with or without a session.
  void _confirm() override;

 protected:
  // ASCII digits only.
  bool takes(std::string_view ch) const override;
  // The figure with thousands commas (0012500 shows 12,500); nothing when empty.
  std::string field_text() const override;
};

// What the amount and PIN boxes share: the asker's question and cancel callable, and
// whether the current ask was answered. The close step runs the cancel of an ask that
// was not answered; a second ask while the box is up runs the replaced ask's cancel
// unless that ask was answered (its confirm may ask again in the same box).
class AskWindow : public GuildDonateWindow {
 public:
  using GuildDonateWindow::GuildDonateWindow;
  void on_close() override;

  std::string prompt;
  std::function<void()> on_cancel;
  bool sent = false;

 protected:
  void setup() override;
  std::string shown_prompt() const override { return prompt; }
  // Empties the field, takes the asker's question (the box's own when empty) and cancel,
  // and settles the replaced ask. `install` stores the asker's confirm callable.
  void begin_ask(std::string question, std::function<void()> cancel, const std::function<void()>& install);
  // Drops both callables of the ask.
  virtual void drop_confirm() = 0;
};

class RedeemAmountWindow : public AskWindow, public AmountWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "redeemamount");
  static constexpr PromptTraits PROMPT{"How many points?", 9};
  using AskWindow::AskWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }

  void open_for(std::string question, std::function<void(std::int64_t)> confirm,
                std::function<void()> cancel = {}) override;
  void open_for(const NpcService&) override { open_for(std::string(), {}); }
  // A figure above 0: the ask is answered, the box asked to close, then the callable runs
  // with the figure (capped), so that a callable that asks again keeps the box up.
  void _confirm() override;

  std::function<void(std::int64_t)> on_confirm;

 protected:
  void drop_confirm() override { on_confirm = nullptr; }
};

class BankAmountWindow final : public RedeemAmountWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "bankamount");
  static constexpr PromptTraits PROMPT{"How much?", 10};
  using RedeemAmountWindow::RedeemAmountWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }
};

class BankPinWindow final : public AskWindow, public PinWindow {
 public:
  static constexpr WindowTraits TRAITS = with_key(GuildNameWindow::TRAITS, "bankpin");
  static constexpr PromptTraits PROMPT{"Enter your PIN", 6};
  static constexpr std::size_t PIN_MIN = 4;
  using AskWindow::AskWindow;
  const WindowTraits& traits() const override { return TRAITS; }
  const PromptTraits& prompt_traits() const override { return PROMPT; }

  // A new ask; the digits a replaced ask had typed are wiped.
  void open_for(std::string question, std::function<void(std::string)> confirm,
                std::function<void()> cancel = {}) override;
  void open_for(const NpcService&) override { open_for(std::string(), {}); }
  // 4 to 6 digits: the ask is answered, the box asked to close and its field wiped, then
  // the callable gets the digits as typed (a callable that asks again finds an empty field
  // that holds no trace of the first digits). Fewer: the box stays up and the notice box
  // says how many digits it takes.
  void _confirm() override;
  // Also wipes the typed digits.
  void on_close() override;

  std::function<void(std::string)> on_confirm;

 protected:
  std::string field_text() const override { return std::string(name.size(), '*'); }
  void drop_confirm() override { on_confirm = nullptr; }
};

}  // namespace ks2::client::ui::panels
