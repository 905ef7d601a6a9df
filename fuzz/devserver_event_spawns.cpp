// The event spawns board's reading of its kept file over arbitrary bytes: a file that does
// not read is kept aside and the board starts empty; one that reads gives spawns that the
// board answers by event and map, a raid's state and the finders of a prize. No crash, no
// hang.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "core/files.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"
#include "server/world/spawns.h"

namespace ds = ks2::server::world;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::filesystem::path dir = fuzz_scratch() / "event_spawns";
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir);
  const std::filesystem::path file = dir / std::string(ds::EVENT_SPAWNS_FILE);
  ks2::core::write_atomic(file, std::string_view(reinterpret_cast<const char*>(data), size), {.sync = false});
  const ds::EventSpawns board(file);
  for (const char* key : {"harvest_fair", ""}) {
    for (std::int64_t map : {0, 1}) {
      for (const ds::StandingSpawn& s : board.standing(key, map)) check(s.map == map);
    }
    (void)board.all_spawns(key);
    (void)board.raid_state(key);
    (void)board.finders(key);
  }
  (void)board.due();
  return 0;
}
