/*
 * Runs a family of one-line prompts with a confirm and a cancel button. The base window gathers
 * accepted characters in name, and Enter or a click completed on the confirm button leads to the
 * window's own _confirm(), which checks the text, acts on it and asks to be closed through
 * want_close. The derived prompts mostly change which characters are taken, how the field is shown
 * and what confirming does. The amount and PIN asks also carry a caller's confirm and cancel
 * callables, and the sent flag tells on_close() whether the ask was answered or its cancel is
 * still due.
 */
#include "client/ui/panels/prompts.h"

#include <algorithm>

#include "client/net/session.h"
#include "client/shell/reach.h"
#include "client/shell/screen.h"
#include "client/ui/manager.h"
#include "client/ui/panels/common.h"
#include "client/ui/toast.h"
#include "core/arith.h"
#include "core/log.h"
#include "core/text.h"
#include "rules/guilds/wire.h"

namespace ks2::client::ui::panels {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.prompts");
  return l;
}

bool is_ascii_digit(std::string_view ch) {
  return ch.size() == 1 && ch[0] >= '0' && ch[0] <= '9';
}

// An id or figure for a u32 field, held within its range.
std::int64_t u32_arg(std::int64_t v) {
  return std::clamp<std::int64_t>(v, 0, static_cast<std::int64_t>(AMOUNT_CAP));
}

}  // namespace

// Reads digits into an amount held at AMOUNT_CAP; empty text or any other character gives nothing,
// which callers can tell apart from a typed 0. Leading zeros are harmless: "007" runs through 0, 0
// and 7.
std::optional<std::uint64_t> typed_amount(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // Held just above the cap after each digit, so a long run of digits stays at the bound and
    // cannot wrap round to a small amount.
    v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(c - '0'), AMOUNT_CAP + 1);
  }
  return std::min(v, AMOUNT_CAP);
}

// Trims the ends and narrows inner gaps to one space: "  Red   Fox " becomes "Red Fox". Text of
// blanks alone becomes empty, which the _confirm() methods test for.
std::string tidy_name(std::string_view s) {
  return core::text::join(core::text::split_ws(s), " ");
}

// ---- the guild-name prompt, the base of the family ----

void GuildNameWindow::setup() {
  name.clear();
  npc_id = 0;
  hot.reset();
  pressed.reset();
}

void GuildNameWindow::open_for(std::int64_t npc) {
  npc_id = npc;
  name.clear();
  hot.reset();
  pressed.reset();
}

std::optional<std::string> GuildNameWindow::_hit(Point pos) const {
  if (CONFIRM.contains(pos)) return "confirm";
  if (CANCEL.contains(pos)) return "cancel";
  return std::nullopt;
}

bool GuildNameWindow::takes(std::string_view ch) const {
  if (ch.size() != 1) return false;  // not ASCII
  const char c = ch[0];
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
         c == '\'' || c == '-';
}

// Takes the text one code point at a time, skipping refused ones and going on: "a#b" adds "ab" in
// the guild prompt. It stops once the name reaches the prompt's limit, and returns true if at
// least one character was added.
bool GuildNameWindow::type_text(std::string_view typed) {
  bool took = false;
  for (const char32_t cp : core::text::to_u32(typed)) {
    if (core::text::length(name) >= prompt_traits().name_max) break;
    const std::string ch = core::text::from_code_point(cp);
    if (!takes(ch)) continue;
    name += ch;
    took = true;
  }
  return took;
}

bool GuildNameWindow::content_key(const Event& event) {
  // line_key() is handed name to edit in place, so only a key it has no use for goes on to be read
  // as typed text.
  switch (line_key(event, name)) {
    case LineKey::Edited:
      return true;
    case LineKey::Confirm:
      _confirm();
      return true;
    case LineKey::Close:
      want_close = true;
      return true;
    case LineKey::None:
      break;
  }
  return type_text(event.unicode);
}

// A button acts on release, and only if the press began on that same button, so sliding off before
// letting go calls the click off.
bool GuildNameWindow::content_event(const Event& event, Point pos) {
  switch (event.type) {
    case EventType::MOUSEMOTION:
      hot = _hit(pos);
      return false;
    case EventType::MOUSEBUTTONDOWN:
      if (event.button != 1) return false;
      pressed = _hit(pos);
      return true;
    case EventType::MOUSEBUTTONUP: {
      if (event.button != 1) return false;
      // Cleared on each left release, wherever it lands; otherwise an abandoned press would stay
      // lit and could pair with a later release.
      const std::optional<std::string> was = std::exchange(pressed, std::nullopt);
      if (!was || _hit(pos) != was) return false;
      play("Button01");
      if (*was == "confirm") {
        _confirm();
      } else {
        want_close = true;
      }
      return true;
    }
    default:
      return false;
  }
}

