#include "client/shell/app.h"

#include <SDL_image.h>
#include <SDL_ttf.h>
#include <malloc.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <tuple>
#include <utility>

#include "client/net/tokens.h"
#include "client/platform/allocator.h"
#include "client/platform/paths.h"
#include "client/platform/settings.h"
#include "client/platform/stderr_capture.h"
#include "client/shell/screenshot.h"
#include "core/error.h"
#include "core/log.h"
#include "core/peer_log.h"
#include "core/random.h"
#include "core/text.h"

namespace ks2::client {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.client.app");
}

std::optional<std::string> stripped(const std::optional<std::string>& v) {
  if (!v) return std::nullopt;
  std::string s = core::text::strip(*v);
  if (s.empty()) return std::nullopt;
  return s;
}

bool is_kind(const std::shared_ptr<screens::Screen>& s, screens::ScreenKind kind) {
  return s && s->kind() == kind;
}

// Seconds since this process started (its start in /proc/self/stat against the boot
// clock, to the kernel's tick); nothing where that cannot be read.
std::optional<double> seconds_since_start() {
  std::ifstream in("/proc/self/stat");
  std::string stat;
  std::getline(in, stat);
  const auto close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  // After the name, the start time (in ticks since boot) is the 20th field.
  for (int i = 0; i < 20 && rest >> field; ++i) {
  }
  timespec now{};
  if (!rest || ::clock_gettime(CLOCK_BOOTTIME, &now) != 0) return std::nullopt;
  const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  try {
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 -
           std::stod(field) / ticks;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Blends `layer` onto `target` inside `area`, only where `drawn` (areas that do not
// overlap) says the layer is drawn at all.
void blend_inside(SDL_Surface* layer, SDL_Surface* target, const SDL_Rect& area,
                  const std::vector<SDL_Rect>& drawn) {
  std::vector<SDL_Rect> over;
  for (const SDL_Rect& d : drawn) {
    if (SDL_Rect both; SDL_IntersectRect(&area, &d, &both) == SDL_TRUE) over.push_back(both);
  }
  gfx::blit_blend_areas(layer, target, over);
}

}  // namespace

gfx::Size fit_to_desktop(gfx::Size want, gfx::Size usable) {
  if (want.w <= usable.w && want.h <= usable.h) return want;
  // The widest 4:3 window inside the usable area, never below the interface's own size.
  std::int64_t w = std::min<std::int64_t>(usable.w, static_cast<std::int64_t>(usable.h) * WIDTH / HEIGHT);
  w = std::clamp<std::int64_t>(w, WIDTH, want.w);
  w -= w % 4;  // whole pixels at 4:3
  if (w < WIDTH) w = WIDTH;
  return {static_cast<int>(w), static_cast<int>(w * HEIGHT / WIDTH)};
}

bool invisible_driver(const char* driver, const char* asked) {
  if (asked && *asked) return false;
  if (!driver) return true;
  const std::string_view d(driver);
  return d == "offscreen" || d == "dummy";
}

screens::PlayCharacter dev_character() {
  return {9001, "ZarEdir", 2, 1};
}

std::filesystem::path icon_path() {
  return paths::bin_dir() / "data" / "icon.png";
}

gfx::Size window_size(const std::optional<std::pair<int, int>>& size) {
  std::int64_t w = WIDTH;
  if (size) w = std::max<std::int64_t>(WIDTH, size->first);
  if (w > MAX_WIDTH) {
    logger()->warn("window width {} refused; the window is {} x {}", w, WIDTH, HEIGHT);
    w = WIDTH;
  }
  const gfx::Size used{static_cast<int>(w), static_cast<int>(w * HEIGHT / WIDTH)};
  if (size && w == std::max<std::int64_t>(WIDTH, size->first) &&
      (size->first != used.w || size->second != used.h)) {
    logger()->warn("a {} x {} window was asked for; the window is {} x {} (4:3, at least {} x {})",
                   size->first, size->second, used.w, used.h, WIDTH, HEIGHT);
  }
  return used;
}

bool _repeats(const Event& event) {
  if (std::find(std::begin(REPEATING_KEYS), std::end(REPEATING_KEYS), event.key) !=
      std::end(REPEATING_KEYS)) {
    return true;
  }
  if (event.mod & (KMOD_CTRL | KMOD_ALT)) return false;
  const std::u32string cps = core::text::to_u32(event.unicode);
  return cps.size() == 1 && core::text::is_printable(cps[0]);
}

// ---- Start-up --------------------------------------------------------------------------------

App::App(AppOptions o, Services services_in, std::unique_ptr<FrameClock> clock_in)
    : services(std::move(services_in)) {
  // 1-3: the server, the token scope and the automatic log-in.
  host = o.host;
  port = o.port;
  fingerprint = o.fingerprint;
  server_name = (o.server_name && !o.server_name->empty()) ? *o.server_name : std::string(PUBLIC_SERVER);
  net::tokens::set_scope(fingerprint ? o.server_key : std::string());
  auto_account = stripped(o.auto_account);
  auto_char = stripped(o.auto_char);
  auto_password = (o.auto_password && !o.auto_password->empty()) ? o.auto_password : std::nullopt;
  boot_world = o.boot_world;
  offline_ = boot_world;

  // 4-5: the window library.
  ::setenv(FOCUS_CLICKTHROUGH_HINT, "1", 1);
  ::setenv(IME_UI_HINT, "1", 0);
  // The window's frame goes to the display as it stands (on X11 a shared-memory image):
  // measured against SDL's texture path, which on machines without a graphics driver
  // runs OpenGL in software, it is several times cheaper for a full frame and for a
  // pointer's patch alike. SDL_FRAMEBUFFER_ACCELERATION=1 in the environment still
  // chooses the texture path.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    throw NoDisplayError(std::string("no display to open the window on (") + SDL_GetError() +
                         "); start the client from a desktop session");
  }
  video_up_ = true;
  try {
    const char* driver = SDL_GetCurrentVideoDriver();
    // A held button's motion and release stay with the window it was pressed in. SDL's
    // own capture of a press goes to the window holding the keyboard focus, which is the
    // chat window once it has been shown and nothing moved the focus back (no window
    // manager, or one that does not focus on a click): the drag's motion and its drop
    // then went to the chat window, in its own pixels, and the game's drags never began.
    // On X11 the X server's grab of a pressed button already does what the capture is for.
    // SDL_MOUSE_AUTO_CAPTURE in the environment still decides.
    if (driver != nullptr && std::string_view(driver) == "x11") {
      SDL_SetHintWithPriority(AUTO_CAPTURE_HINT, "0", SDL_HINT_DEFAULT);
    }
    if (invisible_driver(driver, std::getenv("SDL_VIDEODRIVER"))) {
      throw NoDisplayError(std::string("no display to open the window on (only the ") +
                           (driver ? driver : "no") +
                           " video driver started); start the client from a desktop session, or set "
                           "SDL_VIDEODRIVER to run without one");
    }
    {
      platform::StderrCapture quiet;  // the sound system's complaints: at debug level
      const bool up = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
      if (const std::string said = quiet.take(); !said.empty())
        logger()->debug("the sound system said: {}", said);
      if (up) {
        audio_up_ = true;
      } else {
        logger()->info("no audio device: {}", SDL_GetError());
      }
    }
    if (TTF_Init() == 0) ttf_up_ = true;

    // 6-9: the caption, the window at its scaled size, its icon.
    _title = "";
    _set_title();
    field_size = window_size(o.size);
    SDL_Rect usable{};
    if (!invisible_driver(driver, nullptr) && SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 &&
        usable.h > 0) {
      const gfx::Size fitted = fit_to_desktop(field_size, {usable.w, usable.h});
      if (fitted != field_size) {
        logger()->warn("a {} x {} window does not fit the desktop ({} x {} usable); the window is {} x {}",
                       field_size.w, field_size.h, usable.w, usable.h, fitted.w, fitted.h);
        field_size = fitted;
      }
    }
    ui_scale = static_cast<double>(field_size.w) / WIDTH;
    window = SDL_CreateWindow(_title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, field_size.w,
                              field_size.h, 0);
    if (!window) throw core::Error(std::string("cannot open the window: ") + SDL_GetError());
    if (SDL_Surface* icon = IMG_Load(icon_path().c_str())) {
      SDL_SetWindowIcon(window, icon);
      SDL_FreeSurface(icon);
    } else {
      logger()->warn("window icon {} not loaded: {}", icon_path().string(), IMG_GetError());
    }
    screen = gfx::make_surface(field_size, false);
    focused_windows_ = {window_id()};
    if (const char* full = std::getenv("KS2_FULL_REDRAW"); full && std::string_view(full) == "1") {
      full_redraw = true;
      logger()->info("KS2_FULL_REDRAW=1: every frame is composed and shown whole");
    }

    // 10-13.
    _held_keys.clear();
    _shot_due = false;
    ui = gfx::make_surface({WIDTH, HEIGHT}, true);
    clock = clock_in ? std::move(clock_in) : std::make_unique<FrameClock>();
    if (const auto& frames = testrun::folder()) {
      core::shared_rng() = core::Pcg64(testrun::SEED);
      logger()->info("{}: steps of 1/60 s, the random source seeded, marked frames saved in {}", testrun::ENV,
                     frames->string());
    }
    running = true;
    focused = true;
    minimized = false;
    pointer_in = false;
    _minimized_loops = 0;

    // 14-23: the services, in the order in which they read each other.
    chat = services.chat(*this);
    assets = services.assets();
    preloader = services.preloader(*assets);
    audio = services.audio();
    settings = settings::load();
    audio->apply_settings(settings);
    waker = std::make_shared<LoopWaker>();
    client = std::make_unique<net::QKClient>(host, port, fingerprint);
    _wake_on(*client);
    session = services.session(*client);
    quest_log = services.quest_log(*this);
    auto_battle = services.auto_battle();

    // 24-27.
    admin_enabled = false;
    admin_active = false;
    cursor = services.cursor(*this);
    active = nullptr;
    if (services.flare) services.flare->warm_flare(FlareApi::DEFAULT_SIZE);

    // 28: the first screen.
    if (boot_world) {
      set_screen(services.screens.world(*this, dev_character(), screens::Place{}));
    } else if (auto_account) {
      set_screen(services.screens.login(*this));
      _connect();
    } else {
      set_screen(services.screens.intro(*this));
    }
  } catch (...) {
    release();  // a failed start-up leaves no window and no SDL behind
    throw;
  }
}

