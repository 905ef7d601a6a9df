// The bank teller: the character's Vault, saved gold and PIN, and the same services on
// the guild's Guild Bank. A job ("vault", "deposit", "guild_log" ...) comes from a teller's
// dialogue choice with the teller's NPC id (0 from the convenience store's Bank pick); the
// flow sends bank requests (0x07/0x57), reads every answer the server pushes (0x07/0x58)
// and opens what the answer calls for: the PIN box, the Vault beside the bag, the amount
// box. Nothing is predicted: each refusal the player sees is the line of the server's code.
//
// Secrets: PINs pass straight from the box to the request and are never logged or kept;
// request bodies are never logged. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/net/session.h"
#include "client/ui/panels/vault/vault.h"

namespace ks2::client::ui {
class WindowManager;
}

namespace ks2::client::world::bank {

inline constexpr std::array<std::string_view, 5> KINDS{"vault", "deposit", "withdraw", "add_pin",
                                                       "change_pin"};
inline constexpr std::string_view GUILD_PREFIX = "guild_";
inline constexpr std::array<std::string_view, 6> GUILD_KINDS{"vault",   "deposit",   "withdraw",
                                                             "set_pin", "clear_pin", "log"};
inline constexpr std::string_view NO_MATCH = "The two PINs do not match.";
inline constexpr std::string_view ASK_DEPOSIT = "How much do you want to deposit?";
inline constexpr std::string_view ASK_WITHDRAW = "How much do you want to withdraw?";
inline constexpr std::string_view ASK_COUNT = "How many?";
inline constexpr std::string_view BAD_AMOUNT = "Enter an amount from 1 to 4,294,967,295.";
inline constexpr std::string_view SLOT_CHANGED = "That stack has moved; drop it again.";
inline constexpr std::int64_t MAX_AMOUNT = 4'294'967'295;

// What the flow needs of the world screen.
struct BankWorld {
  std::function<net::Session*()> session;
  std::function<ui::WindowManager*()> windows;
  std::function<void(std::string_view)> toast;
};

class BankFlow final : public ui::panels::VaultFlow {
 public:
  explicit BankFlow(BankWorld world) : world_(std::move(world)) {}
  // The Vault window forgets a flow that goes away.
  ~BankFlow() override;
  BankFlow(const BankFlow&) = delete;
  BankFlow& operator=(const BankFlow&) = delete;

  // Begins a job at the teller `npc_id`.
  void start(std::string_view kind, std::int64_t npc_id);
  // Once a frame: acts on the answers that arrived since the last frame.
  void update();
  // The Vault window left the screen (however it went): the visit ends, once; a second
  // call, or one after the server ended the visit, sends nothing.
  void vault_closed() override;
  // A bag stack dropped on the Vault / a Vault stack dropped on the bag.
  void put(std::int64_t bag_slot) override;
  void take(std::int64_t vault_slot) override;
  // The Vault's deposit (true) and withdraw labels.
  void ask_gold(bool deposit) override;
  void sort() override;
  const net::session::Vault* vault_state() const override { return state(); }
  bool guild_mode() const override { return guild; }

  // The store of the current mode (nothing before its first push) and its version.
  const net::session::Vault* state() const;
  std::uint64_t version() const;

  std::int64_t npc_id = 0;
  std::optional<std::string> pending;
  // Counts the jobs that waited for a visit: a PIN box's cancel ends only the job it was
  // opened for, never the same kind chosen again while the box was up.
  std::uint64_t _job = 0;
  std::int64_t _seen = -1;
  bool guild = false;
  // The Vault window is on screen for a visit of this flow.
  bool _vault_shown = false;

  void _req(std::uint32_t action, std::int64_t a = 0, std::int64_t b = 0, std::string_view pin = {},
            std::string_view new_pin = {});
  void _set_pin(const std::string& pin, const std::string& again,
                std::optional<std::string> old = std::nullopt);
  void _unlocked(const std::string& kind);
  void _open_vault();
  // Ends the visit at the teller: one close request.
  void _close_visit();
  void _gold(std::int64_t amount, bool deposit);

 private:
  net::Session* session() const { return world_.session ? world_.session() : nullptr; }
  ui::WindowManager* windows() const { return world_.windows ? world_.windows() : nullptr; }
  void _toast(std::string_view line) const;
  void _pin_prompt(std::string prompt, std::function<void(std::string)> on_confirm,
                   std::function<void()> on_cancel = {});
  void _amount_prompt(std::string prompt, std::function<void(std::int64_t)> on_confirm,
                      std::function<void()> on_cancel = {});
  // A stack moved between the bag and the Vault: `count` of the stack at `slot`, whose
  // type was `type` when it was dropped.
  void _move(std::uint32_t action, std::int64_t slot, std::uint32_t type, std::int64_t count);
  std::optional<net::session::Stack> _stack(std::uint32_t action, std::int64_t slot) const;
  // A stack dropped for `action` (PUT from the bag, TAKE from the Vault): one at once, or
  // the count box for more.
  void _offer(std::uint32_t action, std::int64_t slot);

  BankWorld world_;
  ui::panels::VaultWindow* vault_window_ = nullptr;
};

}  // namespace ks2::client::world::bank
