/*
 * Turns cursor files into RGBA frames with one hotspot. decode_ani looks at the leading tag: a
 * RIFF file is split by _parse_acon into one view per icon chunk, and other data is taken as a
 * single image. Each view then goes through _decode_cur, which checks the declared sizes before it
 * allocates and draws. The views point into the caller's bytes, which must live until decoding
 * ends, and all frames of a file draw on one shared pixel budget.
 */
#include "client/assets/cursor.h"

#include <cstring>
#include <string>

#include "core/error.h"

namespace ks2::client::assets::cursor {

namespace {

// Compares the four characters of the tag and leaves out the literal's closing zero; data too
// short to hold the tag is simply no match.
bool is(core::ByteView data, std::size_t at, const char (&id)[5]) {
  return at + 4 <= data.size() && std::memcmp(data.data() + at, id, 4) == 0;
}

core::DecodeError short_cursor(const char* what) {
  return core::DecodeError(std::string("cursor image ends inside its ") + what);
}

// Bounds-checked byte access to a blob.
class Blob {
 public:
  explicit Blob(core::ByteView b) : b_(b) {}
  std::uint8_t u8(std::uint64_t at, const char* what) const {
    if (at >= b_.size()) throw short_cursor(what);
    return b_[at];
  }
  // Offsets are 64-bit sums of fields of at most 32 bits, so at + 2 cannot wrap round and slip
  // past the check.
  std::uint16_t u16(std::uint64_t at, const char* what) const {
    if (at + 2 > b_.size()) throw short_cursor(what);
    return core::load_u16(b_.data() + at);
  }
  std::uint32_t u32(std::uint64_t at, const char* what) const {
    if (at + 4 > b_.size()) throw short_cursor(what);
    return core::load_u32(b_.data() + at);
  }
  // Whether the n bytes at `at` lie inside the blob.
  bool holds(std::uint64_t at, std::uint64_t n) const { return at <= b_.size() && n <= b_.size() - at; }
  // Unchecked: callers ask holds() for the range first.
  const std::uint8_t* at(std::uint64_t pos) const { return b_.data() + pos; }

