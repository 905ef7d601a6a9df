// Writes the development world: `devworld OUT` fills OUT with a small install made from
// code (packs, map files, data tables, cover sidecars). Run by scripts/run when no real install is
// present; see tools/devkit/devworld.h.
#include "tools/devkit/devworld.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string_view>

#include "core/log.h"

int main(int argc, char** argv) {
  // --marks draws the marks that help a developer (KS2_DEVWORLD_MARKS does the same). Any
  // other option (--help, -h ...) is not taken for a folder to write into.
  ks2::devkit::world::WorldOptions options;
  if (argc == 3 && std::string_view(argv[1]) == "--marks") {
    options.marks = true;
    ++argv;
    --argc;
  }
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: devworld [--marks] OUT_FOLDER\n");
    return 2;
  }
  const std::filesystem::path out = argv[1];
  try {
    const auto t0 = std::chrono::steady_clock::now();
    const auto packs = ks2::devkit::world::write_world(out, options);
    std::size_t members = 0;
    for (const auto& p : packs) members += p.members.size();
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
    std::printf("devworld: %zu packs, %zu members, %zu zones, %zu tables in %s (%lld ms)\n", packs.size(),
                members, ks2::devkit::world::zones().size(), ks2::devkit::world::table_names().size(),
                out.string().c_str(), static_cast<long long>(ms));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "devworld: cannot write the development world into %s: %s\n", out.string().c_str(),
                 e.what());
    return 1;
  }
}
