// The asset store: the one cache through which art files become drawable surfaces.
// Parsed sheets, decoded frames (native and scaled) and their anchors are kept while they
// are in use, animated cursors for the whole run; plain images are loaded afresh each time.
//
// The store is used from the main thread only and takes no lock.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/assets/vfs.h"
#include "client/platform/sdl_handles.h"
#include "core/seam.h"

namespace ks2::client::assets::loader {

// An allocator whose sized-only construction leaves bytes as they are: for buffers that
// their writer fills completely, so that they are not zero-filled first.
template <class T>
struct NoFillAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = NoFillAllocator<U>;
  };
  NoFillAllocator() = default;
  template <class U>
  NoFillAllocator(const NoFillAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// A frame's pixels: `resize` leaves new bytes unset (`assign` and the sized constructor
// with a value still fill).
using PixelBytes = std::vector<std::uint8_t, NoFillAllocator<std::uint8_t>>;

// One decoded sheet frame: RGBA rows top to bottom, and the sprite-local point that
// stands on the map.
struct Frame {
  std::string label;
  int width = 0;
  int height = 0;
  PixelBytes rgba;  // width * height * 4 bytes: R, G, B, A
  int anchor_x = 0;
  int anchor_y = 0;
};

// What the store asks of a parsed sprite sheet (the sheet decoder's MDAFile).
class SheetFile {
 public:
  virtual ~SheetFile() = default;
  // Decodes frame `index` with the hue rotation and key-fill rule. Throws on bad data
  // or an index past the frame table.
  virtual Frame decode(int index, double hue, bool key_fill) const = 0;
  // The frame label that the sheet's directory gives a group, if any.
  virtual std::optional<std::string> directory_label(std::string_view group) const = 0;
  // The frame index of a label (the last of duplicate labels), if any.
  virtual std::optional<int> label_index(std::string_view label) const = 0;
  // How many frames the sheet's table holds, when the sheet can tell.
  virtual std::optional<std::size_t> frame_count() const { return std::nullopt; }
  // The bytes of the process's memory the parsed sheet holds (a mapped file's pages are
  // the system's, not counted).
  virtual std::size_t held_bytes() const { return 0; }
};

// One frame of an animated cursor.
struct CursorFrame {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};
struct AnimatedCursor {
  std::vector<CursorFrame> frames;  // in file order
  std::pair<int, int> hotspot{0, 0};
};

// The decoders the store calls. The sprite-sheet and cursor decoders register theirs
// (set_decoders) when the application is put together; without them the store reports
// that no decoder is available.
struct Decoders {
  // Parses a sheet's bytes; fill_enclosed shades the enclosed key pixels (interface sheets).
  std::function<std::shared_ptr<const SheetFile>(const vfs::Buffer& bytes, bool fill_enclosed)> open_sheet;
  // Reads an animated cursor file.
  std::function<AnimatedCursor(const vfs::ArtPath& path)> load_ani;
};
void set_decoders(Decoders decoders);
const Decoders& decoders();

// Pixel formats of the display surface: with alpha for frames and cursors, without for
// backgrounds.
inline constexpr std::uint32_t DISPLAY_FORMAT_ALPHA = SDL_PIXELFORMAT_ARGB8888;
inline constexpr std::uint32_t DISPLAY_FORMAT = SDL_PIXELFORMAT_RGB888;

// The development art folder. No operation of the store reads it: a store given no folder
// takes the art root, which is this folder in development.
KS2_BY_DESIGN inline vfs::fs::path DEFAULT_INSTALL() {
  return vfs::DEV_ROOT();
}

// Scales closer to 1.0 than this give the native surface.
inline constexpr double SCALE_EPSILON = 0.001;
// Largest side of a scaled frame.
inline constexpr int MAX_SCALED_SIDE = 16384;
// The bytes of decoded and scaled frames the store keeps; past it the least recently
// used frames go first (a frame's surface stays valid until that many bytes of other
// frames have been asked for after it). Play holds 10 to 15 MiB of frames at once (a
// zone's sprites, the interface, a fight's sheets), so this is room for several zones
// and fights, not the whole art; a frame kept beyond a draw is held by a HeldFrame.
inline constexpr std::size_t FRAME_BYTES_MAX = std::size_t{64} << 20;
// A frame not asked for in this many rounds of use (the shell starts one a minute) is let
// go, and so is a parsed sheet none of whose frames was: what a fight, a zone left behind
// or an effect seen once decoded does not stay for the rest of the run.
inline constexpr std::uint64_t IDLE_ROUNDS = 3;

class AssetStore {
 public:
  struct Cursor {
    std::vector<SurfacePtr> surfaces;
    std::pair<int, int> hotspot{0, 0};
  };

  // Over the art root (vfs::root()) when no install is given.
  explicit AssetStore(std::optional<vfs::ArtPath> install = std::nullopt,
                      std::optional<Decoders> with = std::nullopt);
  AssetStore(const AssetStore&) = delete;
  AssetStore& operator=(const AssetStore&) = delete;

  const vfs::ArtPath& install() const { return install_; }

  // The parsed sheet at `rel` (parsed once per lower-cased path while it is in use; the
  // reference is good until the next round).
  const SheetFile& archive(std::string_view rel);
  // A surface in the display format with alpha from a decoded frame.
  static SurfacePtr _to_surface(const Frame& f);

  // The frame's surface (owned by the store). A hue that is not finite is refused
  // (ValueError), as is a scale that is not finite and positive.
  SDL_Surface* frame(std::string_view rel, int index, double hue = 0.0, bool key_fill = false,
                     double scale = 1.0);
  bool cached(std::string_view rel, int index, double hue = 0.0, bool key_fill = false) const;
  std::pair<SDL_Surface*, std::pair<int, int>> frame_anchored(std::string_view rel, int index,
                                                              double hue = 0.0, bool key_fill = false,
                                                              double scale = 1.0);
  // The frame the sheet's directory names for `group`; NotFoundError naming the group
  // or label when the sheet lacks it.
  KS2_BY_DESIGN SDL_Surface* group(std::string_view rel, std::string_view group, double hue = 0.0);
  // The frame of `label` (the last of duplicate labels); NotFoundError naming it when the
  // sheet lacks it. Both ask for the native frame, no key fill.
  KS2_BY_DESIGN SDL_Surface* label(std::string_view rel, std::string_view label, double hue = 0.0);
  // A plain image in the display format (not cached: a new surface every call).
  SurfacePtr bmp(std::string_view rel);
  // The animated cursor's surfaces and hotspot (cached).
  const Cursor& cursor(std::string_view rel);

  std::size_t surface_count() const { return _surfaces.size(); }
  std::size_t sheet_count() const { return _archives.size(); }
  // The bytes the parsed sheets hold (the log's figures; a sum over the sheets).
  std::size_t sheet_bytes() const;
  std::size_t cursor_count() const { return _cursors.size(); }
  // The bytes of the frames kept now, and the budget (tests may lower it).
  std::size_t frame_bytes() const { return frame_bytes_; }
  std::size_t frame_budget = FRAME_BYTES_MAX;
  // The `n` sheets whose kept frames hold the most bytes, most first (the log's figures:
  // where a climb of the frames' bytes comes from).
  std::vector<std::pair<std::string, std::size_t>> largest_sheets(std::size_t n) const;
  std::size_t anchor_count() const { return _anchors.size(); }
  // How many frames the store has let go so far. A surface asked for earlier is still the
  // store's while this has not moved; once it has, only a new ask tells.
  std::uint64_t dropped() const { return dropped_; }
  // Starts the next round of use and lets go the frames not asked for in the last
  // IDLE_ROUNDS rounds but those a holder keeps alive (counted by dropped()), then the
  // sheets none of whose frames was asked for (nor the sheet itself) in those rounds, with
  // their anchors; how many frames went.
  std::size_t next_round();

 private:
  // (lower-cased path, index, hue bits, key fill, rounded scale bits or nothing)
  using FrameKey = std::tuple<std::string, int, std::uint64_t, bool, std::optional<std::uint64_t>>;
  FrameKey native_key(std::string_view rel, int index, double hue, bool key_fill) const;

  vfs::ArtPath install_;
  Decoders decoders_;
  // A parsed sheet and the round it or one of its frames was last asked for in.
  struct Parsed {
    std::shared_ptr<const SheetFile> sheet;
    std::uint64_t round = 0;
  };
  std::unordered_map<std::string, Parsed> _archives;
  // A kept frame and its place in the use order (most recent first).
  struct Kept {
    SurfacePtr surface;
    std::list<FrameKey>::iterator used;
    std::uint64_t round = 0;  // the round it was last asked for in
  };
  // The frame under `key`, now the most recently used; nothing when it is not kept.
  SDL_Surface* touch(const FrameKey& key);
  // Keeps `surface` under `key` as the most recently used, then lets the least recently
  // used frames go (never `keep`) until the budget holds.
  SDL_Surface* keep(const FrameKey& key, SurfacePtr surface, const FrameKey* keep_too = nullptr);
  std::map<FrameKey, Kept> _surfaces;
  std::list<FrameKey> use_order_;
  std::size_t frame_bytes_ = 0;
  std::uint64_t dropped_ = 0;
  std::uint64_t round_ = 0;
  std::map<std::pair<std::string, int>, std::pair<int, int>> _anchors;
  std::unordered_map<std::string, Cursor> _cursors;
};

// A frame kept beyond the draw that asked for it (a marker's ring, a pennant, an icon).
// The store may let the frame go meanwhile; the hold keeps its surface alive until then
// (SDL's reference count), so what is drawn is never freed memory, and once the store has
// let any frame go it asks again, so that the store's own copy is drawn from then on and
// the old one given back. An ask that fails then keeps the surface it holds.
class HeldFrame {
 public:
  using Anchored = std::pair<SDL_Surface*, std::pair<int, int>>;
  using Ask = std::function<Anchored(AssetStore&)>;

  HeldFrame() = default;
  // Asks at once; throws what the ask throws.
  HeldFrame(AssetStore& store, Ask ask);
  // The frame of `frame_anchored` with these arguments.
  static HeldFrame anchored(AssetStore& store, std::string rel, int index, double hue = 0.0,
                            bool key_fill = false, double scale = 1.0);

  // The surface and its anchor to draw now (nothing and (0, 0) for an empty hold).
  Anchored get() const;
  explicit operator bool() const { return held_ != nullptr; }

 private:
  AssetStore* store_ = nullptr;
  Ask ask_;
  mutable std::shared_ptr<SDL_Surface> held_;
  mutable std::pair<int, int> anchor_{0, 0};
  mutable std::uint64_t dropped_ = 0;
};

}  // namespace ks2::client::assets::loader
