// Moved to tools/devkit/jpeg_maker.h (shared with the development world generator).
#pragma once
#include "tools/devkit/jpeg_maker.h"
namespace ks2::test {
using ks2::devkit::encode_jpeg;
using ks2::devkit::encode_png;
using ks2::devkit::jpeg_of;
using ks2::devkit::tile_jpeg;
}  // namespace ks2::test
