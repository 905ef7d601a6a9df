// The crystal file's reader over arbitrary bytes: a document that parses either reads as
// whole crystal lists of finite points or is refused, never a crash or a hang.
#include <cmath>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/check.h"
#include "rules/mines/mining.h"

using namespace ks2;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  core::Json doc;
  try {
    doc = core::parse_json(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const std::exception&) {
    return 0;
  }
  if (const auto maps = rules::mines::read_nodes(doc)) {
    check(doc.is_object());
    for (const auto& [map, crystals] : *maps) {
      check(map >= 0);
      for (const auto& c : crystals) check(std::isfinite(c.x) && std::isfinite(c.y));
    }
  }
  return 0;
}
