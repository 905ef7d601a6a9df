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
std::unique_ptr<vfs::PrefetchPool> g_pool;
int g_pool_threads = DECODE_THREADS;
std::atomic<std::uint64_t> g_pool_decodes{0};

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

std::int64_t _jpeg_end(core::ByteView data, std::size_t j) {
  const std::size_t n = data.size();
  std::size_t pos = j + 2;
  while (pos + 1 < n) {
    if (data[pos] != 0xFF) return -1;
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
    if (pos + 4 > n) return -1;  // the length bytes lie past the end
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
      if (k >= n) return -1;
      const void* hit = std::memchr(data.data() + k, 0xFF, n - k);
      if (hit == nullptr) return -1;
      k = static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - data.data());
      if (k + 1 >= n) return -1;
      const std::uint8_t next = data[k + 1];
      if (next == 0x00 || (next >= 0xD0 && next <= 0xD7)) {
        k += 2;
        continue;
      }
      break;
    }
    pos = k;
  }
  return -1;
}

gfx::Surface _decode(core::ByteView chunk) {
  if (chunk.empty() || chunk.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(chunk.data(), static_cast<int>(chunk.size()));
  if (rw == nullptr) return nullptr;
  return gfx::Surface(IMG_Load_RW(rw, 1));
}

std::vector<gfx::Surface> _tiles(core::ByteView data) {
  std::vector<gfx::Surface> out;
  std::size_t i = 0;
  while (auto j = find_soi(data, i)) {
    const std::int64_t end = _jpeg_end(data, *j);
    const std::size_t stop = end > 0 ? static_cast<std::size_t>(end) : data.size();
    gfx::Surface s = _decode(data.subspan(*j, stop - *j));
    if (is_tile(s)) {
      out.push_back(std::move(s));
      i = end > 0 ? static_cast<std::size_t>(end) : *j + 3;
    } else {
      i = *j + 3;
    }
  }
  return out;
}

std::optional<std::vector<gfx::Surface>> _tiles_parallel(core::ByteView data, std::uint64_t want) {
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  std::size_t i = 0;
  while (auto j = find_soi(data, i)) {
    const std::int64_t end = _jpeg_end(data, *j);
    if (end <= 0) {
      i = *j + 3;
      continue;
    }
    spans.emplace_back(*j, static_cast<std::size_t>(end));
    i = static_cast<std::size_t>(end);
  }
  if (want < 2 || spans.size() < want) return std::nullopt;
  IMG_Init(IMG_INIT_JPG);  // once on this thread, not racing in the workers
  std::vector<std::string> buffers;
  buffers.reserve(spans.size());
  for (auto [a, b] : spans) buffers.emplace_back(reinterpret_cast<const char*>(data.data() + a), b - a);
  std::vector<gfx::Surface> decoded(buffers.size());
  vfs::PrefetchPool& pool = tile_pool();
  std::vector<std::future<void>> done;
  done.reserve(buffers.size());
  for (std::size_t k = 0; k < buffers.size(); ++k) {
    done.push_back(pool.submit([&buffers, &decoded, k] {
      decoded[k] = _decode(core::as_bytes(buffers[k]));
      g_pool_decodes.fetch_add(1, std::memory_order_relaxed);
    }));
  }
  for (auto& f : done) f.wait();
  std::vector<gfx::Surface> tiles;
  for (auto& s : decoded) {
    if (is_tile(s)) tiles.push_back(std::move(s));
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
    if (cols == 0 || rows == 0) {
      fail(file, "the IMG_HEAD grid of " + std::to_string(cols) + " x " + std::to_string(rows) +
                     " tiles has no cell");
    }
    check_size();
    if (auto fast = _tiles_parallel(data, cols * rows)) tiles = std::move(*fast);
  }
  if (tiles.empty()) tiles = _tiles(data);
  if (tiles.empty()) fail(file, "the map holds no terrain tile");
  if (!grid) {
    const std::uint64_t n = tiles.size();
    cols = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(std::llround(std::sqrt(static_cast<double>(n)))));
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
    logger()->warn("winter art {} is ({}, {}), the map is ({}, {}) -- not used", path->str(), pic->w, pic->h, size.w,
                   size.h);
    return nullptr;
  }
  gfx::Surface out = gfx::make_surface(size, false);
  gfx::blit_copy(pic.get(), out.get(), 0, 0);
  // Opaque: whatever alpha the art carried, the terrain has none.
  for (int y = 0; y < out->h; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + static_cast<std::ptrdiff_t>(y) * out->pitch);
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

void reset_winter_dir() {
  std::lock_guard lock(g_winter_mu);
  g_winter.reset();
}

}  // namespace testing

}  // namespace ks2::client::world::mapfile