// An empty name leaves the box open for another try. Without a session nothing is sent, yet the
// box still closes.
void GuildNameWindow::_confirm() {
  const std::string tidy = tidy_name(name);
  if (tidy.empty()) return;
  if (net::Session* s = session()) s->guild_request(rules::guilds::ACTION_FOUND, u32_arg(npc_id), tidy);
  want_close = true;
}

void GuildNameWindow::draw_content(SDL_Surface* surface) {
  const std::string question = shown_prompt();
  // Floor division: a question wider than the box starts left of it, as centred.
  const int x = core::floor_div(rect.w - text::text_width(question), 2);
  label(surface, x, 14, question, text::GOLD);
  // What was typed is drawn as typed, never through the language lookup.
  text::RAW.blit_in(surface, rect_at(FIELD.x, FIELD.y, FIELD.w, FIELD.h).sdl(),
                    field_text() + std::string(CARET), text::WHITE, text::SIZE_BODY, "left");
  for (const auto& [which, box] : {std::pair{"confirm", CONFIRM}, std::pair{"cancel", CANCEL}}) {
    // The pressed button stays lit while the pointer wanders, and the one under the pointer lights
    // up only when no button is held down.
    if (pressed == which || (!pressed && hot == which))
      _brighten(surface, rect_at(box.x, box.y, box.w, box.h));
  }
}

void GuildNameWindow::play(std::string_view sound) const {
  if (reach::audio(app)) reach::audio(app)->play_effect(sound);
}

net::Session* GuildNameWindow::session() const {
  return reach::real_session(app);
}

// ---- the shop-name and rename prompts ----

void ShopNameWindow::open_for(std::string_view last_name) {
  // The base opening empties the name, so it must run before the last name is filled in.
  GuildNameWindow::open_for(0);
  name = core::text::prefix(last_name, PROMPT.name_max);
}

bool ShopNameWindow::takes(std::string_view ch) const {
  // Printable ASCII only. A byte above 127 fails whether char is signed or not: as a negative
  // value it is below 32, as a positive one above 126.
  return ch.size() == 1 && ch[0] >= 32 && ch[0] <= 126;
}

void ShopNameWindow::_confirm() {
  const std::string tidy = tidy_name(name);
  if (tidy.empty()) {
    if (manager && manager->world) {
      if (Toast* toast = manager->world->toast()) toast->show(SHOP_NAME_FIRST_LINE);
    }
    return;
  }
  if (manager) {
    // The cast gives null both when no such window exists and when it is not a ShopOwner; either
    // way the shop is left unopened, the log notes it, and the prompt closes.
    if (auto* shop = dynamic_cast<ShopOwner*>(manager->get("vendor"))) {
      shop->set_shop_name(tidy);
      // The name is set first, so that the shop opens under it.
      shop->open_shop();
    } else {
      log()->info("the vendor-shop window is not built yet: the shop '{}' is not opened", tidy);
    }
  }
  want_close = true;
}

void RenameWindow::_confirm() {
  const std::string stripped = core::text::strip(name);
  if (stripped.empty()) return;
  if (const auto why = rules::charnames::refusal(stripped)) {
    if (manager && manager->world) {
      // The refusal may hold line breaks, which become spaces to make one toast line. The box
      // stays open so the name can be corrected.
      if (Toast* toast = manager->world->toast()) toast->show(core::text::replace_all(*why, "\n", " "));
    }
    return;
  }
  if (net::Session* s = session()) s->rename_character(stripped);
  want_close = true;
}

// ---- the amount and PIN boxes ----

bool GuildDonateWindow::takes(std::string_view ch) const {
  return is_ascii_digit(ch);
}

// Shows the typed digits as a formatted number. The running value is held at INT64_MAX / 10, so
// the next step, ten times that plus 9, still fits in 64 bits.
std::string GuildDonateWindow::field_text() const {
  if (name.empty()) return {};
  std::uint64_t v = 0;
  for (const char c : name)
    v = std::min<std::uint64_t>(v * 10 + static_cast<std::uint64_t>(c - '0'), INT64_MAX / 10);
  return _fmt(static_cast<std::int64_t>(v));
}

