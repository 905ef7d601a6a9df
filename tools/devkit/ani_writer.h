// Writes effect control scripts (.ani) for tests and the development world, field by
// field from the format: magic, the ten header words, sheet records (with each field
// block carrying the next sheet's id), the prelude and the frames with their seven layer
// columns.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ks2::devkit {

struct AniLayerSpec {
  std::int32_t sheet_id = 0;
  std::int32_t frame = 0;
  std::int32_t order = 0;
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t depth = 0;
  std::int32_t seventh = 0;
};

struct AniFrameSpec {
  std::int32_t x = 0, y = 0, z = 0;
  std::vector<AniLayerSpec> layers;
  std::optional<std::uint32_t> count;  // N as written (default: the layers' count)
};

struct AniSheetSpec {
  std::string name;  // raw bytes (up to 256)
  std::int32_t id = 0;
};

struct AniSpec {
  std::array<std::int32_t, 10> head{1, 0, 50, 0, 0, 0, 0, 0, 0, 0};  // words 1, 3, 4, 5 filled in
  bool fill_head = true;  // set words 1 (frames), 3 (sheets), 4 (maxlayers), 5 (first id)
  std::int32_t maxlayers = 1;
  std::vector<AniSheetSpec> sheets;
  std::vector<AniFrameSpec> frames;
  std::string spare;  // bytes after the last frame
};

std::string ani_bytes(const AniSpec& spec);

}  // namespace ks2::devkit
