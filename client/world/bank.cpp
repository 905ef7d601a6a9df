/*
 * Runs a visit to a bank teller, personal or guild, from the chosen job to the closing request.
 * start() records the teller and the job and sends an unlock or opens PIN boxes. update(), meant
 * to be called each frame, notices answers by the session's version counter, reports refusals,
 * asks for a PIN when needed and carries out the pending job once the vault is open. The guild
 * flag decides which vault, version and codes are read and goes out with each request, so it must
 * be set before any of them is used.
 */
#include "client/world/bank.h"

#include <algorithm>

#include "client/ui/manager.h"
#include "client/ui/npc_window.h"
#include "client/ui/window.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "rules/bank.h"

namespace ks2::client::world::bank {

namespace rb = rules::bank;

namespace {

// The jobs an NPC's page names (the server's NPC file).
const core::log::PeerLog& jobs() {
  static const core::log::PeerLog l("ks2.bank", "bank jobs");
  return l;
}

template <std::size_t N>
bool among(const std::array<std::string_view, N>& list, std::string_view v) {
  return std::find(list.begin(), list.end(), v) != list.end();
}

// The codes after which the job is over and has to be chosen at a teller again.
bool ends_job(std::uint32_t code) {
  switch (code) {
    case rb::CODE_WRONG_PIN:
    case rb::CODE_LOCKED:
    case rb::CODE_NOT_TELLER:
    case rb::CODE_IN_BATTLE:
    case rb::CODE_NOT_MEMBER:
    case rb::CODE_IN_USE:
    case rb::CODE_NOT_GUILD_BANKER:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Points into the session's own vault state rather than a copy, and is null without a session or
// before there is such a state. Fetch it anew instead of keeping it.
const net::session::Vault* BankFlow::state() const {
  const net::Session* s = session();
  if (!s) return nullptr;
  const auto& v = guild ? s->guild_bank : s->bank;
  return v ? &*v : nullptr;
}

std::uint64_t BankFlow::version() const {
  const net::Session* s = session();
  if (!s) return 0;
  return guild ? s->guild_bank_version : s->bank_version;
}

void BankFlow::_toast(std::string_view line) const {
  if (world_.toast) world_.toast(line);
}

// All requests pass through here, so the guild flag is added in one place; without a session the
// request is silently dropped.
void BankFlow::_req(std::uint32_t action, std::int64_t a, std::int64_t b, std::string_view pin,
                    std::string_view new_pin) {
  if (net::Session* s = session()) s->bank_request(action, a, b, pin, new_pin, guild);
}

void BankFlow::_pin_prompt(std::string prompt, std::function<void(std::string)> on_confirm,
                           std::function<void()> on_cancel) {
  ui::WindowManager* wm = windows();
  if (!wm) return;
  // The window is opened before it is looked up and given its prompt and callbacks. If it isn't a
  // PinWindow, no callback is installed.
  wm->open("bankpin");
  if (auto* box = dynamic_cast<ui::PinWindow*>(wm->get("bankpin")))
    box->open_for(std::move(prompt), std::move(on_confirm), std::move(on_cancel));
}

void BankFlow::_amount_prompt(std::string prompt, std::function<void(std::int64_t)> on_confirm,
                              std::function<void()> on_cancel) {
  ui::WindowManager* wm = windows();
  if (!wm) return;
  wm->open("bankamount");
  if (auto* box = dynamic_cast<ui::AmountWindow*>(wm->get("bankamount")))
    box->open_for(std::move(prompt), std::move(on_confirm), std::move(on_cancel));
}

void BankFlow::start(std::string_view kind_in, std::int64_t teller) {
  npc_id = teller;
  std::string_view kind = kind_in;
  guild = kind.starts_with(GUILD_PREFIX);
  if (guild) {
    kind.remove_prefix(GUILD_PREFIX.size());
    if (!among(GUILD_KINDS, kind)) {
      jobs().warn("no Guild Bank job '{}'", kind_in);
      return;
    }
  }
  // Taking the current version as seen and emptying the code list keeps answers to an earlier job
  // from being counted as answers to this one.
  _seen = static_cast<std::int64_t>(version());
  if (net::Session* s = session()) net::session::take_all(guild ? s->guild_bank_codes : s->bank_codes);
  jobs().info("bank job {} at NPC {}", kind_in, teller);
  const bool pin_job =
      (guild && kind == "set_pin") || (!guild && (kind == "add_pin" || kind == "change_pin"));
  if (pin_job) pending.reset();  // a PIN job waits for no visit
  if (guild && kind == "set_pin") {
    // Each confirm opens the next box, and the first entry travels in the lambda by value. Nothing
    // is sent until both entries have been compared in _set_pin.
    _pin_prompt("Choose a 4 to 6 digit PIN for the guild", [this](std::string first) {
      _pin_prompt("Enter the PIN again", [this, first](std::string second) { _set_pin(first, second); });
    });
  } else if (guild && (kind == "clear_pin" || kind == "log")) {
    _req(kind == "log" ? rb::ACTION_LOG : rb::ACTION_CLEAR_PIN, npc_id);
  } else if (!guild && kind == "add_pin") {
    _pin_prompt("Choose a 4 to 6 digit PIN", [this](std::string first) {
      _pin_prompt("Enter the PIN again", [this, first](std::string second) { _set_pin(first, second); });
    });
  } else if (!guild && kind == "change_pin") {
    // Three boxes in turn: the current PIN, the new one and its repeat. The request leaves only
    // after the last.
    _pin_prompt("Enter your current PIN", [this](std::string old) {
      _pin_prompt("Choose a new PIN", [this, old](std::string first) {
        _pin_prompt("Enter the new PIN again",
                    [this, old, first](std::string second) { _set_pin(first, second, old); });
      });
    });
  } else if (among(KINDS, kind)) {  // the PIN jobs matched above: a vault, deposit or withdraw
    pending = std::string(kind);
    // A new number for each visit job lets a PIN box left over from an earlier one recognise that
    // its cancel no longer applies.
    ++_job;
    _req(rb::ACTION_UNLOCK, npc_id);
  } else {
    jobs().warn("no bank job '{}'", kind_in);
  }
}

void BankFlow::_set_pin(const std::string& pin, const std::string& again, std::optional<std::string> old) {
  // A mismatch ends the attempt without a request. Otherwise the presence of an old PIN decides
  // between changing and setting; when setting, the old-PIN argument stays empty.
  if (pin != again) {
    _toast(NO_MATCH);
    return;
  }
  if (!old)
    _req(rb::ACTION_SET_PIN, npc_id, 0, {}, pin);
  else
    _req(rb::ACTION_CHANGE_PIN, npc_id, 0, *old, pin);
}

void BankFlow::update() {
  ui::WindowManager* wm = windows();
  // The Vault window went away by a route the flow did not take: the visit ends.
  if (_vault_shown && (!wm || !wm->is_open("vault"))) vault_closed();
  const auto v = static_cast<std::int64_t>(version());
  // An unchanged version means no new answer, so most of the work is skipped on quiet frames. The
  // check for a closed Vault window comes before this, as it doesn't depend on an answer.
  if (v == _seen) return;
  _seen = v;
  net::Session* s = session();
  const net::session::Vault* S = state();
  if (!s || !S) return;
  // Every answer since the last frame: each refusal is said, in order.
  bool need_pin = false;
  // take_all empties the list, so no refusal is announced twice.
  for (const std::uint32_t code : net::session::take_all(guild ? s->guild_bank_codes : s->bank_codes)) {
    if (code == rb::CODE_OK) continue;
    // Not shown as a refusal: it is answered by the PIN box below, once all codes have been read.
    if (code == rb::CODE_NEED_PIN) {
      need_pin = true;
      continue;
    }
    if (const auto line = rb::line(code); line && !line->empty()) _toast(*line);
    if (ends_job(code)) pending.reset();
  }
  // All three conditions count: a PIN was asked for in this batch, the vault state still says so,
  // and a job is waiting. A request already overtaken by a later answer thus opens no box.
  if (need_pin && S->code == rb::CODE_NEED_PIN && pending) {
    // The box of a job chosen again replaces this one and runs this one's cancel: that
    // cancel leaves the newer job pending.
    const std::uint64_t job = _job;
    _pin_prompt(
        "Enter your PIN", [this](std::string pin) { _req(rb::ACTION_UNLOCK, npc_id, 0, pin); },
        [this, job] {
          if (_job == job) pending.reset();
        });
    return;
  }
  if (pending && S->open) {
    // The job is taken out of pending before it runs, so a later answer with the vault still open
    // doesn't start it again.
    const std::string job = std::move(*pending);
    pending.reset();
    _unlocked(job);
    return;
  }
  if (wm && _vault_shown && !S->open) {
    // The server ended the visit: close the Vault without a second CLOSE.
    _vault_shown = false;
    wm->close("vault");
  }
}

// A vault job leaves the visit open for as long as the window is up, while a deposit or withdrawal
// is a visit for a single amount.
void BankFlow::_unlocked(const std::string& kind) {
  if (kind == "vault") {
    _open_vault();
  } else if (kind == "deposit" || kind == "withdraw") {
    const bool deposit = kind == "deposit";
    _amount_prompt(
        std::string(deposit ? ASK_DEPOSIT : ASK_WITHDRAW),
        [this, deposit](std::int64_t n) {
          // The amount has to go out before the CLOSE that ends the visit. The visit also closes
          // when _gold refuses the amount, and on cancel.
          _gold(n, deposit);
          _close_visit();
        },
        [this] { _close_visit(); });
  }
}

void BankFlow::_close_visit() {
  _req(rb::ACTION_CLOSE);
}

void BankFlow::_open_vault() {
  ui::WindowManager* wm = windows();
  if (!wm) return;
  ui::Window* vault = wm->get("vault");
  if (!vault) return;
  // Scroll, page and flow are set before the window opens, so it starts at the top of its first
  // page with a flow to call.
  vault->scroll = 0;
  if (auto* shown = dynamic_cast<ui::panels::VaultWindow*>(vault)) {
    shown->flow = this;
    shown->page = 0;
    vault_window_ = shown;
  }
  wm->open("vault");
  wm->open("inventory");
  _vault_shown = true;
  ui::Window* bag = wm->get("inventory");
  if (!bag) return;
  const ui::Rect& a = vault->rect;
  ui::Rect& b = bag->rect;
  // Strict comparisons mean that windows which merely touch don't count as overlapping. On overlap
  // the bag moves 8 pixels right of the vault: a vault ending at x = 500 puts it at 508, or less
  // if it would pass the screen's right edge.
  const bool overlap = a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
  if (overlap) b.x = std::min(a.right() + 8, ui::SCREEN_W - b.w);
}

BankFlow::~BankFlow() {
  // The world screen's window manager outlives its bank flow, and so the Vault window.
  if (vault_window_ && windows() && vault_window_->flow == this) vault_window_->flow = nullptr;
}

void BankFlow::vault_closed() {
  // The guard and the cleared flag make repeated calls harmless: only the first sends a CLOSE.
  if (!_vault_shown) return;
  _vault_shown = false;
  pending.reset();
  _close_visit();
}

std::optional<net::session::Stack> BankFlow::_stack(std::uint32_t action, std::int64_t slot) const {
  // Slots are 32-bit keys, so anything outside that range is refused before the cast; 4294967296
  // would otherwise wrap to slot 0.
  if (slot < 0 || slot > 0xFFFFFFFFll) return std::nullopt;
  const auto key = static_cast<std::uint32_t>(slot);
  // A put takes from the bag, so the inventory is searched; any other action looks in the vault's
  // rows. The result pairs item type with count.
  if (action == rb::ACTION_PUT) {
    const net::Session* s = session();
    if (!s) return std::nullopt;
    const auto it = s->inventory.find(key);
    if (it == s->inventory.end()) return std::nullopt;
    return it->second;
  }
  const net::session::Vault* S = state();
  if (!S) return std::nullopt;
  const auto it = S->rows.find(key);
  if (it == S->rows.end()) return std::nullopt;
  return it->second;
}

void BankFlow::_move(std::uint32_t action, std::int64_t slot, std::uint32_t type, std::int64_t count) {
  // The stack may have changed while the count box was up: send only for the same item.
  const auto now = _stack(action, slot);
  if (!now || now->first != type || now->second == 0) {
    _toast(SLOT_CHANGED);
    return;
  }
  // Capped by what the slot holds now: if 20 were asked for and 12 remain, 12 are sent.
  _req(action, slot, std::min<std::int64_t>(count, now->second));
}

void BankFlow::_offer(std::uint32_t action, std::int64_t slot) {
  const auto stack = _stack(action, slot);
  if (!stack) return;
  const std::uint32_t type = stack->first, q = stack->second;
  // Only a stack of more than one needs the count box. Type and count are captured as they were
  // when it opened, so _move can tell if the item changed meanwhile.
  if (q > 1) {
    _amount_prompt(std::string(ASK_COUNT), [this, action, slot, type, q](std::int64_t n) {
      _move(action, slot, type, std::min<std::int64_t>(n, q));
    });
  } else {
    _move(action, slot, type, 1);
  }
}

void BankFlow::put(std::int64_t bag_slot) {
  _offer(rb::ACTION_PUT, bag_slot);
}

void BankFlow::take(std::int64_t vault_slot) {
  _offer(rb::ACTION_TAKE, vault_slot);
}

// Unlike the amount box of a deposit or withdraw job, this one leaves the visit open after confirm
// or cancel.
void BankFlow::ask_gold(bool deposit) {
  _amount_prompt(std::string(deposit ? ASK_DEPOSIT : ASK_WITHDRAW),
                 [this, deposit](std::int64_t n) { _gold(n, deposit); });
}

void BankFlow::_gold(std::int64_t amount, bool deposit) {
  // Both ends are allowed: 1 and MAX_AMOUNT pass, while 0 or a negative amount gets the message
  // and no request.
  if (amount < 1 || amount > MAX_AMOUNT) {
    _toast(BAD_AMOUNT);
    return;
  }
  _req(deposit ? rb::ACTION_DEPOSIT : rb::ACTION_WITHDRAW, amount);
}

// Only sends the request; no rows are reordered here.
void BankFlow::sort() {
  _req(rb::ACTION_SORT);
}

}  // namespace ks2::client::world::bank
