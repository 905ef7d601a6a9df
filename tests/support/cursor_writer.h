// Moved to tools/devkit/cursor_writer.h (shared with the development world generator).
#pragma once
#include "tools/devkit/cursor_writer.h"
namespace ks2::test {
using ks2::devkit::acon_bytes;
using ks2::devkit::Chunk;
using ks2::devkit::chunk_bytes;
using ks2::devkit::cur_bytes;
using ks2::devkit::CurSpec;
using ks2::devkit::fram_list;
using ks2::devkit::riff_bytes;
}  // namespace ks2::test
