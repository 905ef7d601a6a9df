// The log lines of what a player in play may send as often as it likes and is refused (a
// slash command it may not use, a chat frame that does not read): at most one line a
// minute for a character, that line telling how many were held back since the last, as
// refused log-ins are for an address, so that a flood of refusals writes a line a minute.
// One count for the whole process, on the steady clock; thread-safe.
#pragma once

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <string>
#include <utility>

#include "core/line_limit.h"

namespace ks2::server::world {

core::LineLimit& refusal_lines();

template <class... A>
void refusal_line(spdlog::logger& log, spdlog::level::level_enum level, std::int64_t character,
                  fmt::format_string<A...> text, A&&... args) {
  const auto held = refusal_lines().let(std::to_string(character));
  if (!held) return;
  std::string line = fmt::format(text, std::forward<A>(args)...);
  if (*held > 0)
    line += fmt::format(" ({} more refusal(s) of character {} since the last line)", *held, character);
  log.log(level, "{}", line);
}

}  // namespace ks2::server::world
