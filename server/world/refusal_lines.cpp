#include "server/world/refusal_lines.h"

#include <chrono>

namespace ks2::server::world {

namespace {
// Far above the players one server holds; past it every new character shares one count.
constexpr std::size_t CHARACTERS = 16'384;
}  // namespace

core::LineLimit& refusal_lines() {
  static core::LineLimit lines{std::chrono::minutes(1), CHARACTERS};
  return lines;
}

}  // namespace ks2::server::world
