#include "client/screens/login.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "client/i18n/ui.h"
#include "client/net/session.h"
#include "client/net/tokens.h"
#include "client/shell/app.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/text.h"

namespace ks2::client::screens::login {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.screens.login");
}

// The server's refusals of the account's requests, in its words.
const core::log::PeerLog& refusals() {
  static const core::log::PeerLog log("ks2.screens.login", "account refusals");
  return log;
}

std::string trimmed(std::string_view s) {
  return core::text::strip(s);
}

}  // namespace

std::optional<Point> btn_center(std::string_view name) {
  for (const ButtonArt& b : BTN_FRAMES) {
    if (b.name == name) return b.centre;
  }
  return std::nullopt;
}

// ---- Entering the screen ------------------------------------------------------------------------

void LoginScreen::on_enter() {
  // 1-2.
  font = ui::fonts::front("arial", 14);
  font_sm = ui::fonts::front("arial", 13);
  const net::session::Session* s = _sess();
  account_text = s ? s->account : std::string();
  password_text.clear();
  focus = "account";
  hover.reset();
  _pressed.reset();
  _submitted = false;
  _pending_submit = false;
  // The notice stands over the fields: opaque, so that no field shows through its words.
  box = std::make_unique<ui::Toast>(true, true);
  form.reset();
  // New Account on the menu: the screen opens on the registration form.
  if (front::take_errand() == front::Errand::Register) open_form(std::make_shared<RegisterForm>(*this));
  remember = true;
  // 3-4: the remembered account and its saved token.
  if (account_text.empty()) account_text = net::tokens::last_account();
  _saved = !account_text.empty() && net::tokens::get(account_text).has_value();
  _pending_token.reset();
  // 5.
  anim.clear();
  for (std::string_view name : BTN_ORDER) anim.emplace(std::string(name), Anim{});
  // 6: the command-line account serves one log-in; its password is consumed with it.
  if (app->auto_account && !app->auto_account->empty()) {
    const std::string acct = *std::exchange(app->auto_account, std::nullopt);
    std::string password = std::exchange(app->auto_password, std::nullopt).value_or("");
    account_text = acct;
    if (auto token = net::tokens::get(acct)) {
      _begin_token_login(trimmed(acct), std::move(*token));
    } else {
      password_text = std::move(password);
      _submit();
    }
  }
  // 7-11: the effects and the picture.
  _pulse = 0.0;
  acct_stars.clear();
  acct_glows.clear();
  const std::pair<Point, double> caption[] = {{{320, 205}, 0.0}, {{480, 205}, 0.5}};
  for (const auto& [place, phase] : caption) {
    acct_stars.push_back(effects::star(*app, place, 0.9, 14.0, phase));
    acct_glows.push_back(effects::star_glow(*app, place, 0.9, 14.0, phase));
  }
  btn_star.clear();
  btn_starglow.clear();
  btn_glowbar.clear();
  const Point quit = *btn_center("quit"), next = *btn_center("next");
  btn_star.emplace("quit", effects::star(*app, {quit.x + 50, quit.y}, 0.8, 14.0, 0.25));
  btn_star.emplace("next", effects::star(*app, {next.x + 54, next.y}, 0.8, 14.0, 0.75));
  btn_starglow.emplace("quit", effects::star_glow(*app, {quit.x + 50, quit.y}, 0.8, 14.0, 0.25));
  btn_starglow.emplace("next", effects::star_glow(*app, {next.x + 54, next.y}, 0.8, 14.0, 0.75));
  btn_glowbar.emplace("quit", effects::glow_bar(*app, quit, 0.58, 14.0, 0.0));
  btn_glowbar.emplace("next", effects::glow_bar(*app, next, 0.58, 14.0, 0.7));
  bg = _load_bg(BG_LOGIN);
}

net::session::Session* LoginScreen::_sess() const {
  return app && app->session ? app->session->real() : nullptr;
}

// ---- Log-ins ------------------------------------------------------------------------------------

