// The battle's fight backgrounds and capture net from any sheet bytes: the background is
// a picture of at least the field's size or the black field, with a slack of 0 or more;
// the net's frames and sound never reach past the sheet's bytes; nothing escapes as an
// error, crashes or hangs.
#include <SDL.h>
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "client/assets/decoders.h"
#include "client/world/battle/scene.h"
#include "core/files.h"
#include "fuzz/check.h"
#include "fuzz/scratch.h"

using namespace ks2::client;

namespace {

// The art root the sheet is written into, inside the scratch folder.
std::filesystem::path folder() {
  return fuzz_scratch() / "art";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  fuzz_put(folder() / "system/fightback.mda", bytes);
  fuzz_put(folder() / "system/catchpet.MDA", bytes);
  assets::loader::AssetStore store{assets::vfs::ArtPath(folder()), assets::sheet_and_cursor_decoders()};
  store.frame_budget = std::size_t{64} << 20;
  const std::int64_t index = size > 0 ? static_cast<std::int8_t>(data[0]) : 0;
  auto [background, slack] = world::battle::load_background(store, index, 200, 150, 200);
  check(background && background->w >= 200 && background->h >= 150 && slack >= 0);
  check(slack == background->w - 200);
  auto [frames, sound] = world::battle::load_catch_net(store);
  for (const auto& f : frames) check(f.surface != nullptr);
  if (sound) check(sound->second.size() <= size);
  return 0;
}
