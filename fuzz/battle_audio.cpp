// The battle sound bindings from any bytes: a table or a plain error; every row with a
// label, known roles, a repeat of 1 to 32 and finite seconds of 0 or more.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "client/world/battle/battleaudio.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client::world::battle;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const battleaudio::Table table = battleaudio::_parse(text);
    for (const auto& [sheet, rows] : table) {
      for (const battleaudio::Row& row : rows) {
        if (row.label.empty() || row.repeat < 1 || row.repeat > battleaudio::REPEAT_MAX) std::abort();
        for (const std::string& role : row.roles) {
          if (role != "attack" && role != "cast" && role != "item") std::abort();
        }
        for (double at : row.at) {
          if (!std::isfinite(at) || at < 0.0) std::abort();
        }
      }
    }
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