App::~App() {
  release();
}

void App::release() noexcept {
  transition.reset();
  active.reset();
  lost_box.reset();
  cursor.reset();
  auto_battle.reset();
  quest_log.reset();
  session.reset();  // before the transport it reads
  client.reset();
  audio.reset();
  preloader.reset();
  assets.reset();
  chat.reset();
  shut_down_video();
}

void App::_wake_on(net::QKClient& c) {
  if (!waker || waker->type() == 0) return;
  c.set_waker([w = waker] { w->wake(); });
}

void App::shut_down_video() {
  if (waker) waker->stop();  // the connection's threads may outlive the queue
  window_view_.reset();      // over the window's pixels
  window_view_of_ = nullptr;
  if (window) {
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  if (ttf_up_) TTF_Quit();
  ttf_up_ = false;
  if (audio_up_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  audio_up_ = false;
  if (video_up_) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  video_up_ = false;
}

std::uint32_t App::window_id() const {
  return window ? SDL_GetWindowID(window) : 0;
}

// ---- Scaling and rendering -------------------------------------------------------------------

Point App::ui_pos(Point pos) const {
  return {static_cast<int>(std::trunc(pos.x / ui_scale)), static_cast<int>(std::trunc(pos.y / ui_scale))};
}

Point App::field_pos(Point pos) const {
  return {static_cast<int>(std::nearbyint(pos.x * ui_scale)),
          static_cast<int>(std::nearbyint(pos.y * ui_scale))};
}

Event App::to_ui_event(const Event& event) const {
  if (ui_scale == 1.0 || !event.pos) return event;
  Event out = event;
  out.pos = ui_pos(*event.pos);
  if (event.rel) {
    out.rel = Point{static_cast<int>(std::trunc(event.rel->x / ui_scale)),
                    static_cast<int>(std::trunc(event.rel->y / ui_scale))};
  }
  return out;
}

void App::compose_ui(SDL_Surface* target, bool restretch) {
  if (ui_scale == 1.0) {
    gfx::blit_blend(ui.get(), target);
    return;
  }
  if (!scaled_ui_ || scaled_ui_->w != target->w || scaled_ui_->h != target->h) {
    scaled_ui_ = gfx::make_surface({target->w, target->h}, true);
    restretch = true;
  }
  if (restretch) gfx::scale_smooth_into(ui.get(), scaled_ui_.get());
  // Most of the stretched layer is clear: only where it is drawn is blended.
  if (restretch || !scaled_areas_) scaled_areas_ = _ui_drawn_in_frame(ui.get(), target);
  gfx::blit_blend_areas(scaled_ui_.get(), target, *scaled_areas_);
}

std::vector<SDL_Rect> App::_ui_drawn_in_frame(SDL_Surface* layer, SDL_Surface* target) {
  std::vector<SDL_Rect> drawn = gfx::drawn_areas(layer);
  if (ui_scale == 1.0) return drawn;
  const gfx::Size size = gfx::size_of(target);
  if (size.w < 2 || size.h < 2) return {SDL_Rect{0, 0, size.w, size.h}};
  if (!ui_stretch_ || ui_stretch_->to() != size) ui_stretch_.emplace(gfx::Size{WIDTH, HEIGHT}, size);
  // A stretched pixel that reads only clear pixels is clear; the reaches of neighbouring
  // areas may meet, and none may be blended twice.
  for (SDL_Rect& a : drawn) a = ui_stretch_->reach(a);
  return gfx::merged_areas(std::move(drawn));
}

std::optional<std::vector<SDL_Rect>> App::_ui_changes(SDL_Surface* now, SDL_Surface* before,
                                                      SDL_Surface* target) {
  return _ui_changed_in(now, gfx::differing_areas(now, before), target);
}

std::optional<std::vector<SDL_Rect>> App::_ui_changed_in(SDL_Surface* now, std::vector<SDL_Rect> changed,
                                                         SDL_Surface* target) {
  // Where the layer is drawn now lies where it was drawn or where it changed.
  std::optional<std::vector<SDL_Rect>> drawn = std::exchange(scaled_areas_, std::nullopt);
  std::optional<std::vector<SDL_Rect>> out = _ui_stretched(now, std::move(changed), target);
  if (drawn && out) {
    drawn->insert(drawn->end(), out->begin(), out->end());
    scaled_areas_ = gfx::merged_areas(std::move(*drawn));
  }
  return out;
}

std::optional<std::vector<SDL_Rect>> App::_ui_redrawn(screens::Screen& s, const std::vector<SDL_Rect>& told,
                                                      SDL_Surface* target) {
  const SDL_Rect bounds{0, 0, WIDTH, HEIGHT};
  std::vector<SDL_Rect> inside;
  for (const SDL_Rect& a : told) {
    if (SDL_Rect r; SDL_IntersectRect(&a, &bounds, &r) == SDL_TRUE) inside.push_back(r);
  }
  // Each area is cleared and drawn on the spare layer, clipped to itself; whatever a
  // drawing puts beyond its clip lands on the spare layer only. What came out otherwise
  // than on the kept layer is copied there.
  std::vector<SDL_Rect> changed;
  for (const SDL_Rect& area : gfx::merged_areas(std::move(inside))) {
    SDL_FillRect(ui.get(), &area, 0);
    SDL_SetClipRect(ui.get(), &area);
    s.draw_ui(ui.get());
    SDL_SetClipRect(ui.get(), nullptr);
    for (const SDL_Rect& d : gfx::differing_areas(ui.get(), ui_prev_.get(), area)) {
      gfx::copy_shown(ui.get(), ui_prev_.get(), d);
      changed.push_back(d);
    }
  }
  return _ui_changed_in(ui_prev_.get(), std::move(changed), target);
}

std::optional<std::vector<SDL_Rect>> App::_ui_redrawn_beside(screens::Screen& s, SDL_Surface* target) {
  // The interface drawn again, and composed again only where it came out otherwise:
  // inside the areas the screen names, else whole.
  if (!ui) ui = gfx::make_surface({WIDTH, HEIGHT}, true);
  if (const std::optional<std::vector<SDL_Rect>> told = s.ui_damage()) return _ui_redrawn(s, *told, target);
  gfx::fill(ui.get(), {0, 0, 0, 0});
  s.draw_ui(ui.get());
  std::optional<std::vector<SDL_Rect>> out = _ui_changes(ui.get(), ui_prev_.get(), target);
  if (out && !out->empty()) {
    std::swap(ui, ui_prev_);
    if (ui_scale == 1.0) scaled_areas_.reset();
  }
  return out;
}

std::optional<std::vector<SDL_Rect>> App::_ui_stretched(SDL_Surface* now, std::vector<SDL_Rect> areas,
                                                        SDL_Surface* target) {
  if (ui_scale == 1.0 || areas.empty()) return areas;
  const gfx::Size size = gfx::size_of(target);
  if (!scaled_ui_ || gfx::size_of(scaled_ui_.get()) != size || size.w < 2 || size.h < 2) return std::nullopt;
  if (!ui_stretch_ || ui_stretch_->to() != size) ui_stretch_.emplace(gfx::Size{WIDTH, HEIGHT}, size);
  std::vector<SDL_Rect> out;
  for (const SDL_Rect& a : areas) {
    const SDL_Rect r = ui_stretch_->reach(a);
    if (r.w <= 0 || r.h <= 0) continue;
    ui_stretch_->into(now, scaled_ui_.get(), r);
    out.push_back(r);
  }
  scaled_areas_.reset();  // found again when a whole composition needs it
  return out;
}

void App::render(screens::Screen& s, SDL_Surface* target) {
  if (!ui) ui = gfx::make_surface({WIDTH, HEIGHT}, true);
  if (target == screen.get()) composed_valid_ = false;
  gfx::fill(ui.get(), {0, 0, 0, 0});
  if (s.layered()) {
    s.draw_field(target);
    s.draw_ui(ui.get());
  } else {
    s.draw(ui.get());
  }
  compose_ui(target);
}

std::optional<bool> App::_scroll_pass(screens::Screen& s, SDL_Surface* target,
                                      const screens::FieldScroll& scroll) {
  const gfx::Size size = gfx::size_of(target);
  const SDL_Rect bounds{0, 0, size.w, size.h};
  // Where the interface was blended over the frame: after the move its pixels lie there
  // moved, over a field that must show instead.
  if (!scaled_areas_) scaled_areas_ = _ui_drawn_in_frame(ui_prev_.get(), target);
  const std::vector<SDL_Rect> was_drawn = *scaled_areas_;
  if (s.interface_beside_damage() && !_ui_redrawn_beside(s, target)) {
    composed_valid_ = false;
    return std::nullopt;
  }
  if (!scaled_areas_) scaled_areas_ = _ui_drawn_in_frame(ui_prev_.get(), target);
  std::vector<SDL_Rect> areas;
  const SDL_Point by = scroll.by;
  if (std::abs(by.x) >= size.w || std::abs(by.y) >= size.h) {
    areas.push_back(bounds);
  } else {
    gfx::scroll(target, by);
    // What came into view: the columns on the side the field moved from, the rows likewise.
    if (by.x > 0) areas.push_back({0, 0, by.x, size.h});
    if (by.x < 0) areas.push_back({size.w + by.x, 0, -by.x, size.h});
    if (by.y > 0) areas.push_back({0, 0, size.w, by.y});
    if (by.y < 0) areas.push_back({0, size.h + by.y, size.w, -by.y});
    areas.insert(areas.end(), scroll.areas.begin(), scroll.areas.end());
    for (SDL_Rect a : was_drawn) {
      a.x += by.x;
      a.y += by.y;
      if (SDL_IntersectRect(&a, &bounds, &a) == SDL_TRUE) areas.push_back(a);
    }
    areas.insert(areas.end(), scaled_areas_->begin(), scaled_areas_->end());
    areas = gfx::merged_areas(std::move(areas));
  }
  s.draw_field_areas(target, areas);
  SDL_Surface* layer = ui_scale == 1.0 ? ui_prev_.get() : scaled_ui_.get();
  for (const SDL_Rect& area : areas) blend_inside(layer, target, area, *scaled_areas_);
  // The kept field lags behind the frame everywhere, and the whole frame is shown again.
  field_on_frame_ = true;
  field_behind_.assign(1, bounds);
  damage_.reset();
  return true;
}

bool App::render_pass() {
  screens::Screen& s = *active;
  struct Pass {
    screens::Screen& s;
    explicit Pass(screens::Screen& screen) : s(screen) { s.pass_begins(); }
    ~Pass() { s.pass_ends(); }
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;
  } pass(s);
  SDL_Surface* target = screen.get();
  const bool layered = s.layered();
  const bool same_screen = composed_valid_ && composed_layered_ == layered && composed_for_.lock() == active;
  if (!full_redraw && same_screen && s.still()) return false;
  if (layered && !full_redraw && same_screen && field_prev_ && ui_prev_ && (ui_scale == 1.0 || scaled_ui_) &&
      gfx::size_of(field_prev_.get()) == gfx::size_of(target)) {
    // An animation step the screen can bound: its last field went to `field_prev_` (or,
    // after such a step, straight onto the frame) and `ui_prev_` holds its interface, so
    // only the field's changed areas are drawn, composed and shown again. With an
    // interface that stands still they are drawn onto the frame itself; one that moves
    // beside them is composed again over the kept field, which must then hold all of it:
    // where it lags behind the frame it is drawn again too. A screen that draws its field
    // again in any area has it drawn onto the frame there as well, inside the field's
    // areas and the interface's together.
    if (const auto scroll = s.field_scroll(field_on_frame_ ? target : field_prev_.get())) {
      if (const std::optional<bool> shown = _scroll_pass(s, target, *scroll)) return *shown;
    }
    const bool ui_beside = s.interface_beside_damage();
    const bool anywhere = ui_beside && s.field_in_any_area();
    const bool onto_frame = !ui_beside || anywhere;
    std::optional<std::vector<SDL_Rect>> areas = s.field_damage(field_on_frame_ ? target : field_prev_.get());
    std::optional<std::vector<SDL_Rect>> ui_areas = std::vector<SDL_Rect>{};
    if (areas) {
      if (!ui_beside) {
        s.draw_field_areas(target, *areas);
      } else if (anywhere) {
        ui_areas = _ui_redrawn_beside(s, target);
        if (ui_areas) {
          areas->insert(areas->end(), ui_areas->begin(), ui_areas->end());
          *areas = gfx::merged_areas(std::move(*areas));
          ui_areas->clear();
          s.draw_field_areas(target, *areas);
        }
      } else {
        std::vector<SDL_Rect> redraw = *areas;
        redraw.insert(redraw.end(), field_behind_.begin(), field_behind_.end());
        field_behind_.clear();
        s.draw_field_areas(field_prev_.get(), redraw);
        field_on_frame_ = false;
        ui_areas = _ui_redrawn_beside(s, target);
      }
      if (!ui_areas) {
        // A layer that cannot be stretched in parts: the field's buffer no longer matches
        // the frame inside the areas, so the frame is composed whole.
        composed_valid_ = false;
      } else if (onto_frame) {
        field_on_frame_ = true;
        for (const SDL_Rect& area : *areas) gfx::add_merged(field_behind_, area);
      }
    }
    if (areas && ui_areas) {
      areas->insert(areas->end(), ui_areas->begin(), ui_areas->end());
      if (areas->empty()) return false;
      // Area by area, so that where two overlap the layer is blended only once, and only
      // where it is drawn at all.
      SDL_Surface* layer = ui_scale == 1.0 ? ui_prev_.get() : scaled_ui_.get();
      // (`scaled_areas_` holds where that layer is drawn, in the frame's pixels.)
      if (!scaled_areas_) scaled_areas_ = _ui_drawn_in_frame(ui_prev_.get(), target);
      for (const SDL_Rect& area : *areas) {
        if (!onto_frame) gfx::copy_shown(field_prev_.get(), target, area);
        blend_inside(layer, target, area, *scaled_areas_);
      }
      damage_ = std::move(*areas);
      return true;
    }
  }
  if (!ui) ui = gfx::make_surface({WIDTH, HEIGHT}, true);
  if (!ui_prev_) ui_prev_ = gfx::make_surface({WIDTH, HEIGHT}, true);
  gfx::fill(ui.get(), {0, 0, 0, 0});
  if (layered) {
    const gfx::Size size = gfx::size_of(target);
    if (!field_prev_ || gfx::size_of(field_prev_.get()) != size) {
      field_prev_ = gfx::make_surface(size, false);
      composed_valid_ = false;
    }
    // The field is drawn straight onto the frame, which holds no interface from here
    // until the layer is blended back over it below; the kept field is brought up to it
    // where they differ.
    s.draw_field(target);
    field_on_frame_ = true;
    s.draw_ui(ui.get());
  } else {
    s.draw(ui.get());
  }
  damage_.reset();
  // What the frame held of the field beyond the kept buffer is shown again whole.
  std::vector<SDL_Rect> behind = std::exchange(field_behind_, {});
  if (!full_redraw && same_screen && composed_valid_) {
    // The same screen as the last composition: only where either layer changed is shown
    // again. A screen of interface alone (a front screen's animated emblems) has its
    // layer stretched and blended again over those parts only; over a field drawn anew,
    // the layer is blended again wherever it is drawn, and the frame comes out as it
    // was outside the parts that changed.
    if (std::optional<std::vector<SDL_Rect>> changed = _ui_changes(ui.get(), ui_prev_.get(), target)) {
      std::vector<SDL_Rect> areas = std::move(*changed);
      if (layered) {
        const std::vector<SDL_Rect> field_areas = gfx::differing_areas(target, field_prev_.get());
        for (const SDL_Rect& area : field_areas) gfx::copy_shown(target, field_prev_.get(), area);
        areas.insert(areas.end(), field_areas.begin(), field_areas.end());
        areas.insert(areas.end(), behind.begin(), behind.end());
        std::vector<SDL_Rect> drawn = _ui_drawn_in_frame(ui.get(), target);
        gfx::blit_blend_areas(ui_scale == 1.0 ? ui.get() : scaled_ui_.get(), target, drawn);
        std::swap(ui, ui_prev_);
        scaled_areas_ = std::move(drawn);
        if (areas.empty()) return false;
        damage_ = std::move(areas);
        return true;
      }
      if (areas.empty()) return false;
      SDL_Surface* layer = ui_scale == 1.0 ? ui.get() : scaled_ui_.get();
      for (const SDL_Rect& area : areas) gfx::blit_blend_areas(layer, target, {area});
      std::swap(ui, ui_prev_);
      scaled_areas_.reset();
      damage_ = std::move(areas);
      return true;
    }
  }
  const bool same_ui = composed_valid_ && gfx::same_pixels(ui.get(), ui_prev_.get());
  const bool same_field = !layered || gfx::same_pixels(target, field_prev_.get());
  const bool unchanged = !full_redraw && same_ui && same_screen && behind.empty() && same_field;
  if (layered && !same_field) gfx::blit_copy(target, field_prev_.get());
  if (unchanged) {
    if (layered) compose_ui(target, false);  // the frame as it was
    return false;
  }
  // The stretched layer of the last composition serves again while the layer is the same.
  compose_ui(target, full_redraw || !same_ui);
  std::swap(ui, ui_prev_);
  if (ui_scale == 1.0) scaled_areas_.reset();
  composed_for_ = active;
  composed_layered_ = layered;
  composed_valid_ = true;
  return true;
}

// ---- Screen switching and the title ------------------------------------------------------------

void App::set_screen(std::shared_ptr<screens::Screen> s) {
  if (active && active != s) active->on_leave();
  active = std::move(s);
  _screen_dt = 0.0;
  _screen_due = 0.0;
  active->on_enter();
  audio->screen_changed(*active);
}

void App::give_back_freed() {
#ifdef __GLIBC__
  // The allocator keeps what was freed for the next allocation (in an arena of each thread
  // that allocated, the loaders' among them); a switch of screens gives it back at once.
  ::malloc_trim(0);
#endif
}

void App::start_flash(std::shared_ptr<screens::Screen> to) {
  if (!active) return set_screen(std::move(to));
  transition = std::make_unique<FlashTransition>(*this, active, std::move(to));
}

void App::_fade_to(std::shared_ptr<screens::Screen> s) {
  if (transition) return;
  if (!active) return set_screen(std::move(s));
  transition = std::make_unique<FadeTransition>(*this, *active, std::move(s));
}

void App::enter_menu() {
  _fade_to(services.screens.menu(*this));
}
void App::quit(std::string_view why) {
  // The first reason is the one logged: closing the window also brings the system's own
  // quit in the same pass.
  if (!running) return;
  logger()->info("quitting: {}", why);
  running = false;
}

void App::enter_info() {
  _fade_to(services.screens.info(*this));
}
void App::enter_server() {
  _fade_to(services.screens.server(*this));
}
void App::enter_login() {
  _fade_to(services.screens.login(*this));
}

void App::enter_char_select() {
  if (is_kind(active, screens::ScreenKind::CharSelect) || transition) return;
  start_flash(services.screens.char_select(*this));
}

void App::enter_world(const screens::PlayCharacter& character, const screens::Place& place) {
  if (is_kind(active, screens::ScreenKind::World) || transition) return;
  start_flash(services.screens.world(*this, character, place));
}

void App::flush_location() {
  if (auto* world = dynamic_cast<screens::WorldScreenBase*>(active.get())) world->save_location(true);
}

void App::reselect_character() {
  if (transition) return;
  logger()->info("leaving the world: reselect character");
  flush_location();
  if (client->connected()) session->request_char_list();
  start_flash(services.screens.char_select(*this));
}

void App::renew_connection() {
  auto fresh_client = std::make_unique<net::QKClient>(host, port, fingerprint);
  _wake_on(*fresh_client);
  auto fresh_session = services.session(*fresh_client);
  auto fresh_log = services.quest_log(*this);
  session = std::move(fresh_session);  // the old session goes before the transport it read
  client = std::move(fresh_client);
  link_begun_ = false;
  quest_log = std::move(fresh_log);
}

void App::log_off() {
  if (transition) return;
  logger()->info("leaving the world: log off");
  flush_location();
  client->close();
  renew_connection();
  auto_battle->reset();
  _connect();
  _fade_to(services.screens.login(*this));
}

bool App::reconnect() {
  if (offline_ || !link_begun_ || !client || client->connected() || client->connecting()) return false;
  logger()->info("the connection is down: connecting again for the next log-in");
  client->close();
  renew_connection();
  _connect();
  return true;
}

void App::request_list_refresh(double delay) {
  _list_refresh_at = _now + delay;
}

std::string App::_base_title() const {
  if (server_name == PUBLIC_SERVER) return std::string(TITLE);
  return std::string(TITLE) + " - " + server_name;
}

std::string App::window_title() const {
  const screens::Screen* counts = transition ? transition->to_screen().get() : active.get();
  if (const auto* world = dynamic_cast<const screens::WorldScreenBase*>(counts)) {
    const screens::PlayCharacter& c = world->character();
    return _base_title() + " - " + c.name + " [ID: " + std::to_string(c.id) + "]";
  }
  return _base_title();
}

void App::_set_title() {
  // Asked every pass: the title is made again only when what it is made of changed (the
  // screen that counts, the server's name and, on a world screen, the character's name
  // and id). The screen is known by its owner, so never another one at its address.
  const std::shared_ptr<screens::Screen>& counts = transition ? transition->to_screen() : active;
  std::optional<TitleMade>& made = _title_made;
  const bool same_screen = made && made->at == counts.get() && !made->screen.owner_before(counts) &&
                           !counts.owner_before(made->screen);
  const auto* world = same_screen ? made->world : dynamic_cast<const screens::WorldScreenBase*>(counts.get());
  const screens::PlayCharacter* c = world != nullptr ? &world->character() : nullptr;
  if (!same_screen || made->server != server_name ||
      (c != nullptr && (made->name != c->name || made->id != c->id))) {
    made = TitleMade{counts,
                     counts.get(),
                     world,
                     server_name,
                     c != nullptr ? c->name : std::string(),
                     c != nullptr ? c->id : 0,
                     window_title()};
  }
  if (made->title == _title) return;
  _title = made->title;
  if (window) SDL_SetWindowTitle(window, _title.c_str());
}

// ---- Connection settling and the lost-connection freeze ---------------------------------------

void App::_connect(double timeout) {
  offline_ = false;
  link_begun_ = true;
  client->begin_connect(timeout);
}

void App::_settle_connect() {
  const std::optional<bool> landed = client->poll_connect();
  if (!landed) return;
  if (*landed) {
    session->start();
  } else {
    session->set_state(SessionState::ERROR);
    session->set_status("cannot reach server: " + client->error().value_or(""));
  }
}

bool App::_connection_lost() const {
  if (offline_ || transition || client->connected()) return false;
  return is_kind(active, screens::ScreenKind::World) || is_kind(active, screens::ScreenKind::CharSelect);
}

void App::_dropped() {
  if (!session->reborn_done()) return _freeze_lost();
  client->close();
  renew_connection();
  auto_battle->clear();
  _connect();
  session->set_status(std::string(REBORN_LINE));
  _fade_to(services.screens.login(*this));
}

namespace {

// The first words of the server's ban lines (an account's, a connection's, a computer's):
// a connection that ends on one was cut for a ban, and its box says the ban, not a try-later.
constexpr std::array<std::string_view, 3> BAN_LINE_STARTS{
    "This account is banned", "This connection is banned", "This computer is banned"};

}  // namespace

void App::_freeze_lost() {
  client->close();
  lost_frame = gfx::copy_surface(screen.get());
  lost_box = services.notice_box();
  // The server's last System line, when it is a ban's, is why the connection ended.
  std::string line(DISCONNECTED_LINE);
  if (const net::session::ChatState* chat = session->chat(); chat && !chat->chat_lines.empty()) {
    const net::session::ChatLine& last = chat->chat_lines.back();
    const bool ban = std::any_of(BAN_LINE_STARTS.begin(), BAN_LINE_STARTS.end(),
                                 [&](std::string_view start) { return last.text.starts_with(start); });
    const auto& names = net::session::CHAT_NAMES;
    const bool system = std::any_of(names.begin(), names.end(), [&](const auto& n) {
      return n.first == last.channel && n.second == "System";
    });
    if (system && last.from_id == 0 && ban) line = last.text;
  }
  static const core::log::PeerLog lost("ks2.client.app", "lost connections");  // a ban's line is the server's
  lost.info("the connection is lost; the box says: {}", line);
  lost_box->show(line, std::nullopt, BOX_INK, "center");
}

void App::_unfreeze_lost() {
  lost_frame.reset();
  lost_box.reset();
  renew_connection();
  auto_battle->clear();
  set_screen(services.screens.server(*this));
}

void App::_draw_lost() {
  composed_valid_ = false;
  gfx::blit_copy(lost_frame.get(), screen.get());
  if (!ui) ui = gfx::make_surface({WIDTH, HEIGHT}, true);
  gfx::fill(ui.get(), {0, 0, 0, 0});
  if (lost_box) lost_box->draw(ui.get());
  compose_ui(screen.get());
}

// ---- The loop -----------------------------------------------------------------------------------

void App::run() {
  while (running) {
    // Under the test switch every pass is one fixed step, and none idles.
    const bool fixed = testrun::on();
    const int ms = clock->tick(frame_cap(), fixed ? 0.0 : idle_wait());
    if (!frame(fixed ? testrun::STEP : ms / 1000.0)) break;
  }
  shut_down();
}

double App::idle_wait() const {
  const bool woken_by_link = waker && waker->type() != 0;
  if (transition || lost_frame || (!woken_by_link && (client->connected() || client->connecting())) ||
      client->waiting() > 0 || !_held_keys.empty()) {
    return 0.0;
  }
  double wait = MAX_IDLE_WAIT;
  // The chat window follows the game window on the window events that wake the loop; its
  // panel is due when it says.
  if (chat->is_open()) {
    if (const std::optional<double> panel = chat->next_change()) wait = std::min(wait, *panel);
  }
  const std::optional<double> screen_due =
      _screen_due ? std::optional<double>(*_screen_due - _screen_dt) : std::nullopt;
  if (screen_due) wait = std::min(wait, *screen_due);
  if (std::optional<double> pointer = cursor->next_change()) {
    // A pointer's step due at most POINTER_LATE before the screen's waits for it: one
    // pass then shows both.
    if (screen_due && *pointer < *screen_due && *screen_due - *pointer <= POINTER_LATE) pointer = screen_due;
    wait = std::min(wait, *pointer);
  }
  if (_list_refresh_at) wait = std::min(wait, *_list_refresh_at - _now);
  return std::max(0.0, wait);
}

void App::shut_down() {
  flush_location();
  client->close();
  chat->close();
  shut_down_video();
}

int App::frame_cap() const {
  if (minimized) return UNFOCUSED_FPS;
  return (focused || pointer_in) ? FPS : UNFOCUSED_FPS;
}

bool App::_composes() {
  if (!minimized) {
    _minimized_loops = 0;
    return true;
  }
  _minimized_loops += 1;
  return _minimized_loops % MINIMIZED_DRAW_EVERY == 1;
}

std::vector<Event> App::take_events() {
  return pump_.take(SDL_GetTicks64());
}

void App::present(bool fresh) {
  SDL_Surface* target = window ? SDL_GetWindowSurface(window) : nullptr;
  if (!target) {
    logger()->debug("no window surface: {}", SDL_GetError());
    return;
  }
  // The pointer goes on top of everything, drawn onto the window over the frame's pixels
  // under it: the frame kept in `screen` never holds it, so neither a screenshot nor a
  // frozen frame shows a pointer. A frame that did not change is not shown again; only
  // where the pointer was and is now is mended.
  const gfx::Size size = gfx::size_of(target);
  const SDL_Rect bounds{0, 0, size.w, size.h};
  const std::optional<SDL_Rect> area = cursor->drawn_area(target);
  // A frame composed only in parts is shown only in those parts.
  const std::vector<SDL_Rect> parts = fresh && damage_ ? *damage_ : std::vector<SDL_Rect>{};
  const bool whole =
      (fresh && !damage_) || full_redraw || target != shown_on_ || size != shown_size_ || !pointer_area_;
  damage_.reset();
  SDL_Rect patch = area.value_or(bounds);
  if (!whole) patch = gfx::rect_union(*pointer_area_, patch);
  const bool any = SDL_IntersectRect(&patch, &bounds, &patch) == SDL_TRUE;
  if (!whole && !any && parts.empty()) return;  // nothing changed and no pointer moved

  SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
  try {
    if (whole) {
      gfx::copy_shown(screen.get(), target);
    } else {
      for (const SDL_Rect& part : parts) gfx::copy_shown(screen.get(), target, part);
    }
  } catch (const core::Error& e) {
    logger()->debug("frame not shown: {}", e.what());
    return;
  }
  if (any) {
    try {
      if (window_view_of_ != target->pixels || !window_view_ || gfx::size_of(window_view_.get()) != size) {
        window_view_ = gfx::argb_view(target);
        window_view_of_ = target->pixels;
      }
      if (SDL_Surface* view = window_view_.get()) {
        // The window's pixels laid out as the frame's: the pointer is drawn straight onto
        // them, over the frame put back where it was (a whole frame is there already).
        if (!whole) gfx::copy_shown(screen.get(), target, patch);
        SDL_SetClipRect(view, &patch);
        cursor->draw(view);
      } else {
        // Any other layout: drawn over a copy of the frame's pixels and put on the window
        // from there by SDL's conversion.
        if (!shown || gfx::size_of(shown.get()) != size) shown = gfx::make_surface(size, true);
        SDL_SetSurfaceBlendMode(shown.get(), SDL_BLENDMODE_NONE);
        gfx::copy_shown(screen.get(), shown.get(), patch);
        SDL_SetClipRect(shown.get(), &patch);
        cursor->draw(shown.get());
        SDL_SetClipRect(shown.get(), nullptr);
        gfx::copy_shown(shown.get(), target, patch);
      }
    } catch (const core::Error& e) {
      if (shown) SDL_SetClipRect(shown.get(), nullptr);
      logger()->debug("pointer not shown: {}", e.what());
      return;
    }
  }
  if (whole) {
    SDL_UpdateWindowSurface(window);
  } else {
    std::vector<SDL_Rect> updated = parts;
    if (any) updated.push_back(patch);
    SDL_UpdateWindowSurfaceRects(window, updated.data(), static_cast<int>(updated.size()));
  }
  shown_on_ = target;
  shown_size_ = size;
  pointer_area_ = area;
  // The program's first frame says how long the start took.
  static bool first_shown = false;
  if (!std::exchange(first_shown, true)) {
    if (const std::optional<double> up = seconds_since_start()) {
      logger()->info("first frame shown {:.3f} s after start", *up);
    }
  }
}

void App::_each_minute() {
  // The art not asked for in the last minutes is let go, and what the minute's zone
  // changes, windows and fights freed goes back to the system (the allocator would keep up
  // to its trim threshold of it for good), so that a long run's figure follows what is in
  // use; then what that is made of, where a climb shows first.
  constexpr double EVERY = 60.0;
  if (_now < _minute_due) return;
  _minute_due = _now + EVERY;
  if (assets) assets->next_round();
  give_back_freed();
  if (!logger()->should_log(spdlog::level::debug)) return;
  std::string held = audio ? audio->figures() : std::string();
  if (const net::session::ChatState* said = session ? session->chat() : nullptr) {
    held += fmt::format("chat: {} lines ({:.0f} KiB); ", said->chat_lines.size(),
                        static_cast<double>(said->chat_lines.bytes()) / 1024.0);
  }
  logger()->debug("memory: {}; {}{}", assets ? assets->figures() : std::string(), held,
                  platform::heap_figures());
}

bool App::frame(double dt) {
  _now += dt;
  _each_minute();
  damage_.reset();
  const std::shared_ptr<screens::Screen> before = active;
  if (waker) waker->taken();  // before the look at the connection below
  std::vector<Event> events = take_events();
  if (waker && waker->type() != 0) {
    std::erase_if(events, [this](const Event& e) { return e.sdl_type == waker->type(); });
  }
  for (const Event& event : events) _dispatch(event);

  if (lost_frame) {
    _draw_lost();
    cursor->update(dt);
    present();
    return true;
  }

  const auto link = [this] { return std::tuple(client->connected(), client->connecting(), client->error()); };
  const auto link_before = link();
  _settle_connect();
  // Frames the reader queued before a clean close (a rename answer, the rebirth
  // acknowledgement) are still handed over once the connection is gone.
  std::vector<net::QKFrame> frames = client->poll();
  const bool heard = !frames.empty() || link() != link_before;
  if (client->connected() || client->error() || !frames.empty()) session->update(std::move(frames));
  if (_connection_lost()) _dropped();
  if (_list_refresh_at && _now >= *_list_refresh_at) {
    _list_refresh_at.reset();
    if (client->connected()) session->request_char_list();
  }
  // The screen is woken by what came (events, the server, a switch) or by its own next
  // change; otherwise its time waits for its next update.
  _screen_dt += dt;
  const bool woken = !events.empty() || heard || transition || active != before ||
                     (_screen_due && *_screen_due <= _screen_dt);
  const std::shared_ptr<screens::Screen> updated = woken ? active : nullptr;
  if (updated) {
    const double owed = std::exchange(_screen_dt, 0.0);
    updated->update(owed);
  }
  _set_title();
  cursor->update(dt);

  const bool compose = _composes();
  bool fresh = false;
  if (!transition) {
    if (compose && (woken || !composed_valid_)) fresh = render_pass();
  } else {
    const bool done = transition->update(dt);
    if (compose) {
      transition->draw(screen.get());
      composed_valid_ = false;
      fresh = true;
    }
    if (done) {
      std::shared_ptr<screens::Screen> next = transition->to_screen();
      transition.reset();
      active = std::move(next);
      _screen_dt = 0.0;
      _screen_due = 0.0;
      give_back_freed();  // the screen left behind, and what the new one loaded and let go
      // What the new screen loads in its first seconds and lets go goes back soon too,
      // not only at the next minute.
      _minute_due = std::min(_minute_due, _now + SETTLED_GIVE_BACK);
    }
  }
  if (!transition && updated && updated == active) _screen_due = active->next_change();

  if (compose && !minimized) {
    if (_shot_due) {
      _shot_due = false;
      screenshot::take(screen.get(), session.get(), screenshot_folder);
    }
    for (const std::string& name : testrun::take_marks()) {
      screenshot::save_as(screen.get(), *testrun::folder() / (name + ".png"));
    }
    if (unshown_) damage_.reset();  // the window may hold nothing of the last frame
    present(fresh || unshown_);
    unshown_ = false;
  } else if (fresh) {
    unshown_ = true;  // composed while minimised: shown on the first pass that shows
  }

  // The chat window follows the game window and takes what the session holds on a pass on
  // which something came or the screen was woken, and else when its panel is due: the
  // passes that only step the pointer's trail leave it be. Under the test switch every
  // pass looks.
  if (chat->is_open() && (woken || testrun::on() || _now >= _chat_due)) {
    chat->track();
    chat->sync(*session);
    chat->refresh(*session);
    _chat_due = _now + std::min(MAX_IDLE_WAIT, chat->next_change().value_or(MAX_IDLE_WAIT));
  }
  return true;
}

// ---- Event dispatch ------------------------------------------------------------------------------

void App::_dispatch(const Event& event) {
  const EventType type = event.type;

  // 1. Typed text.
  if (type == EventType::KEYDOWN) {
    _key_text = event.unicode;
  } else if (type == EventType::TEXTINPUT) {
    const std::string typed = std::move(_key_text);
    _key_text.clear();
    if (!event.text.empty() && event.text != typed) {
      for (char32_t cp : core::text::to_u32(event.text)) {
        Event press;
        press.type = EventType::KEYDOWN;
        press.key = K_UNKNOWN;
        press.mod = 0;
        press.unicode = core::text::from_code_point(cp);
        press.scancode = 0;
        press.ime = true;
        press.window = event.window;
        _dispatch(press);
      }
      _key_text.clear();
      return;
    }
  }

  // 2. Held keys and repeats.
  if (type == EventType::KEYDOWN && event.scancode != 0) {
    if (_held_keys.count(event.key)) {
      if (!_repeats(event)) return;
    } else {
      _held_keys.insert(event.key);
    }
  } else if (type == EventType::KEYUP) {
    _held_keys.erase(event.key);
  }

  // 3. Focus, followed per window: the client has the focus while either window holds it,
  // whatever order the two windows report their gains and losses in.
  if (type == EventType::WINDOWFOCUSGAINED || type == EventType::WINDOWFOCUSLOST) {
    _held_keys.clear();
    const std::uint32_t id = event.window.value_or(window_id());
    if (type == EventType::WINDOWFOCUSGAINED) {
      focused_windows_.insert(id);
    } else {
      focused_windows_.erase(id);
    }
    focused = !focused_windows_.empty();
    audio->set_focused(focused);
  }

  const bool chat_owns = chat->owns(event);

  // 4. The game window's state.
  if (!chat_owns) {
    if (type == EventType::WINDOWMINIMIZED) {
      minimized = true;
      pointer_in = false;
    } else if (type == EventType::WINDOWENTER || type == EventType::WINDOWLEAVE) {
      pointer_in = type == EventType::WINDOWENTER;
    } else if (type == EventType::WINDOWRESTORED || type == EventType::WINDOWMAXIMIZED ||
               type == EventType::WINDOWSHOWN || type == EventType::WINDOWEXPOSED) {
      minimized = false;
    }
    // The window's contents may be gone: the next pass shows the whole frame again.
    if (type == EventType::WINDOWRESTORED || type == EventType::WINDOWMAXIMIZED ||
        type == EventType::WINDOWSHOWN || type == EventType::WINDOWEXPOSED ||
        type == EventType::WINDOWSIZECHANGED) {
      unshown_ = true;
    }
  }

  // 5. Screenshot keys.
  if (screenshot::is_key(event)) {
    _shot_due = true;
    return;
  }
  // 6. Quit.
  if (type == EventType::QUIT) {
    quit("the system asked the client to end");
    return;
  }
  // 7. The lost-connection box holds everything back.
  if (lost_frame) {
    if (type == EventType::WINDOWCLOSE && !chat_owns) {
      quit("the window was closed (the connection was lost)");
    } else if ((type == EventType::MOUSEBUTTONDOWN || type == EventType::KEYDOWN) && !chat_owns) {
      _unfreeze_lost();
    }
    return;
  }
  // 8. The pointer entering or leaving a window.
  if (type == EventType::WINDOWENTER || type == EventType::WINDOWLEAVE) {
    if (chat_owns) {
      chat->set_mouse_over(type == EventType::WINDOWENTER);
    } else if (type == EventType::WINDOWENTER) {
      chat->set_mouse_over(false);
    }
    if (active) active->handle_event(to_ui_event(event));
    return;
  }
  // 9. Closing.
  if (type == EventType::WINDOWCLOSE) {
    if (chat_owns) {
      if (!chat->hidden()) chat->toggle_hidden();
    } else {
      quit("the window was closed");
    }
    return;
  }
  // 10. Keys typed into the chat window go to the screen.
  if (chat_owns && (type == EventType::KEYDOWN || type == EventType::KEYUP || type == EventType::TEXTINPUT)) {
    if (active) active->handle_event(to_ui_event(event));
    return;
  }
  // 11. The chat window's own events.
  if (chat_owns) {
    if (type == EventType::MOUSEMOTION) chat->set_mouse_over(true);
    chat->handle_event(event);
    return;
  }
  // 12. Everything else is the game window's.
  if (type == EventType::MOUSEMOTION) chat->set_mouse_over(false);
  if (active) active->handle_event(to_ui_event(event));
}

namespace app {

void start_log(const std::filesystem::path& file) {
  // Every line is the server's making or the program's own: none may hold a control of its
  // own, even one a text reached a plain logger with (the server's texts go through a
  // PeerLog, escaped and paced), none is longer than its bound (core/log.h), and as any of
  // them can be brought about by a server's frame, none floods the log from one call site,
  // in lines or in bytes.
  core::log::escape_every_line(true);
  core::log::pace_every_line(true);
  // One server's lines alone: a smaller share than a server's for all its peers together.
  core::log::pace_together_bytes(LOG_SERVER_BYTES_A_MINUTE);
  core::log::to_file(file, LOG_FILE_BYTES, LOG_FILES_KEPT);
}

}  // namespace app

}  // namespace ks2::client
