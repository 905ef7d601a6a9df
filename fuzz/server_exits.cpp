// A map file's exit strips and exit records from arbitrary bytes: a clear decode error or
// strips whose cells lie on the grid, never a crash.
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/error.h"
#include "core/log.h"
#include "fuzz/check.h"
#include "server/movement/exits.h"

using namespace ks2;
using namespace ks2::server::movement;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  core::log::set_level(spdlog::level::critical);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const core::ByteView bytes(data, size);
  try {
    if (const auto grid = rules::walkmap::parse_walkmap(bytes, "fuzz.map")) {
      for (const auto& [event, cells] : strip_cells_of(*grid)) {
        check(event >= 1 && event <= 255);
        for (const Point& p : cells)
          check(p.x >= 0 && p.y >= 0 && p.x <= double(grid->cols()) * grid->cell_w() &&
                p.y <= double(grid->rows()) * grid->cell_h());
      }
    }
  } catch (const core::DecodeError&) {
  }
  try {
    for (const auto& [event, exit] : exit_records_of(rules::mapcontrol::parse_control(bytes, "fuzz.map"))) {
      check(event == exit.event_id);
      (void)exit.arrival_point();
    }
  } catch (const core::DecodeError&) {
  }
  return 0;
}