void LoginScreen::_submit() {
  const std::string acct = trimmed(account_text);
  if (acct.empty()) {
    focus = "account";
    app->session->set_status(std::string(EMPTY_ACCOUNT_LINE));
    return;
  }
  if (remember) {
    net::tokens::set_last(acct);
  } else {
    net::tokens::forget_last();
    net::tokens::forget(acct);
    _saved = false;
  }
  // A connection the server ended (after too many refused passwords, say) takes no more
  // log-ins: the log-in goes on a new one, sent once its hello is answered.
  if (app->reconnect()) {
    if (!(_saved && password_text.empty())) {
      _pending_submit = true;
      return;
    }
  }
  if (_saved && password_text.empty()) {
    if (auto token = net::tokens::get(acct)) {
      _begin_token_login(acct, std::move(*token));
      return;
    }
    _saved = false;
  }
  net::session::Session* s = _sess();
  const SessionState state = app->session->state();
  if (s && s->can_login()) {
    s->login(acct, password_text, remember);
    _submitted = true;
  } else if (state == SessionState::DISCONNECTED || state == SessionState::HANDSHAKING) {
    _pending_submit = true;
  } else {
    logger()->info("log-in of {} not sent: the connection is {}", acct, net::session::state_words(state));
  }
}

namespace {

// A log-in went out and its answer is awaited, or it was taken: a token held now would go
// out unasked once the answer (a refusal, say) brings the session back to the log-in step.
bool login_under_way(SessionState state) {
  return state == SessionState::AUTHENTICATING || state == SessionState::LOGGING_IN ||
         state == SessionState::LOADING_LIST || state == SessionState::CHAR_LIST;
}

}  // namespace

void LoginScreen::_begin_token_login(std::string account, std::string token) {
  net::session::Session* s = _sess();
  if (s && s->can_login()) {
    s->login_with_token(account, token);
    _submitted = true;
    return;
  }
  const SessionState state = app->session->state();
  if (login_under_way(state)) {
    logger()->info("token log-in of {} not sent: a log-in is under way (the connection is {})", account,
                   net::session::state_words(state));
    return;
  }
  _pending_token = HeldToken{std::move(account), std::move(token)};
}

void LoginScreen::update(double dt) {
  net::session::Session* s = _sess();
  box->update(dt);
  if (_pending_token && login_under_way(app->session->state())) _pending_token.reset();
  if (_pending_token && s && s->can_login()) {
    const HeldToken held = *std::exchange(_pending_token, std::nullopt);
    s->login_with_token(held.account, held.token);
    _submitted = true;
  }
  if (_pending_submit && s && s->can_login()) {
    _pending_submit = false;
    _submit();
  }
  const SessionState state = app->session->state();
  if (_submitted && (state == SessionState::LOADING_LIST || state == SessionState::CHAR_LIST)) {
    app->enter_char_select();
  }
  if (s) _read_auth_results(*s);
  _pulse += dt;
  for (auto& [name, a] : anim) {
    a.hover = front::ease(a.hover, hover == name ? 1.0 : 0.0, dt, HOVER_SPEED);
    a.press = front::ease(a.press, _pressed == name ? 1.0 : 0.0, dt, PRESS_SPEED);
  }
}

void LoginScreen::notice(std::string_view line) {
  box->show(std::string(line), std::nullopt, BOX_INK, "center");
}

void LoginScreen::open_form(std::shared_ptr<PanelForm> next) {
  form = std::move(next);
}

void LoginScreen::close_form() {
  form.reset();
}

