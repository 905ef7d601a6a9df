// A pack on disk, as any bytes, beside a good pack: opened as a base pack and as an overlay
// (whose hide list is read), its names indexed, and every member read. Whatever the bytes,
// the good pack's member stays readable (a damaged pack is left out alone).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/assets/vfs.h"
#include "core/error.h"
#include "fuzz/scratch.h"

namespace vfs = ks2::client::assets::vfs;

namespace {

void put_le(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A ZIP archive of one stored member.
std::string stored_zip(std::string_view name, std::string_view data) {
  const std::uint32_t crc = ks2::client::assets::zip::crc32(data);
  const auto n = static_cast<std::uint32_t>(name.size());
  const auto size = static_cast<std::uint32_t>(data.size());
  std::string out;
  put_le(out, 0x04034b50, 4);
  for (std::uint32_t v : {20u, 0u, 0u, 0u, 0u}) put_le(out, v, 2);
  put_le(out, crc, 4);
  put_le(out, size, 4);
  put_le(out, size, 4);
  put_le(out, n, 2);
  put_le(out, 0, 2);
  out.append(name).append(data);
  const auto central = static_cast<std::uint32_t>(out.size());
  put_le(out, 0x02014b50, 4);
  for (std::uint32_t v : {20u, 20u, 0u, 0u, 0u, 0u}) put_le(out, v, 2);
  put_le(out, crc, 4);
  put_le(out, size, 4);
  put_le(out, size, 4);
  for (std::uint32_t v : {n, 0u, 0u, 0u, 0u}) put_le(out, v, 2);
  put_le(out, 0, 4);
  put_le(out, 0, 4);
  out.append(name);
  const auto central_size = static_cast<std::uint32_t>(out.size()) - central;
  put_le(out, 0x06054b50, 4);
  for (std::uint32_t v : {0u, 0u, 1u, 1u}) put_le(out, v, 2);
  put_le(out, central_size, 4);
  put_le(out, central, 4);
  put_le(out, 0, 2);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto folder = fuzz_scratch() / "packs";
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (const char* name : {"Interface.pak", "Characters2.pak"}) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    fuzz_put(folder / name, bytes);
    static const std::string good = stored_zip("music/good.mp3", "good");
    fuzz_put(folder / "Music.pak", good);
    try {
      vfs::PackFS packs(folder);
      // A base pack mounts ahead of Music.pak and an overlay hides only what its list names.
      if (std::string_view(name) == "Interface.pak") {
        try {
          if (packs.read("music/good.mp3") != "good") __builtin_trap();
        } catch (const ks2::core::Error&) {
          __builtin_trap();
        }
      }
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
          if (vfs::lower(stored) != lower) __builtin_trap();  // listed under its lower-cased name
        }
      }
    } catch (const ks2::core::Error&) {
    }
  }
  return 0;
}
