/*
 * Builds terrain file nodes under the art root from the names that rules::zones supplies, and
 * passes the bytes of such a file to the rules' parsers. The functions keep no state of their own.
 */
#include "client/world/zones.h"

#include "core/error.h"
#include "core/log.h"
#include "rules/maps/zones.h"

namespace ks2::client::world::zones {

namespace vfs = assets::vfs;

assets::vfs::ArtPath map_node(std::string_view stem) {
  return vfs::root() / "map" / rules::zones::map_file_name(stem);
}

assets::vfs::ArtPath map_file_for_zone(std::optional<std::string_view> zone_name) {
  return map_node(rules::zones::map_stem_for_zone(zone_name));
}

std::optional<std::string> zone_name_for_map_number(std::int64_t number) {
  return rules::zones::zone_name_for_map_number(
      number, [](std::string_view stem) { return map_node(stem).exists(); });
}

std::optional<rules::walkmap::WalkMap> load_walkmap(const assets::vfs::ArtPath& path) {
  vfs::Buffer bytes = vfs::view(path);
  return rules::walkmap::parse_walkmap(bytes.bytes(), path.str());
}

rules::mapcontrol::Control load_control(const assets::vfs::ArtPath& path) {
  // Declared before the try so that parsing happens after it: only a NotFoundError from the view
  // turns into an empty control block, while whatever the parser throws reaches the caller.
  vfs::Buffer bytes;
  try {
    bytes = vfs::view(path);
  } catch (const core::NotFoundError& e) {
    core::log::get("ks2.mapcontrol")->warn("{}: no objects, sounds or exits -- {}", path.str(), e.what());
    return {};
  }
  return rules::mapcontrol::parse_control(bytes.bytes(), path.str());
}

}  // namespace ks2::client::world::zones
