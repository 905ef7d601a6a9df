// The sheet rules of the world sprites over any sheet: label groups, holds, the stand and
// the facing order never crash, whatever the frame table and the directory say.
#include <cstddef>
#include <cstdint>
#include <string>

#include "client/world/npc.h"
#include "core/error.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace ks2::client::world::npc;
  try {
    Sheet mda(std::string(reinterpret_cast<const char*>(data), size), false);
    for (bool sprites : {false, true}) {
      for (const Group& g : label_groups(mda, sprites)) {
        auto holds = _frame_holds(mda, g.start, g.count);
        (void)world_idle_holds(holds, 7);
        (void)idle_speedup(holds, 7);
      }
    }
    auto stand = idle_groups(mda);
    auto ordered = facing_order(mda, stand);
    auto all = label_groups(mda, true);
    (void)facing_order(mda, all, WALK_COMMANDS,
                       facing_permutation(mda, stand) == std::array<int, 4>{0, 1, 2, 3}
                           ? std::nullopt
                           : std::optional<std::vector<int>>({1, 0, 3, 2}));
    (void)walk_picks(7, mda, std::vector<Group>(ordered.begin(), ordered.end()));
  } catch (const ks2::core::Error&) {
  }
  return 0;
}
