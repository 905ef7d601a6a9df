// Art for the screen kit's tests, written into a scratch folder: the interface-effects
// sheet (frames of distinct sizes, so a drawn frame tells which it was) and pointer
// files (frames of known colours), and an application object whose asset store reads
// that folder with this tree's decoders.
//
//   ks2::test::KitArt art;
//   art.write_button_sheet();
//   art.write_pointer("system/mouse0.ani", 8, {11, 15}, {0, 0});
//   ks2::test::ShellRig rig;
//   auto app = ks2::test::make_kit_app(rig, art);
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "client/assets/loader.h"
#include "client/shell/app.h"
#include "client/shell/services.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {

class KitArt {
 public:
  const std::filesystem::path& root() const { return dir_.path(); }

  // "system/Button.mda" with `count` frames; frame i is (3 + i % 11) x (2 + i % 5) pixels
  // of palette entry 10 + i % 200, its left half opaque and its right half at alpha 128.
  void write_button_sheet(int count = 87);
  static std::pair<int, int> button_frame_size(int i) { return {3 + i % 11, 2 + i % 5}; }
  // An animated cursor of `frames` frames, each `size` pixels and filled with
  // pointer_colour(frame), with `hotspot`. No frames writes a file with an empty list.
  void write_pointer(const std::string& rel, int frames, std::pair<int, int> size,
                     std::pair<int, int> hotspot);
  static std::array<std::uint8_t, 4> pointer_colour(int frame) {
    return {static_cast<std::uint8_t>(20 + 20 * frame), 200, static_cast<std::uint8_t>(250 - 20 * frame),
            255};
  }
  void write_raw(const std::string& rel, const std::string& bytes) { dir_.write(rel, bytes); }

 private:
  TempDir dir_;
};

// The asset store service over a folder of art.
class FolderAssets final : public client::AssetStoreApi {
 public:
  explicit FolderAssets(const std::filesystem::path& root);
  client::assets::loader::AssetStore* store() override { return &store_; }

 private:
  client::assets::loader::AssetStore store_;
};

// An audio layer that records the interface sounds asked for.
class EffectAudio final : public client::AudioApi {
 public:
  void apply_settings(const core::Json&) override {}
  void set_focused(bool) override {}
  void screen_changed(const client::screens::Screen&) override {}
  void play_effect(std::string_view name) override { played.emplace_back(name); }
  std::vector<std::string> played;
};

// An application object of `rig`'s services whose asset store reads `art` and whose audio
// layer is an EffectAudio.
std::unique_ptr<client::App> make_kit_app(ShellRig& rig, const KitArt& art, client::AppOptions options = {});
EffectAudio& effect_audio(client::App& app);

}  // namespace ks2::test
