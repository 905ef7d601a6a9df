// Moved to tools/devkit/ani_writer.h (shared with the development world generator).
#pragma once
#include "tools/devkit/ani_writer.h"
namespace ks2::test {
using ks2::devkit::ani_bytes;
using ks2::devkit::AniFrameSpec;
using ks2::devkit::AniLayerSpec;
using ks2::devkit::AniSheetSpec;
using ks2::devkit::AniSpec;
}  // namespace ks2::test
