// The experience tuning file's reader, and the reborn path read from a character record:
// any bytes give tables, a path or a plain error, never a crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "rules/stats/stats.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    rules::stats::ExpScaleTables tables = rules::stats::parse_exp_scale(text);
    for (const auto* curve : {&tables.reborn, &tables.quest, &tables.rebirth_cost}) {
      for (const auto& [tier, points] : *curve) {
        for (rules::stats::Int level : {-1L, 0L, 1L, 80L, 160L, 1000L}) {
          (void)rules::stats::_curve_at(points, level);
          (void)rules::stats::table_raise(level, points);
        }
      }
    }
  } catch (const core::DecodeError&) {
  }
  try {
    core::Json record = core::parse_json(text);
    (void)rules::stats::path_of(record);
    (void)rules::stats::prev_pick_of(record);
  } catch (const core::Error&) {
  }
  return 0;
}
