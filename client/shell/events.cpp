/*
 * Turns SDL's queue into the client's own event records and adds the repeats of a held key. The
 * pump drains the queue into a batch, converts the entries one at a time in order, and looks one
 * entry ahead to join a key press with its text. The held press is the only state kept between
 * calls, so the same pump has to be used on every pass for repeats to come.
 */
#include "client/shell/events.h"

namespace ks2::client {

namespace {

std::optional<EventType> window_type(Uint8 sub) {
  switch (sub) {
    case SDL_WINDOWEVENT_SHOWN:
      return EventType::WINDOWSHOWN;
    case SDL_WINDOWEVENT_HIDDEN:
      return EventType::WINDOWHIDDEN;
    case SDL_WINDOWEVENT_EXPOSED:
      return EventType::WINDOWEXPOSED;
    case SDL_WINDOWEVENT_MOVED:
      return EventType::WINDOWMOVED;
    case SDL_WINDOWEVENT_RESIZED:
      return EventType::WINDOWRESIZED;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      return EventType::WINDOWSIZECHANGED;
    case SDL_WINDOWEVENT_MINIMIZED:
      return EventType::WINDOWMINIMIZED;
    case SDL_WINDOWEVENT_MAXIMIZED:
      return EventType::WINDOWMAXIMIZED;
    case SDL_WINDOWEVENT_RESTORED:
      return EventType::WINDOWRESTORED;
    case SDL_WINDOWEVENT_ENTER:
      return EventType::WINDOWENTER;
    case SDL_WINDOWEVENT_LEAVE:
      return EventType::WINDOWLEAVE;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
      return EventType::WINDOWFOCUSGAINED;
    case SDL_WINDOWEVENT_FOCUS_LOST:
      return EventType::WINDOWFOCUSLOST;
    case SDL_WINDOWEVENT_CLOSE:
      return EventType::WINDOWCLOSE;
    default:
      return std::nullopt;
  }
}

// SDL numbers its windows from 1 and uses 0 for an event tied to no window, so 0 becomes an empty
// value here.
std::optional<std::uint32_t> window_of(Uint32 id) {
  if (id == 0) return std::nullopt;
  return id;
}

}  // namespace

std::optional<Event> from_sdl(const SDL_Event& e) {
  Event ev;
  switch (e.type) {
    case SDL_QUIT:
      ev.type = EventType::QUIT;
      return ev;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      // The pump drops repeats before it gets here, because it must swallow their text too; this
      // check covers a direct caller.
      if (e.type == SDL_KEYDOWN && e.key.repeat) return std::nullopt;
      ev.type = e.type == SDL_KEYDOWN ? EventType::KEYDOWN : EventType::KEYUP;
      ev.key = e.key.keysym.sym;
      ev.mod = e.key.keysym.mod;
      ev.scancode = e.key.keysym.scancode;
      ev.window = window_of(e.key.windowID);
      return ev;
    case SDL_TEXTINPUT:
      ev.type = EventType::TEXTINPUT;
      ev.text = e.text.text;
      ev.window = window_of(e.text.windowID);
      return ev;
    case SDL_TEXTEDITING:
      ev.type = EventType::TEXTEDITING;
      ev.text = e.edit.text;
      ev.window = window_of(e.edit.windowID);
      return ev;
    case SDL_MOUSEMOTION:
      ev.type = EventType::MOUSEMOTION;
      ev.pos = Point{e.motion.x, e.motion.y};
      ev.rel = Point{e.motion.xrel, e.motion.yrel};
      ev.buttons = e.motion.state;
      ev.window = window_of(e.motion.windowID);
      return ev;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      ev.type = e.type == SDL_MOUSEBUTTONDOWN ? EventType::MOUSEBUTTONDOWN : EventType::MOUSEBUTTONUP;
      ev.pos = Point{e.button.x, e.button.y};
      ev.button = e.button.button;
      ev.window = window_of(e.button.windowID);
      return ev;
    case SDL_MOUSEWHEEL:
      ev.type = EventType::MOUSEWHEEL;
      ev.wheel = Point{e.wheel.x, e.wheel.y};
      ev.wheel_flipped = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED;
      ev.window = window_of(e.wheel.windowID);
      return ev;
    case SDL_WINDOWEVENT:
      if (auto t = window_type(e.window.event)) {
        ev.type = *t;
        ev.window = window_of(e.window.windowID);
        return ev;
      }
      return std::nullopt;
    default:
      // An unlisted type is passed on as OTHER with its SDL number, so an event registered at run
      // time, such as LoopWaker's, still reaches the dispatcher.
      ev.sdl_type = e.type;
      return ev;
  }
}

std::vector<Event> EventPump::take(std::uint64_t now_ms) {
  std::vector<SDL_Event> batch;
  // The whole queue is taken before any conversion, since pairing needs the entry after a key
  // press.
  SDL_Event e;
  while (SDL_PollEvent(&e)) batch.push_back(e);
  return take(batch, now_ms);
}

std::vector<Event> EventPump::take(const std::vector<SDL_Event>& batch, std::uint64_t now_ms) {
  std::vector<Event> out;
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const SDL_Event& e = batch[i];
    // Only the very next entry counts as the key's text, and only when it names the same window.
    const bool text_follows = i + 1 < batch.size() && batch[i + 1].type == SDL_TEXTINPUT &&
                              batch[i + 1].text.windowID == (e.type == SDL_KEYDOWN ? e.key.windowID : 0);
    if (e.type == SDL_KEYDOWN && e.key.repeat) {
      // SDL's own repeat, and the text it typed: the client repeats keys itself.
      if (text_follows) ++i;
      continue;
    }
    std::optional<Event> ev = from_sdl(e);
    if (!ev) continue;
    switch (ev->type) {
      case EventType::KEYDOWN:
        if (text_follows) ev->unicode = batch[i + 1].text.text;
        // Stored after the text is set, so each repeat carries it. A newer press replaces the held
        // one; a press without a scancode never starts repeating.
        if (ev->scancode != 0) repeat_ = Held{*ev, now_ms + REPEAT_DELAY_MS};
        break;
      case EventType::KEYUP:
        // Releasing some other key leaves the repeat running.
        if (repeat_ && repeat_->press.key == ev->key) repeat_.reset();
        break;
      case EventType::WINDOWFOCUSGAINED:
      case EventType::WINDOWFOCUSLOST:
        repeat_.reset();
        break;
      default:
        break;
    }
    out.push_back(std::move(*ev));
  }
  // Checked after the batch, so a release or focus change in it has already cancelled the repeat.
  if (repeat_ && now_ms >= repeat_->due) {
    out.push_back(repeat_->press);
    // One repeat a pass: after a stall the next comes an interval later, not in a burst.
    const std::uint64_t next = repeat_->due + REPEAT_INTERVAL_MS;
    // With a repeat due at 1400, a pass at 1410 sets the next to 1435, keeping the pace; a pass at
    // 1500 finds 1435 already past and sets 1535.
    repeat_->due = next > now_ms ? next : now_ms + REPEAT_INTERVAL_MS;
  }
  return out;
}

}  // namespace ks2::client
