// The sheet layer: the header, the frame table, the directory of named groups and the
// frames decoded on demand.
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "client/assets/vexa/detail.h"
#include "client/assets/vexa/vexa.h"
#include "core/codec.h"
#include "core/error.h"

namespace ks2::client::assets::vexa {

using detail::starts_with;
using detail::truncated;

namespace {

std::string latin1(const std::uint8_t* p, std::size_t n) {
  return core::codec::from_latin1(std::string_view(reinterpret_cast<const char*>(p), n));
}

// Text cut at its first zero byte.
std::string cut_text(const std::uint8_t* p, std::size_t n) {
  const void* z = std::memchr(p, 0, n);
  return latin1(p, z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : n);
}

}  // namespace

// ---- Sheets ------------------------------------------------------------------------------

std::vector<FrameInfo> parse_frame_table(core::ByteView data) {
  // Checks run from the outside in: the magic, then the 40 header bytes that hold the count (at
  // 24) and the table's offset (at 32), then the table itself.
  if (!starts_with(data, MAGIC)) throw core::DecodeError("not a VEXA MEDIA FILE");
  if (data.size() < 40) throw truncated("sheet header");
  const std::uint64_t count = core::load_u32(data.data() + 24);
  const std::uint64_t table = core::load_u32(data.data() + 32);
  // Both numbers are 32-bit values held in 64 bits, so the sum cannot wrap. Passing this check
  // also bounds the reserve below by the size of the data.
  if (table + 40 * count > data.size()) throw truncated("frame table");
  std::vector<FrameInfo> frames;
  frames.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint8_t* rec = data.data() + table + 40 * i;
    // A label runs to the record's first zero byte, over the whole record.
    const void* z = std::memchr(rec, 0, 40);
    if (!z) throw truncated("frame label (no terminating zero)");
    const std::size_t len = static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - rec);
    // A label of 32 bytes or more runs on into the offset and size fields, which are still read
    // from their fixed places. The offset and size are not checked here; payload cuts them to the
    // sheet.
    frames.push_back({latin1(rec, len), core::load_u32(rec + 32), core::load_u32(rec + 36)});
  }
  return frames;
}

// Unlike the frame table, a bad directory does not throw: a header too short or an offset past the
// end gives an empty one, and damaged entries are passed over.
Directory parse_directory(core::ByteView data) {
  Directory out;
  std::unordered_map<std::string, std::size_t> place;  // name -> its entry
  if (data.size() < 40) return out;
  const std::uint64_t pos = core::load_u32(data.data() + 36);
  if (pos >= data.size()) return out;
  const core::ByteView dir = data.subspan(pos);
  const std::uint64_t n = dir.size();
  std::optional<std::string> pending;
  // Entries start after the directory's first four bytes. Each is a tag, a length byte and text:
  // 01 03 "abc" followed by 02 02 "f1" gives the pair ("abc", "f1").
  std::uint64_t i = 4;
  while (i < n) {
    const std::uint8_t tag = dir[i];
    if ((tag == 0x01 || tag == 0x02) && i + 1 < n) {
      const std::uint64_t len = dir[i + 1];
      const std::uint64_t start = i + 2;
      // A length reaching past the end is cut to what is there; i still advances by the full
      // length, which ends the loop.
      const std::uint64_t end = std::min(start + len, n);
      std::string text = start < end ? cut_text(dir.data() + start, end - start) : std::string();
      i += 2 + len;
      if (tag == 0x01) {
        // A name waits for the next label. A second name before it replaces the first, and a label
        // with no name waiting is dropped.
        pending = std::move(text);
      } else if (pending) {
        // try_emplace copies the name, so it can still be moved into out below. A repeated name
        // keeps its first position but takes the latest label.
        const auto [at, fresh] = place.try_emplace(*pending, out.size());
        if (fresh) {
          out.emplace_back(std::move(*pending), std::move(text));
        } else {
          out[at->second].second = std::move(text);
        }
        pending.reset();
      }
    } else {
      // An unknown byte is skipped alone, so the scan picks up again at the next tag value.
      ++i;
    }
  }
  return out;
}

// The pointer leads into the directory and holds only while that is alive and unchanged.
const std::string* find_group(const Directory& directory, std::string_view group) {
  for (const auto& [name, label] : directory) {
    if (name == group) return &label;
  }
  return nullptr;
}