 private:
  core::ByteView b_;
};

}  // namespace

std::vector<core::ByteView> _parse_acon(core::ByteView data) {
  if (!is(data, 0, "RIFF") || !is(data, 8, "ACON"))
    throw core::DecodeError("not a RIFF/ACON animated cursor");
  std::vector<core::ByteView> frames;
  const std::uint64_t n = data.size();
  // Chunks start after the 12 bytes of RIFF tag, size and form. The size in that header is not
  // consulted; the walk goes by the real length of the data.
  std::uint64_t i = 12;
  while (i + 8 <= n) {
    const std::uint64_t size = core::load_u32(data.data() + i + 4);
    const std::uint64_t body_at = i + 8;
    // A chunk that claims more than is left is cut to what is there, and the step below then moves
    // past the end and finishes the loop.
    const core::ByteView body = data.subspan(body_at, std::min(size, n - body_at));
    if (is(data, i, "LIST") && is(body, 0, "fram")) {
      const std::uint64_t m = body.size();
      // The first four bytes of the list body are its "fram" type; its chunks follow.
      std::uint64_t j = 4;
      while (j + 8 <= m) {
        const std::uint64_t sub = core::load_u32(body.data() + j + 4);
        if (is(body, j, "icon")) frames.push_back(body.subspan(j + 8, std::min(sub, m - (j + 8))));
        // Chunks are padded to an even length: a 5-byte body moves on by 8 + 5 + 1 = 14. The
        // 64-bit sum cannot wrap, so each turn advances by at least 8.
        j += 8 + sub + (sub & 1);
      }
    }
    i += 8 + size + (size & 1);
  }
  return frames;
}

CurImage _decode_cur(core::ByteView data, std::uint64_t& pixels_left) {
  const Blob blob(data);
  CurImage out;
  // Only the first directory entry is read: its hotspot here, and the offset of its bitmap at 18.
  out.hotspot = {blob.u16(10, "directory"), blob.u16(12, "directory")};
  const std::uint64_t image = blob.u32(18, "directory");
  const std::uint64_t header_size = blob.u32(image, "bitmap header");
  const std::int64_t w = static_cast<std::int32_t>(blob.u32(image + 4, "bitmap header"));
  const std::int64_t height = static_cast<std::int32_t>(blob.u32(image + 8, "bitmap header"));
  const std::uint64_t bpp = blob.u16(image + 14, "bitmap header");
  // The stored height counts the colour rows and the mask rows together, so 64 means a 32-row
  // image. Floor division keeps -1 negative, so it is rejected below instead of passing as 0.
  const std::int64_t h = height >= 0 ? height / 2 : -((-height + 1) / 2);  // floor division
  if (w < 0 || h < 0 || w > MAX_CURSOR_SIDE || h > MAX_CURSOR_SIDE)
    throw core::DecodeError("cursor size " + std::to_string(w) + "x" + std::to_string(h) + " out of range");

  const std::uint64_t pal_at = image + header_size;
  // Four bytes for each possible index: 64 bytes at 4 bits per pixel, none above 8.
  const std::uint64_t pal_len = bpp <= 8 ? 4ull << bpp : 0;
  const std::uint64_t xor_at = pal_at + pal_len;
  // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, so 8 words or 32
  // bytes.
  const std::uint64_t row = ((static_cast<std::uint64_t>(w) * bpp + 31) / 32) * 4;
  const std::uint64_t mrow = ((static_cast<std::uint64_t>(w) + 31) / 32) * 4;
  const std::uint64_t mask_at = xor_at + row * static_cast<std::uint64_t>(h);

  const std::uint64_t pixels = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
  // The budget allows four frames of 1024x1024 in one file; a fifth is refused. It is charged
  // further down, once the frame has passed every check.
  if (pixels > pixels_left) {
    throw core::DecodeError("cursor file has more than " + std::to_string(MAX_CURSOR_PIXELS) + " pixels");
  }
  // A depth this decoder does not draw reads nothing past its header: its image is left
  // transparent at its size, whatever the file holds after it (the pixel budget still
  // bounds its canvas).
  const bool paletted = bpp == 1 || bpp == 4 || bpp == 8;
  const bool drawn = paletted || bpp == 24 || bpp == 32;
  // Every image that is drawn is there in full before its canvas is made.
  if (drawn && pixels > 0 &&
      !blob.holds(mask_at + static_cast<std::uint64_t>(h - 1) * mrow,
                  static_cast<std::uint64_t>(w - 1) / 8 + 1)) {
    // The mask comes last, so reaching its final needed byte proves the colour rows are there too.
    // Padding after that byte may be missing: a last row 10 pixels wide needs 2 of its 4 bytes.
    throw short_cursor("mask");
  }
  pixels_left -= pixels;
  out.width = static_cast<int>(w);
  out.height = static_cast<int>(h);
  out.rgba.assign(static_cast<std::size_t>(w * h * 4), 0);
  if (!drawn) return out;

  for (std::int64_t y = 0; y < h; ++y) {
    // Rows are stored bottom to top, so output row 0 comes from stored row h - 1.
    const std::uint64_t sy = static_cast<std::uint64_t>(h - 1 - y);
    const std::uint64_t mask_row = mask_at + sy * mrow;
    const std::uint64_t colour_row = xor_at + sy * row;
    std::uint8_t* dst = out.rgba.data() + y * w * 4;
    for (std::int64_t x = 0; x < w; ++x, dst += 4) {
      const std::uint8_t m = blob.u8(mask_row + static_cast<std::uint64_t>(x / 8), "mask");
      // A set mask bit leaves the pixel at its zero fill, fully transparent. The leftmost pixel is
      // the highest bit: x = 10 tests bit 5 of byte 1.
      if (m & (1u << (7 - (x & 7)))) continue;
      std::uint8_t r, g, b, a = 255;
      if (bpp == 32) {
        const std::uint64_t at = colour_row + static_cast<std::uint64_t>(x) * 4;
        if (!blob.holds(at, 4)) throw short_cursor("colour image");
        b = *blob.at(at), g = *blob.at(at + 1), r = *blob.at(at + 2), a = *blob.at(at + 3);
        // Zero alpha on a pixel the mask shows is taken as opaque, so images that leave the alpha
        // byte unused stay visible.
        if (a == 0) a = 255;
      } else if (bpp == 24) {
        const std::uint64_t at = colour_row + static_cast<std::uint64_t>(x) * 3;
        if (!blob.holds(at, 3)) throw short_cursor("colour image");
        b = *blob.at(at), g = *blob.at(at + 1), r = *blob.at(at + 2);
      } else {
        // 1, 4 and 8 bits: an index into the palette, most significant bits leftmost.
        const std::uint64_t bit = static_cast<std::uint64_t>(x) * bpp;
        const std::uint8_t byte = blob.u8(colour_row + bit / 8, "colour image");
        // At 4 bits, x = 2 starts at bit 8 and shifts by 4 (the high half of byte 1), and x = 3
        // shifts by 0.
        const unsigned shift = static_cast<unsigned>(8 - bpp - (bit % 8));
        const std::uint64_t idx = (byte >> shift) & ((1u << bpp) - 1);
        const std::uint64_t at = pal_at + idx * 4;
        if (!blob.holds(at, 3)) throw short_cursor("palette");
        b = *blob.at(at), g = *blob.at(at + 1), r = *blob.at(at + 2);
      }
      dst[0] = r, dst[1] = g, dst[2] = b, dst[3] = a;
    }
  }
  return out;
}

CurImage _decode_cur(core::ByteView data) {
  std::uint64_t pixels_left = MAX_CURSOR_PIXELS;
  return _decode_cur(data, pixels_left);
}

loader::AnimatedCursor decode_ani(core::ByteView data) {
  std::vector<core::ByteView> blobs;
  if (is(data, 0, "RIFF")) {
    blobs = _parse_acon(data);
  } else {
    blobs.push_back(data);
  }
  loader::AnimatedCursor out;
  // Declared outside the loop so that the limit covers the whole file and not each frame.
  std::uint64_t pixels_left = MAX_CURSOR_PIXELS;
  for (core::ByteView blob : blobs) {
    CurImage img = _decode_cur(blob, pixels_left);
    out.frames.push_back({img.width, img.height, std::move(img.rgba)});
    out.hotspot = img.hotspot;
  }
  return out;
}

loader::AnimatedCursor load_ani(const vfs::ArtPath& path) {
  const vfs::Buffer bytes = vfs::view(path);
  return decode_ani(bytes.bytes());
}

}  // namespace ks2::client::assets::cursor
