// The .map reader over any bytes: the walk grid, the control block, and the grid's
// queries and a bounded path search on whatever grid came out.
#include <cstddef>
#include <cstdint>

#include "core/error.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace walkmap = ks2::rules::walkmap;
  ks2::core::ByteView bytes(data, size);
  try {
    auto control = ks2::rules::mapcontrol::parse_control(bytes, "fuzz.map");
    for (const auto& e : control.exits) (void)e.dest_stem();
  } catch (const ks2::core::DecodeError&) {
  }
  try {
    auto grid = walkmap::parse_walkmap(bytes, "fuzz.map");
    if (!grid) return 0;
    grid->set_limits({.max_expansions = 4096, .max_open = 16384});
    const double w = static_cast<double>(grid->cols()) * grid->cell_w();
    const double h = static_cast<double>(grid->rows()) * grid->cell_h();
    (void)grid->event_center(1);
    (void)grid->component(0, 0);
    (void)grid->nearest_walkable(w / 2, h / 2);
    (void)grid->find_path(1, 1, w - 1, h - 1);
    (void)grid->find_path(w / 2, h / 2, -50, h + 50);
  } catch (const ks2::core::DecodeError&) {
  }
  return 0;
}
