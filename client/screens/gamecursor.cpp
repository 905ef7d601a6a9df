/*
 * Runs the game's animated pointer and the glittering motes that trail from it, through the
 * system's cursor where possible and otherwise drawn into the frame. The constructor settles which
 * of the two is used, by trying to show the first frame. After that, update advances the clock,
 * follows the pointer on and off the chat window, and emits and ages motes; draw then paints from
 * that state, so update comes first in a pass. next_change and drawn_area read the same state to
 * tell when the picture next changes and which area it covers. Frame surfaces are borrowed from
 * the asset store, while the system cursors built from them belong to this object.
 */
#include "client/screens/gamecursor.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "client/assets/loader.h"
#include "client/shell/app.h"
#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"

namespace ks2::client::screens::gamecursor {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.screens.gamecursor");
}

bool is_trail_pointer(std::string_view kind) {
  return std::find(TRAIL_POINTERS.begin(), TRAIL_POINTERS.end(), kind) != TRAIL_POINTERS.end();
}

// Blanks trimmed from both ends (the environment's value is plain ASCII in practice).
std::string_view trimmed(std::string_view v) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  const auto first = v.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = v.find_last_not_of(blanks);
  return v.substr(first, last - first + 1);
}

// The left edge of a box of real side `side` centred on `centre`: the pixel that holds it.
int box_edge(double centre, int side) {
  // Flooring keeps the direction the same on both sides of zero: centre -0.5 with side 2 gives -2,
  // where a plain cast would give -1 and shift the box by a pixel.
  return static_cast<int>(std::floor(centre - side / 2.0));
}

}  // namespace

std::optional<std::string_view> pointer_file(std::string_view kind) {
  for (const PointerFile& p : POINTERS) {
    if (p.kind == kind) return p.file;
  }
  return std::nullopt;
}

gfx::Surface _soft_dot(int size) {
  size = std::max(1, size);
  gfx::Surface s = gfx::make_surface({size, size}, true);
  // The centre falls between pixels for an even size. In a dot of size 3 the middle pixel is 255,
  // its direct neighbours are 35 and the corners are 1.
  const double c = (size - 1) / 2.0;
  for (int j = 0; j < size; ++j) {
    for (int i = 0; i < size; ++i) {
      const double r = std::sqrt((i - c) * (i - c) + (j - c) * (j - c)) / (size / 2.0);
      // Corners can lie beyond radius 1, and a negative base with a fractional power gives NaN;
      // the clamp turns them into 0.
      const double v = std::pow(std::clamp(1.0 - r, 0.0, 1.0), 1.8);
      const auto b = static_cast<std::uint8_t>(std::trunc(255.0 * v));
      gfx::set_pixel(s.get(), i, j, {b, b, b, b});
    }
  }
  return s;
}

// ---- Choosing the mode ---------------------------------------------------------------------------

bool hardware_wanted(std::optional<std::string_view> soft_env, std::optional<std::string_view> driver) {
  // Only the value "1", with blanks around it allowed, forces the drawn pointer; an empty value or
  // "0" leaves the choice to the video driver.
  if (soft_env && trimmed(*soft_env) == "1") return false;
  if (!driver) return false;
  // These SDL drivers have no real screen for a system cursor to appear on.
  return *driver != "dummy" && *driver != "offscreen";
}

bool _hardware_wanted() {
  const char* env = std::getenv(std::string(SOFT_CURSOR_ENV).c_str());
  const char* driver = SDL_GetCurrentVideoDriver();
  return hardware_wanted(env ? std::optional<std::string_view>(env) : std::nullopt,
                         driver ? std::optional<std::string_view>(driver) : std::nullopt);
}

double dpi_scale(unsigned dpi) {
  if (dpi == 0) return 1.0;
  // 96 dots per inch is Windows' 100% setting, so 144 gives 1.5; a lower value such as 72 is
  // raised to 1.0, and the pointer never shrinks on its account.
  return std::max(1.0, dpi / 96.0);
}

