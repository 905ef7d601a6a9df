/*
 * Keeps built windows in a map by key and the open ones in a back-to-front list of keys, and
 * routes input, updates and drawing through that list. Opening builds a window if needed, puts its
 * key at the end and then moves modal windows behind it in the list, which is in front on screen.
 * Windows ask to leave by setting want_close, and a sweep after most mouse events and after each
 * update takes them off through the same exit as a direct close. Window hooks may change the list
 * in the middle of a walk, so walks that call them use a copy and look each key up again.
 */
#include "client/ui/manager.h"

#include <algorithm>
#include <utility>

#include "client/shell/reach.h"

namespace ks2::client::ui {

namespace {

bool is_button(const Event& e) {
  return e.type == EventType::MOUSEBUTTONDOWN || e.type == EventType::MOUSEBUTTONUP;
}

bool contains(const std::vector<std::string>& v, std::string_view key) {
  return std::find(v.begin(), v.end(), key) != v.end();
}

void play(App& app, std::string_view name) {
  // Without an audio object the effect is skipped.
  if (reach::audio(app)) reach::audio(app)->play_effect(name);
}

}  // namespace

WindowManager::WindowManager(App& app, Character character, screens::WorldScreenBase* world,
                             const WindowTypes& types)
    : app(app), character(std::move(character)), world(world), types_(types) {
  // Reads the mouse at each call, so the wheel and the hover card get the current position and not
  // that of an earlier event.
  pointer = [this] {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return reach::ui_pos(this->app, {x, y});
  };
}

Window* WindowManager::get(std::string_view key) {
  if (auto it = built_.find(key); it != built_.end()) return it->second.get();
  const WindowType* type = types_.find(key);
  if (!type) return nullptr;
  auto w = type->make(app, character);
  // The back pointer is set after make returns, so it is not yet there while the window is being
  // constructed.
  w->manager = this;
  Window* raw = w.get();
  built_.emplace(std::string(key), std::move(w));
  return raw;
}

// Looks up without building. Keys enter order_ only after get() has built their window, and
// nothing is removed from built_, so a key taken from order_ finds its window.
Window* WindowManager::_open_window(const std::string& key) const {
  auto it = built_.find(key);
  return it == built_.end() ? nullptr : it->second.get();
}

std::set<std::int64_t> WindowManager::staged_slots() const {
  std::set<std::int64_t> out;
  for (const std::string& key : order_)
    if (const Window* w = _open_window(key)) out.merge(w->staged_slots());
  return out;
}

bool WindowManager::is_open(std::string_view key) const {
  return contains(order_, key);
}

std::optional<std::string> WindowManager::modal() const {
  for (auto it = order_.rbegin(); it != order_.rend(); ++it)
    if (_open_window(*it)->traits().modal) return *it;
  return std::nullopt;
}

bool WindowManager::covers(Point pos) const {
  return std::any_of(order_.begin(), order_.end(),
                     [&](const std::string& k) { return _open_window(k)->covers(pos); });
}

bool WindowManager::wants_keys() const {
  return std::any_of(order_.begin(), order_.end(),
                     [&](const std::string& k) { return _open_window(k)->wants_keys(); });
}

void WindowManager::blur() {
  for (const auto& k : std::vector<std::string>(order_))
    if (Window* w = _open_window(k)) w->blur();
}

void WindowManager::open(std::string_view key_view) {
  // Resolved before the stack is touched, so an unknown key changes nothing and plays no sound.
  Window* w = get(key_view);
  if (!w) return;
  const std::string key(key_view);
  if (auto it = std::find(order_.begin(), order_.end(), key); it != order_.end()) {
    order_.erase(it);
  } else {
    play(app, "Button01");
  }
  order_.push_back(key);
  _float_modals();
  // A close request left from earlier would make the next _reap take the window straight off
  // again.
  w->want_close = false;
  w->take_frame();
  if (w->traits().modal) _interrupt_drags();
  // Runs last, with the window already in its place, so a window the hook opens lands above this
  // one unless this one alone is modal.
  w->on_open();
}

void WindowManager::raise(std::string_view key) {
  const auto it = std::find(order_.begin(), order_.end(), key);
  if (it == order_.end()) return;
  std::string moved = *it;
  order_.erase(it);
  order_.push_back(std::move(moved));
  _float_modals();
}

void WindowManager::_interrupt_drags() {
  for (const auto& k : std::vector<std::string>(order_)) {
    Window* w = _open_window(k);
    // Modal windows are passed over, so the one that has just opened is not disturbed.
    if (!w || w->traits().modal) continue;
    w->let_go();
    if (auto* source = dynamic_cast<DragSource*>(w); source && source->carrying()) source->cancel_carry();
  }
}

void WindowManager::_drop(std::string key) {
  // A close hook may already have closed this window (or another one in a loop's copy
  // of the stack): a key that is no longer open is left alone, so no hook runs twice.
  auto it = std::find(order_.begin(), order_.end(), key);
  if (it == order_.end()) return;
  // The key leaves the stack before on_close runs, so a hook that closes the same window again
  // finds it already gone.
  order_.erase(it);
  if (Window* w = _open_window(key)) {
    w->on_close();
    w->let_go_frame();
    w->tooltip.reset();  // its card is of what the pointer was over then: none on its return
  }
  play(app, "Button03");
}

void WindowManager::close(std::string_view key) {
  if (is_open(key)) _drop(std::string(key));
}

void WindowManager::toggle(std::string_view key) {
  if (is_open(key)) {
    close(key);
  } else {
    open(key);
  }
}

bool WindowManager::close_top() {
  if (order_.empty()) return false;
  _drop(order_.back());
  return true;
}

void WindowManager::close_all() {
  // Only windows open at the start are closed; one that an on_close hook opens stays.
  for (const auto& k : std::vector<std::string>(order_)) _drop(k);
}

// Keeps the relative order within each group: with only B modal, [A, B, C] becomes [A, C, B].
void WindowManager::_float_modals() {
  std::vector<std::string> rest, modals;
  for (auto& k : order_) (_open_window(k)->traits().modal ? modals : rest).push_back(k);
  if (modals.empty()) return;
  rest.insert(rest.end(), modals.begin(), modals.end());
  order_ = std::move(rest);
}

void WindowManager::_reap() {
  for (const auto& k : std::vector<std::string>(order_)) {
    Window* w = _open_window(k);
    if (!w || !w->want_close || !is_open(k)) continue;
    // Cleared before the drop, so the request is used once and does not outlast this closing.
    w->want_close = false;
    _drop(k);
  }
}

// Gives false when nothing is carried, or when the release is over no window or over the source
// itself; the release then goes through the ordinary routing, where the source can handle it.
bool WindowManager::_cross_drop(Point pos) {
  DragSource* source = nullptr;
  Window* source_window = nullptr;
  for (const auto& k : order_) {
    Window* w = _open_window(k);
    auto* s = dynamic_cast<DragSource*>(w);
    if (s && s->carrying()) {
      source = s;
      source_window = w;
      break;
    }
  }
  if (!source) return false;
  Window* target = nullptr;
  // Only the frontmost window under the pointer counts: a drop target hidden behind another window
  // does not receive the item.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    Window* w = _open_window(*it);
    if (w->covers(pos)) {
      target = w;
      break;
    }
  }
  if (!target || target == source_window) return false;
  // The payload is read before cancel_carry ends the carry, and the source has let go before the
  // target's accept_drop runs.
  const auto payload = source->carrying();
  source->cancel_carry();
  auto* drop = dynamic_cast<DropTarget*>(target);
  if (!drop || !payload) return true;  // a window that takes no drops swallows it
  drop->accept_drop(*payload, target->local(pos));
  return true;
}

