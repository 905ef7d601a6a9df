/*
 * Sets up a temporary world of one map and one zone table for as long as the object lives. The
 * environment overrides are members, so they are in place before the constructor body calls the
 * reset hooks and writes the map. The destructor calls the same hooks while the overrides still
 * hold; the members undo them afterwards.
 */
#include "tests/support/one_zone.h"

#include "client/assets/decoders.h"
#include "client/assets/vfs.h"
#include "client/world/mapfile.h"
#include "client/world/npc.h"
#include "core/files.h"
#include "rules/maps/zones.h"
#include "tests/support/jpeg_maker.h"
#include "tests/support/map_writer.h"

namespace ks2::test {

namespace fs = std::filesystem;
namespace cw = client::world;

std::string OneZone::map_bytes() {
  MapWriter w;
  w.grid(16, 8, 50, 75);
  w.image_head(800, 600, 1, 1).tile(tile_jpeg(40, 120, 40));
  return w.bytes();
}

// zones_file_ is built from tmp_ and then read by zones_env_, so the members must stay declared in
// that order.
OneZone::OneZone(ShellRig& rig)
    : zones_file_(tmp_ / "zones.json"),
      zones_env_("KS2_ZONES_PATH", zones_file_.string()),
      pack_env_("KS2_PACK_DIR", std::nullopt),
      winter_env_("KS2_WINTER_DIR", (tmp_ / "winter").string()) {
  core::write_atomic(zones_file_,
                     R"({"start_zone": "Dawnrest", "labels": {"Map001": "Dawnrest"}, "links": {}})",
                     {.sync = false});
  rules::zones::testing::reset();
  client::assets::vfs::testing::reset_root();
  cw::mapfile::testing::reset_winter_dir();
  cw::npc::testing::reset();
  const fs::path install = rig.user.tree() / "KS2 Installation";
  fs::create_directories(install / "map");
  core::write_atomic(install / "map" / "Map001.map", map_bytes(), {.sync = false});
  // Taken before registering, so that the destructor can put back the set that was there.
  saved_decoders_ = client::assets::loader::decoders();
  client::assets::register_decoders();
}

OneZone::~OneZone() {
  client::assets::loader::set_decoders(saved_decoders_);
  cw::mapfile::testing::reset_winter_dir();
  cw::npc::testing::reset();
  client::assets::vfs::testing::reset_root();
  rules::zones::testing::reset();
}

}  // namespace ks2::test
