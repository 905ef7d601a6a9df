// A battle sprite from any sheet bytes: construction either succeeds or throws SheetError,
// and a built sprite times, poses and draws every bank without a crash, a hang or memory
// taken from a count the bytes claim.
#include <SDL.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "client/assets/decoders.h"
#include "client/gfx/surface.h"
#include "client/world/battle/sprite.h"
#include "client/world/shadow.h"
#include "core/error.h"
#include "core/files.h"
#include "fuzz/scratch.h"

using namespace ks2::client;

namespace {

// The art root the sheet is written into, inside the scratch folder.
std::filesystem::path folder() {
  return fuzz_scratch() / "art";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::int64_t file = size > 0 && data[0] % 3 == 0 ? 3 : size > 0 && data[0] % 3 == 1 ? 251 : 101;
  fuzz_put(folder() / world::battle::battle_sheet(file),
           std::string_view(reinterpret_cast<const char*>(data), size));
  world::shadow::testing::reset();
  assets::loader::AssetStore store{assets::vfs::ArtPath(folder()), assets::sheet_and_cursor_decoders()};
  store.frame_budget = std::size_t{64} << 20;
  try {
    world::battle::BattleSprite s(store, file, static_cast<int>(size % 2), static_cast<int>(size % 4));
    auto canvas = gfx::make_surface({64, 64}, true);
    for (const char* pose : {"stance", "attack", "cast", "item", "hurt", "down", "win"}) {
      s.set_pose(pose, size % 3 == 0);
      s.update(0.37);
      s.draw(canvas.get(), 32, 60, world::battle::Rgb{200, 40, 40}, 128, std::nullopt, size % 5 == 0);
      s.draw(canvas.get(), 32, 60);
    }
    (void)s.attack_duration();
    (void)s.cast_duration();
    (void)s.item_duration();
    (void)s._retime_cue(0.3);
    (void)s.stance_body();
  } catch (const world::battle::SheetError&) {
  }
  return 0;
}
