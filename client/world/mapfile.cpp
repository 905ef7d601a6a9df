#include "client/world/mapfile.h"

#include <SDL_image.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>

#include "core/error.h"
#include "core/log.h"

namespace ks2::client::world::mapfile {

namespace vfs = assets::vfs;

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.client.mapfile");
}

[[noreturn]] void fail(std::string_view file, const std::string& what) {
  throw core::DecodeError(std::string(file) + ": " + what);
}

// The first FF D8 FF at or after `from`.
std::optional<std::size_t> find_soi(core::ByteView d, std::size_t from) {
  const std::size_t n = d.size();
  while (from + 3 <= n) {
    const void* hit = std::memchr(d.data() + from, 0xFF, n - from - 2);
    if (hit == nullptr) return std::nullopt;
    const auto j = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - d.data());
    if (d[j + 1] == 0xD8 && d[j + 2] == 0xFF) return j;
    from = j + 1;
  }
  return std::nullopt;
}

bool is_tile(const gfx::Surface& s) {
  return s && s->w == TILE_W && s->h == TILE_H;
}

std::mutex g_pool_mu;
std::unique_ptr<vfs::PrefetchPool> g_pool;  // the design's `_pool`, made at the first use
int g_pool_threads = DECODE_THREADS;
std::atomic<std::uint64_t> g_pool_decodes{0};
std::atomic<std::uint64_t> g_decodes{0};

vfs::PrefetchPool& tile_pool() {
  std::lock_guard lock(g_pool_mu);
  if (!g_pool) g_pool = std::make_unique<vfs::PrefetchPool>(g_pool_threads, "map-tiles");
  return *g_pool;
}

std::mutex g_winter_mu;
std::unique_ptr<const vfs::ArtPath> g_winter;

}  // namespace

std::optional<Grid> _grid(core::ByteView data, std::string_view file) {
  const std::string_view chars = core::as_chars(data);
  const std::size_t m = chars.find(IMG_HEAD_MAGIC);
  if (m == std::string_view::npos) return std::nullopt;
  if (data.size() - m < IMG_HEAD_LEN) fail(file, "the map file is truncated in its IMG_HEAD block");
  const std::uint8_t* p = data.data() + m;
  return Grid{core::load_u32(p + 28), core::load_u32(p + 32), core::load_u32(p + 52), core::load_u32(p + 56)};
}