void GuildDonateWindow::_confirm() {
  const auto amount = typed_amount(name);
  // An empty field and a typed zero are both ignored, and the box stays open.
  if (!amount || *amount == 0) return;
  if (net::Session* s = session())
    s->guild_request(rules::guilds::ACTION_DONATE, static_cast<std::int64_t>(*amount));
  want_close = true;
}

void AskWindow::setup() {
  GuildDonateWindow::setup();
  prompt = std::string(prompt_traits().prompt);
  drop_confirm();
  on_cancel = nullptr;
  sent = false;
}

void AskWindow::begin_ask(std::string question, std::function<void()> cancel,
                          const std::function<void()>& install) {
  // The ask being replaced, unless it was answered, is given up: its cancel runs once the
  // new ask stands, so that a cancel that closes the box settles the new ask too.
  std::function<void()> replaced = sent ? nullptr : std::exchange(on_cancel, nullptr);
  GuildNameWindow::open_for(0);
  prompt = question.empty() ? std::string(prompt_traits().prompt) : std::move(question);
  // The former ask's confirm goes before install() puts the new one in place; the other way round
  // would remove the new one.
  drop_confirm();
  install();
  on_cancel = std::move(cancel);
  // Must be cleared before the replaced cancel runs: if that closes the box, on_close() has to see
  // the new ask as unanswered to run its cancel.
  sent = false;
  if (replaced) replaced();
}

// The flag and the cancel are moved into locals before anything is called, so the cancel runs at
// most once and one that starts a new ask does not have that ask's callables wiped afterwards.
void AskWindow::on_close() {
  const bool answered = sent;
  drop_confirm();
  std::function<void()> cancel = std::exchange(on_cancel, nullptr);
  if (!answered && cancel) cancel();
}

void RedeemAmountWindow::open_for(std::string question, std::function<void(std::int64_t)> confirm,
                                  std::function<void()> cancel) {
  // Capturing by reference is sound because begin_ask() calls install before it returns, while
  // confirm is still alive.
  begin_ask(std::move(question), std::move(cancel), [&] { on_confirm = std::move(confirm); });
}

void RedeemAmountWindow::_confirm() {
  const auto amount = typed_amount(name);
  if (!amount || *amount == 0) return;
  // Marked as answered before the callable runs. If the callable asks again in this box,
  // begin_ask() clears the flag for the new ask, and setting it afterwards would make that ask
  // look answered.
  sent = true;
  want_close = true;
  // The callable is moved out before it is called, so it can install a new on_confirm without
  // destroying itself while it runs.
  if (auto fn = std::exchange(on_confirm, nullptr)) fn(static_cast<std::int64_t>(*amount));
}

namespace {

// Overwrites the digits of `digits` before emptying it, so that no PIN stays behind in its
// buffer.
void wipe(std::string& digits) {
  std::fill(digits.begin(), digits.end(), '\0');
  digits.clear();
}

}  // namespace

void BankPinWindow::open_for(std::string question, std::function<void(std::string)> confirm,
                             std::function<void()> cancel) {
  wipe(name);  // what a replaced ask had typed
  begin_ask(std::move(question), std::move(cancel), [&] { on_confirm = std::move(confirm); });
}

void BankPinWindow::_confirm() {
  // typed_amount() serves here only as a test that all characters are digits. The PIN is passed on
  // as text, so leading zeros survive: "0042" stays "0042".
  if (name.size() < PIN_MIN || !typed_amount(name)) {
    if (manager && manager->world) {
      if (Toast* toast = manager->world->toast()) toast->show(PIN_DIGITS_LINE);
    }
    return;
  }
  sent = true;
  want_close = true;
  // The field forgets the digits as soon as they are read: a callable that asks again in
  // this box keeps it on screen, and no close would wipe them.
  std::string pin = name;
  wipe(name);
  if (auto fn = std::exchange(on_confirm, nullptr)) fn(pin);
  wipe(pin);
}

void BankPinWindow::on_close() {
  // Done before the base close, since that may run a cancel which opens a new ask in this same
  // field.
  wipe(name);
  AskWindow::on_close();
}

}  // namespace ks2::client::ui::panels