// Each step that fails answers 1.0, so an unknown display scale costs sharpness or size but does
// not stop the cursor from being made.
double _os_scale(SDL_Window* window) {
#if defined(_WIN32)
  try {
    if (!window) return 1.0;
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of the structure, so it has to be filled in before
    // the query.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) return 1.0;
    HWND hwnd = info.info.win.window;
    if (!hwnd) return 1.0;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (!user32) user32 = LoadLibraryW(L"user32.dll");
    if (!user32) return 1.0;
    using SetAwareness = DPI_AWARENESS_CONTEXT(WINAPI*)(DPI_AWARENESS_CONTEXT);
    using GetDpi = UINT(WINAPI*)(HWND);
    // Both functions are looked up at run time because older Windows versions lack them; linking
    // to them directly would keep the program from starting there.
    auto set_awareness = reinterpret_cast<SetAwareness>(
        reinterpret_cast<void*>(GetProcAddress(user32, "SetThreadDpiAwarenessContext")));
    auto get_dpi =
        reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
    if (!set_awareness || !get_dpi) return 1.0;
    // Per-monitor aware (version 2) for the one call; the old context goes back after it.
    DPI_AWARENESS_CONTEXT old =
        set_awareness(reinterpret_cast<DPI_AWARENESS_CONTEXT>(static_cast<INT_PTR>(-4)));
    const UINT dpi = get_dpi(hwnd);
    // A null old context means the switch was refused, so there is nothing to put back.
    if (old) set_awareness(old);
    return dpi_scale(dpi);
  } catch (...) {
    return 1.0;
  }
#else
  (void)window;
  return 1.0;
#endif
}

gfx::Size cursor_size(gfx::Size frame, double scale) {
  if (scale == 1.0) return frame;
  auto side = [scale](int v) {
    const double n = std::nearbyint(v * scale);
    // Written as a negated comparison so that NaN also ends up as 1. The upper limit is applied
    // while the value is still a double, before the cast could overflow.
    if (!(n >= 1.0)) return 1;
    return static_cast<int>(std::min<double>(n, assets::loader::MAX_SCALED_SIDE));
  };
  return {side(frame.w), side(frame.h)};
}

// The hot spot is cut where the size is rounded: at scale 1.5 a hot spot of 5 becomes 7, while a
// side of 5 becomes 8. SDL refuses a hot spot outside the image, and for scales from 1 up, short
// of the side limit, cutting keeps an inside point inside.
std::pair<int, int> cursor_hotspot(std::pair<int, int> hotspot, double scale) {
  auto cut = [scale](int v) {
    const double t = std::trunc(v * scale);
    if (!std::isfinite(t)) return 0;
    return static_cast<int>(std::clamp<double>(t, INT32_MIN, INT32_MAX));
  };
  return {cut(hotspot.first), cut(hotspot.second)};
}

// ---- The cursor ---------------------------------------------------------------------------------

GameCursor::GameCursor(App& app_in, CursorHooks hooks)
    : app(&app_in), hooks_(std::move(hooks)), rng_(hooks_.rng ? *hooks_.rng : core::shared_rng()) {
  // 1-2: the default pointer.
  pointer = "default";
  // When this fails, `frames` stays empty, which rules out both modes below: nothing is drawn for
  // the pointer and the system's own cursor is left visible.
  if (auto loaded = load(CURSOR_ANI)) {
    frames = std::move(loaded->first);
    hotspot = loaded->second;
  }
  // 3-4.
  _dot = _soft_dot(DOT_SIZE);
  _sized_dots.clear();
  motes.clear();
  pos = mouse();
  _t = 0.0;
  _idle_accum = 0.0;
  _os_cursors.clear();
  _shown.reset();
  set_calls = 0;
  _scale = 1.0;
  // 5-6: the system's cursor where it can be.
  hardware = !frames.empty() && _hardware_wanted();
  if (hardware) {
    const double u = app->ui_scale != 0.0 ? app->ui_scale : 1.0;
    // The display scale and the interface scale multiply, so 1.5 and 2.0 give cursors three times
    // the frame's size. This has to be set before _show, which builds the cursors at this scale
    // and keeps them.
    _scale = _os_scale(app->window) * u;
    // Showing the first frame doubles as the test of the hardware mode; a refusal here falls back
    // to the drawn pointer.
    hardware = _show(0);
  }
  // 7: otherwise the pointer is drawn, and the system's is hidden over the window.
  if (!frames.empty() && !hardware) set_shown(false);
}

GameCursor::~GameCursor() {
  // Once the window library has shut down it has freed every cursor itself.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  for (auto& [kind, list] : _os_cursors) {
    for (SDL_Cursor* c : list) SDL_FreeCursor(c);
  }
  if (arrow_) SDL_FreeCursor(arrow_);
}

