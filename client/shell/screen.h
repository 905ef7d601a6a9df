// The screen: what the application shell drives on every pass. Exactly one screen is
// active at a time (the intro, the menu, the information pages, the server selection,
// the login screen, the character selection or the world); the shell hands it the
// pass's events, its update and its drawing.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/shell/events.h"

namespace ks2::client {
class App;
namespace ui {
class Toast;
}
}  // namespace ks2::client

namespace ks2::client::screens {

// Which of the client's screens an object is; the shell's drop rule, the window title
// and the audio layer tell them apart by it.
enum class ScreenKind { Other, Intro, Menu, Info, Server, Login, CharSelect, World };

// A key of what a drawing reads: the bytes of plain values appended, and text with its
// length. Two keys are the same exactly when the values written into them were.
struct LookKey {
  std::string out;
  template <typename T>
  LookKey& operator<<(const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    out.append(b, sizeof(T));
    return *this;
  }
  LookKey& operator<<(const std::string& s) {
    *this << s.size();
    out += s;
    return *this;
  }
};

// One part of an interface as a screen draws it: the area it may cover (interface pixels)
// and a key of everything its drawing reads.
struct UiPart {
  SDL_Rect area{};
  std::string key;
};
// A field whose next draw is its last one moved by `by` (the camera went the other way),
// but inside `areas` (where figures moved or stepped, in the field's pixels after the move;
// they may overlap and may be empty): what came into view is not among them.
struct FieldScroll {
  SDL_Point by{};
  std::vector<SDL_Rect> areas;
};

// The whole interface layer, the area of a part whose reach is not known.
inline constexpr SDL_Rect WHOLE_INTERFACE{0, 0, 800, 600};
// Where an interface drawn as `was` and one drawn as `now` differ: each part whose key
// changed, in its old and its new area (empty when none did). Nothing when the two do not
// hold as many parts (one came or went where the screen could not tell).
std::optional<std::vector<SDL_Rect>> changed_parts(const std::vector<UiPart>& was,
                                                   const std::vector<UiPart>& now);

// The base of every screen. It holds the application object, keeps the name of the
// control under the pointer and plays the shared hover chime; it owns nothing and draws
// nothing. Every hook does nothing here; a screen overrides what it uses and sets up its
// own state in on_enter, not in its constructor.
class Screen {
 public:
  // A screen that never chimes (the shell's stand-ins build these).
  Screen() = default;
  // Holds `app`, which outlives every screen; loads and plays nothing.
  explicit Screen(App& app) : app(&app) {}
  virtual ~Screen() = default;

  // The control under the pointer becomes `name` (nothing over empty space). Moving onto
  // a control other than the current one plays "ButtonHover" once; staying on it, or
  // leaving it for empty space, is silent.
  void set_hover(std::optional<std::string> name);

  // The application object (not owned); nothing for a screen made without one.
  App* app = nullptr;
  // The name of the control the pointer is over; nothing before the first set_hover and
  // while the pointer is over no control.
  std::optional<std::string> hover;

  virtual ScreenKind kind() const { return ScreenKind::Other; }
  // A layered screen draws the field at the window's own pixels (draw_field) and its
  // interface on the 800 x 600 layer (draw_ui); any other screen is interface alone and
  // draws the whole of it onto the layer (draw).
  virtual bool layered() const { return false; }

