/*
 * Drives the server screen by keeping a small connection state that events start or stop, update
 * advances and draw only shows through the box. Clicks and keys meet in the same two actions,
 * _begin_connect and _go_back. The attempt itself lives in _connect_since, _retry_at and offline,
 * and each pass of update moves it on through _tick_connect. on_enter has to run before update or
 * draw, since it makes the fonts, sprites and box that they use without checking.
 */
#include "client/screens/server.h"

#include <algorithm>
#include <chrono>
#include <tuple>
#include <utility>

#include "client/assets/vexa/vexa.h"
#include "client/i18n/ui.h"
#include "client/net/qkclient.h"
#include "client/shell/app.h"

namespace ks2::client::screens::server {

// The shell's lost-connection notice wears the same ink.
static_assert(BOX_INK == client::BOX_INK);

namespace {

double monotonic() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Smoothly scales `frame` to `size` and blends it centred on `c`.
void bar_at(SDL_Surface* frame, gfx::Size size, SDL_Surface* dst, Point c) {
  gfx::Surface bar = gfx::scale_smooth(frame, size);
  front::blit_centred(bar.get(), dst, c);
}

}  // namespace

void ServerScreen::on_enter() {
  // A clock that is already set is kept, so a replaced time source survives entering the screen.
  if (!clock) clock = monotonic;
  font = ui::fonts::front("arial", 14, true);
  font_note = ui::fonts::front("arial", 12, false, true);
  hover.reset();
  _pressed.reset();
  // Both names must be seeded here: update eases only the entries that exist, and draw
  // dereferences find(name) without comparing it with end().
  anim = {{"back", 0.0}, {"next", 0.0}};
  bg = _load_bg(BG);
  back_star.emplace(effects::star(*app, BACK_STAR, 0.72, 14.0, 0.2));
  back_starglow.emplace(effects::star_glow(*app, BACK_STAR, 0.72, 14.0, 0.2));
  back_glowbar.emplace(effects::glow_bar(*app, {BACK_C.x - 4, BACK_C.y}, 0.58, 14.0, 0.1));
  next_star.emplace(effects::star(*app, NEXT_STAR, 0.72, 14.0, 0.9));
  next_starglow.emplace(effects::star_glow(*app, NEXT_STAR, 0.72, 14.0, 0.9));
  next_glowbar.emplace(effects::glow_bar(*app, {NEXT_C.x - 4, NEXT_C.y}, 0.58, 14.0, 0.6));
  srv_star.emplace(effects::star(*app, {SEL_BOX.right() + 14, SERVER_NAME_C.y}, 0.5, 14.0, 1.4));
  box = std::make_unique<ui::Toast>(true);
  // connecting() is simply whether _connect_since has a value, so this reset makes each entry
  // start with no window open. The connection itself is left as it was.
  _connect_since.reset();
  _retry_at.reset();
  offline = false;
}

gfx::Surface ServerScreen::_load_bg(std::string_view rel) {
  return front::load_bg(*app, rel);
}

SDL_Surface* ServerScreen::_ui(int index, double hue) {
  return front::ui_frame(*app, UI_SHEET, index, hue);
}

SDL_Surface* ServerScreen::_ui(int index) {
  return _ui(index, assets::vexa::UI_HUE_ROTATION);
}

// Without the art the button still has a clickable area of 80 by 32 around its centre: BACK_C at
// 726, 500 gives a corner at 686, 484.
Rect ServerScreen::_rect(int frame, Point center) {
  if (SDL_Surface* s = _ui(frame)) return front::centred(s->w, s->h, center);
  return {center.x - 40, center.y - 16, 80, 32};
}

std::optional<std::string> ServerScreen::_hit(Point pos) {
  if (_rect(F_BACK, BACK_C).contains(pos)) return "back";
  if (_rect(F_NEXT, NEXT_C).contains(pos)) return "next";
  return std::nullopt;
}

void ServerScreen::_activate(std::string_view name) {
  app->audio->play_effect("ButtonClick");
  if (name == "back") {
    _go_back();
  } else if (name == "next") {
    _begin_connect();
  }
}

void ServerScreen::handle_event(const Event& event) {
  // Dismissing does not consume the event. A Return pressed on the offline line clears it here and
  // can then open a new connect window further down.
  if (offline && (event.type == EventType::MOUSEBUTTONDOWN || event.type == EventType::KEYDOWN)) _dismiss();
  const auto click = front::pointer_event(*this, event, _pressed, [this](Point p) { return _hit(p); });
  // The activation is acted on before the handled test, so a click that reports both is not lost.
  if (click.activate) _activate(*click.activate);
  if (click.handled) return;
  if (event.type == EventType::KEYDOWN) {
    if (event.key == SDLK_ESCAPE) {
      _go_back();
    } else if (event.key == SDLK_RETURN || event.key == SDLK_KP_ENTER) {
      _begin_connect();
    }
  }
}

void ServerScreen::update(double dt) {
  box->update(dt);
  _tick_connect();
  set_hover(_hit(app->ui_pos(front::pointer())));
  // hover is an optional name, so with nothing under the pointer no entry matches and both levels
  // ease back to 0.
  for (auto& [name, level] : anim) level = front::ease(level, hover == name ? 1.0 : 0.0, dt, HOVER_SPEED);
}

// ---- Drawing ---------------------------------------------------------------------------------

gfx::Surface ServerScreen::_pop(SDL_Surface* surf, double h, double pop) {
  return front::pop(surf, h, pop);
}

void ServerScreen::draw(SDL_Surface* surface) {
  front::draw_bg(surface, bg, {14, 26, 52, 255});
  const double t = front::effects_time();
  if (SDL_Surface* panel = _ui(F_PANEL)) gfx::blit_blend(panel, surface, PANEL_TL.x, PANEL_TL.y);
  for (std::size_t i = 0; i < LEGEND_FRAMES.size(); ++i) {
    if (SDL_Surface* bar = _ui(LEGEND_FRAMES[i]))
      bar_at(bar, LEGEND_BAR_SIZE, surface, {PANEL_TL.x + LEGEND_X, PANEL_TL.y + LEGEND_Y[i]});
  }
  for (const Tab& tab : TABS) {
    // The active tab is drawn with no hue rotation, which sets it apart from the others that take
    // the sheet's usual one.
    if (SDL_Surface* img = _ui(tab.frame, tab.active ? 0.0 : assets::vexa::UI_HUE_ROTATION))
      front::blit_centred(img, surface, tab.centre);
  }
  _draw_server(surface, t);
  back_glowbar->draw(surface, t, anim["back"]);
  next_glowbar->draw(surface, t, anim["next"]);
  const std::tuple<int, Point, std::string_view> buttons[] = {{F_BACK, BACK_C, "back"},
                                                              {F_NEXT, NEXT_C, "next"}};
  for (const auto& [frame, centre, name] : buttons) {
    SDL_Surface* image = _ui(frame);
    if (!image) continue;
    gfx::Surface spr = _pop(image, anim.find(name)->second);
    // _pop may give back no surface; the plain frame is then drawn in its place.
    front::blit_centred(spr ? spr.get() : image, surface, centre);
  }
  back_star->draw(surface, t);
  next_star->draw(surface, t);
  back_starglow->draw(surface, t, anim["back"]);
  next_starglow->draw(surface, t, anim["next"]);
  // Drawn last so that the connection message lies over the buttons and their glows.
  box->draw(surface);
}

void ServerScreen::_draw_server(SDL_Surface* surface, double t) {
  if (SDL_Surface* bar = _ui(F_LOW)) bar_at(bar, SERVER_BAR_SIZE, surface, SERVER_BAR_C);
  front::outline(surface, SEL_BOX, SEL_YELLOW, 2, 3);
  const std::string name = app->server_name.empty() ? std::string(SERVER_NAME) : app->server_name;
  auto title = font->render(name, true, front::ink(GOLD));
  front::blit_centred(title.get(), surface, SERVER_NAME_C);
  srv_star->draw(surface, t);
  auto note = font_note->render(i18n::ui("SERVER I-V"), true, front::ink(GOLD));
  front::blit_centred(note.get(), surface, BOTTOM_NOTE_C);
}

// ---- The connect window ----------------------------------------------------------------------

bool ServerScreen::_can_login() const {
  // Both halves are needed: the session can stay in AWAITING_LOGIN after its connection has
  // closed.
  return app->session->state() == SessionState::AWAITING_LOGIN && app->client->connected();
}

void ServerScreen::_begin_connect() {
  // A second press while the window is open is ignored; otherwise it would move _connect_since and
  // stretch the deadline.
  if (connecting()) return;
  if (_can_login()) {
    app->enter_login();
    return;
  }
  // An awaiting-login state whose connection has gone (the server closed it while the
  // player was away on the login screen) is forgotten: only a fresh answer counts.
  if (app->session->state() == SessionState::AWAITING_LOGIN)
    app->session->set_state(SessionState::DISCONNECTED);
  offline = false;
  _connect_since = clock();
  _retry_at.reset();
  box->show(std::string(CONNECTING_LINE), std::nullopt, BOX_INK, "center");
  // A connection that is up or under way is reused. The window still runs, and _tick_connect waits
  // for the handshake's answer on it.
  if (app->client->connected() || app->client->connecting()) return;
  app->_connect(connect_window);
}

void ServerScreen::_tick_connect() {
  if (!connecting()) return;
  // Tested before the deadline, so an answer seen on the very tick the window runs out still leads
  // to login.
  if (_can_login()) {
    _connect_since.reset();
    _retry_at.reset();
    box->hide();
    app->enter_login();
    return;
  }
  const double now = clock();
  const double elapsed = now - *_connect_since;
  if (elapsed >= connect_window) {
    _give_up();
    return;
  }
  // A connection that is up but has not answered is also waited for here; only the deadline above
  // ends that wait.
  if (app->client->connected() || app->client->connecting()) return;
  // A retry takes two ticks: the first that finds no connection sets the time, a later one
  // connects. With the default window, a failure seen at 1.0 s is retried from 1.4 s with 3.6 s
  // allowed.
  if (!_retry_at) {
    _retry_at = now + RETRY_PAUSE;
  } else if (now >= *_retry_at) {
    _retry_at.reset();
    // Close to the end the floor applies: at 4.9 s only 0.1 s remains but 0.2 is passed. _give_up
    // still closes the client at the deadline.
    app->_connect(std::max(MIN_ATTEMPT, connect_window - elapsed));
  }
}

void ServerScreen::_give_up() {
  // With the start time gone connecting() is false, so later ticks return at once and the offline
  // line is not replaced.
  _connect_since.reset();
  _retry_at.reset();
  app->client->close();
  offline = true;
  box->show(std::string(OFFLINE_LINE), std::nullopt, BOX_INK, "center");
}

void ServerScreen::_cancel() {
  _connect_since.reset();
  _retry_at.reset();
  box->hide();
  app->client->close();
}

void ServerScreen::_go_back() {
  // Only an open window is cancelled. With none open, leaving the screen does not close the
  // client.
  if (connecting()) _cancel();
  app->enter_info();
}

void ServerScreen::_dismiss() {
  offline = false;
  box->hide();
}

}  // namespace ks2::client::screens::server
