/*
 * Turns the bytes of an effect script into sheet names and frames of layers, and sorts the
 * payloads of an effect sheet into images and sounds. The constructor makes two passes over the
 * frame stream. The first checks each frame's size before reading it and gathers the sheet ids its
 * layers cite. The second runs once those ids are known to match the declared ones, and builds the
 * frames with ids replaced by positions in the sheet list.
 */
#include "client/assets/ani.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <set>
#include <unordered_map>

#include "core/codec.h"
#include "core/error.h"

namespace ks2::client::assets::ani {

namespace {

template <typename It>
std::string join(It begin, It end) {
  std::string s;
  for (It it = begin; it != end; ++it) {
    if (it != begin) s += ", ";
    s += std::to_string(*it);
  }
  return s;
}

// A frame as read, before its sheet ids are mapped to positions.
struct RawFrame {
  std::int32_t x, y, z;
  std::uint32_t n;
  std::size_t columns;  // file position of the first column
};

}  // namespace

AniFile::AniFile(core::ByteView data) {
  // The size test comes first so that memcmp never reads past a short buffer.
  if (data.size() < MAGIC.size() || std::memcmp(data.data(), MAGIC.data(), MAGIC.size()) != 0)
    throw core::DecodeError("not a VEXA CONTROL FILE");
  core::ByteReader r(data);
  r.seek(_HEADER_AT);
  // Ten words from byte 20 end at byte 60, exactly where the sheet records start.
  std::array<std::int32_t, 10> head{};
  for (auto& w : head) w = r.i32();
  frame_count = head[1];
  frame_ms = head[2];
  const std::int32_t nsheets = head[3];
  const std::int32_t maxlayers = head[4];
  if (!(0 < nsheets && nsheets < 64 && frame_count > 0 && maxlayers > 0))
    throw core::DecodeError("implausible header (" + join(head.begin(), head.end()) + ")");

  // Ids are stored one record ahead: the header holds the first sheet's id, and record k holds the
  // id of sheet k + 1. The last record therefore has no id to read.
  std::vector<std::int32_t> ids{head[5]};
  for (std::int32_t k = 0; k < nsheets; ++k) {
    const std::uint64_t rec = _SHEET_AT + _SHEET_LEN * static_cast<std::uint64_t>(k);
    const std::uint64_t avail = rec < data.size() ? data.size() - rec : 0;
    const std::size_t field = static_cast<std::size_t>(std::min<std::uint64_t>(avail, _NAME_LEN));
    const std::uint8_t* p = data.data() + std::min<std::uint64_t>(rec, data.size());
    // A name ends at its first zero byte, or fills the whole field when there is none.
    const void* z = field ? std::memchr(p, 0, field) : nullptr;
    const std::size_t len = z ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(z) - p) : field;
    sheets.push_back(core::codec::from_latin1(std::string_view(reinterpret_cast<const char*>(p), len)));
    if (k < nsheets - 1) {
      r.seek(static_cast<std::size_t>(std::min<std::uint64_t>(rec + _FIELDS_AT, data.size())));
      ids.push_back(r.i32());
    }
  }

