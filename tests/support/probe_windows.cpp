/*
 * Builds the recording windows, their registry and the input events that window manager tests feed
 * in. Each window made through one registry writes to the same ProbeLog, so the log shows the
 * order of calls across windows as well as within one. Tests steer a window through its public
 * knobs and hooks, then read back the log and the window's own records.
 */
#include "tests/support/probe_windows.h"

#include <algorithm>
#include <map>

namespace ks2::test {

namespace {

std::string kind(EventType t) {
  switch (t) {
    case EventType::MOUSEBUTTONDOWN:
      return "down";
    case EventType::MOUSEBUTTONUP:
      return "up";
    case EventType::MOUSEMOTION:
      return "motion";
    case EventType::MOUSEWHEEL:
      return "wheel";
    case EventType::KEYDOWN:
      return "key";
    default:
      return "other";
  }
}

// `T` picks the window class the factory makes. The factory holds its own copy of the traits and a
// share of the log, so it can run long after this call has returned.
template <class T>
client::ui::WindowType entry(std::string_view key, WindowTraits traits, std::shared_ptr<ProbeLog> log) {
  client::ui::WindowType t;
  t.key = key;
  t.class_name = "ProbeWindow";
  t.modal = traits.modal;
  t.closable = traits.closable;
  t.make = [traits, log](client::App& app,
                         const client::ui::Character& c) -> std::unique_ptr<client::ui::Window> {
    auto w = std::make_unique<T>(app, c, traits, log);
    // build runs on the finished object, outside the constructor, where virtual calls already
    // reach the overrides of `T`.
    w->build();
    return w;
  };
  return t;
}

}  // namespace

std::size_t ProbeLog::count(const std::string& call) const {
  return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
}

ProbeWindow::ProbeWindow(client::App& app, const client::ui::Character& character, WindowTraits traits,
                         std::shared_ptr<ProbeLog> log)
    : Window(app, character), traits_(traits), log_(std::move(log)) {}

void ProbeWindow::on_open() {
  log_->calls.push_back("open:" + std::string(key()));
}

void ProbeWindow::on_close() {
  // Logged before the hook runs, so whatever the hook causes appears after this window's own close
  // entry.
  log_->calls.push_back("close:" + std::string(key()));
  if (close_hook) close_hook();
}

void ProbeWindow::update(double) {
  log_->calls.push_back("update:" + std::string(key()));
}

// Every event is recorded, whether or not it is then consumed. Only left and right presses can be
// consumed; releases, motion and the wheel always answer false.
bool ProbeWindow::content_event(const Event& event, Point pos) {
  content.emplace_back(event.type, pos);
  log_->calls.push_back("content:" + std::string(key()) + ":" + kind(event.type));
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == 1) {
    // The hook runs before consume_press is read, so it can still change the answer to this very
    // press.
    if (press_hook) press_hook();
    return consume_press;
  }
  if (event.type == EventType::MOUSEBUTTONDOWN && event.button == 3) return consume_right;
  return false;
}

bool ProbeWindow::content_key(const Event&) {
  ++key_events;
  log_->calls.push_back("key:" + std::string(key()));
  return consume_keys;
}

WindowTraits probe_traits(std::string_view key, Point pos, int frame, bool modal) {
  WindowTraits t;
  t.frame = frame;
  t.key = key;
  t.pos = pos;
  t.modal = modal;
  t.closable = !modal;
  // Only frame 0 is given a close box, a drag band and scroll arrows; other frames keep the
  // defaults of WindowTraits.
  if (frame == 0) {
    t.close = {216, 0, 24, 24};
    t.drag_h = 24;
    t.up = Rect{220, 40, 16, 16};
    t.down = Rect{220, 130, 16, 16};
  }
  return t;
}

const client::ui::WindowTypes& probe_types(std::shared_ptr<ProbeLog> log) {
  // One table per log (the tests keep their log for the manager's life).
  static std::map<ProbeLog*, std::unique_ptr<client::ui::WindowTypes>> tables;
  // The same log gets the same table back on a second call. Tables are never erased, so the
  // returned reference holds until the program's static objects are destroyed.
  auto& slot = tables[log.get()];
  if (slot) return *slot;
  slot = std::make_unique<client::ui::WindowTypes>(std::vector<client::ui::WindowType>{
      entry<ProbeWindow>("a", probe_traits("a", {40, 40}), log),
      entry<ProbeWindow>("b", probe_traits("b", {120, 100}), log),
      entry<ProbeWindow>("c", probe_traits("c", {200, 160}), log),
      entry<ProbeWindow>("modal", probe_traits("modal", {320, 250}, 1, true), log),
      entry<ProbeWindow>("modal2", probe_traits("modal2", {340, 270}, 1, true), log),
      entry<CarryWindow>("src", probe_traits("src", {20, 300}), log),
      entry<DropWindow>("dst", probe_traits("dst", {400, 300}), log),
      entry<ProbeWindow>("inert", probe_traits("inert", {400, 60}), log),
      entry<ProbeWindow>(LONG_KEY, probe_traits(LONG_KEY, {520, 380}), log),
  });
  return *slot;
}

Event press(Point pos, int button) {
  Event e;
  e.type = EventType::MOUSEBUTTONDOWN;
  e.pos = pos;
  e.button = button;
  return e;
}

Event release(Point pos, int button) {
  // Starts from a press so that both events agree on position and button; only the type changes.
  Event e = press(pos, button);
  e.type = EventType::MOUSEBUTTONUP;
  return e;
}

Event motion(Point pos) {
  Event e;
  e.type = EventType::MOUSEMOTION;
  e.pos = pos;
  return e;
}

Event wheel(int y) {
  Event e;
  e.type = EventType::MOUSEWHEEL;
  e.wheel = {0, y};
  return e;
}

Event key(std::int32_t code) {
  Event e;
  e.type = EventType::KEYDOWN;
  e.key = code;
  return e;
}

}  // namespace ks2::test
