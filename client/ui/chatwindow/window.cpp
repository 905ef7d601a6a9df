// The chat window's OS window: opening it beside the game window, following the game
// window, taking the size the user drags it to, deciding when the panel is drawn again
// and putting the panel on the screen through the window's own surface.
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "client/net/session.h"
#include "client/platform/paths.h"
#include "client/shell/reach.h"
#include "client/ui/chatwindow/chatwindow.h"
#include "client/ui/clock.h"
#include "client/ui/emoticons/sheet.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::ui::chatwindow {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  static auto l = core::log::get("ks2.ui.chatwindow");
  return l;
}

SDL_Point position_of(SDL_Window* w) {
  SDL_Point p{};
  SDL_GetWindowPosition(w, &p.x, &p.y);
  return p;
}

gfx::Size size_of_window(SDL_Window* w) {
  gfx::Size s;
  SDL_GetWindowSize(w, &s.w, &s.h);
  return s;
}

}  // namespace

std::optional<SDL_Rect> ChatWindow::_monitor_bounds(int x, int y) {
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return std::nullopt;
  const int n = SDL_GetNumVideoDisplays();
  // The display that holds the point, else the nearest one.
  std::optional<SDL_Rect> best;
  long long best_d = 0;
  for (int i = 0; i < n; ++i) {
    SDL_Rect b{};
    if (SDL_GetDisplayBounds(i, &b) != 0) continue;
    const long long dx = x < b.x ? b.x - x : (x >= b.x + b.w ? x - (b.x + b.w - 1) : 0);
    const long long dy = y < b.y ? b.y - y : (y >= b.y + b.h ? y - (b.y + b.h - 1) : 0);
    const long long d = dx * dx + dy * dy;
    if (!best || d < best_d) {
      best = b;
      best_d = d;
    }
  }
  return best;
}

int ChatWindow::_fit_width(SDL_Point pos, gfx::Size size, int width) const {
  const std::optional<SDL_Rect> monitor =
      monitor_bounds ? monitor_bounds(pos.x, pos.y) : _monitor_bounds(pos.x, pos.y);
  if (!monitor) return width;
  const int outside = GAP + 2 * FRAME_W;
  const int left_room = pos.x - outside - monitor->x;
  const int right_room = monitor->x + monitor->w - (pos.x + size.w + outside);
  if (width <= left_room || width <= right_room) return width;
  return right_room >= ROOM_MIN_W ? right_room : width;
}

SDL_Point ChatWindow::_beside(SDL_Point pos, gfx::Size size, std::optional<int> width) const {
  const int pw = width.value_or(surface->w);
  int x = pos.x - pw - GAP - 2 * FRAME_W;
  const std::optional<SDL_Rect> monitor =
      monitor_bounds ? monitor_bounds(pos.x, pos.y) : _monitor_bounds(pos.x, pos.y);
  const int left = monitor ? monitor->x : 0;
  if (x < left) {
    x = pos.x + size.w + GAP + 2 * FRAME_W;
    // Inside the monitor's right edge, but never over the game window: on a screen too
    // narrow for both the chat window runs past the edge, as a press on the game's bar
    // under it would reach the chat window instead.
    if (monitor) x = std::max({left, pos.x + size.w, std::min(x, monitor->x + monitor->w - pw)});
  }
  return {x, pos.y};
}

bool ChatWindow::open() {
  if (window_) return true;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::strcmp(driver, "dummy") == 0) return false;
  main_ = app != nullptr ? reach::window(*app) : nullptr;
  if (main_ == nullptr) return false;
  const SDL_Point main_pos = position_of(main_);
  const gfx::Size main_size = size_of_window(main_);
  const int w = _fit_width(main_pos, main_size, surface->w);
  const SDL_Point at = _beside(main_pos, main_size, w);
  window_.reset(SDL_CreateWindow(TITLE, at.x, at.y, w, surface->h, SDL_WINDOW_RESIZABLE));
  if (!window_) {
    logger()->warn("the chat window could not be made: {}", SDL_GetError());
    return false;
  }
  // design name: ICON_PATH (the game window's icon file, beside the program).
  const auto icon = paths::bin_dir() / "data" / "icon.png";
  if (SDL_Surface* image = IMG_Load(icon.string().c_str())) {
    SDL_SetWindowIcon(window_.get(), image);
    SDL_FreeSurface(image);
  }
  // The panel goes to the display through the window's own surface, as the game window's
  // frame does (on X11 a shared-memory image, App sets SDL's framebuffer hint to it): an
  // accelerated renderer would load a whole OpenGL stack, run in software on a machine
  // without a graphics driver, for one small picture a second.
  if (SDL_GetWindowSurface(window_.get()) == nullptr) {
    logger()->warn("the chat window has nothing to draw on: {}", SDL_GetError());
    window_.reset();
    return false;
  }
  if (hidden_) SDL_HideWindow(window_.get());
  _key.reset();
  return true;
}

void ChatWindow::close() {
  window_.reset();
  main_ = nullptr;
}

