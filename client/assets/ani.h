// The effect control script (.ani): the sprite sheets an effect composes, then frame by
// frame an anchor point and the layers drawn at it (one frame of one sheet each, placed
// at a position with a draw order and a depth). Also splits an effect sheet into its
// image count and the sound entries it carries.
//
// Decoding is a pure function of the file's bytes: either the whole script decodes or
// the constructor throws DecodeError with a plain message.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "client/assets/vexa/vexa.h"
#include "core/bytes.h"
#include "core/seam.h"

namespace ks2::client::assets::ani {

inline constexpr std::string_view MAGIC{"VEXA CONTROL FILE", 17};
inline constexpr std::string_view IMG_MAGIC = vexa::IMG_MAGIC;
inline constexpr std::string_view RIFF_MAGIC{"RIFF", 4};
inline constexpr std::size_t _HEADER_AT = 20;
inline constexpr std::size_t _SHEET_AT = 60;
inline constexpr std::size_t _SHEET_LEN = 532;
inline constexpr std::size_t _NAME_LEN = 256;
inline constexpr std::size_t _FIELDS_AT = 512;
inline constexpr std::size_t _PRELUDE_PER_LAYER = 16;

// One sprite drawn in one frame of the script.
struct Layer {
  int sheet = 0;  // position in AniFile::sheets
  std::int32_t frame = 0;
  std::int32_t order = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t depth = 0;
  friend bool operator==(const Layer&, const Layer&) = default;
};

// One frame of the script: an anchor and the layers drawn at it, in file order.
struct AniFrame {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  std::vector<Layer> layers;
  friend bool operator==(const AniFrame&, const AniFrame&) = default;
};

class AniFile {
 public:
  // Throws DecodeError (the messages are the script format's own).
  explicit AniFile(core::ByteView data);
  explicit AniFile(std::string_view data) : AniFile(core::as_bytes(data)) {}

  std::int32_t frame_count = 0;
  std::int32_t frame_ms = 0;
  std::vector<std::string> sheets;  // UTF-8 (stored as Latin-1)
  std::vector<AniFrame> frames;

  // frame_count x frame_ms.
  KS2_BY_DESIGN std::int64_t duration_ms() const { return static_cast<std::int64_t>(frame_count) * frame_ms; }
  // (min_x, min_y, max_x, max_y) over every layer of every frame; zeros without layers.
  KS2_BY_DESIGN std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t> bounds() const;
};

// (image count, the RIFF sound entries whole, in table order) of a parsed effect sheet.
std::pair<int, std::vector<std::string>> split_media(const vexa::MDAFile& mda);

}  // namespace ks2::client::assets::ani
