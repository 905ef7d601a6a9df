// Windows cursors: animated cursors (a RIFF file of form "ACON" whose "fram" list holds
// single-image cursors in "icon" chunks) and bare single-image cursors (the .cur
// layout), decoded into RGBA frames and one hotspot. No imaging library is involved.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::client::assets::cursor {

// Largest width and height a cursor image may declare; checked before anything is
// allocated.
inline constexpr std::int64_t MAX_CURSOR_SIDE = 1024;
// Most pixels all the frames of one cursor file may have together (16 MiB of RGBA):
// checked frame by frame before each canvas is allocated.
inline constexpr std::uint64_t MAX_CURSOR_PIXELS = std::uint64_t{4} << 20;

// One decoded single-image cursor.
struct CurImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;  // rows top to bottom, R, G, B, A
  std::pair<int, int> hotspot{0, 0};
};

// Reads the cursor file through the art namespace and decodes it.
loader::AnimatedCursor load_ani(const vfs::ArtPath& path);
// The same from the file's bytes: a RIFF file is an animated cursor, anything else one
// single-image cursor. The hotspot is the last frame's. Throws DecodeError.
loader::AnimatedCursor decode_ani(core::ByteView data);
// The bodies of the "icon" chunks of every "fram" list, in file order (views into
// `data`). Throws DecodeError "not a RIFF/ACON animated cursor".
std::vector<core::ByteView> _parse_acon(core::ByteView data);
// One single-image cursor. Throws DecodeError for data that ends before a byte that the
// header or a pixel needs, or for a size out of range.
KS2_TEST_SEAM CurImage _decode_cur(core::ByteView blob);

}  // namespace ks2::client::assets::cursor
