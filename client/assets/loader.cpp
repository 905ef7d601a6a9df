/*
 * Turns art files into display-format surfaces and decides how long they stay in memory. A frame
 * request looks for a kept surface first; on a miss it goes through the parsed sheet, the decoder
 * and the conversion, and the result is kept. The surface map, the use order and the byte count
 * describe the same set of frames and have to change together. Frames leave when the byte budget
 * is exceeded or when next_round finds them idle, and both raise the drop count. HeldFrame watches
 * that count to learn when to ask again.
 */
#include "client/assets/loader.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <span>

#include "core/arith.h"
#include "core/error.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client::assets::loader {

namespace {

// Made on first use, so it can be reached safely during start-up of other statics; its slots are
// empty until set_decoders fills them.
Decoders& registered() {
  static Decoders d;
  return d;
}

// Keys hold the bit pattern so that they compare exactly; 0.0 and -0.0 are therefore different
// keys.
std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

void check_hue(double hue) {
  if (!std::isfinite(hue)) throw core::ValueError("hue rotation must be a finite number");
}

SurfacePtr convert(SDL_Surface* s, std::uint32_t format) {
  SurfacePtr out(SDL_ConvertSurfaceFormat(s, format, 0));
  if (!out) throw core::Error(std::string("cannot convert a surface: ") + SDL_GetError());
  return out;
}

// A surface from tightly packed RGBA rows, in the display format with alpha.
SurfacePtr from_rgba(int width, int height, std::span<const std::uint8_t> rgba) {
  // Negative sides are ruled out before the casts, which would turn them into huge numbers. A
  // 32x16 frame must bring exactly 2048 bytes.
  if (width < 0 || height < 0 ||
      rgba.size() != static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) * 4) {
    throw core::ValueError("frame size does not match its pixels");
  }
  if (width == 0 || height == 0) {
    SurfacePtr empty(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, DISPLAY_FORMAT_ALPHA));
    if (!empty) throw core::Error(std::string("cannot make a surface: ") + SDL_GetError());
    return empty;
  }
  // This surface only borrows the caller's pixels. The cast satisfies SDL's signature, nothing
  // writes through it, and the conversion makes a copy that outlives `rgba`.
  SurfacePtr src(SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(rgba.data()), width, height, 32,
                                                    width * 4, SDL_PIXELFORMAT_RGBA32));
  if (!src) throw core::Error(std::string("cannot make a surface: ") + SDL_GetError());
  return convert(src.get(), DISPLAY_FORMAT_ALPHA);
}

// The negated comparison also stops NaN before the cast to int. Ties go to the even number, so 33
// at 0.5 gives 16; a side never falls below 1, so 1 at 0.25 stays 1.
int scaled_side(int side, double scale) {
  double v = core::round_half_even(side * scale);
  if (!(v <= MAX_SCALED_SIDE)) throw core::ValueError("scaled frame too large");
  return std::max(1, static_cast<int>(v));
}

}  // namespace

void set_decoders(Decoders d) {
  registered() = std::move(d);
}
const Decoders& decoders() {
  return registered();
}

AssetStore::AssetStore(std::optional<vfs::ArtPath> install, std::optional<Decoders> with)
    : install_(install ? *install : vfs::root()), decoders_(with ? *with : decoders()) {}

const SheetFile& AssetStore::archive(std::string_view rel) {
  std::string key = vfs::lower(rel);
  if (auto it = _archives.find(key); it != _archives.end()) {
    // Asking for the sheet itself counts as use, even when no frame is taken from it.
    it->second.round = round_;
    return *it->second.sheet;
  }
  if (!decoders_.open_sheet) throw core::Error("no sprite-sheet decoder is available");
  vfs::Buffer bytes = vfs::view(install_ / rel);
  // Tested on the lower-cased key, so the spelling of the folder in `rel` does not change how the
  // sheet is shaded.
  bool fill_enclosed = core::text::starts_with(key, "system/");
  std::shared_ptr<const SheetFile> sheet = decoders_.open_sheet(bytes, fill_enclosed);
  if (!sheet) throw core::DecodeError("sheet decoder gave nothing for " + std::string(rel));
  // Reached only after a successful parse, so a failure is not remembered and the next ask tries
  // again. Map growth does not move the entry, so the reference survives later inserts.
  return *_archives.emplace(key, Parsed{std::move(sheet), round_}).first->second.sheet;
}

