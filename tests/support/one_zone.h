// One walkable zone for a world screen built on a shell rig: Dawnrest, Map001, 800 x 600
// with 16 x 8 cells and every cell walkable, written into the rig's installation with the
// zone table that names it, the map decoders registered; all of it undone at the end.
//
//   test::ShellRig rig_;
//   test::OneZone zone_{rig_};   // after the rig, before the app is made
#pragma once

#include <filesystem>
#include <string>

#include "client/assets/loader.h"
#include "tests/support/shell_fakes.h"
#include "tests/support/temp_dir.h"

namespace ks2::test {

class OneZone {
 public:
  explicit OneZone(ShellRig& rig);
  ~OneZone();
  OneZone(const OneZone&) = delete;
  OneZone& operator=(const OneZone&) = delete;

  // The map file's bytes.
  static std::string map_bytes();

 private:
  TempDir tmp_;
  std::filesystem::path zones_file_;
  ScopedEnv zones_env_;
  ScopedEnv pack_env_;
  ScopedEnv winter_env_;
  client::assets::loader::Decoders saved_decoders_;
};

}  // namespace ks2::test
