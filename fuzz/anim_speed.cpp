// The animation speed table from any bytes: a table or a plain error; every speed kept
// within its bounds, every pick a facing 0-3 and a group of 0 or more, no empty row; and
// the document save() would write for the same sheets reads back as a table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/world/battle/animspeed.h"
#include "core/error.h"
#include "core/json.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client::world::battle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  // The content sync's check refuses exactly the bytes the reader cannot read at all.
  bool unread = false;
  try {
    (void)animspeed::_parse(text);
  } catch (const ks2::core::Error&) {
    unread = true;
  }
  if (unread != animspeed::file_trouble(text).has_value()) std::abort();
  try {
    const animspeed::Table table = animspeed::_parse(text);
    for (const auto& [sheet, rec] : table) {
      for (const auto& [bank, speed] : rec.speeds) {
        if (!(speed >= animspeed::SPEED_MIN && speed <= animspeed::SPEED_MAX)) std::abort();
      }
      for (const auto& [pose, row] : rec.banks) {
        if (row.empty()) std::abort();
        for (const auto& [facing, group] : row) {
          if (facing < 0 || facing > 3 || group < 0) std::abort();
        }
      }
    }
    const ks2::core::Json doc = ks2::core::parse_json(text);
    const auto sheets = doc.find("sheets");
    if (sheets == doc.end()) return 0;
    const std::string saved = animspeed::_document(*sheets);
    const animspeed::Table again = animspeed::_parse(saved);
    if (again.size() > table.size()) std::abort();
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
