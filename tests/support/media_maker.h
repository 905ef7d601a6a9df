// Moved to tools/devkit/media_maker.h (shared with the development world generator).
#pragma once
#include "tools/devkit/media_maker.h"
namespace ks2::test {
using ks2::devkit::file_bytes;
using ks2::devkit::make_tone;
}  // namespace ks2::test