Point GameCursor::mouse() const {
  if (hooks_.mouse_position) return hooks_.mouse_position();
  Point p;
  SDL_GetMouseState(&p.x, &p.y);
  return p;
}

// The surfaces returned still belong to the store and must not be freed here. Empty entries are
// skipped, so callers may use each pointer unchecked, but the list itself can be empty.
std::optional<std::pair<std::vector<SDL_Surface*>, std::pair<int, int>>> GameCursor::load(
    std::string_view file) const {
  try {
    assets::loader::AssetStore* store = app->assets ? app->assets->store() : nullptr;
    if (!store) return std::nullopt;
    const assets::loader::AssetStore::Cursor& c = store->cursor(file);
    std::vector<SDL_Surface*> out;
    out.reserve(c.surfaces.size());
    for (const auto& s : c.surfaces) {
      if (s) out.push_back(s.get());
    }
    return std::pair{std::move(out), c.hotspot};
  } catch (const std::exception& e) {
    logger()->debug("pointer {} not loaded: {}", file, e.what());
    return std::nullopt;
  }
}

void GameCursor::set_shown(bool on) const {
  if (SDL_ShowCursor(on ? SDL_ENABLE : SDL_DISABLE) < 0) {
    logger()->debug("cursor not {}: {}", on ? "shown" : "hidden", SDL_GetError());
  }
}

// An unknown kind, a failed load or an empty file leaves the present pointer in place. `pointer`,
// `frames` and `hotspot` change together once everything has loaded, since _cursors_for files the
// current frames under the current name.
void GameCursor::set_pointer(std::string_view kind) {
  if (kind == pointer) return;
  const std::optional<std::string_view> file = pointer_file(kind);
  if (!file) return;
  auto loaded = load(*file);
  if (!loaded || loaded->first.empty()) return;
  pointer = std::string(kind);
  frames = std::move(loaded->first);
  hotspot = loaded->second;
  // Over the chat window the arrow stays up; update shows the new pointer once the mouse comes
  // back.
  if (hardware && _here) _show(_frame_index());
}

// Builds the cursors of one kind on first use and keeps them until destruction. It reads the
// current `frames` and `hotspot`, so `kind` has to be the current pointer, or the wrong images
// would be kept under that name.
const std::vector<SDL_Cursor*>& GameCursor::_cursors_for(const std::string& kind) {
  if (auto it = _os_cursors.find(kind); it != _os_cursors.end()) return it->second;
  const double s = _scale;
  const auto [hx, hy] = cursor_hotspot(hotspot, s);
  std::vector<SDL_Cursor*> built;
  try {
    for (SDL_Surface* frame : frames) {
      gfx::Surface scaled;
      SDL_Surface* use = frame;
      if (s != 1.0) {
        scaled = gfx::scale_smooth(frame, cursor_size(gfx::size_of(frame), s));
        use = scaled.get();
      }
      SDL_Cursor* c = SDL_CreateColorCursor(use, hx, hy);
      if (!c) throw core::Error(std::string("cursor refused: ") + SDL_GetError());
      built.push_back(c);
    }
  } catch (...) {
    // Cursors made before the failure are not in the map yet, so the destructor would miss them.
    // With nothing stored, a later call tries again from the start.
    for (SDL_Cursor* c : built) SDL_FreeCursor(c);
    throw;
  }
  return _os_cursors.emplace(kind, std::move(built)).first->second;
}

// Indices wrap round the loop, so callers may pass k + ahead beyond the end: with 4 frames, 5
// stands for frame 1.
bool GameCursor::_same_image(int a, int b) const {
  const int n = static_cast<int>(frames.size());
  if (n == 0) return true;
  const SDL_Surface* x = frames[static_cast<std::size_t>(core::floor_mod(a, n))];
  const SDL_Surface* y = frames[static_cast<std::size_t>(core::floor_mod(b, n))];
  if (x == y) return true;
  if (!x || !y || x->w != y->w || x->h != y->h || x->format->format != y->format->format) return false;
  // Only the bytes of real pixels are compared, as the padding up to the pitch may differ between
  // equal images.
  const auto row = static_cast<std::size_t>(x->w) * x->format->BytesPerPixel;
  for (int r = 0; r < x->h; ++r) {
    if (std::memcmp(static_cast<const std::uint8_t*>(x->pixels) + static_cast<std::ptrdiff_t>(r) * x->pitch,
                    static_cast<const std::uint8_t*>(y->pixels) + static_cast<std::ptrdiff_t>(r) * y->pitch,
                    row) != 0)
      return false;
  }
  return true;
}

