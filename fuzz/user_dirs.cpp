// The desktop's user-dirs.dirs as any bytes: the pictures folder it names is always an
// absolute path (the home folder's Pictures when the file names none).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/platform/folders.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"

namespace platform = ks2::client::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz_scratch();
  fuzz_put(platform::config_dir() / "user-dirs.dirs",
           std::string_view(reinterpret_cast<const char*>(data), size));
  const auto pictures = platform::pictures_dir();
  check(pictures.is_absolute());
  return 0;
}
