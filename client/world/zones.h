// The client's side of the zone registry (rules/maps/zones.h): a map's terrain file as the
// client reads it, through the art root (a pack node in a player build, a plain path in
// the development tree), and the walk grid and control block read from such a file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/assets/vfs.h"
#include "rules/maps/mapcontrol.h"
#include "rules/maps/walkmap.h"

namespace ks2::client::world::zones {

// The art root joined with "map" and "<art stem>.map". The node may not exist.
assets::vfs::ArtPath map_node(std::string_view stem);
// map_node of the zone's map stem.
assets::vfs::ArtPath map_file_for_zone(std::optional<std::string_view> zone_name);
// A zone name for a numeric map id, or nothing when this client has no such zone (no
// label, or no terrain file); the caller then falls back to the start zone.
std::optional<std::string> zone_name_for_map_number(std::int64_t number);

// The walk grid of a map file through the art layer's read-only view (a memory map of
// big pack members). See rules::walkmap::parse_walkmap for what is an error.
std::optional<rules::walkmap::WalkMap> load_walkmap(const assets::vfs::ArtPath& path);
// The control block of a map file. A file that does not exist gives empty lists (logged).
rules::mapcontrol::Control load_control(const assets::vfs::ArtPath& path);

}  // namespace ks2::client::world::zones
