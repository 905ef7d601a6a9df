// Moved to tools/devkit/vexa_writer.h (shared with the development world generator).
#pragma once
#include "tools/devkit/vexa_writer.h"
namespace ks2::test {
using ks2::devkit::BlockSpec;
using ks2::devkit::encode_stream;
using ks2::devkit::from_hex;
using ks2::devkit::image_block;
using ks2::devkit::Pixel;
using ks2::devkit::set_entry;
using ks2::devkit::SheetWriter;
using ks2::devkit::test_palette;
using ks2::devkit::wav_bytes;
}  // namespace ks2::test