  const std::uint64_t size = data.size();
  // The last sheet record stops at _FIELDS_AT, 20 bytes short of a full one. With one sheet and
  // maxlayers 2, the frames start at 60 + 532 - 20 + 32 = 604.
  std::uint64_t pos = _SHEET_AT + static_cast<std::uint64_t>(nsheets) * _SHEET_LEN - 20 +
                      _PRELUDE_PER_LAYER * static_cast<std::uint64_t>(maxlayers);
  std::vector<RawFrame> raw;
  std::set<std::int32_t> cited;
  for (std::int32_t f = 0; f < frame_count; ++f) {
    if (pos + 40 > size) throw core::DecodeError("frame stream ran off the end");
    const std::uint8_t* p = data.data() + pos;
    RawFrame rf{static_cast<std::int32_t>(core::load_u32(p)),
                static_cast<std::int32_t>(core::load_u32(p + 4)),
                static_cast<std::int32_t>(core::load_u32(p + 8)), core::load_u32(p + 36), 0};
    pos += 40;
    // The count is compared unsigned, so a negative stored value turns huge and is refused. Each
    // layer takes 28 bytes, seven columns of four, of which the first six are used.
    if (rf.n > static_cast<std::uint32_t>(maxlayers) || pos + 28ull * rf.n > size)
      throw core::DecodeError("implausible layer count " + std::to_string(rf.n));
    rf.columns = static_cast<std::size_t>(pos);
    for (std::uint32_t j = 0; j < rf.n; ++j)
      cited.insert(static_cast<std::int32_t>(core::load_u32(data.data() + pos + 4ull * j)));
    pos += 28ull * rf.n;
    raw.push_back(rf);
  }
  // The checks in the loop keep pos at or below size, so this cannot wrap. Up to four trailing
  // bytes are accepted.
  const std::uint64_t rest = size - pos;
  if (rest > 4) throw core::DecodeError(std::to_string(rest) + " bytes left after the frames");

  // emplace ignores an id already present, so a repeated id leaves the map smaller than the list.
  // A sheet that no layer cites is accepted.
  std::unordered_map<std::int32_t, int> position;
  for (std::size_t i = 0; i < ids.size(); ++i) position.emplace(ids[i], static_cast<int>(i));
  const bool distinct = position.size() == ids.size();
  const bool covered =
      std::all_of(cited.begin(), cited.end(), [&](std::int32_t id) { return position.count(id); });
  if (!distinct || !covered)
    throw core::DecodeError("sheet ids [" + join(ids.begin(), ids.end()) + "] do not account for [" +
                            join(cited.begin(), cited.end()) + "]");

  frames.reserve(raw.size());
  for (const RawFrame& rf : raw) {
    AniFrame af{rf.x, rf.y, rf.z, {}};
    af.layers.reserve(rf.n);
    // Values are stored column by column, not layer by layer: with three layers, col(2, 1) reads
    // word 2 * 3 + 1 = 7, 28 bytes after the first column.
    auto col = [&](int c, std::uint32_t j) {
      return static_cast<std::int32_t>(core::load_u32(data.data() + rf.columns + 4ull * (c * rf.n + j)));
    };
    for (std::uint32_t j = 0; j < rf.n; ++j)
      af.layers.push_back({position.at(col(0, j)), col(1, j), col(2, j), col(3, j), col(4, j), col(5, j)});
    frames.push_back(std::move(af));
  }
}

// Measures layer positions alone, without frame anchors or sprite sizes.
std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> AniFile::bounds() const {
  bool any = false;
  std::int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (const AniFrame& f : frames) {
    for (const Layer& l : f.layers) {
      // Starting from the first layer keeps zero out of the result: x values -30 and -10 give a
      // maximum of -10, not 0.
      if (!any) {
        min_x = max_x = l.x;
        min_y = max_y = l.y;
        any = true;
      }
      min_x = std::min(min_x, l.x);
      max_x = std::max(max_x, l.x);
      min_y = std::min(min_y, l.y);
      max_y = std::max(max_y, l.y);
    }
  }
  return {min_x, min_y, max_x, max_y};
}

// Payloads with neither magic are skipped. Sounds are copied out, so the result does not depend on
// the sheet's memory.
std::pair<int, std::vector<std::string>> split_media(const vexa::MDAFile& mda) {
  int images = 0;
  std::vector<std::string> sounds;
  for (std::size_t i = 0; i < mda.frames.size(); ++i) {
    const core::ByteView p = mda.payload(i);
    const std::string_view s = core::as_chars(p);
    if (s.starts_with(IMG_MAGIC)) {
      ++images;
    } else if (s.starts_with(RIFF_MAGIC)) {
      sounds.emplace_back(s);
    }
  }
  return {images, std::move(sounds)};
}

}  // namespace ks2::client::assets::ani