void LoginScreen::_read_auth_results(net::session::Session& sess) {
  using net::session::AUTH_OK;
  // 1. A refused log-in.
  if (sess.login_error && !sess.login_error->empty()) {
    const std::int64_t code = std::exchange(sess.login_error_code, 0);
    const std::string reason = *std::exchange(sess.login_error, std::nullopt);
    refusals().info("log-in refused ({}): {}", code, reason);
    _submitted = false;
    password_text.clear();
    focus = "password";
    _saved = net::tokens::get(trimmed(account_text)).has_value();
    if (code == net::session::AUTH_REFUSE_UNVERIFIED) {
      open_form(std::make_shared<VerifyForm>(*this, trimmed(account_text)));
    }
    notice(reason);
  }
  // 2. Registration.
  if (auto r = std::exchange(sess.register_result, std::nullopt)) {
    if (r->code == AUTH_OK) {
      // The server has mailed the new account its code: the verification form takes it.
      std::string name = account_text;
      if (auto* reg = dynamic_cast<RegisterForm*>(form.get())) name = reg->values["account"];
      account_text = core::text::prefix(name, MAX_FIELD);
      _pending_token.reset();
      _saved = false;
      open_form(std::make_shared<VerifyForm>(*this, trimmed(account_text)));
      notice(r->reason.empty() ? CREATED_LINE : std::string_view(r->reason));
    } else {
      refusals().info("registration refused ({}): {}", r->code, r->reason);
      notice(r->reason.empty() ? REGISTER_REFUSED_LINE : std::string_view(r->reason));
    }
  }
  // 3. Verification.
  if (auto r = std::exchange(sess.verify_result, std::nullopt)) {
    if (r->code == AUTH_OK) {
      close_form();
      password_text.clear();
      focus = "password";
      notice(VERIFIED_LINE);
    } else {
      refusals().info("verification refused ({}): {}", r->code, r->reason);
      notice(r->reason.empty() ? VERIFY_FAILED_LINE : std::string_view(r->reason));
    }
  }
  // 4. A code resent: every answer reads alike.
  if (auto r = std::exchange(sess.resend_result, std::nullopt)) {
    notice(r->reason.empty() ? RESENT_LINE : std::string_view(r->reason));
  }
  // 5. A reset code asked for: every answer reads alike, whether the account exists or not.
  if (std::exchange(sess.reset_request_result, std::nullopt)) {
    if (auto* reset = dynamic_cast<ResetForm*>(form.get())) reset->advance();
    notice(RESET_SENT_LINE);
  }
  // 6. The password reset.
  if (auto r = std::exchange(sess.reset_result, std::nullopt)) {
    if (r->code == AUTH_OK) {
      close_form();
      password_text.clear();
      focus = "password";
      notice(RESET_DONE_LINE);
    } else {
      refusals().info("password reset refused ({}): {}", r->code, r->reason);
      notice(r->reason.empty() ? RESET_FAILED_LINE : std::string_view(r->reason));
    }
  }
}

// ---- Input ----------------------------------------------------------------------------------------

void LoginScreen::handle_event(const Event& event) {
  const bool press = event.type == EventType::MOUSEBUTTONDOWN || event.type == EventType::KEYDOWN;
  if (box->showing() && press) {
    // A press takes the notice down. Only the notice's own presses stop there: Return and
    // Escape, which a player presses to be done with it, and a click on the box itself.
    // Any other key or click was meant for the field or button beside the box (the box keeps
    // off them), so it goes on: the first digit of a code typed after "Account created." is
    // typed, and a click on a field after a refusal focuses it.
    const std::optional<SDL_Rect> over = box->box();
    box->hide();
    const bool own_key = event.type == EventType::KEYDOWN &&
                         (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER || event.key == SDLK_ESCAPE);
    const bool on_box = event.type == EventType::MOUSEBUTTONDOWN && event.pos && over &&
                        Rect{over->x, over->y, over->w, over->h}.contains(*event.pos);
    if (own_key || on_box) return;
  }
  if (form) {
    const std::shared_ptr<PanelForm> keep = form;  // the form may close itself
    keep->handle_event(event);
    return;
  }
  const bool left = event.button == SDL_BUTTON_LEFT;
  if (event.type == EventType::MOUSEMOTION && event.pos) {
    set_hover(_hit_button(*event.pos));
  } else if (event.type == EventType::MOUSEBUTTONDOWN && left && event.pos) {
    _on_mouse_down(*event.pos);
  } else if (event.type == EventType::MOUSEBUTTONUP && left && event.pos) {
    _on_mouse_up(*event.pos);
  } else if (event.type == EventType::KEYDOWN) {
    _on_key(event);
  }
}

std::optional<std::string> LoginScreen::_hit_button(Point pos) {
  for (std::string_view name : BTN_ORDER) {
    if (_btn_rect(name).contains(pos)) return std::string(name);
  }
  return std::nullopt;
}

void LoginScreen::_on_mouse_down(Point pos) {
  if (ACCOUNT_RECT.contains(pos)) {
    focus = "account";
  } else if (PASSWORD_RECT.contains(pos)) {
    focus = "password";
  } else if (REMEMBER_AREA.contains(pos)) {
    remember = !remember;
  } else {
    _pressed = _hit_button(pos);
  }
}

void LoginScreen::_on_mouse_up(Point pos) {
  const auto name = _hit_button(pos);
  const auto was = std::exchange(_pressed, std::nullopt);
  if (!name || name != was) return;
  _activate(*name);
}

