// Terrain tiles of a zone's `.map` file and the winter art.
//
// A map carries its terrain as a grid of 800 x 600 JPEG tiles stored one after another
// in row-major order, with the grid's size in an IMG_HEAD block. Nothing points at the
// tiles: they are found by walking the file's JPEG streams marker by marker. When the
// header's grid is known and exactly that many tiles are found, they decode side by
// side on a pool of four workers; otherwise a sequential scan settles the map. The
// stitched picture is one opaque ARGB8888 surface.
//
// Every size derived from the file is computed in 64 bits and checked against
// MAX_MAP_SIDE and MAX_MAP_PIXELS before SDL sees it. A map with no tile is no error:
// it lays out a black picture (800 x 0 without a grid), and its zone is entered bare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/vfs.h"
#include "client/gfx/surface.h"
#include "core/bytes.h"

namespace ks2::client::world::mapfile {

inline constexpr int TILE_W = 800;
inline constexpr int TILE_H = 600;
inline constexpr int DECODE_THREADS = 4;
inline constexpr std::string_view IMG_HEAD_MAGIC = "IMG_HEAD";
// The IMG_HEAD block's fields run to M + 60.
inline constexpr std::size_t IMG_HEAD_LEN = 60;
// The largest terrain this program stitches: 32768 pixels a side, 2^26 pixels in all
// (the game's biggest zones are a few tiles a side).
inline constexpr std::uint64_t MAX_MAP_SIDE = 32768;
inline constexpr std::uint64_t MAX_MAP_PIXELS = std::uint64_t{1} << 26;
// The most tiles a picture within MAX_MAP_PIXELS holds.
inline constexpr std::uint64_t MAX_LAID_OUT_TILES = MAX_MAP_PIXELS / (std::uint64_t{TILE_W} * TILE_H);

// The loaded terrain of a zone.
struct MapSurface {
  gfx::Surface surface;  // opaque ARGB8888, width x height (at least 1 x 1 when either is 0)
  int width = 0;
  int height = 0;
  int cols = 0;
  int rows = 0;
};

// The IMG_HEAD grid as the file states it.
struct Grid {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t cols = 0;
  std::uint32_t rows = 0;
  friend bool operator==(const Grid&, const Grid&) = default;
};

// The terrain of a map file (a pack node or a plain path). Throws the art layer's error
// when the file cannot be read, core::DecodeError naming the file when the IMG_HEAD
// block is cut short, a grid of no column meets a tile, or the picture would be too large.
MapSurface load_map(const assets::vfs::ArtPath& path);
// The same over bytes already read; `file` names them in errors.
MapSurface load_map_bytes(core::ByteView data, std::string_view file);

// The folder searched for winter art: KS2_WINTER_DIR when set and not empty, else
// "winter" under the art root; settled on first use.
const assets::vfs::ArtPath& winter_dir();
// The map's winter art: <stem>.jpg, .png or .jpeg in the winter folder, the first that is
// a file; nothing when none is.
std::optional<assets::vfs::ArtPath> winter_path(std::string_view map_stem);
// The winter picture as an opaque ARGB8888 surface when it exists, loads and has exactly
// `size`; nothing otherwise (a picture that does not load or has another size is logged).
gfx::Surface load_winter(std::string_view map_stem, gfx::Size size);

// ---- Steps of the loader, open to the tests ----
// The first IMG_HEAD's grid; nothing without one. Throws core::DecodeError naming `file`
// when its fields run past the end.
std::optional<Grid> _grid(core::ByteView data, std::string_view file);
// The offset just past the end of the JPEG whose FF D8 FF starts at `j`, or -1.
std::int64_t _jpeg_end(core::ByteView data, std::size_t j);
// Every 800 x 600 picture the sequential scan decodes, in file order, up to `limit`: a
// file of thousands of repeated tiles costs no more than the tiles that can be placed.
std::vector<gfx::Surface> _tiles(core::ByteView data, std::uint64_t limit = MAX_LAID_OUT_TILES + 1);
// Exactly `want` tiles decoded on the pool, or nothing (the scan then settles the map).
// The spans decode a batch at a time and the search gives up at the first tile past
// `want`, so at most the grid and one batch of pictures are held.
std::optional<std::vector<gfx::Surface>> _tiles_parallel(core::ByteView data, std::uint64_t want);
// False when the frame header of the JPEG at `j` states a size other than 800 x 600:
// such a picture is never a tile, and it is not decoded (a header can claim 65535 x
// 65535 pixels in a few bytes). True when no header is found (the decoder judges).
bool _may_be_tile(core::ByteView data, std::size_t j);
// The picture the JPEG decoder makes of one buffer; null when it does not decode.
gfx::Surface _decode(core::ByteView chunk);

namespace testing {
// Replaces the tile pool by one with `threads` workers (no load may be running).
void set_decode_threads(int threads);
// How many tiles the pool has decoded since the process started.
std::uint64_t pool_decodes();
// How many pictures were handed to the decoder since the process started (both roads).
std::uint64_t decodes();
// Forgets the settled winter folder.
void reset_winter_dir();
}  // namespace testing

}  // namespace ks2::client::world::mapfile
