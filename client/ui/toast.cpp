#include "client/ui/toast.h"

#include <algorithm>
#include <utility>

namespace ks2::client::ui {

namespace {
constexpr int PAD_X = 16;
constexpr int PAD_Y = 8;
constexpr int CENTRE_Y = 300;
constexpr int LEFT_X = 16;
}  // namespace

Toast::Toast(bool front) : front_(front) {}

void Toast::show(std::string line, std::optional<double> seconds, gfx::Rgba ink, std::string align) {
  line_ = std::move(line);
  held_ = !seconds.has_value();
  left_ = seconds ? std::optional<double>(std::max(0.0, *seconds)) : std::nullopt;
  ink_ = ink;
  align_ = std::move(align);
}

void Toast::hide() {
  line_.clear();
  held_ = false;
  left_.reset();
}

void Toast::update(double dt) {
  if (held_ || !left_) return;
  left_ = std::max(0.0, *left_ - dt);
}

bool Toast::showing() const {
  return !line_.empty() && (held_ || (left_ && *left_ > 0.0));
}

void Toast::draw(SDL_Surface* surface) {
  if (!showing()) return;
  auto font = front_ ? fonts::front("arial", 14, true) : fonts::sysfont("arial", 14, true);
  auto text = font->render(line_, true, Colour{ink_.r, ink_.g, ink_.b, 255});
  const int w = text->w + 2 * PAD_X, h = text->h + 2 * PAD_Y;
  const int x = align_ == "center" ? (surface->w - w) / 2 : LEFT_X;
  const int y = CENTRE_Y - h / 2;
  SDL_Rect frame{x, y, w, h};
  SDL_FillRect(surface, &frame, SDL_MapRGBA(surface->format, ink_.r, ink_.g, ink_.b, 255));
  SDL_Rect inner{x + 1, y + 1, w - 2, h - 2};
  SDL_FillRect(surface, &inner, SDL_MapRGBA(surface->format, 16, 12, 8, 230));
  gfx::blit_blend(text.get(), surface, x + PAD_X, y + PAD_Y);
}

}  // namespace ks2::client::ui
