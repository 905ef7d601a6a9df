// Fixtures for the front screens' tests: stand-in art for the menu, information and
// server sheets and backgrounds (made here, never taken from a real install), a fake
// `ffmpeg` script, an audio layer that records the intro's sound, and a session over the
// real session core for runs against the scripted QK server.
//
//   ks2::test::KitArt art;
//   ks2::test::write_front_art(art);
//   ks2::test::ShellRig rig;
//   auto app = ks2::test::make_kit_app(rig, art);
#pragma once

#include <SDL.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/qkclient.h"
#include "client/net/session.h"
#include "client/shell/services.h"
#include "tests/support/screen_kit_art.h"

namespace ks2::test {

// "system/Button.mda", the three overlay sheets and the two backgrounds (BMP pictures
// under their .jpg names) in `art`'s folder. Frame i of a sheet is a box of its own size
// in palette entry 30 + 7 * i with a two-pixel frame of entry 31 + 7 * i.
void write_front_art(KitArt& art);
// The frame sizes the stand-in sheets give (by sheet path and index).
std::pair<int, int> front_frame_size(const std::string& sheet, int index);

// A fresh 800 x 600 interface layer, transparent.
client::gfx::Surface ui_layer();

// Writes an executable script `dir`/ffmpeg (/bin/sh) with `body` after a line that
// appends its path and arguments, one per line and a blank line after, to `dir`/args.
std::filesystem::path write_fake_ffmpeg(const std::filesystem::path& dir, const std::string& body);
// The argument lists the fake was started with, in order.
std::vector<std::vector<std::string>> fake_ffmpeg_calls(const std::filesystem::path& dir);
// `count` raw 800 x 600 RGB frames, frame k filled with (k * 10 % 256, 100, 200).
std::string raw_frames(int count, std::size_t extra_bytes = 0);

// An audio layer that records the intro's sound and the screens it was told of.
class IntroAudio final : public client::AudioApi {
 public:
  void apply_settings(const core::Json&) override {}
  void set_focused(bool) override {}
  void screen_changed(const client::screens::Screen& s) override { changes.push_back(s.kind()); }
  void play_effect(std::string_view name) override { effects.emplace_back(name); }
  std::optional<std::pair<int, int>> output_format() const override { return format; }
  void play_intro(core::ByteView pcm) override { intro.emplace_back(pcm.begin(), pcm.end()); }
  void stop_intro() override { ++stops; }

  std::optional<std::pair<int, int>> format;
  std::vector<core::Bytes> intro;
  std::vector<client::screens::ScreenKind> changes;
  std::vector<std::string> effects;
  int stops = 0;
};

}  // namespace ks2::test
