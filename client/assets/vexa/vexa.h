// The sprite sheet (.MDA): a header, a frame table, the frames' payloads and a trailing
// directory of named groups. A frame's payload is, as a rule, an image block ("VEXA
// IMG256 FILE"): a palette of 256 colours and a stream of runs of palette-indexed
// pixels, each with its own alpha, laid onto a transparent canvas. Palette index 0 is
// the colour key.
//
// Parsing a sheet reads only its header, frame table and directory; each frame is
// decoded on demand. Everything here runs on the main thread; the palette memo is the
// only shared state (and is guarded all the same).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/assets/loader.h"
#include "client/assets/vfs.h"
#include "core/bytes.h"
#include "core/seam.h"
#include "rules/install/palette.h"

namespace ks2::client::assets::vexa {

// ---- Constants -------------------------------------------------------------------

// The first 16 bytes of every sheet: "VEXA MEDIA FILE" and one zero byte.
inline constexpr std::string_view MAGIC{"VEXA MEDIA FILE\0", 16};
// The first 16 bytes of an image block (no terminating zero).
inline constexpr std::string_view IMG_MAGIC{"VEXA IMG256 FILE", 16};
// The stored palette colour that the key fill draws like index 0.
inline constexpr std::array<std::uint8_t, 3> KEY_FILL_MARKER{0xFC, 0xF8, 0x00};
// From this alpha on, an index-0 pixel is drawn solid black.
inline constexpr int KEY_SHADOW_ALPHA = 224;
// The hue value that selects the interface palette mapping.
inline constexpr double UI_HUE_ROTATION = 120.0;

// Palette size in bytes (256 entries of red, green, blue).
inline constexpr std::size_t PALETTE_BYTES = 768;
// Offsets inside an image block.
inline constexpr std::size_t BLOCK_HEADER_BYTES = 36;
inline constexpr std::size_t BLOCK_PALETTE_AT = 40;
inline constexpr std::size_t BLOCK_STREAM_AT = 808;
// Largest canvas a block may ask for, in pixels (a 4096 x 4096 picture): the header's
// width and height are checked against it before anything is allocated.
inline constexpr std::uint64_t MAX_CANVAS_PIXELS = 4096ull * 4096ull;
// Entries of the palette memo.
inline constexpr std::size_t PALETTE_MEMO_SIZE = 4096;

using Frame = loader::Frame;

// One frame-table entry of a sheet.
struct FrameInfo {
  std::string label;  // UTF-8 (the stored label is Latin-1)
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

// ---- Palettes (hue mapping) -------------------------------------------------------

// The interface mapping's quantisation steps, the install's (rules/install/palette.h).
using rules::install::palette::_quant_b;
using rules::install::palette::_quant_g;
using rules::install::palette::_quant_r;
const std::array<std::uint8_t, 256>& _QUANT_R();
const std::array<std::uint8_t, 256>& _QUANT_G();
const std::array<std::uint8_t, 256>& _QUANT_B();

// The interface mapping alone: 768 bytes out. Throws DecodeError for a palette shorter
// than 768 bytes; only the first 768 bytes of a longer one are read.
core::Bytes _ui_palette(core::ByteView pal);
// The palette to draw with for `degrees`: unchanged for 0, the interface mapping for
// UI_HUE_ROTATION, else every entry's hue turned. Memoised (least recently used,
// PALETTE_MEMO_SIZE entries). Throws DecodeError for a short palette (other than at 0)
// and ValueError for an angle that is not finite.
core::Bytes _rotate_palette(core::ByteView pal, double degrees);

// ---- Image blocks ------------------------------------------------------------------

// One index-0 pixel left transparent: its place and stored alpha.
struct Keyed {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint8_t alpha = 0;
  friend bool operator==(const Keyed&, const Keyed&) = default;
};

// The runs the scan of a pixel-code stream found, in stream order: the four parallel
// lists (design names: run_src, run_len, run_x, run_y) as the members below.
struct Runs {
  std::vector<std::uint64_t> src;  // stream position of the run's first pixel pair
  std::vector<std::uint32_t> len;
  std::vector<std::uint64_t> x;
  std::vector<std::uint64_t> y;
  KS2_TEST_SEAM std::size_t size() const { return len.size(); }
};

// Decodes one image block. Throws DecodeError ("not a VEXA IMG256 block", or a
// truncated or oversized block).
Frame decode_block(core::ByteView blk, double hue = 0.0, bool fill_enclosed = true, bool key_fill = false);

// Draws the recorded runs onto `out` (w * h * 4 bytes). `fill` is the block colour when
// key fill is in force; `marker` flags the palette indices drawn in it; keyed pixels are
// appended to `keyed` when it is given. Throws DecodeError when a pixel needs a palette
// entry that a short palette lacks, ValueError when `keyed` is given for a canvas of more
// than MAX_CANVAS_PIXELS.
KS2_TEST_SEAM void _place_runs(std::uint8_t* out, std::uint32_t w, std::uint32_t h, core::ByteView px,
                               core::ByteView pal, const Runs& runs,
                               const std::optional<std::array<std::uint8_t, 3>>& fill,
                               const std::array<bool, 256>& marker, std::vector<Keyed>* keyed);

// Shades the keyed pixels that drawn artwork encloses on all four sides with their
// darkest drawn neighbour, darkened by their own alpha. Throws ValueError for a canvas of
// more than MAX_CANVAS_PIXELS.
KS2_TEST_SEAM void _fill_enclosed_key(std::uint8_t* out, std::uint32_t w, std::uint32_t h,
                                      const std::vector<Keyed>& keyed);

// ---- Sheets --------------------------------------------------------------------------

// The frame table. Throws DecodeError "not a VEXA MEDIA FILE", or for a truncated table.
std::vector<FrameInfo> parse_frame_table(core::ByteView data);
// The directory: (group name, frame label) in the file's record order, each name once (a
// name recorded again keeps its first place and takes the later label).
using Directory = std::vector<std::pair<std::string, std::string>>;
// Never fails on the directory's contents.
Directory parse_directory(core::ByteView data);
// The label the directory gives `group`; null when it names no such group.
const std::string* find_group(const Directory& directory, std::string_view group);

// A parsed sheet. It shares the bytes it is given (they never change) and is never
// changed after construction.
class MDAFile final : public loader::SheetFile {
 public:
  explicit MDAFile(vfs::Buffer data, bool fill_enclosed = true);
  explicit MDAFile(std::string data, bool fill_enclosed = true)
      : MDAFile(vfs::Buffer(std::move(data)), fill_enclosed) {}

