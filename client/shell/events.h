// The client's events: one record per operating-system event, as the shell hands them to
// its dispatcher and on to the screens.
//
// SDL reports a key press and the text it types as two events (SDL_KEYDOWN, then
// SDL_TEXTINPUT). The pump pairs them: the key press carries the text it typed in
// `unicode`, and the text event follows it as its own record, so the dispatcher can tell
// a key's own text from text that came without a key (an input method). Key repeat is
// the client's own: SDL's repeats (and the text they type) are dropped, and the key last
// pressed, while it is held, repeats its press after REPEAT_DELAY_MS and then every
// REPEAT_INTERVAL_MS, each repeat carrying the press's text (a repeat has no text event
// of its own). Releasing that key, or a focus change, ends the repeats.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ks2::client {

enum class EventType {
  OTHER,
  QUIT,
  KEYDOWN,
  KEYUP,
  TEXTINPUT,
  TEXTEDITING,
  MOUSEMOTION,
  MOUSEBUTTONDOWN,
  MOUSEBUTTONUP,
  MOUSEWHEEL,
  WINDOWSHOWN,
  WINDOWHIDDEN,
  WINDOWEXPOSED,
  WINDOWMOVED,
  WINDOWRESIZED,
  WINDOWSIZECHANGED,
  WINDOWMINIMIZED,
  WINDOWMAXIMIZED,
  WINDOWRESTORED,
  WINDOWENTER,
  WINDOWLEAVE,
  WINDOWFOCUSGAINED,
  WINDOWFOCUSLOST,
  WINDOWCLOSE,
};

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Key codes are SDL's (SDLK_*); K_UNKNOWN is 0.
inline constexpr std::int32_t K_UNKNOWN = SDLK_UNKNOWN;

struct Event {
  EventType type = EventType::OTHER;
  // Key events.
  std::int32_t key = 0;
  std::uint16_t mod = 0;
  std::string unicode;  // the text the key press typed; empty when none
  std::int32_t scancode = 0;
  bool ime = false;  // a key press made from text that came without one
  // Text events.
  std::string text;
  // The window the event belongs to (SDL's window id), when it names one.
  std::optional<std::uint32_t> window;
  // Mouse events: position and motion (in window pixels as they come, in interface
  // pixels once the shell has converted them), the button and the wheel.
  std::optional<Point> pos;
  std::optional<Point> rel;
  int button = 0;
  std::uint32_t buttons = 0;  // buttons held during a motion
  Point wheel;
  bool wheel_flipped = false;  // the system reports the wheel turned round (SDL_MOUSEWHEEL_FLIPPED)
  // SDL's own type of an event of no type above.
  std::uint32_t sdl_type = 0;

  friend bool operator==(const Event&, const Event&) = default;
};

// The record of one SDL event; nothing for an event the client has no use for (SDL's
// key repeats, window events of no type above).
std::optional<Event> from_sdl(const SDL_Event& e);

// Takes SDL's queue and produces the client's events (see the top of this file).
class EventPump {
 public:
  static constexpr std::uint64_t REPEAT_DELAY_MS = 400;
  static constexpr std::uint64_t REPEAT_INTERVAL_MS = 35;

  // Every event waiting in SDL's queue, then the repeats of held keys due at `now_ms`
  // (any steadily rising millisecond count).
  std::vector<Event> take(std::uint64_t now_ms);
  // The same on events already taken from SDL (in queue order).
  std::vector<Event> take(const std::vector<SDL_Event>& batch, std::uint64_t now_ms);

 private:
  struct Held {
    Event press;
    std::uint64_t due = 0;
  };
  std::optional<Held> repeat_;
};

}  // namespace ks2::client