namespace {
std::map<std::string, int, std::less<>> index_labels(const std::vector<FrameInfo>& frames) {
  std::map<std::string, int, std::less<>> idx;
  // When frames share a label, the last one wins. The transparent comparison lets lookups use a
  // string_view without building a string.
  for (std::size_t i = 0; i < frames.size(); ++i) idx[frames[i].label] = static_cast<int>(i);
  return idx;
}
}  // namespace

// Members are initialised in the order the class declares them. bytes has been moved from, so the
// parsers read data, which must stay declared before frames and directory; frames must likewise
// precede _label_index.
MDAFile::MDAFile(vfs::Buffer bytes, bool fill)
    : data(std::move(bytes)),
      fill_enclosed(fill),
      frames(parse_frame_table(data.bytes())),
      directory(parse_directory(data.bytes())),
      _label_index(index_labels(frames)) {
  if (frames.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    throw core::DecodeError("sheet has too many frames");
}

// Negative indices count from the end: with 10 frames, -3 is frame 7, while -11 and 10 both throw.
std::size_t MDAFile::resolve(std::int64_t index) const {
  const std::int64_t n = static_cast<std::int64_t>(frames.size());
  const std::int64_t i = index < 0 ? index + n : index;
  if (i < 0 || i >= n)
    throw core::NotFoundError("frame index " + std::to_string(index) + " out of range (" + std::to_string(n) +
                              " frames)");
  return static_cast<std::size_t>(i);
}

// Takes an index already resolved. The range is cut to the sheet: in 100 bytes, offset 90 with
// size 20 yields the last 10, and offset 200 yields an empty view. The view points into the
// sheet's buffer and must not outlive it.
core::ByteView MDAFile::payload(std::size_t index) const {
  const FrameInfo& fi = frames.at(index);
  const std::uint64_t start = std::min<std::uint64_t>(fi.offset, data.size());
  const std::uint64_t end =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(fi.offset) + fi.size, data.size());
  return data.bytes().subspan(start, end - start);
}

std::optional<core::ByteView> wave_of(core::ByteView entry) {
  if (entry.size() < 12) return std::nullopt;
  if (core::as_chars(entry.subspan(0, 4)) != "RIFF" || core::as_chars(entry.subspan(8, 4)) != "WAVE")
    return std::nullopt;
  // The RIFF size leaves out the first 8 bytes, so a claim of 100 means 108 in all. The sum is
  // made in 64 bits, since a claim near the 32-bit limit would wrap to a tiny length. Bytes after
  // the claimed end are dropped, and an overlong claim is cut to the entry.
  const std::uint64_t claimed = std::uint64_t{core::load_u32(entry.data() + 4)} + 8;
  return entry.first(static_cast<std::size_t>(std::min<std::uint64_t>(claimed, entry.size())));
}

Frame MDAFile::decode(std::int64_t index, double hue, bool key_fill) const {
  const std::size_t i = resolve(index);
  Frame f = decode_block(payload(i), hue, fill_enclosed, key_fill);
  // The block decoder is given only the payload, so the label is filled in from the frame table.
  f.label = frames[i].label;
  return f;
}

// Reads width and height straight from the frame's header, 20 bytes in, without decoding any
// pixels.
std::pair<int, int> MDAFile::frame_size(std::int64_t index) const {
  const std::size_t i = resolve(index);
  const std::uint64_t at = static_cast<std::uint64_t>(frames[i].offset) + 20;
  if (at + 4 > data.size()) throw truncated("frame header (size past the end of the sheet)");
  return {core::load_u16(data.data() + at), core::load_u16(data.data() + at + 2)};
}

Frame MDAFile::decode_label(std::string_view label) const {
  auto it = _label_index.find(label);
  if (it == _label_index.end()) throw core::NotFoundError(std::string(label));
  return decode(static_cast<std::int64_t>(it->second));
}

// Goes from group to label to frame. NotFoundError carries the group's name when the directory
// lacks it, but the label when no frame bears it.
Frame MDAFile::decode_group(std::string_view group) const {
  const std::string* label = find_group(directory, group);
  if (label == nullptr) throw core::NotFoundError(std::string(group));
  return decode_label(*label);
}

// A label returned here need not belong to a frame; label_index tells whether it does.
std::optional<std::string> MDAFile::directory_label(std::string_view group) const {
  const std::string* label = find_group(directory, group);
  if (label == nullptr) return std::nullopt;
  return *label;
}

std::optional<int> MDAFile::label_index(std::string_view label) const {
  auto it = _label_index.find(label);
  if (it == _label_index.end()) return std::nullopt;
  return it->second;
}

}  // namespace ks2::client::assets::vexa