bool GameCursor::_show(int k) {
  std::pair<std::string, int> key{pointer, k};
  if (_shown == key) return true;
  // A glint frame that looks as the one up (a file whose frames repeat) changes nothing
  // on the screen: the system's cursor stays as it is.
  if (_shown && _shown->first == pointer && _shown_built_ && _same_image(_shown->second, k)) {
    // The key still moves on, so that later comparisons start from the frame now due, but
    // set_calls does not count it because SDL was not called.
    _shown = std::move(key);
    return true;
  }
  try {
    const std::vector<SDL_Cursor*>& cursors = _cursors_for(pointer);
    if (cursors.empty()) throw core::ValueError("no cursor frames");
    const int n = static_cast<int>(cursors.size());
    SDL_SetCursor(cursors[static_cast<std::size_t>(core::floor_mod(k, n))]);
    if (SDL_ShowCursor(SDL_ENABLE) < 0) throw core::Error(std::string("cursor not shown: ") + SDL_GetError());
  } catch (const std::exception& e) {
    logger()->debug("pointer {} frame {} refused: {}", pointer, k, e.what());
    // `_shown` keeps its old value, so the next call for this frame tries again.
    return false;
  }
  _shown = std::move(key);
  _shown_built_ = true;
  ++set_calls;
  return true;
}

// The system arrow is created once and reused until the destructor frees it; if it cannot be made,
// the cursor already up remains.
void GameCursor::_show_arrow() {
  if (!arrow_) arrow_ = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
  if (!arrow_) {
    logger()->debug("no system arrow: {}", SDL_GetError());
    return;
  }
  SDL_SetCursor(arrow_);
  _shown = std::pair<std::string, int>{"arrow", 0};
  // Marks that no frame of ours is up, which stops _show from skipping the change back on the
  // strength of equal images.
  _shown_built_ = false;
  ++set_calls;
}

int GameCursor::_frame_index() const {
  if (frames.empty()) return 0;
  const double k = std::floor(_t * ANIM_FPS);
  if (!std::isfinite(k)) return 0;
  // The remainder is taken in doubles, so a long running time cannot overflow an int. Step 13 of
  // an 8-frame loop shows frame 5.
  return static_cast<int>(core::floor_mod(k, static_cast<double>(frames.size())));
}

// Answers the seconds until the picture changes by itself, or nothing when it would stay as it is.
std::optional<double> GameCursor::next_change() const {
  // A pointer that moves wakes the loop by itself, and the motes step on each of its
  // passes; at rest they step at least every TRAIL_STEP while they live, each step by the
  // time since the last, so that they fall, fade and twinkle as on any pass.
  std::optional<double> due;
  if (!motes.empty()) due = TRAIL_STEP;
  // The system's glint changes only while this client sets the cursor; a drawn one
  // wherever the pointer is drawn.
  const bool glint_shows = _here && (!hardware || _has_say());
  if (frames.size() < 2 || !glint_shows) return due;
  // The glint is due at the next frame whose image differs from the one up now: none
  // when every frame looks the same.
  const double now = std::floor(_t * ANIM_FPS);
  if (!std::isfinite(now)) return 0.0;
  const int k = _frame_index();
  int ahead = 1;
  const int n = static_cast<int>(frames.size());
  while (ahead < n && _same_image(k, k + ahead)) ++ahead;
  if (ahead == n) return due;
  // Take frames A A B B at step 4.5: k is 0 and frame 1 looks the same, so `ahead` becomes 2 and
  // the change falls at step 6, which is 1.5 steps away.
  const double next = (now + ahead) / ANIM_FPS;
  const double glint = std::isfinite(next) ? std::max(0.0, next - _t) : 0.0;
  return std::min(due.value_or(glint), glint);
}

bool GameCursor::_has_say() const {
  return app->focused || app->pointer_in;
}

// A missing or closed chat window counts as the mouse being here.
bool GameCursor::_mouse_here() const {
  const ChatWindowApi* chat = app->chat.get();
  if (!chat || !chat->is_open()) return true;
  return !chat->mouse_over();
}

