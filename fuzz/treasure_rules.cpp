// The treasure, hunt and sweep rules over hostile tables and maps. The first byte picks
// the input: even, the rest is a definition (treasure block, loot table, hunt and sweep
// blocks) in JSON; odd, the rest is a map file that the spot rolls read, split by counts
// from the second and third bytes. Tables may be refused with a value error only; every
// spot rolled lies on a candidate cell, and a split gives cols x rows spots.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/error.h"
#include "core/json.h"
#include "fuzz/scratch.h"
#include "rules/common/rng.h"
#include "rules/maps/zones.h"
#include "rules/quests/hunt.h"
#include "rules/treasure.h"
#include "rules/treasure_dig.h"

using namespace ks2;
using namespace ks2::rules;

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

const std::filesystem::path& map_dir() {
  static const std::filesystem::path dir = [] {
    const auto d = fuzz_scratch() / "maps";
    ::setenv("KS2_MAP_DIR", d.c_str(), 1);
    std::filesystem::create_directories(d);
    return d;
  }();
  return dir;
}

void forget() {
  treasure::testing::reset();
  zones::testing::reset();
}

bool on_candidate(const core::Json& spot) {
  const treasure::Grid grid = treasure::walk_for(spot.at("map").get<std::int64_t>());
  if (!grid) return false;
  const std::int64_t c = spot.at("col").get<std::int64_t>(), r = spot.at("row").get<std::int64_t>();
  return (grid->flags(c, r) & (walkmap::BLOCKED | walkmap::EVENT_FLAG)) == 0;
}

void tables(std::string_view text) {
  core::Json def;
  try {
    def = core::parse_json(text);
  } catch (const core::DecodeError&) {
    return;
  }
  rng::Pcg64Source r(1);
  const treasure::Resolver resolve = [](const core::Json& pool) {
    return pool.is_object() && pool.size() % 2 ? std::vector<std::int64_t>{31014, 7}
                                               : std::vector<std::int64_t>{};
  };
  const auto quiet = [](auto&& rule) {
    try {
      rule();
    } catch (const core::ValueError&) {
    }
  };
  quiet([&] { treasure::roll_loot(def, resolve, &r); });
  quiet([&] { treasure::roll_loot(core::member(def, "loot"), resolve, &r); });
  quiet([&] { treasure::maps_for(def, 40); });
  quiet([&] {
    if (const auto spot = treasure::roll_spot(def, 40, &r)) check(on_candidate(*spot));
  });
  quiet([&] { treasure::fight_for(def, 12); });
  quiet([&] { treasure::at_spot(def, 9, 100.5, -3.0, 2); });
  quiet([&] { quests::sweep_radius(def); });
  if (!def.is_object()) return;
  quiet([&] { quests::roll_hunt(def, 40, 7, &r); });
  quiet([&] {
    for (const core::Json& spot : quests::roll_sweep(def, &r)) check(on_candidate(spot));
  });
  quiet([&] { quests::sweep_spot(1, def); });
}

void map_file(std::uint8_t cols, std::uint8_t rows, std::string_view bytes) {
  fuzz_put(map_dir() / "Map009.map", bytes);
  forget();
  rng::Pcg64Source r(2);
  const treasure::Grid grid = treasure::walk_for(9);
  const treasure::Cells cells = treasure::_candidate_cells(grid);
  const auto spot = treasure::roll_spot(core::Json{{"maps", {9}}}, std::nullopt, &r);
  check(spot.has_value() == !cells->empty());
  if (spot) {
    check(on_candidate(*spot));
    treasure::spot_pixels(*spot);
  }
  const std::int64_t c = cols % 9, n = rows % 9;
  const auto spots = treasure::roll_region_spots(9, c, n, &r);
  check(spots.size() == (cells->empty() ? 0 : static_cast<std::size_t>(c * n)));
  for (const core::Json& s : spots) check(on_candidate(s));
  treasure::cell_of(9, 1e300, -1e300);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  map_dir();
  const std::string_view rest(reinterpret_cast<const char*>(data + 3), size - 3);
  if (data[0] % 2 == 0) {
    forget();
    tables(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  } else {
    map_file(data[1], data[2], rest);
  }
  return 0;
}
