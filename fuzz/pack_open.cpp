// A pack on disk, as any bytes: opened as a base pack and as an overlay (whose hide list
// is read), its names indexed, and every member read.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/assets/vfs.h"
#include "core/error.h"
#include "fuzz/scratch.h"

namespace vfs = ks2::client::assets::vfs;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = fuzz_scratch() / "packs";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"Interface.pak", "Characters2.pak"}) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    fuzz_put(folder / name, bytes);
    try {
      vfs::PackFS packs(folder);
      std::size_t read = 0;
      for (const auto& [key, member] : packs.files()) {
        if (key != vfs::key_of(key)) __builtin_trap();  // keys are lower-cased and stripped
        if (++read > 64) break;
        try {
          (void)packs.read(key);
        } catch (const ks2::core::Error&) {
        }
      }
      for (const auto& [dir, listing] : packs.dirs()) {
        for (const auto& [lower, stored] : listing.items()) {
          if (listing.find(lower) == nullptr) __builtin_trap();
        }
      }
    } catch (const ks2::core::Error&) {
    }
  }
  return 0;
}