SurfacePtr AssetStore::_to_surface(const Frame& f) {
  return from_rgba(f.width, f.height, f.rgba);
}

AssetStore::FrameKey AssetStore::native_key(std::string_view rel, int index, double hue,
                                            bool key_fill) const {
  return {vfs::lower(rel), index, bits(hue), key_fill, std::nullopt};
}

namespace {

// Used both when a frame is added to the total and when it is taken off, so the two always cancel
// out. Counting the structure gives even an empty frame a cost.
std::size_t surface_bytes(const SDL_Surface* s) {
  return sizeof(SDL_Surface) + static_cast<std::size_t>(s->pitch) * static_cast<std::size_t>(s->h);
}

}  // namespace

SDL_Surface* AssetStore::touch(const FrameKey& key) {
  auto it = _surfaces.find(key);
  if (it == _surfaces.end()) return nullptr;
  // Splicing moves the list node itself, so the iterator stored in the entry stays valid.
  use_order_.splice(use_order_.begin(), use_order_, it->second.used);
  it->second.round = round_;
  return it->second.surface.get();
}

std::vector<std::pair<std::string, std::size_t>> AssetStore::largest_sheets(std::size_t n) const {
  // The views point at the map's own keys, which do not change during this call; the result gets
  // copies. Every hue and scale of a sheet counts towards it.
  std::unordered_map<std::string_view, std::size_t> by_sheet;
  for (const auto& [key, kept] : _surfaces) by_sheet[std::get<0>(key)] += surface_bytes(kept.surface.get());
  std::vector<std::pair<std::string, std::size_t>> out;
  out.reserve(by_sheet.size());
  for (const auto& [rel, bytes] : by_sheet) out.emplace_back(rel, bytes);
  const auto more = [](const auto& a, const auto& b) {
    // Equal sizes are ordered by name, so the listing does not depend on hash order.
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  };
  const std::size_t k = std::min(n, out.size());
  std::partial_sort(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(k), out.end(), more);
  out.resize(k);
  return out;
}

std::size_t AssetStore::next_round() {
  ++round_;
  std::size_t gone = 0;
  // The use order runs from the most recent ask, so the idle frames are its tail. A frame
  // someone holds (a reference of its own on the surface) would stay in memory anyway:
  // it stays the store's too, as if asked for now, so that the next ask finds it rather
  // than decoding a second copy.
  while (!use_order_.empty()) {
    auto it = _surfaces.find(use_order_.back());
    // A frame last asked for in round 5 stays through round 8 and goes in round 9. The list is
    // ordered by round as well, so the first frame that is not idle ends the search.
    if (round_ - it->second.round <= IDLE_ROUNDS) break;
    if (it->second.surface->refcount > 1) {
      // With the current round the frame is no longer idle, so the loop stops when it meets it
      // again.
      use_order_.splice(use_order_.begin(), use_order_, it->second.used);
      it->second.round = round_;
      continue;
    }
    frame_bytes_ -= surface_bytes(it->second.surface.get());
    _surfaces.erase(it);
    use_order_.pop_back();
    ++gone;
  }
  dropped_ += gone;
  // A sheet is in use while one of its frames is; those left are all idle.
  for (const auto& [key, kept] : _surfaces) {
    if (auto it = _archives.find(std::get<0>(key)); it != _archives.end()) {
      // touch() renews only the frame, so its round is passed on to the sheet here. Otherwise a
      // sheet served from kept surfaces would be dropped along with the anchors that
      // frame_anchored() still needs.
      it->second.round = std::max(it->second.round, kept.round);
    }
  }
  for (auto it = _archives.begin(); it != _archives.end();) {
    if (round_ - it->second.round <= IDLE_ROUNDS) {
      ++it;
      continue;
    }
    // Anchors are sorted by path and then index, so these bounds enclose every index of the one
    // sheet. They are removed first because the path is read from the entry erased next.
    const auto first = _anchors.lower_bound({it->first, std::numeric_limits<int>::min()});
    const auto last = _anchors.upper_bound({it->first, std::numeric_limits<int>::max()});
    _anchors.erase(first, last);
    it = _archives.erase(it);
  }
  return gone;
}

