// What a walk needs to make the development server send what a broken or hostile server
// would: a frame left for a character as the server's own, and the wait for a mark file
// the walk's script touches.
#pragma once

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "tests/tools/devserver_walk.h"
#include "tools/devserver/core.h"

namespace ks2::test {

// `p` goes to `character` on the walk's running server, among the frames the server
// leaves for it.
inline void push_to(DevWalk& walk, std::int64_t character, server::world::Push p) {
  auto& core = walk.server->core();
  core.call([&] { core.players().push(character, std::move(p)); });
}

// Waits (up to 300 s) until the walk's script has touched `file`; whether it has.
inline bool wait_for_file(const std::filesystem::path& file) {
  for (int i = 0; i < 3000 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return std::filesystem::exists(file);
}

}  // namespace ks2::test