  const vfs::Buffer data;
  const bool fill_enclosed;
  const std::vector<FrameInfo> frames;
  const Directory directory;
  // Frame label -> index of the last frame with that label.
  const std::map<std::string, int, std::less<>> _label_index;

  std::size_t size() const { return frames.size(); }

  // The frame `index` (negative counts back from the end). Throws NotFoundError for an
  // index outside the table, DecodeError for a payload that does not decode.
  Frame decode(std::int64_t index, double hue = 0.0, bool key_fill = false) const;
  // (width, height) from the block header, nothing decoded. Throws DecodeError when the
  // four bytes are not inside the file.
  std::pair<int, int> frame_size(std::int64_t index) const;
  // Throws NotFoundError naming the missing label or group.
  KS2_BY_DESIGN Frame decode_label(std::string_view label) const;
  KS2_BY_DESIGN Frame decode_group(std::string_view group) const;

  // The payload bytes of a frame (cut at the end of the file).
  core::ByteView payload(std::size_t index) const;

  // loader::SheetFile
  Frame decode(int index, double hue, bool key_fill) const override {
    return decode(static_cast<std::int64_t>(index), hue, key_fill);
  }
  std::optional<std::string> directory_label(std::string_view group) const override;
  std::optional<int> label_index(std::string_view label) const override;
  std::optional<std::size_t> frame_count() const override { return size(); }
  std::size_t held_bytes() const override {
    return (data.mapped() ? 0 : data.size()) + frames.size() * sizeof(FrameInfo);
  }

 private:
  std::size_t resolve(std::int64_t index) const;
};

// The WAVE file a frame-table entry's bytes hold: "RIFF" first, "WAVE" at bytes 8 to 11,
// cut to the length the header gives (its 32-bit size + 8, reckoned in 64 bits) or to the
// entry, the shorter. Nothing for an entry under 12 bytes or of another kind.
std::optional<core::ByteView> wave_of(core::ByteView entry);

namespace testing {
// Number of palette mappings actually computed (memo misses) so far.
std::uint64_t palette_computations();
// Empties the palette memo.
void reset_palette_memo();
// Switches the vector (AVX2, AVX-512) drawing and enclosed-key shading off or back on;
// the scalar paths are the reference the vector paths are held against.
void set_vector_placement(bool on);
}  // namespace testing

}  // namespace ks2::client::assets::vexa