std::array<std::uint8_t, 3> GameCursor::_mote_colour(core::Pcg64& rng) {
  // About 18 motes in 100 are a warm cream. The others are a pale blue scaled from one random
  // brightness: 225 gives (175, 202, 225).
  if (rng.random() < 0.18) return {255, 238, 196};
  const auto b = static_cast<int>(rng.integers(225, 255));
  return {static_cast<std::uint8_t>(std::floor(b * 0.78)), static_cast<std::uint8_t>(std::floor(b * 0.9)),
          static_cast<std::uint8_t>(b)};
}

// Each draw goes into its own named value, which fixes the order; C++ leaves the order of function
// arguments open, and a seeded generator would then give different motes.
void GameCursor::_emit(double gx, double gy, int n, std::pair<double, double> drift) {
  for (int i = 0; i < n; ++i) {
    const double ang = rng_.uniform(0.0, 6.283);
    const double spd = rng_.uniform(0.2, 1.0) * MOTE_SPEED;
    // Part of the pointer's velocity is subtracted so that motes lag behind it: moving right at
    // 100 pixels a second adds -18 to vx.
    const double vx = spd * std::cos(ang) * 0.6 - drift.first * 0.18;
    const double vy = spd * std::sin(ang) * 0.6 - drift.second * 0.18;
    const double x = gx + rng_.uniform(-SPAWN_SPREAD, SPAWN_SPREAD);
    const double y = gy + rng_.uniform(-SPAWN_SPREAD, SPAWN_SPREAD);
    const double life = rng_.uniform(MOTE_LIFE.first, MOTE_LIFE.second);
    const double size = rng_.uniform(MOTE_SIZE.first, MOTE_SIZE.second);
    const std::array<std::uint8_t, 3> col = _mote_colour(rng_);
    const double tw = rng_.uniform(0.0, 6.283);
    motes.emplace_back(x, y, vx, vy, life, size, col, tw);
  }
}

void GameCursor::update(double dt) {
  // A frame time the clock cannot give (not finite, negative) counts as no time at all.
  if (!std::isfinite(dt) || dt < 0.0) dt = 0.0;
  // 1-3: time, and the window the pointer is over.
  _t += dt;
  const bool here = _mouse_here();
  if (here != _here) {
    _here = here;
    if (hardware) {
      if (here) {
        _show(_frame_index());
      } else {
        _show_arrow();
      }
    } else if (!frames.empty()) {
      // In the drawn mode the system's cursor is visible over the chat window, where draw paints
      // nothing, and hidden again on return.
      set_shown(!here);
    }
  }
  // 4: the glint.
  if (here && hardware && frames.size() > 1 && _has_say()) _show(_frame_index());
  // 5: over the chat window motes only age.
  auto dead = [](const Mote& m) { return !(m.life > 0.0); };
  if (!here) {
    for (Mote& m : motes) m.life -= dt;
    std::erase_if(motes, dead);
    // `pos` is not updated on this path, so the first pass after the return measures the whole
    // distance from where the pointer left; the limit on motion motes bounds the burst.
    return;
  }
  // 6-7: travel, and the gem tip.
  const Point now = mouse();
  const double dx = static_cast<double>(now.x) - pos.x;
  const double dy = static_cast<double>(now.y) - pos.y;
  const double dist = std::sqrt(dx * dx + dy * dy);
  pos = now;
  // Subtracting the hot spot gives the image's top-left corner, and the gem's offset is counted
  // from there.
  const double gx = static_cast<double>(now.x) - hotspot.first + GEM_OFFSET.first;
  const double gy = static_cast<double>(now.y) - hotspot.second + GEM_OFFSET.second;
  // 8: emission.
  if (is_trail_pointer(pointer)) {
    if (dist > 0.5) {
      const double e = dist * EMIT_PER_PX;
      const double whole = std::floor(e);
      int n = static_cast<int>(std::min<double>(whole, MAX_MOTION_MOTES + 1));
      // The fraction becomes a chance, so slow movement still emits at the right average rate: 2.3
      // gives two motes, and a third about 3 times in 10.
      if (rng_.random() < e - whole) ++n;
      if (n != 0) {
        // The floor of a millisecond avoids dividing by zero when a pass took no measured time.
        const double step = std::max(dt, 0.001);
        _emit(gx, gy, std::min(n, MAX_MOTION_MOTES), {dx / step, dy / step});
      }
    }
    _idle_accum += dt * IDLE_EMIT_HZ;
    int idle = 0;
    while (_idle_accum >= 1.0 && idle < MAX_IDLE_MOTES) {
      _idle_accum -= 1.0;
      _emit(gx, gy, 1);
      ++idle;
    }
    // After a long pause the whole motes beyond the limit are dropped and the fraction is kept, so
    // a backlog does not spill into later passes.
    if (_idle_accum >= 1.0) _idle_accum = std::fmod(_idle_accum, 1.0);
  }
  // 9-10: the motes fall, slow and age.
  const double damp = std::max(0.0, 1.0 - MOTE_DRAG * dt);
  // Velocity is updated before position, so each move uses the new speed. Motes emitted in this
  // pass are already in the list and take the step too.
  for (Mote& m : motes) {
    m.life -= dt;
    m.vy += MOTE_GRAVITY * dt;
    m.vx *= damp;
    m.vy *= damp;
    m.x += m.vx * dt;
    m.y += m.vy * dt;
  }
  std::erase_if(motes, dead);
}

