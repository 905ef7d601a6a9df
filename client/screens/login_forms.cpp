/*
 * Takes typed keys and clicks for the account forms over the login screen and turns the collected
 * text into session requests. PanelForm keeps the text in a map under each field's key and works
 * out its geometry from the current rows whenever it draws or tests a click, so replacing the rows
 * reshapes the panel at once. The derived forms supply the rows and a submit, which looks for
 * empty fields first and calls _connected before it touches the session. No submit closes its form
 * or changes its stage; that is left to calls from outside.
 */
#include "client/screens/login_forms.h"

#include <algorithm>
#include <cstdint>

#include "client/i18n/ui.h"
#include "client/net/session.h"
#include "client/screens/login.h"
#include "client/shell/app.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::screens::login {

namespace {

// Changes every 500 ms of the shared clock: ticks 0 to 499 give true, 500 to 999 false, 1000 true
// again. Typing or moving the focus does not restart the cycle.
bool blink_on() {
  return (front::tick_ms() / 500) % 2 == 0;
}

}  // namespace

// All the characters are checked before the field is touched, so a single refused one drops the
// whole text. With 14 characters held and a limit of 16, a paste of five adds its first two.
bool append_typed(std::string& field, std::string_view typed, std::size_t limit, bool spaces) {
  if (typed.empty()) return false;
  const std::u32string cps = core::text::to_u32(typed);
  for (char32_t c : cps) {
    if (!core::text::is_printable(c)) return false;
    if (!spaces && core::text::is_space(c)) return false;
  }
  const std::size_t have = core::text::length(field);
  // Besides refusing a full field, this keeps the unsigned limit - have below from wrapping round
  // to a huge count.
  if (have >= limit) return false;
  field += core::text::from_u32(std::u32string_view(cps).substr(0, limit - have));
  return true;
}

// ---- The panel ----------------------------------------------------------------------------

PanelForm::PanelForm(LoginScreen& owner, std::string title_in, std::vector<FieldRow> fields_in,
                     std::vector<ButtonRow> buttons_in)
    : screen(owner),
      font(owner.font ? owner.font : ui::fonts::front("arial", 14)),
      title(std::move(title_in)),
      fields(std::move(fields_in)),
      buttons(std::move(buttons_in)) {
  reset_values();
}

// Clearing first drops text kept under the keys of earlier rows. Each current key then has an
// entry, and two rows with the same key would share one. A form without fields has no focus, and
// then Escape is the only key that does anything.
void PanelForm::reset_values() {
  values.clear();
  for (const FieldRow& f : fields) values[f.key] = "";
  focus = fields.empty() ? std::nullopt : std::optional<std::string>(fields.front().key);
}

// The focus is held as a key, not an index, so it is looked up afresh each time; a key that no
// current row has gives nothing.
std::optional<std::size_t> PanelForm::focus_index() const {
  if (!focus) return std::nullopt;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].key == *focus) return i;
  }
  return std::nullopt;
}

// Centred on an 800 by 600 layout, then raised by 10. One field gives a height of 44 + 34 + 42 =
// 120 and a top of 230; four fields give 222 and 179.
Rect PanelForm::rect() const {
  const int n = static_cast<int>(fields.size());
  const int height = FORM_ROW0 + n * FORM_STEP + 42;
  return {(800 - FORM_W) / 2, (600 - height) / 2 - 10, FORM_W, height};
}

Rect PanelForm::_field_rect(std::size_t i) const {
  const Rect r = rect();
  return {r.x + FORM_FIELD_X, r.y + FORM_ROW0 + static_cast<int>(i) * FORM_STEP, FORM_FIELD_W, FORM_FIELD_H};
}

std::vector<std::string> PanelForm::_button_names() const {
  std::vector<std::string> out;
  for (const ButtonRow& b : buttons) out.push_back(b.name);
  return out;
}

std::string PanelForm::_button_label(std::string_view name) const {
  for (const ButtonRow& b : buttons) {
    if (b.name == name) return b.label;
  }
  return {};
}

// The button centres cut the panel's width into equal shares, one more than there are buttons: two
// buttons stand at 1/3 and 2/3 of 380, which is 126 and 253 from the left edge. The width follows
// the translated label, so the clickable area changes with the language.
std::optional<Rect> PanelForm::_button_rect(std::string_view name) const {
  const auto it =
      std::find_if(buttons.begin(), buttons.end(), [&](const ButtonRow& b) { return b.name == name; });
  if (it == buttons.end()) return std::nullopt;
  const double k = static_cast<double>(it - buttons.begin());
  const double m = static_cast<double>(buttons.size());
  const double share = (k + 1) / (m + 1);
  const Rect r = rect();
  const int w = font->size(i18n::ui(it->label)).width + 22;
  const int cx = r.x + static_cast<int>(FORM_W * share);
  return Rect{cx - w / 2, r.bottom() - 30, w, 22};
}

