// Why reading something fails, for a check that asks before it keeps: the message of what
// the reading throws, or nothing when it reads.
#pragma once

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace ks2::core {

template <typename Read>
std::optional<std::string> failure_of(Read&& read) {
  try {
    std::forward<Read>(read)();
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace ks2::core