void LoginScreen::_activate(std::string_view name) {
  app->audio->play_effect("ButtonClick");
  if (name == "next") {
    _submit();
  } else if (name == "quit") {
    app->quit("Quit on the log-in screen");
  } else if (name == "register") {
    open_form(std::make_shared<RegisterForm>(*this));
  } else if (name == "findpw") {
    open_form(std::make_shared<ResetForm>(*this));
  }
}

void LoginScreen::_account_edited() {
  _saved = false;
  _pending_token.reset();
}

void LoginScreen::_on_key(const Event& event) {
  const bool on_account = focus == "account";
  if (event.key == SDLK_TAB) {
    focus = on_account ? "password" : "account";
  } else if (event.key == SDLK_BACKSPACE) {
    if (on_account) {
      account_text = core::text::drop_last(account_text);
      _account_edited();
    } else {
      password_text = core::text::drop_last(password_text);
      _saved = false;
    }
  } else if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
    if (on_account && !trimmed(account_text).empty()) {
      focus = "password";
    } else {
      _submit();
    }
  } else if (on_account) {
    if (append_typed(account_text, event.unicode, MAX_FIELD, true)) _account_edited();
  } else if (append_typed(password_text, event.unicode, PASSWORD_FIELD_MAX, true)) {
    _saved = false;
  }
}

// ---- Drawing ----------------------------------------------------------------------------------------

gfx::Surface LoginScreen::_load_bg(std::string_view rel) {
  return front::load_bg(*app, rel);
}

SDL_Surface* LoginScreen::_ui(int index) {
  return front::ui_frame(*app, UI_SHEET, index, assets::vexa::UI_HUE_ROTATION);
}

Rect LoginScreen::_btn_rect(std::string_view name) {
  for (const ButtonArt& b : BTN_FRAMES) {
    if (b.name != name) continue;
    if (SDL_Surface* rest = _ui(b.rest)) return front::centred(rest->w, rest->h, b.centre);
    return {b.centre.x - 40, b.centre.y - 15, 80, 30};
  }
  return {};
}

gfx::Surface LoginScreen::_scaled(SDL_Surface* image, double scale) {
  return front::scaled(image, scale);
}

gfx::Surface LoginScreen::_with_alpha(SDL_Surface* image, int a) {
  gfx::Surface out = gfx::copy_surface(image);
  gfx::multiply(out.get(), {255, 255, 255, static_cast<std::uint8_t>(std::clamp(a, 0, 255))});
  return out;
}

void LoginScreen::draw(SDL_Surface* surface) {
  // 1-2.
  front::draw_bg(surface, bg, BG_FILL);
  const double t = static_cast<double>(front::tick_ms()) / 1000.0;
  // 3. The glow bars, at their button's hover.
  for (std::string_view name : {"quit", "next"})
    btn_glowbar.find(name)->second.draw(surface, t, anim.find(name)->second.hover);
  // 4-6. The fields and the tick box, while no form is open: an open form takes every key
  // and click, and the screen's own account beside it (a short form's panel leaves the
  // picture's account field in sight over its top) would read as a field of the form.
  if (!form) {
    _draw_field(surface, ACCOUNT_RECT, account_text, focus == "account", false);
    const std::string_view shown =
        (_saved && password_text.empty()) ? SAVED_MASK : std::string_view(password_text);
    _draw_field(surface, PASSWORD_RECT, shown, focus == "password", true);
    _draw_remember(surface);
  }
  // 7. The buttons.
  for (const ButtonArt& b : BTN_FRAMES) _draw_button(surface, b);
  // 8-11. The stars and their glows.
  for (const auto& star : acct_stars) star.draw(surface, t);
  for (std::string_view name : {"quit", "next"}) btn_star.find(name)->second.draw(surface, t);
  for (const auto& glow : acct_glows) glow.draw(surface, t);
  for (std::string_view name : {"quit", "next"}) {
    btn_starglow.find(name)->second.draw(surface, t, anim.find(name)->second.hover);
  }
  // 12. The status line, in the error state only.
  if (app->session->state() == SessionState::ERROR && !app->session->status().empty()) {
    auto status = font_sm->render(i18n::ui(app->session->status()), true, front::ink(ERR));
    gfx::blit_blend(status.get(), surface, 792 - status->w, 8);
  }
  // 13-14. The notice keeps off the open form's fields, the code it answers among them,
  // and off its buttons, which the player presses again after a refusal; with no form
  // open, off the screen's own account and password fields and its Remember me, used
  // again after a refused log-in.
  std::vector<SDL_Rect> clear;
  if (!form) {
    for (const Rect& r : {ACCOUNT_RECT, PASSWORD_RECT, REMEMBER_AREA}) clear.push_back({r.x, r.y, r.w, r.h});
  } else {
    form->draw(surface);
    for (std::size_t i = 0; i < form->fields.size(); ++i) {
      const Rect r = form->_field_rect(i);
      clear.push_back({r.x, r.y, r.w, r.h});
    }
    for (const std::string& name : form->_button_names()) {
      if (const auto r = form->_button_rect(name)) clear.push_back({r->x, r->y, r->w, r->h});
    }
  }
  box->keep_clear(std::move(clear));
  box->draw(surface);
}