// Fields are tried before buttons, and a click on neither leaves the focus where it was. Key
// presses go on to _on_key.
void PanelForm::handle_event(const Event& event) {
  if (event.type == EventType::MOUSEMOTION && event.pos) {
    hover.reset();
    for (const ButtonRow& b : buttons) {
      // The name comes from the buttons list itself, so the lookup finds a row and the optional
      // holds a rect.
      if (_button_rect(b.name)->contains(*event.pos)) {
        hover = b.name;
        break;
      }
    }
    return;
  }
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == SDL_BUTTON_LEFT && event.pos) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (_field_rect(i).contains(*event.pos)) {
        focus = fields[i].key;
        return;
      }
    }
    for (const ButtonRow& b : buttons) {
      if (_button_rect(b.name)->contains(*event.pos)) {
        const std::string name = b.name;  // the handler may replace the rows
        on_button(name);
        return;
      }
    }
    return;
  }
  if (event.type == EventType::KEYDOWN) _on_key(event);
}

void PanelForm::_on_key(const Event& event) {
  if (event.key == SDLK_ESCAPE) {
    // The form may be gone once this returns, so nothing after it may touch a member.
    close();
    return;
  }
  const auto at = focus_index();
  const std::size_t n = fields.size();
  if (event.key == SDLK_TAB) {
    if (!at || n == 0) return;
    // Adding n before taking 1 keeps the unsigned index from passing below zero: with four fields,
    // Shift+Tab on index 0 gives (0 + 4 - 1) % 4 = 3, and Tab on index 3 gives 0.
    const std::size_t next = (event.mod & KMOD_SHIFT) ? (*at + n - 1) % n : (*at + 1) % n;
    focus = fields[next].key;
    return;
  }
  if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    if (!at) return;
    // Before the last field, Enter moves on only when the current one holds text. On the last it
    // submits, and gaps that Tab skipped over are caught by _all_filled.
    if (*at + 1 < n) {
      if (!values[fields[*at].key].empty()) focus = fields[*at + 1].key;
      return;
    }
    submit();
    return;
  }
  if (!at) return;
  std::string& text = values[fields[*at].key];
  if (event.key == SDLK_BACKSPACE) {
    text = core::text::drop_last(text);
    return;
  }
  // A negative limit becomes 0 and so takes no text, where a bare cast would make it enormous.
  // White space is refused in all the forms' fields.
  append_typed(text, event.unicode, static_cast<std::size_t>(std::max(0, fields[*at].limit)), false);
}

void PanelForm::on_button(std::string_view name) {
  if (name == "cancel") {
    close();
  } else {
    submit();
  }
}

void PanelForm::close() {
  screen.close_form();
}

net::session::Session* PanelForm::_sess() const {
  return screen._sess();
}

// A true result also means that _sess() is not null, which the callers rely on when they
// dereference it straight afterwards. A missing session counts as not connected, while the four
// log-in states listed get the busy line.
bool PanelForm::_connected() {
  const net::session::Session* s = _sess();
  if (s && s->can_login()) return true;
  using net::session::State;
  const bool busy = s && (s->state == State::AUTHENTICATING || s->state == State::LOGGING_IN ||
                          s->state == State::LOADING_LIST || s->state == State::CHAR_LIST);
  const std::string_view line = busy ? BUSY_LINE : NOT_CONNECTED_LINE;
  core::log::get("ks2.screens.login")
      ->info("account request not sent: {} (the connection is {})", line,
             s ? net::session::state_words(s->state) : std::string_view("not made"));
  screen.notice(line);
  return false;
}

// Stops at the first empty field, so several gaps still give one notice.
bool PanelForm::_all_filled() {
  for (const FieldRow& f : fields) {
    if (values[f.key].empty()) {
      screen.notice(EMPTY_LINE);
      return false;
    }
  }
  return true;
}

void PanelForm::draw(SDL_Surface* target) {
  const Rect r = rect();
  // 1. The panel: its fill set (not blended) with the rim on its outer edge, then laid
  // over the screen; the fill is opaque, so nothing of the screen under it shows through.
  gfx::Surface panel = gfx::make_surface({r.w, r.h}, true);
  gfx::fill(panel.get(), FORM_FILL);
  front::outline(panel.get(), {0, 0, r.w, r.h}, FORM_RIM);
  gfx::blit_blend(panel.get(), target, r.x, r.y);

  // 2. The title.
  auto heading = font->render(i18n::ui(title), true, front::ink(GOLD));
  front::blit_centred(heading.get(), target, {r.x + r.w / 2, r.y + 18});

  // 3-4. The fields.
  const bool on = blink_on();
  const gfx::Rgba field_rim{FORM_RIM.r, FORM_RIM.g, FORM_RIM.b, 255};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const FieldRow& f = fields[i];
    const Rect box = _field_rect(i);
    auto label = font->render(i18n::ui(f.label), true, front::ink(GOLD));
    gfx::blit_blend(label.get(), target, r.x + FORM_LABEL_X, box.centre_y() - label->h / 2);
    front::fill_rect(target, box, FORM_FIELD_FILL);
    front::outline(target, box, field_rim);
    const std::string& typed = values[f.key];
    // One star for each character rather than each byte, so an accented letter does not show as
    // two.
    const std::string shown = f.masked ? std::string(core::text::length(typed), '*') : typed;
    // Measured on the shown text, not the typed one, so the caret of a masked field stands right
    // after its last star.
    const ui::TextSize size = font->size(shown);
    if (!shown.empty()) {
      auto text = font->render(shown, true, front::ink(WHITE));
      gfx::blit_blend(text.get(), target, box.x + 6, box.centre_y() - size.height / 2);
    }
    // Without a focus the comparison is false for every field, and no caret is drawn.
    if (on && focus == f.key) {
      front::fill_rect(target, {box.x + 6 + size.width + 1, box.y + 4, 1, box.h - 8}, WHITE);
    }
  }

  // 5. The buttons: their labels alone.
  for (const ButtonRow& b : buttons) {
    const Rect br = *_button_rect(b.name);
    auto label = font->render(i18n::ui(b.label), true, front::ink(hover == b.name ? WHITE : GOLD));
    front::blit_centred(label.get(), target, {br.x + br.w / 2, br.centre_y()});
  }
}

