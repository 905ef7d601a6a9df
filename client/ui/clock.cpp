/*
 * Keeps one replaceable time source for the whole process and reads SDL's tick count as long as
 * that source is empty.
 */
#include "client/ui/clock.h"

#include <SDL.h>

#include <utility>

namespace ks2::client::ui::clock {

namespace {
std::function<std::uint64_t()>& source() {
  static std::function<std::uint64_t()> s;
  return s;
}
}  // namespace

std::uint64_t ticks() {
  if (const auto& s = source()) return s();
  return SDL_GetTicks64();
}

void set_source(std::function<std::uint64_t()> s) {
  source() = std::move(s);
}

bool blink_on() {
  return blink_on(ticks());
}

}  // namespace ks2::client::ui::clock
