// The game cursor: one pointer for the whole run, over every screen, and the sparkle
// trail that the default gem pointer sheds.
//
// Normally the pointer is the operating system's cursor: each frame of the current
// pointer's animated cursor file becomes a colour cursor (built once per pointer kind and
// kept), and the glint cycle swaps them ANIM_FPS times a second, so the system moves the
// pointer at the mouse's own rate. Under a display driver without a real screen, when
// the system refuses the first cursor, or with KS2_SOFT_CURSOR=1, the pointer is drawn
// into every frame instead and the system cursor is hidden over the game window. Over
// the open chat window the system arrow shows and the game pointer stands still.
//
// The trail is drawn into the frame in both modes. Main thread only.
#pragma once

#include <SDL.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/shell/events.h"
#include "client/shell/services.h"
#include "core/random.h"

namespace ks2::client {
class App;
}

namespace ks2::client::screens::gamecursor {

// ---- Constants ---------------------------------------------------------------------------

inline constexpr std::string_view CURSOR_ANI = "system/mouse0.ani";
inline constexpr double ANIM_FPS = 12.0;

struct PointerFile {
  std::string_view kind;
  std::string_view file;
};
// Pointer kind to cursor file (under the art root). "pvp" and "attack" share a file but
// are two kinds, each with its own cursors.
inline constexpr std::array<PointerFile, 12> POINTERS{{
    {"default", CURSOR_ANI},
    {"talk", "system/mouse8.ani"},
    {"attack", "system/mouse3.ani"},
    {"skill", "system/mouse9.ani"},
    {"defend", "system/mouse10.ani"},
    {"capture", "system/mouse11.ani"},
    {"bag", "system/mouse7.ani"},
    {"party", "system/mouse2.ani"},
    {"give", "system/mouse4.ani"},
    {"trade", "system/mouse5.ani"},
    {"pvp", "system/mouse3.ani"},
    {"friend", "system/mouse6.ani"},
}};
// The file of a pointer kind; nothing for a kind not in POINTERS.
std::optional<std::string_view> pointer_file(std::string_view kind);

// The kinds that shed the trail.
inline constexpr std::array<std::string_view, 1> TRAIL_POINTERS{"default"};
inline constexpr double EMIT_PER_PX = 0.55;
inline constexpr double IDLE_EMIT_HZ = 11.0;
inline constexpr std::pair<double, double> MOTE_LIFE{0.6, 1.35};
inline constexpr double MOTE_GRAVITY = 50.0;
inline constexpr double MOTE_DRAG = 1.4;
inline constexpr double MOTE_SPEED = 40.0;
inline constexpr std::pair<double, double> MOTE_SIZE{3.5, 9.0};
inline constexpr double SPAWN_SPREAD = 7.0;
inline constexpr double MOTE_GAIN = 1.35;
inline constexpr std::pair<int, int> GEM_OFFSET{11, 15};
inline constexpr std::string_view SOFT_CURSOR_ENV = "KS2_SOFT_CURSOR";

// Side of the soft dot the motes are cut from.
inline constexpr int DOT_SIZE = 16;
// Most motes the motion makes in one frame.
inline constexpr int MAX_MOTION_MOTES = 6;
// How long the motes in the air wait for a pass at the longest: on every pass that comes
// they step, and with nothing else waking the loop (the pointer at rest) 20 times a
// second, a step waiting for the screen's own wake when that comes within POINTER_LATE.
// At rest a mote falls a pixel or two a step and twinkles under twice a second, which
// that shows as smoothly as every pass would, at a third of the passes.
inline constexpr double TRAIL_STEP = 1.0 / 20.0;
// Most idle motes one frame makes. A frame that would make more is a stall of several
// seconds: every mote it makes dies in that same frame, so the rest are not made.
inline constexpr int MAX_IDLE_MOTES = 64;

// ---- The trail's parts ----------------------------------------------------------------------

// One mote of the trail; max_life is the life at birth.
struct Mote {
  Mote(double x, double y, double vx, double vy, double life, double size, std::array<std::uint8_t, 3> col,
       double tw)
      : x(x), y(y), vx(vx), vy(vy), life(life), max_life(life), size(size), col(col), tw(tw) {}
  double x, y;    // centre, pixels of the window's frame
  double vx, vy;  // pixels per second (down is positive)
  double life;    // seconds left
  double max_life;
  double size;  // diameter at birth, pixels
  std::array<std::uint8_t, 3> col;
  double tw;  // twinkle phase, radians
};

// A size x size soft white dot: every channel and alpha (1 - r)^1.8 x 255, cut, where r
// is the distance from the centre in half-sides.
gfx::Surface _soft_dot(int size);

// ---- Choosing the mode ------------------------------------------------------------------------

// Whether the pointer should be the operating system's cursor: not when `soft_env`
// (the KS2_SOFT_CURSOR value) is "1" once blanks are trimmed, not under the "dummy" or
// "offscreen" driver, and not when there is no video driver (nothing).
bool hardware_wanted(std::optional<std::string_view> soft_env, std::optional<std::string_view> driver);
// hardware_wanted with the environment and SDL's current video driver.
bool _hardware_wanted();
// How much the system stretches a window that is not DPI-aware: max(1, dpi / 96); 1.0
// for a DPI of 0.
double dpi_scale(unsigned dpi);
// The display scale of `window`'s monitor (Windows; 1.0 elsewhere and on any failure).
double _os_scale(SDL_Window* window);
// The size of a w x h cursor frame at `scale`: each side to the nearest whole number,
// halves to even, at least 1; the frame's own size at exactly 1.0.
gfx::Size cursor_size(gfx::Size frame, double scale);
// The hotspot at `scale`: each coordinate times the scale, cut toward zero.
std::pair<int, int> cursor_hotspot(std::pair<int, int> hotspot, double scale);

// ---- The cursor ------------------------------------------------------------------------------------

// What the cursor reads of its surroundings besides the application object; the
// defaults read SDL's pointer position and use the program's shared generator.
struct CursorHooks {
  std::function<Point()> mouse_position;  // the pointer in window pixels
  core::Pcg64* rng = nullptr;
};

class GameCursor final : public GameCursorApi {
 public:
  explicit GameCursor(App& app, CursorHooks hooks = {});
  ~GameCursor() override;
  GameCursor(const GameCursor&) = delete;
  GameCursor& operator=(const GameCursor&) = delete;