// ---- Registration ---------------------------------------------------------------------------

RegisterForm::RegisterForm(LoginScreen& owner)
    : PanelForm(owner, "Register",
                {{"account", "Account", ACCOUNT_LIMIT, false},
                 {"email", "Email", 64, false},
                 {"password", "Password", PASSWORD_LIMIT, true},
                 {"confirm", "Confirm", PASSWORD_LIMIT, true}},
                {{"create", "Create"}, {"cancel", "Cancel"}}) {}

// The passwords are compared before the connection is asked about, so a mismatch is reported even
// when offline. The confirmation is only compared here and is not sent.
void RegisterForm::submit() {
  if (!_all_filled()) return;
  if (values["password"] != values["confirm"]) {
    screen.notice(MISMATCH_LINE);
    return;
  }
  if (!_connected()) return;
  _sess()->register_account(values["account"], values["email"], values["password"]);
}

// ---- Verification ---------------------------------------------------------------------------

VerifyForm::VerifyForm(LoginScreen& owner, std::string account_in)
    : PanelForm(owner, "Verify Email", {{"code", "Code", EMAIL_CODE_LIMIT, false}},
                {{"verify", "Verify"}, {"resend", "Resend"}, {"cancel", "Cancel"}}),
      account(std::move(account_in)) {}

// The account name was fixed when the form was built; the player types the code alone.
void VerifyForm::submit() {
  if (!_all_filled()) return;
  if (!_connected()) return;
  _sess()->submit_verify(account, values["code"]);
}

void VerifyForm::on_button(std::string_view name) {
  if (name == "resend") {
    // Skips _all_filled, because a player asking for a new code usually has none to type yet.
    if (_connected()) _sess()->resend_code(account);
    return;
  }
  PanelForm::on_button(name);
}

// ---- Password reset -------------------------------------------------------------------------

ResetForm::ResetForm(LoginScreen& owner)
    : PanelForm(owner, "Reset Password", {{"account", "Account or Email", 64, false}},
                {{"send", "Send Code"}, {"cancel", "Cancel"}}) {}

// Sending the first request leaves the stage at 0, so submitting again repeats that request until
// advance is called. In the second stage the connection is checked before the passwords are
// compared, so the connection notice comes first when both would apply.
void ResetForm::submit() {
  if (!_all_filled()) return;
  if (!_connected()) return;
  if (stage == 0) {
    _sess()->request_reset(values["account"]);
    return;
  }
  if (values["password"] != values["confirm"]) {
    screen.notice(MISMATCH_LINE);
    return;
  }
  _sess()->submit_reset(values["account"], values["code"], values["password"]);
}

void ResetForm::advance() {
  if (stage != 0) return;
  const auto it = values.find("account");
  // Copied out now because reset_values below empties the map.
  const std::string kept = it == values.end() ? std::string() : it->second;
  stage = 1;
  // The new rows must be in place before reset_values, which takes its keys and first focus from
  // them. The panel grows from one field to four, from 120 to 222 high.
  fields = {{"account", "Account", ACCOUNT_LIMIT, false},
            {"code", "Code", EMAIL_CODE_LIMIT, false},
            {"password", "New Password", PASSWORD_LIMIT, true},
            {"confirm", "Confirm", PASSWORD_LIMIT, true}};
  buttons = {{"reset", "Set Password"}, {"cancel", "Cancel"}};
  reset_values();
  // An e-mail address is not carried over: the server keys the reset on the account name.
  if (!kept.empty() && kept.find('@') == std::string::npos) {
    // The first stage's field takes up to 64 characters but this one only 16, so a kept text of 20
    // is cut to its first 16.
    values["account"] = core::text::prefix(kept, ACCOUNT_LIMIT);
  }
  // With the name already filled in, typing starts at the code; otherwise the focus stays on the
  // account field.
  focus = values["account"].empty() ? "account" : "code";
}

}  // namespace ks2::client::screens::login
