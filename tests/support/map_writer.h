// Moved to tools/devkit/map_writer.h (shared with the development world generator).
#pragma once
#include "tools/devkit/map_writer.h"
namespace ks2::test {
using ks2::devkit::grid_cells;
using ks2::devkit::MapWriter;
}  // namespace ks2::test
