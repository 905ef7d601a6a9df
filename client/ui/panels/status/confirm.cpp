// The yes/no box of the key "confirm": one question at a time with the callback that
// carries everything its action needs, an optional portrait beside the text, and the two
// words baked into the frame that light under the pointer or a held press.
#include <algorithm>
#include <ctime>
#include <exception>

#include "client/platform/crashlog.h"
#include "client/shell/reach.h"
#include "client/ui/panels/status/status.h"
#include "core/log.h"

namespace ks2::client::ui::panels {

namespace {

std::shared_ptr<spdlog::logger> log() {
  static auto l = core::log::get("ks2.confirm");
  return l;
}

}  // namespace

void ConfirmWindow::setup() {
  _lines.clear();
  _on_confirm = nullptr;
  _portrait.reset();
  hot.reset();
  pressed.reset();
  wrap_width = TEXT_W;
}

std::pair<int, int> ConfirmWindow::portrait_size(int w, int h) {
  const double high = std::max(1, h);
  const int wide = std::max(1, static_cast<int>(static_cast<double>(w) * PORTRAIT_H / high));
  if (wide <= PORTRAIT_MAX_W) return {wide, PORTRAIT_H};
  // A wide portrait is fitted to the widest it may be, its aspect kept.
  const double across = std::max(1, w);
  return {PORTRAIT_MAX_W, std::max(1, static_cast<int>(static_cast<double>(h) * PORTRAIT_MAX_W / across))};
}

void ConfirmWindow::ask(std::string_view prompt, std::function<void()> on_confirm, SDL_Surface* portrait) {
  _portrait.reset();
  wrap_width = TEXT_W;
  if (portrait && portrait->w > 0 && portrait->h > 0) {
    const auto [w, h] = portrait_size(portrait->w, portrait->h);
    _portrait = gfx::scale_smooth(portrait, {w, h});
    wrap_width = TEXT_W - w - PORTRAIT_GAP;
  }
  _lines = text::wrap(prompt, wrap_width, text::SIZE_BODY);
  _on_confirm = std::move(on_confirm);
  hot.reset();
  pressed.reset();
}

void ConfirmWindow::on_close() {
  _on_confirm = nullptr;
}

Rect ConfirmWindow::_rect(std::string_view name) {
  const Rect r = name == "confirm" ? CONFIRM : CANCEL;
  return {r.x - PAD, r.y - PAD, r.w + 2 * PAD, r.h + 2 * PAD};
}

std::optional<std::string> ConfirmWindow::_hit(Point pos) const {
  for (const std::string_view name : {"confirm", "cancel"}) {
    if (_rect(name).contains(pos)) return std::string(name);
  }
  return std::nullopt;
}

bool ConfirmWindow::content_event(const Event& event, Point pos) {
  if (event.type == EventType::MOUSEMOTION) {
    hot = _hit(pos);
    return false;
  }
  if (event.button != 1) return false;
  if (event.type == EventType::MOUSEBUTTONDOWN) {
    pressed = _hit(pos);
    return true;
  }
  if (event.type != EventType::MOUSEBUTTONUP) return false;
  const std::optional<std::string> name = std::exchange(pressed, std::nullopt);
  if (!name || _hit(pos) != name) return false;
  // The box is closed and lets go of the callback before the callback runs: a callback
  // that asks again through this box keeps it up with the new question.
  std::function<void()> action = *name == "confirm" ? std::move(_on_confirm) : nullptr;
  _on_confirm = nullptr;
  want_close = true;
  if (reach::audio(app)) reach::audio(app)->play_effect("Button01");
  if (action) {
    try {
      action();
    } catch (...) {
      // The action failed; the box is already on its way off. The failure is written to
      // the crash log and the game goes on.
      const std::exception_ptr error = std::current_exception();
      log()->error("the confirmed action failed: {}", crashlog::describe(error));
      try {
        crashlog::append(crashlog::path(), crashlog::block(error, {}, std::time(nullptr)));
      } catch (const std::exception& e) {
        log()->error("the crash log could not be written: {}", e.what());
      }
    }
  }
  return true;
}

std::vector<Point> ConfirmWindow::line_origins() const {
  int left = 0;
  int span = rect.w;
  if (_portrait) {
    left = PORTRAIT_X + _portrait.get()->w + PORTRAIT_GAP;
    span = rect.w - left - PORTRAIT_X;
  }
  std::vector<Point> out;
  int y = TEXT_TOP;
  for (const std::string& line : _lines) {
    out.push_back({left + core::floor_div(span - text::text_width(line, text::SIZE_BODY, true), 2), y});
    y += LINE_H;
  }
  return out;
}

void ConfirmWindow::draw_content(SDL_Surface* surface) {
  if (_portrait) {
    SDL_Rect at{rect.x + PORTRAIT_X, rect.y + TEXT_TOP - 12, 0, 0};
    SDL_BlitSurface(_portrait.get(), nullptr, surface, &at);
  }
  const std::vector<Point> origins = line_origins();
  for (std::size_t i = 0; i < _lines.size(); ++i) {
    // The lines came through the language lookup when they were wrapped.
    text::blit(surface, rect.x + origins[i].x, rect.y + origins[i].y, _lines[i], text::WHITE, text::SIZE_BODY,
               false, true);
  }
  for (const std::string_view name : {"confirm", "cancel"}) {
    if (pressed == name || (!pressed && hot == name)) {
      const Rect r = _rect(name);
      _brighten(surface, rect_at(r.x, r.y, r.w, r.h));
    }
  }
}

}  // namespace ks2::client::ui::panels
