// A development server's state folder as the tests set it up and read it back: the stores
// opened on the folder (hashing at few iterations, so that every log-in stays fast), the
// development account's characters placed before a start and read after a stop.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "tools/devserver/accounts.h"
#include "tools/devserver/characters.h"
#include "tools/devserver/core.h"

namespace ks2::test {

// PBKDF2 iterations of the accounts the tests' servers register.
inline constexpr int TEST_ITERATIONS = 1000;

inline devserver::CoreOptions test_core(const std::filesystem::path& state) {
  return {.state = state, .save_delay = 0, .iterations = TEST_ITERATIONS};
}

// Puts the development account's character where it stands at the next start.
inline bool place_before_start(const std::filesystem::path& state, std::uint32_t id, std::uint32_t map,
                               std::uint32_t x, std::uint32_t y) {
  devserver::ServerCore core(test_core(state));
  devserver::open_dev_account(core);
  return devserver::place_dev_character(core, id, map, x, y);
}

// The development account's character as a stopped server left it.
inline std::optional<devserver::Hero> stored_character(const std::filesystem::path& state, std::uint32_t id) {
  devserver::ServerCore core(test_core(state));
  return devserver::dev_character(core, id);
}

}  // namespace ks2::test
