// Tables, stores and settings files are JSON from outside: parsing and the helpers that
// walk the result must reject or accept any bytes without crashing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    ks2::core::Json j = ks2::core::parse_json(text);
    (void)ks2::core::truthy(j);
    (void)ks2::core::as_whole(j);
    (void)ks2::core::dump_json(j, {.indent = 2, .ascii = true, .sort_keys = true});
  } catch (const ks2::core::DecodeError&) {
  }
  return 0;
}