  // Called exactly once, when the screen takes over (an instant switch, or the start of
  // a transition towards it).
  virtual void on_enter() {}
  // Called once when another screen takes over from this one (by any road: a switch, a
  // transition, a lost connection), before the new screen's on_enter.
  virtual void on_leave() {}
  // One event: mouse positions in interface coordinates (800 x 600), everything else as
  // the window reported it.
  virtual void handle_event(const Event& event) {}
  // Seconds since the previous pass.
  virtual void update(double dt) {}
  // Whether this pass would draw exactly what the screen drew on its last pass (nothing
  // moved, nothing on its interface changed, no animation under way). A screen that can
  // tell says so and is then not drawn at all; the default, false, draws every pass (and
  // the shell still composes only frames whose pixels changed).
  virtual bool still() const { return false; }
  // Seconds from the last update until the screen's drawing may next change by itself
  // (an animation's next step, a timer running out): 0 when it may change on any pass,
  // nothing when only an event can change it. Until then, and while no event, no message
  // from the server and no switch comes, the shell neither updates nor draws the screen
  // (the time passed is handed to the next update whole) and sleeps when nothing else is
  // due. The default, 0, updates and draws the screen on every pass.
  virtual std::optional<double> next_change() const { return 0.0; }
  // A layered screen whose next draw differs from its last draw onto `surface` only in
  // parts of the field (an animation step) says where: the interface and the rest of the
  // field stay as that draw left them, and the areas may be empty. Nothing when it cannot
  // bound the change, when its last draw went elsewhere, or when it does not know: the
  // next draw is then whole.
  virtual std::optional<std::vector<SDL_Rect>> field_damage(const SDL_Surface* surface) {
    return std::nullopt;
  }
  // A layered screen whose next draw of the field is its last draw onto `surface` moved
  // by a scroll, but inside the areas it names (the interface aside, which field_damage
  // would name as it does for a field that stands). Nothing when the field did not move or
  // the screen cannot tell: field_damage is then asked.
  virtual std::optional<FieldScroll> field_scroll(const SDL_Surface* surface) { return std::nullopt; }
  // Draws the field again inside `areas` only, every pixel inside them anew (nothing is
  // blended over what they held), onto the surface that holds the screen's last draw or
  // onto the frame the shell composes from it (which holds the interface over that draw),
  // or onto the shell's own copy of the field that lags behind that frame only inside
  // areas it adds to those field_damage named; the interface is not drawn. The next
  // field_damage is asked about that surface.
  virtual void draw_field_areas(SDL_Surface* surface, const std::vector<SDL_Rect>& areas) {}
  // Whether the interface may change on a pass whose field change field_damage bounds (an
  // interface with animations of its own): the shell then draws the interface again on
  // such a pass and composes it again where it came out otherwise. False: field_damage
  // answers for the interface too.
  virtual bool interface_beside_damage() const { return false; }
  // Whether draw_field_areas, on a pass whose field_damage named areas, draws the field
  // inside any areas of that surface, not only those (the whole of this frame's field is
  // at hand): the shell then draws it straight onto the frame under an interface that
  // moves beside it, once, after the interface, inside the field's areas and the
  // interface's changed parts together.
  virtual bool field_in_any_area() const { return false; }
  // On such a pass, where the next draw_ui differs from the last one (interface pixels;
  // the areas may overlap, and may be empty): the shell then clears and draws the
  // interface again inside those areas only, each clipped to itself, and compares and
  // composes it only there. Nothing when the screen cannot bound the change: the
  // interface is drawn and compared whole.
  virtual std::optional<std::vector<SDL_Rect>> ui_damage() { return std::nullopt; }
  // The shell's drawing of one pass begins and ends (still, field_damage and the draws
  // come between): nothing the screen draws from changes in between, so what those ask
  // of it may be worked out once a pass.
  virtual void pass_begins() {}
  virtual void pass_ends() {}
  // The 800 x 600 interface layer (per-pixel alpha, cleared to transparent).
  virtual void draw(SDL_Surface* surface) {}
  // The field at native pixels, onto a surface of the window's size.
  virtual void draw_field(SDL_Surface* surface) {}
  // The interface over the field, onto the 800 x 600 layer.
  virtual void draw_ui(SDL_Surface* surface) {}
};

// The character a world screen plays: the first fields of a roster entry.
struct PlayCharacter {
  std::int64_t id = 0;
  std::string name;
  int cls = 0;
  int gender = 0;
  int level = 1;
  int reborn = 0;
  friend bool operator==(const PlayCharacter&, const PlayCharacter&) = default;
};

// A saved place: the zone's name and the spawn point, both nothing for the start zone's
// default spawn.
struct Place {
  std::optional<std::string> zone_name;
  std::optional<std::pair<double, double>> spawn;
};

// What the shell asks of the world screen besides the screen hooks.
class WorldScreenBase : public Screen {
 public:
  using Screen::Screen;
  ScreenKind kind() const override { return ScreenKind::World; }
  bool layered() const override { return true; }
  // draw_field, then draw_ui, onto the same surface.
  void draw(SDL_Surface* surface) override {
    draw_field(surface);
    draw_ui(surface);
  }

  // The character played (the window title shows its name and id).
  virtual const PlayCharacter& character() const = 0;
  // Reports the character's zone and position to the server; `force` reports even when
  // nothing moved since the last report.
  virtual void save_location(bool force) = 0;
  // The world's notice box, where windows and flows show their one-line results (through
  // their manager's `world`); nothing for a world that has none.
  virtual ui::Toast* toast() { return nullptr; }
};

}  // namespace ks2::client::screens
