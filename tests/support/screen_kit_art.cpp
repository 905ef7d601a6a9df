#include "tests/support/screen_kit_art.h"

#include <vector>

#include "client/assets/decoders.h"
#include "tests/support/cursor_writer.h"
#include "tests/support/vexa_writer.h"

namespace ks2::test {

void KitArt::write_button_sheet(int count) {
  SheetWriter sheet;
  for (int i = 0; i < count; ++i) {
    const auto [w, h] = button_frame_size(i);
    std::vector<Pixel> grid;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        grid.emplace_back(std::pair<std::uint8_t, std::uint8_t>(static_cast<std::uint8_t>(10 + i % 200),
                                                                x < w / 2 ? 255 : 128));
      }
    }
    BlockSpec b;
    b.width = static_cast<std::uint16_t>(w);
    b.height = static_cast<std::uint16_t>(h);
    b.stream = encode_stream(w, h, grid);
    sheet.add("fx" + std::to_string(i), image_block(b));
  }
  dir_.write("system/Button.mda", sheet.bytes());
}

void KitArt::write_pointer(const std::string& rel, int frames, std::pair<int, int> size,
                           std::pair<int, int> hotspot) {
  std::vector<std::string> cursors;
  for (int f = 0; f < frames; ++f) {
    CurSpec c;
    c.width = size.first;
    c.height = size.second;
    c.hot_x = static_cast<std::uint16_t>(hotspot.first);
    c.hot_y = static_cast<std::uint16_t>(hotspot.second);
    const auto colour = pointer_colour(f);
    c.pixels.assign(static_cast<std::size_t>(size.first * size.second), colour);
    cursors.push_back(cur_bytes(c));
  }
  dir_.write(rel, acon_bytes(cursors));
}

FolderAssets::FolderAssets(const std::filesystem::path& root)
    : store_(client::assets::vfs::ArtPath(root), client::assets::sheet_and_cursor_decoders()) {}

std::unique_ptr<client::App> make_kit_app(ShellRig& rig, const KitArt& art, client::AppOptions options) {
  client::Services s = rig.services();
  const std::filesystem::path root = art.root();
  s.assets = [root] { return std::make_unique<FolderAssets>(root); };
  s.audio = [] { return std::make_unique<EffectAudio>(); };
  return std::make_unique<client::App>(std::move(options), std::move(s));
}

EffectAudio& effect_audio(client::App& app) {
  return dynamic_cast<EffectAudio&>(*app.audio);
}

}  // namespace ks2::test
