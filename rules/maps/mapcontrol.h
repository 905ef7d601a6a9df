// The CONTROL block of a zone's `.map` file: the map's placements (animated objects from
// sprite sheets, ambient sound emitters) and, right after them, the zone exits, one for
// each exit strip of the walk grid, naming the map it leads to and where a walker
// arrives there. Shared by the client (object layer, audio, zone change) and the
// server-side movement rules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "rules/maps/walkmap.h"

namespace ks2::rules::mapcontrol {

inline constexpr std::string_view CONTROL_MAGIC = "CONTROL";
// The CONTROL header: count, an unread word, start and end from +20; 36 bytes in all.
inline constexpr std::uint64_t CONTROL_FIELDS_OFF = 20;
inline constexpr std::uint64_t CONTROL_HEAD_LEN = 36;
inline constexpr std::uint64_t PLACEMENT_SIZE = 96;
inline constexpr std::uint64_t EXIT_SIZE = 228;
// Placement counts are below this.
inline constexpr std::uint32_t MAX_PLACEMENTS = 4096;
// Exit records read at most (the game's maps have a handful).
inline constexpr std::uint64_t MAX_EXITS = 4096;
// Name fields: 72 bytes of a placement, 80 of an exit; Latin-1 up to the first zero byte.
inline constexpr std::size_t PLACEMENT_NAME_LEN = 72;
inline constexpr std::size_t EXIT_NAME_LEN = 80;

// An animated world object placed on the map.
struct Placement {
  std::string asset;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The sheet's path under the art root: "mda/" + asset.
  std::string rel() const;
  friend bool operator==(const Placement&, const Placement&) = default;
};

// An ambient sound emitter placed on the map.
struct Ambient {
  std::string asset;
  std::int32_t x = 0;
  std::int32_t y = 0;
  // The asset without its last extension ("Back002" for "Back002.wav").
  std::string stem() const;
  friend bool operator==(const Ambient&, const Ambient&) = default;
};

// An exit strip of this map and where walking into it leads.
struct ZoneExit {
  std::uint32_t event_id = 0;
  std::string dest_map;  // the destination file name as written ("map108.map")
  std::uint32_t col0 = 0;
  std::uint32_t row0 = 0;
  std::uint32_t col1 = 0;
  std::uint32_t row1 = 0;
  // The centre of the arrival rectangle (both corners included) in destination-map pixels.
  walkmap::Point arrival_point(int cell_w = 16, int cell_h = 8) const;
  // The destination's stem in the map files' casing ("map108.map" -> "Map108").
  std::string dest_stem() const;
  friend bool operator==(const ZoneExit&, const ZoneExit&) = default;
};

struct Control {
  std::vector<Placement> placements;
  std::vector<Ambient> ambients;
  std::vector<ZoneExit> exits;
};

// The control block of a map file's bytes; empty lists (logged) when the map has no
// usable CONTROL block (no magic, a count of MAX_PLACEMENTS or more, a placement table
// that does not add up to count x 96). Throws core::DecodeError naming `file` for an
// empty or truncated file, one that is not a map, or tables that run past its end.
Control parse_control(core::ByteView data, std::string_view file);
// The same for a file on disk. A file that does not exist gives empty lists (logged);
// any other failure to read it reaches the caller.
Control load_control(const std::filesystem::path& path);

}  // namespace ks2::rules::mapcontrol