// The key must be new; frame() comes here only after touch() found nothing. Eviction may free
// surfaces handed out earlier, so a raw pointer should not be kept across another request.
SDL_Surface* AssetStore::keep(const FrameKey& key, SurfacePtr surface, const FrameKey* keep_too) {
  SDL_Surface* raw = surface.get();
  frame_bytes_ += surface_bytes(raw);
  use_order_.push_front(key);
  _surfaces.emplace(key, Kept{std::move(surface), use_order_.begin(), round_});
  // The last frame is spared even when it alone exceeds the budget.
  while (frame_bytes_ > frame_budget && use_order_.size() > 1) {
    const FrameKey& oldest = use_order_.back();
    // A scaled copy and its native frame were the last two used, so reaching either from the back
    // means nothing else is left to drop, and the total may stay above the budget.
    if (oldest == key || (keep_too && oldest == *keep_too)) break;
    auto it = _surfaces.find(oldest);
    frame_bytes_ -= surface_bytes(it->second.surface.get());
    _surfaces.erase(it);
    use_order_.pop_back();
    ++dropped_;
  }
  return raw;
}

SDL_Surface* AssetStore::frame(std::string_view rel, int index, double hue, bool key_fill, double scale) {
  check_hue(hue);
  if (!std::isfinite(scale) || scale <= 0.0) throw core::ValueError("scale must be a finite positive number");
  FrameKey key = native_key(rel, index, hue, key_fill);
  SDL_Surface* native = touch(key);
  if (!native) {
    Frame f = archive(rel).decode(index, hue, key_fill);
    SurfacePtr s = _to_surface(f);
    // Stored under path and index alone, because hue, key fill and scale all share the one native
    // anchor.
    _anchors[{std::get<0>(key), index}] = {f.anchor_x, f.anchor_y};
    native = keep(key, std::move(s));
  }
  if (std::fabs(scale - 1.0) <= SCALE_EPSILON) return native;
  FrameKey scaled = key;
  // The key rounds the scale to four decimals: 0.33333 and 0.33334 share one surface, whose size
  // comes from whichever was asked for first.
  std::get<4>(scaled) = bits(core::round_half_even(scale, 4));
  if (SDL_Surface* s = touch(scaled)) return s;
  int w = scaled_side(native->w, scale), h = scaled_side(native->h, scale);
  SurfacePtr out(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, native->format->format));
  if (!out) throw core::Error(std::string("cannot make a surface: ") + SDL_GetError());
  // The scaler needs the same pixel format on both sides, hence the native format above. An empty
  // native frame has nothing to stretch, and its scaled surface stays transparent.
  if (native->w > 0 && native->h > 0 && SDL_SoftStretchLinear(native, nullptr, out.get(), nullptr) != 0) {
    throw core::Error(std::string("cannot scale a frame: ") + SDL_GetError());
  }
  return keep(scaled, std::move(out), &key);
}

std::size_t AssetStore::sheet_bytes() const {
  std::size_t sum = 0;
  for (const auto& [path, parsed] : _archives) sum += parsed.sheet->held_bytes();
  return sum;
}

// Looks without touching, so the question does not prolong a frame's life.
bool AssetStore::cached(std::string_view rel, int index, double hue, bool key_fill) const {
  check_hue(hue);
  return _surfaces.contains(native_key(rel, index, hue, key_fill));
}

