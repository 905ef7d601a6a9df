// The development world's map folder for the rules that read map files themselves (the
// event placement's walk grids, the exit strips), as the devserver program names it: set
// while it stands, with the rules' map caches forgotten as it comes and as it goes.
#pragma once

#include "rules/events/placement.h"
#include "rules/maps/zones.h"
#include "rules/treasure.h"
#include "server/movement/exits.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/devserver_state.h"

namespace ks2::test {

class WorldMaps {
 public:
  WorldMaps() : env_("KS2_MAP_DIR", (world() / "map").string()) { forget(); }
  ~WorldMaps() { forget(); }
  WorldMaps(const WorldMaps&) = delete;
  WorldMaps& operator=(const WorldMaps&) = delete;

 private:
  static void forget() {
    rules::zones::testing::reset();
    rules::treasure::testing::reset();
    rules::events::testing::reset_npc_blocked();
    server::movement::reset_exit_caches();
  }
  ScopedEnv env_;
};

}  // namespace ks2::test
