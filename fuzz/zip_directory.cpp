// The ZIP reader over any bytes: the central directory, then every member it names.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "client/assets/zip.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace zip = ks2::client::assets::zip;
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    auto entries = zip::parse_directory(bytes);
    for (const auto& e : entries) {
      try {
        zip::read_member(bytes, e);
      } catch (const ks2::core::Error&) {
      }
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
