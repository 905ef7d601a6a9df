// Moved to tools/devkit/pack_writer.h (shared with the development world generator).
#pragma once
#include "tools/devkit/pack_writer.h"
namespace ks2::test {
using ks2::devkit::art_like_bytes;
using ks2::devkit::PackMember;
using ks2::devkit::PackWriter;
using ks2::devkit::zip_lzma;
}  // namespace ks2::test