namespace {

// A mote's strength and side as it is drawn now; nothing when it is too faint to draw.
std::optional<std::pair<double, int>> mote_look(const Mote& m, double t) {
  // The share of life left runs from 1 down to 0 and governs both fading and shrinking: at 0.5, a
  // mote of size 8 is drawn 6 wide, with a strength of 0.375 times the twinkle and the gain.
  // drawn_area and draw both use this function, so the area matches what is painted.
  const double f = m.life / m.max_life;
  const double twinkle = 0.62 + 0.38 * std::sin(t * 11.0 + m.tw);
  const double a = std::min(1.0, (0.5 + 0.5 * f) * f * twinkle * MOTE_GAIN);
  if (!(a > 0.02)) return std::nullopt;
  return std::pair{a, std::max(1, static_cast<int>(std::floor(m.size * (0.5 + 0.5 * f))))};
}

}  // namespace

// Uses the same boxes and the same frame as draw, so a change to where draw paints has to be made
// here as well.
std::optional<SDL_Rect> GameCursor::drawn_area(const SDL_Surface* surface) const {
  SDL_Rect area{0, 0, 0, 0};
  if (!_here) return area;
  for (const Mote& m : motes) {
    const auto look = mote_look(m, _t);
    if (!look) continue;
    const int sz = look->second;
    area = gfx::rect_union(area, SDL_Rect{box_edge(m.x, sz), box_edge(m.y, sz), sz, sz});
  }
  if (!hardware && !frames.empty()) {
    const SDL_Surface* frame = frames[static_cast<std::size_t>(_frame_index())];
    area = gfx::rect_union(area, SDL_Rect{pos.x - hotspot.first, pos.y - hotspot.second, frame->w, frame->h});
  }
  return area;
}

SDL_Surface* GameCursor::_sized_dot(int size) {
  // The first request for a side inserts an empty entry, which is filled below; later requests
  // reuse it, so scaling happens once per side and not once per mote.
  gfx::Surface& dot = _sized_dots[size];
  if (!dot) {
    dot = gfx::scale_smooth(_dot.get(), {size, size});
    gfx::premultiply_and_dim(dot.get(), 255);
  }
  return dot.get();
}

void GameCursor::draw(SDL_Surface* surface) {
  if (!_here) return;
  for (const Mote& m : motes) {
    const auto look = mote_look(m, _t);
    if (!look) continue;
    const double a = look->first;
    const int sz = look->second;
    // The strength is applied to the colour because the motes are added to the picture: a channel
    // of 255 at strength 0.5 adds at most 127.
    auto tint = [a](std::uint8_t c) { return static_cast<std::uint8_t>(std::floor(c * a)); };
    gfx::add_onto_tinted(_sized_dot(sz), surface, box_edge(m.x, sz), box_edge(m.y, sz),
                         {tint(m.col[0]), tint(m.col[1]), tint(m.col[2]), 255});
  }
  if (hardware || frames.empty()) return;
  // Drawn after the motes so that the pointer lies on top of them.
  SDL_Surface* frame = frames[static_cast<std::size_t>(_frame_index())];
  gfx::blit_blend(frame, surface, pos.x - hotspot.first, pos.y - hotspot.second);
}

}  // namespace ks2::client::screens::gamecursor