void ChatWindow::resize(gfx::Size size) {
  const gfx::Size want{std::max(MIN_W, size.w), std::max(MIN_H, size.h)};
  if (want == gfx::size_of(surface.get())) return;
  surface = gfx::make_surface(want, false);
  _layout.clear();
}

void ChatWindow::track() {
  if (!window_ || main_ == nullptr) return;
  try {
    const SDL_Point main_pos = position_of(main_);
    const gfx::Size main_size = size_of_window(main_);
    gfx::Size own = size_of_window(window_.get());
    // The game window moved or changed size: the chat window takes the room there is.
    if (!_tracked || _tracked->main_pos.x != main_pos.x || _tracked->main_pos.y != main_pos.y ||
        _tracked->main_size != main_size) {
      const int w = _fit_width(main_pos, main_size, own.w);
      if (w != own.w) {
        SDL_SetWindowSize(window_.get(), w, own.h);
        own = size_of_window(window_.get());
      }
    }
    resize(own);
    const Placement seen{main_pos, main_size, gfx::size_of(surface.get()), position_of(window_.get())};
    if (_tracked && *_tracked == seen) return;
    const SDL_Point want = _beside(seen.main_pos, seen.main_size, own.w);
    if (want.x != seen.chat_pos.x || want.y != seen.chat_pos.y)
      SDL_SetWindowPosition(window_.get(), want.x, want.y);
    _tracked = Placement{seen.main_pos, seen.main_size, seen.panel, position_of(window_.get())};
  } catch (const std::exception& e) {
    logger()->debug("the chat window did not follow: {}", e.what());
  }
}

RedrawKey ChatWindow::_redraw_key(const net::Session* session) const {
  RedrawKey k;
  k.seen = _seen;
  k.scroll = scroll;
  k.frozen = frozen;
  k.history = history;
  k.history_tab = history_tab;
  k.hidden = hidden_;
  k.card = card;
  k.panel = gfx::size_of(surface.get());
  k.my_id = _my_id;
  k.clock = server_clock(session);
  k.links = session != nullptr ? session->chat_links.size() : 0;
  k.tick = _animated
               ? static_cast<std::uint64_t>(static_cast<double>(clock::ticks()) * emoticons::FPS / 1000.0)
               : 0;
  if (_blinking) k.blink = blink_on();
  return k;
}

std::optional<double> ChatWindow::next_change() const {
  if (!window_) return std::nullopt;
  // The panel is drawn again at least every REDRAW_SECONDS (the clock's label with it).
  double due = std::max(0.0, _next_full - now());
  const auto ms = static_cast<double>(clock::ticks());
  if (_animated) {
    const double next = (std::floor(ms * emoticons::FPS / 1000.0) + 1.0) * 1000.0 / emoticons::FPS;
    due = std::min(due, (next - ms) / 1000.0);
  }
  if (_blinking) {
    const auto into = static_cast<double>(clock::ticks() % clock::BLINK_MS);
    const auto on = static_cast<double>(clock::BLINK_ON_MS);
    due = std::min(due, ((into < on ? on : static_cast<double>(clock::BLINK_MS)) - into) / 1000.0);
  }
  return std::max(0.0, due);
}

bool ChatWindow::refresh(SessionApi& session) {
  return refresh(session.real());
}

bool ChatWindow::refresh(const net::Session* session) {
  const double t = now();
  if (_key && *_key == _redraw_key(session) && t < _next_full) return false;
  try {
    render(session);
  } catch (const std::exception& e) {
    // One bad frame of the panel: logged, and the next frame tries again.
    logger()->error("the chat panel was not drawn: {}", e.what());
  }
  present();
  _key = _redraw_key(session);
  _next_full = t + REDRAW_SECONDS;
  return true;
}

void ChatWindow::present() {
  if (!window_ || hidden_) return;
  // The window's surface is made again after the window changes size, so it is asked for
  // every time; a panel of another size (a window dragged below the panel's least size, or
  // one whose new size the panel takes on the next frame) is scaled onto it.
  SDL_Surface* target = SDL_GetWindowSurface(window_.get());
  if (target == nullptr) {
    logger()->debug("no chat window surface: {}", SDL_GetError());
    return;
  }
  try {
    if (target->w == surface->w && target->h == surface->h) {
      gfx::copy_shown(surface.get(), target);
    } else {
      gfx::Surface fitted = gfx::make_surface({target->w, target->h}, false);
      gfx::scale_smooth_into(surface.get(), fitted.get());
      gfx::copy_shown(fitted.get(), target);
    }
  } catch (const core::Error& e) {
    logger()->debug("the chat panel was not shown: {}", e.what());
    return;
  }
  SDL_UpdateWindowSurface(window_.get());
}

bool ChatWindow::owns(const Event& event) const {
  if (!window_ || !event.window) return false;
  return *event.window == SDL_GetWindowID(window_.get());
}

}  // namespace ks2::client::ui::chatwindow
