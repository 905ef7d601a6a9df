// The terrain tile scan over any bytes: the IMG_HEAD grid, the JPEG marker walk of every
// candidate, the frame-header check, and the collection of tiles on both roads (the
// decoding itself is SDL_image's). What is collected never passes the bound asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "client/world/mapfile.h"
#include "core/error.h"

// SDL keeps the error text of each thread it did not start (the pool's workers, when a
// candidate does not decode) until the process ends; those blocks are SDL's own, and
// the library's frames carry no frame pointers to name the call more closely. The
// pictures this target makes are owned by RAII handles.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libSDL2-2.0.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace mapfile = ks2::client::world::mapfile;
  ks2::core::ByteView bytes(data, size);
  std::optional<mapfile::Grid> grid;
  try {
    grid = mapfile::_grid(bytes, "fuzz.map");
  } catch (const ks2::core::DecodeError&) {
  }
  // Walk every candidate the way the scan finds them.
  std::size_t i = 0;
  while (i + 3 <= size) {
    const void* hit = std::memchr(data + i, 0xFF, size - i - 2);
    if (hit == nullptr) break;
    std::size_t j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data);
    if (data[j + 1] == 0xD8 && data[j + 2] == 0xFF) {
      std::int64_t end = mapfile::_jpeg_end(bytes, j);
      if (end > 0 && (static_cast<std::size_t>(end) <= j || static_cast<std::size_t>(end) > size))
        __builtin_trap();
      (void)mapfile::_may_be_tile(bytes, j);
      i = end > 0 ? static_cast<std::size_t>(end) : j + 3;
    } else {
      i = j + 1;
    }
  }
  // The collection, with the grid's bound kept small so that no stitched picture is made.
  const std::uint64_t cells = grid ? std::min<std::uint64_t>(std::uint64_t{grid->cols} * grid->rows, 4)
                                   : mapfile::MAX_LAID_OUT_TILES + 1;
  if (cells > 0 && mapfile::_tiles(bytes, cells).size() > cells) __builtin_trap();
  if (auto fast = mapfile::_tiles_parallel(bytes, cells); fast && fast->size() != cells) __builtin_trap();
  return 0;
}