void LoginScreen::_draw_field(SDL_Surface* surface, const Rect& rect, std::string_view text, bool focused,
                              bool masked) {
  const int lx = rect.x + 8;
  const std::string shown = masked ? std::string(core::text::length(text), '*') : std::string(text);
  const ui::TextSize size = font->size(shown);
  const int ty = rect.centre_y() - size.height / 2;
  if (!shown.empty()) {
    auto txt = font->render(shown, true, front::ink(WHITE));
    gfx::blit_blend(txt.get(), surface, lx, ty);
  }
  if (focused && (front::tick_ms() / 500) % 2 == 0) {
    front::fill_rect(surface, {lx + size.width + 1, ty + 2, 1, size.height - 4}, WHITE);
  }
}

void LoginScreen::_draw_remember(SDL_Surface* surface) {
  const Rect& b = REMEMBER_BOX;
  const int cx = b.x + b.w / 2, cy = b.centre_y();
  front::outline(surface, b, WHITE);
  if (remember) {
    front::line(surface, {b.x + 2, cy}, {cx, b.bottom() - 3}, WHITE, 2);
    front::line(surface, {cx, b.bottom() - 3}, {b.right() - 2, b.y + 2}, WHITE, 2);
  }
  auto label = font_sm->render(i18n::ui(REMEMBER_LABEL), true, front::ink(WHITE));
  gfx::blit_blend(label.get(), surface, b.right() + 6, cy - label->h / 2);
}

void LoginScreen::_draw_button(SDL_Surface* surface, const ButtonArt& button) {
  SDL_Surface* rest = _ui(button.rest);
  if (!rest) return;
  const Anim a = anim.count(button.name) ? anim.find(button.name)->second : Anim{};
  const double h = a.hover;
  const double sink = 1.0 - PRESS_SINK * a.press;
  if (!button.glow) {
    // A one-state button swells and brightens on hover and sinks when pressed.
    gfx::Surface image = _scaled(rest, (1.0 + (HOVER_POP - 1.0) * h) * sink);
    if (h > front::REST_LEVEL) {
      if (!image) image = gfx::copy_surface(rest);  // the store's own frame is never altered
      front::brighten(image.get(), static_cast<int>(BRIGHTEN * h));
    }
    front::blit_centred(image ? image.get() : rest, surface, button.centre);
    return;
  }
  // A two-state button keeps its size on hover and breathes between its glow frames.
  gfx::Surface base = _scaled(rest, sink);
  front::blit_centred(base ? base.get() : rest, surface, button.centre);
  if (h <= front::REST_LEVEL) return;
  const double intensity = 0.72 + 0.28 * (0.5 + 0.5 * std::sin(_pulse * PULSE_RATE));
  const double mix = 0.5 + 0.5 * std::sin(_pulse * PULSE_RATE * 0.5 + 1.0);
  const std::pair<int, double> layers[] = {{*button.glow, 1.0 - mix}, {*button.glow + 1, mix}};
  for (const auto& [frame, weight] : layers) {
    const int alpha = static_cast<int>(255.0 * h * intensity * weight);
    if (alpha <= 4) continue;
    SDL_Surface* glow = _ui(frame);
    if (!glow) continue;
    gfx::Surface scaled = _scaled(glow, sink);
    gfx::Surface faded = _with_alpha(scaled ? scaled.get() : glow, alpha);
    front::blit_centred(faded.get(), surface, button.centre);
  }
}

}  // namespace ks2::client::screens::login