  // Makes `kind` the pointer when it is in POINTERS and its file loads with at least one
  // frame; otherwise nothing changes. Cheap when `kind` is the current pointer.
  void set_pointer(std::string_view kind) override;
  // The pass's step: the glint cycle, the operating-system cursor over either window,
  // and the trail.
  void update(double dt) override;
  // The trail, then (when the pointer is not the system's) the pointer, onto the
  // window's frame; nothing while the pointer is over the chat window.
  void draw(SDL_Surface* surface) override;
  // The motes' boxes and the drawn pointer's, together.
  std::optional<SDL_Rect> drawn_area(const SDL_Surface* surface) const override;
  // While motes live, TRAIL_STEP at the longest (a pointer that moves wakes the loop by
  // itself); the glint's next frame that looks different, while it shows (the system's
  // cursor while this client has a say); else nothing.
  std::optional<double> next_change() const override;

  // The colour cursors of the current frames, built for `kind` once and kept.
  const std::vector<SDL_Cursor*>& _cursors_for(const std::string& kind);
  // Puts frame `k` of the current pointer up as the system cursor (nothing when the frame
  // up looks the same); false when refused.
  bool _show(int k);
  // Whether frames `a` and `b` of the current pointer (each modulo the count) hold the
  // same pixels.
  bool _same_image(int a, int b) const;
  // Puts up the system's arrow.
  void _show_arrow();
  // The glint frame for the time so far (0 without frames).
  int _frame_index() const;
  // Whether this client sets the cursor now: the game window has the focus or the pointer.
  bool _has_say() const;
  // Whether the pointer is over the game window rather than the open chat window.
  bool _mouse_here() const;
  // `n` new motes around the gem tip, thrown back against `drift` (pixels per second).
  void _emit(double gx, double gy, int n, std::pair<double, double> drift = {0.0, 0.0});
  // The colour of a new mote: now and then warm, mostly a blue-white.
  static std::array<std::uint8_t, 3> _mote_colour(core::Pcg64& rng);

  App* app;
  std::string pointer = "default";
  std::vector<SDL_Surface*> frames;  // the asset store's, never drawn into
  std::pair<int, int> hotspot{0, 0};
  gfx::Surface _dot;
  // The dot scaled to each size a mote has taken, with its colour weighted by its alpha.
  std::map<int, gfx::Surface> _sized_dots;
  SDL_Surface* _sized_dot(int size);
  std::vector<Mote> motes;
  Point pos;
  double _t = 0.0;
  double _idle_accum = 0.0;
  std::map<std::string, std::vector<SDL_Cursor*>> _os_cursors;
  std::optional<std::pair<std::string, int>> _shown;
  int set_calls = 0;
  bool _shown_built_ = false;  // `_shown` is one of the pointer's own cursors, not the arrow
  double _scale = 1.0;
  bool hardware = false;
  bool _here = true;

 private:
  Point mouse() const;
  // The (frames, hotspot) of a pointer file; nothing when it does not load.
  std::optional<std::pair<std::vector<SDL_Surface*>, std::pair<int, int>>> load(std::string_view file) const;
  void set_shown(bool on) const;

  CursorHooks hooks_;
  core::Pcg64& rng_;
  SDL_Cursor* arrow_ = nullptr;
};

}  // namespace ks2::client::screens::gamecursor