bool WindowManager::handle_event(const Event& event) {
  if (order_.empty()) return false;
  if (event.type == EventType::KEYDOWN) {
    for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
      Window* w = _open_window(*it);
      // A key press returns without a sweep, so a window that asks to close from it goes at the
      // next _reap, at the latest in update.
      if (w->wants_keys()) return w->handle_event(event);
    }
    return false;
  }
  if (event.type == EventType::MOUSEMOTION) {
    const auto stack = order_;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
      if (Window* w = _open_window(*it)) w->handle_event(event);
    _reap();
    return false;
  }
  const bool wheel = event.type == EventType::MOUSEWHEEL;
  // Tested before the wheel and the cross-window drop, so neither reaches a window behind the
  // modal one.
  if (const auto m = modal(); m && (is_button(event) || wheel)) {
    _open_window(*m)->handle_event(event);
    _reap();
    return true;
  }
  if (wheel) {
    const Point at = pointer();
    const auto stack = order_;
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
      Window* w = _open_window(*it);
      if (w && is_open(*it) && w->covers(at)) return w->handle_event(event);
    }
    return false;
  }
  const Point pos = event.pos.value_or(Point{});
  if (event.type == EventType::MOUSEBUTTONUP && event.button == 1 && _cross_drop(pos)) {
    _reap();
    return true;
  }
  if (!is_button(event)) return false;
  const auto before = order_;
  for (auto it = before.rbegin(); it != before.rend(); ++it) {
    Window* w = _open_window(*it);
    // An earlier handler in this walk may have declined the event yet closed a window further
    // back, hence the is_open test.
    if (!w || !is_open(*it) || !w->handle_event(event)) continue;
    // The raise is decided against the stack as it stood before the press: the window
    // that took it goes above every window that was open then, but stays below a window
    // that its own handler opened (a modal box, a sibling), which must not be hidden.
    const std::string& key = *it;
    if (event.type == EventType::MOUSEBUTTONDOWN && key != before.back() && is_open(key)) {
      order_.erase(std::find(order_.begin(), order_.end(), key));
      // With [A, B, C] open, a press taken by A that opens D gives [A, B, C, D]; A is removed and
      // put back before D, giving [B, C, A, D]. With no new window the search ends at end() and A
      // goes to the front.
      auto first_new = std::find_if(order_.begin(), order_.end(),
                                    [&](const std::string& k) { return !contains(before, k); });
      order_.insert(first_new, key);
      _float_modals();
    }
    _reap();
    return true;
  }
  _reap();
  // Asked after the sweep, so a window that has just closed no longer shields the world from the
  // click.
  return covers(pos);
}

void WindowManager::update(double dt) {
  for (const auto& k : std::vector<std::string>(order_))
    if (Window* w = _open_window(k); w && is_open(k)) w->update(dt);
  _reap();
}

void WindowManager::_draw_windows(SDL_Surface* surface) {
  // Over a copy: a window's drawing must not open or close windows, but if one does the
  // walk stays sound.
  for (const auto& k : std::vector<std::string>(order_))
    if (Window* w = _open_window(k)) w->draw(surface);
}

void WindowManager::draw(SDL_Surface* surface) {
  _draw_windows(surface);
  draw_tip(surface);
}

void WindowManager::draw_tip(SDL_Surface* surface) {
  const auto stack = order_;
  for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
    Window* w = _open_window(*it);
    // The card comes from the frontmost window that has one, so a window without a card does not
    // hide that of a window behind it.
    if (w && w->tooltip) {
      w->tooltip->draw_at(surface, app, pointer());
      return;
    }
  }
}

}  // namespace ks2::client::ui