namespace {

// What a marker walk answers besides an end offset.
constexpr std::int64_t WALK_FAILED = -1;
constexpr std::int64_t WALK_STOPPED = -2;

// Walks the markers of the JPEG whose FF D8 FF starts at `j`, skipping whole segments by
// their length and reading compressed data only after a start of scan. `seen(marker,
// pos)` is told of each segment that carries a length and ends the walk by answering
// true. The offset just past the end-of-image marker, WALK_FAILED, or WALK_STOPPED.
template <class Seen>
std::int64_t walk_markers(core::ByteView data, std::size_t j, Seen&& seen) {
  const std::size_t n = data.size();
  std::size_t pos = j + 2;
  while (pos + 1 < n) {
    if (data[pos] != 0xFF) return WALK_FAILED;
    const std::uint8_t marker = data[pos + 1];
    if (marker == 0xFF) {
      pos += 1;
      continue;
    }
    if (marker == 0xD9) return static_cast<std::int64_t>(pos + 2);
    if ((marker >= 0xD0 && marker <= 0xD7) || marker == 0x01) {
      pos += 2;
      continue;
    }
    if (pos + 4 > n) return WALK_FAILED;  // the length bytes lie past the end
    if (seen(marker, pos)) return WALK_STOPPED;
    const std::size_t len = (std::size_t{data[pos + 2]} << 8) | data[pos + 3];
    const std::size_t seg_end = pos + 2 + len;
    if (marker != 0xDA) {
      pos = seg_end;
      continue;
    }
    // Start of scan: the compressed data runs to the first FF that is neither a stuffed
    // byte (FF 00) nor a restart marker (FF D0 .. FF D7).
    std::size_t k = seg_end;
    while (true) {
      if (k >= n) return WALK_FAILED;
      const void* hit = std::memchr(data.data() + k, 0xFF, n - k);
      if (hit == nullptr) return WALK_FAILED;
      k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
      if (k + 1 >= n) return WALK_FAILED;
      const std::uint8_t next = data[k + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        k += 2;
        continue;
      }
      break;
    }
    pos = k;
  }
  return WALK_FAILED;
}

bool is_frame_header(std::uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

}  // namespace

std::int64_t _jpeg_end(core::ByteView data, std::size_t j) {
  const std::int64_t end = walk_markers(data, j, [](std::uint8_t, std::size_t) { return false; });
  return end > 0 ? end : -1;
}

bool _may_be_tile(core::ByteView data, std::size_t j) {
  bool other_size = false;
  walk_markers(data, j, [&](std::uint8_t marker, std::size_t pos) {
    if (!is_frame_header(marker)) return false;
    // Precision at +4, then the height and the width, big-endian.
    if (pos + 9 > data.size()) return true;  // cut short: the decoder judges
    const std::uint32_t h = (std::uint32_t{data[pos + 5]} << 8) | data[pos + 6];
    const std::uint32_t w = (std::uint32_t{data[pos + 7]} << 8) | data[pos + 8];
    other_size = w != TILE_W || h != TILE_H;
    return true;
  });
  return !other_size;
}

gfx::Surface _decode(core::ByteView chunk) {
  if (chunk.empty() || chunk.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(chunk.data(), static_cast<int>(chunk.size()));
  if (rw == nullptr) return nullptr;
  g_decodes.fetch_add(1, std::memory_order_relaxed);
  // Every candidate starts as a JPEG does: only the JPEG decoder sees it, never a reader
  // of another format that some later bytes happen to resemble (an SVG, say).
  gfx::Surface out(IMG_LoadJPG_RW(rw));
  SDL_RWclose(rw);
  return out;
}

std::vector<gfx::Surface> _tiles(core::ByteView data, std::uint64_t limit) {
  std::vector<gfx::Surface> out;
  std::size_t i = 0;
  while (out.size() < limit) {
    const auto j = find_soi(data, i);
    if (!j) break;
    const std::int64_t end = _jpeg_end(data, *j);
    const std::size_t stop = end > 0 ? static_cast<std::size_t>(end) : data.size();
    gfx::Surface s = _may_be_tile(data, *j) ? _decode(data.subspan(*j, stop - *j)) : nullptr;
    if (is_tile(s)) {
      out.push_back(std::move(s));
      i = end > 0 ? static_cast<std::size_t>(end) : *j + 3;
    } else {
      i = *j + 3;
    }
  }
  return out;
}

namespace {

// The walked JPEGs of the data one after another: a failed walk is passed over, and
// nothing inside a walked JPEG is ever a candidate.
class Spans {
 public:
  explicit Spans(core::ByteView data) : data_(data) {}
  std::optional<std::pair<std::size_t, std::size_t>> next() {
    while (auto j = find_soi(data_, i_)) {
      const std::int64_t end = _jpeg_end(data_, *j);
      if (end <= 0) {
        i_ = *j + 3;
        continue;
      }
      i_ = static_cast<std::size_t>(end);
      return std::pair{*j, i_};
    }
    return std::nullopt;
  }

 private:
  core::ByteView data_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<std::vector<gfx::Surface>> _tiles_parallel(core::ByteView data, std::uint64_t want) {
  if (want < 2) return std::nullopt;
  // Fewer JPEGs than cells cannot fill the grid: counted before anything decodes.
  std::vector<std::pair<std::size_t, std::size_t>> first;
  Spans spans(data);
  while (first.size() < want) {
    auto span = spans.next();
    if (!span) return std::nullopt;
    first.push_back(*span);
  }
  IMG_Init(IMG_INIT_JPG);  // once on this thread, not racing in the workers
  vfs::PrefetchPool& pool = tile_pool();
  // The spans decode a batch at a time, in order: one tile past the grid already means
  // the scan settles the map, so no more than the grid and one batch is ever held.
  const std::size_t batch = static_cast<std::size_t>(std::max(1, g_pool_threads)) * 2;
  std::vector<gfx::Surface> tiles;
  std::size_t taken = 0;
  bool more = true;
  while (more) {
    std::vector<std::string> buffers;
    while (buffers.size() < batch) {
      std::optional<std::pair<std::size_t, std::size_t>> span;
      if (taken < first.size()) {
        span = first[taken++];
      } else {
        span = spans.next();
      }
      if (!span) {
        more = false;
        break;
      }
      if (!_may_be_tile(data, span->first)) continue;
      buffers.emplace_back(reinterpret_cast<const char*>(data.data() + span->first),
                           span->second - span->first);
    }
    std::vector<gfx::Surface> decoded(buffers.size());
    std::vector<std::future<void>> done;
    done.reserve(buffers.size());
    for (std::size_t k = 0; k < buffers.size(); ++k) {
      done.push_back(pool.submit([&buffers, &decoded, k] {
        decoded[k] = _decode(core::as_bytes(buffers[k]));
        g_pool_decodes.fetch_add(1, std::memory_order_relaxed);
      }));
    }
    for (auto& f : done) f.wait();
    for (auto& s : decoded) {
      if (is_tile(s)) tiles.push_back(std::move(s));
    }
    if (tiles.size() > want) return std::nullopt;
  }
  if (tiles.size() != want) return std::nullopt;
  return tiles;
}

MapSurface load_map_bytes(core::ByteView data, std::string_view file) {
  const std::optional<Grid> grid = _grid(data, file);
  std::uint64_t cols = 0, rows = 0;
  auto check_size = [&] {
    const std::uint64_t w = cols * TILE_W, h = rows * TILE_H;
    if (w > MAX_MAP_SIDE || h > MAX_MAP_SIDE || w * h > MAX_MAP_PIXELS) {
      fail(file, "a terrain of " + std::to_string(cols) + " x " + std::to_string(rows) +
                     " tiles is larger than this program draws");
    }
  };
  std::vector<gfx::Surface> tiles;
  if (grid) {
    cols = grid->cols;
    rows = grid->rows;
    check_size();
    if (auto fast = _tiles_parallel(data, cols * rows)) tiles = std::move(*fast);
  }
  // The scan keeps no tile past the grid's last cell (it would land outside the picture);
  // without a grid, no more than any drawable layout holds, and one more to tell that
  // the picture would be too large. A grid of no column cannot place the tile it finds.
  if (tiles.empty()) {
    const std::uint64_t limit = !grid ? MAX_LAID_OUT_TILES + 1 : cols == 0 ? 1 : cols * rows;
    tiles = _tiles(data, limit);
  }
  if (grid && cols == 0 && !tiles.empty()) {
    fail(file, "the IMG_HEAD grid of 0 x " + std::to_string(rows) + " tiles has no column for its tiles");
  }
  if (!grid) {
    // No tile at all lays out one column of no rows: a black picture 800 wide, 0 high.
    const std::uint64_t n = tiles.size();
    cols = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::llround(std::sqrt(static_cast<double>(n)))));
    rows = (n + cols - 1) / cols;
    check_size();
  }
  MapSurface out;
  out.cols = static_cast<int>(cols);
  out.rows = static_cast<int>(rows);
  out.width = out.cols * TILE_W;
  out.height = out.rows * TILE_H;
  out.surface = gfx::make_surface({out.width, out.height}, false);
  const std::size_t cells = static_cast<std::size_t>(cols * rows);
  for (std::size_t k = 0; k < tiles.size() && k < cells; ++k) {
    gfx::blit_copy(tiles[k].get(), out.surface.get(), static_cast<int>(k % cols) * TILE_W,
                   static_cast<int>(k / cols) * TILE_H);
  }
  return out;
}

MapSurface load_map(const assets::vfs::ArtPath& path) {
  vfs::Buffer bytes = vfs::view(path);
  return load_map_bytes(bytes.bytes(), path.str());
}

const assets::vfs::ArtPath& winter_dir() {
  std::lock_guard lock(g_winter_mu);
  if (!g_winter) {
    const char* v = std::getenv("KS2_WINTER_DIR");
    if (v != nullptr && *v != '\0') {
      g_winter = std::make_unique<const vfs::ArtPath>(std::filesystem::path(v));
    } else {
      g_winter = std::make_unique<const vfs::ArtPath>(vfs::root() / "winter");
    }
  }
  return *g_winter;
}

std::optional<assets::vfs::ArtPath> winter_path(std::string_view map_stem) {
  const vfs::ArtPath& dir = winter_dir();
  for (std::string_view ext : {".jpg", ".png", ".jpeg"}) {
    vfs::ArtPath p = dir / (std::string(map_stem) + std::string(ext));
    if (p.is_file()) return p;
  }
  return std::nullopt;
}

gfx::Surface load_winter(std::string_view map_stem, gfx::Size size) {
  std::optional<vfs::ArtPath> path;
  try {
    path = winter_path(map_stem);
  } catch (const std::exception& e) {
    logger()->warn("winter art of {} cannot be looked for: {}", map_stem, e.what());
    return nullptr;
  }
  if (!path) return nullptr;
  gfx::Surface pic;
  try {
    pic.reset(vfs::load_image(*path).release());
  } catch (const std::exception& e) {
    logger()->warn("winter art {} does not load ({})", path->str(), e.what());
    return nullptr;
  }
  if (pic->w != size.w || pic->h != size.h) {
    logger()->warn("winter art {} is ({}, {}), the map is ({}, {}) -- not used", path->str(), pic->w, pic->h,
                   size.w, size.h);
    return nullptr;
  }
  gfx::Surface out = gfx::make_surface(size, false);
  gfx::blit_copy(pic.get(), out.get(), 0, 0);
  // Opaque: whatever alpha the art carried, the terrain has none.
  for (int y = 0; y < out->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) +
                                          static_cast<std::ptrdiff_t>(y) * out->pitch);
    for (int x = 0; x < out->w; ++x) row[x] |= 0xFF000000u;
  }
  return out;
}

namespace testing {

void set_decode_threads(int threads) {
  std::lock_guard lock(g_pool_mu);
  g_pool.reset();
  g_pool_threads = threads;
}

std::uint64_t pool_decodes() {
  return g_pool_decodes.load();
}

std::uint64_t decodes() {
  return g_decodes.load();
}

void reset_winter_dir() {
  std::lock_guard lock(g_winter_mu);
  g_winter.reset();
}

}  // namespace testing

}  // namespace ks2::client::world::mapfile