std::pair<SDL_Surface*, std::pair<int, int>> AssetStore::frame_anchored(std::string_view rel, int index,
                                                                        double hue, bool key_fill,
                                                                        double scale) {
  SDL_Surface* s = frame(rel, index, hue, key_fill, scale);
  // frame() has just made sure the native frame is kept, and with it the anchor, so at() finds an
  // entry.
  auto [ax, ay] = _anchors.at({vfs::lower(rel), index});
  if (std::fabs(scale - 1.0) > SCALE_EPSILON) {
    return {s,
            {static_cast<int>(core::round_half_even(ax * scale)),
             static_cast<int>(core::round_half_even(ay * scale))}};
  }
  return {s, {ax, ay}};
}

SDL_Surface* AssetStore::group(std::string_view rel, std::string_view group_name, double hue) {
  // The reference stays good through the frame() call below, because sheets are dropped only in
  // next_round().
  const SheetFile& sheet = archive(rel);
  auto lbl = sheet.directory_label(group_name);
  if (!lbl) throw core::NotFoundError("no group " + std::string(group_name) + " in " + std::string(rel));
  auto index = sheet.label_index(*lbl);
  if (!index) throw core::NotFoundError("no label " + *lbl + " in " + std::string(rel));
  return frame(rel, *index, hue);
}

SDL_Surface* AssetStore::label(std::string_view rel, std::string_view label_name, double hue) {
  auto index = archive(rel).label_index(label_name);
  if (!index) throw core::NotFoundError("no label " + std::string(label_name) + " in " + std::string(rel));
  return frame(rel, *index, hue);
}

SurfacePtr AssetStore::bmp(std::string_view rel) {
  SurfacePtr image = vfs::load_image(install_ / rel);
  return convert(image.get(), DISPLAY_FORMAT);
}

const AssetStore::Cursor& AssetStore::cursor(std::string_view rel) {
  std::string key = vfs::lower(rel);
  if (auto it = _cursors.find(key); it != _cursors.end()) return it->second;
  if (!decoders_.load_ani) throw core::Error("no animated-cursor decoder is available");
  AnimatedCursor ani = decoders_.load_ani(install_ / rel);
  Cursor c;
  // A file without frames is cached too, with no surfaces and a (0, 0) hotspot.
  if (!ani.frames.empty()) c.hotspot = ani.hotspot;
  for (const CursorFrame& f : ani.frames) c.surfaces.push_back(from_rgba(f.width, f.height, f.rgba));
  return _cursors.emplace(key, std::move(c)).first->second;
}

namespace {

std::shared_ptr<SDL_Surface> hold(SDL_Surface* s) {
  if (!s) return nullptr;
  // The extra reference is also what next_round() sees as a count above 1.
  ++s->refcount;  // SDL_FreeSurface gives this reference back
  return {s, SDL_FreeSurface};
}

}  // namespace

// The store is kept as a plain pointer and must outlive every later get().
HeldFrame::HeldFrame(AssetStore& store, Ask ask) : store_(&store), ask_(std::move(ask)) {
  auto [surface, anchor] = ask_(store);
  held_ = hold(surface);
  anchor_ = anchor;
  // Read after the ask, which may itself evict frames; an earlier reading would make the first
  // get() ask again for nothing.
  dropped_ = store.dropped();
}

HeldFrame HeldFrame::anchored(AssetStore& store, std::string rel, int index, double hue, bool key_fill,
                              double scale) {
  // The path is moved into the closure, so later asks do not depend on the caller's string.
  return {store, [rel = std::move(rel), index, hue, key_fill, scale](AssetStore& s) {
            return s.frame_anchored(rel, index, hue, key_fill, scale);
          }};
}

HeldFrame::Anchored HeldFrame::get() const {
  if (store_ && store_->dropped() != dropped_) {
    try {
      auto [surface, anchor] = ask_(*store_);
      // The new reference is taken before the old one is released, so a surface that comes back
      // unchanged never reaches a count of zero.
      held_ = hold(surface);
      anchor_ = anchor;
    } catch (const std::exception& e) {
      core::log::get("ks2.assets")->debug("a held frame is kept as it was: {}", e.what());
    }
    // Updated after a failure too, so a failing ask is repeated after the next drop and not on
    // every draw.
    dropped_ = store_->dropped();
  }
  return {held_.get(), anchor_};
}

}  // namespace ks2::client::assets::loader
