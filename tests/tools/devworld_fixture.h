// The development world the devworld tests read back: the one ctest's walk_world fixture
// wrote for the whole run, or, run outside ctest, one written for the suite.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "client/assets/vfs.h"
#include "client/assets/zip.h"
#include "rules/install/packs.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/walk_world.h"
#include "tools/devkit/devworld.h"

namespace ks2::test {

// What the packs of a written world hold, read back from its Data folder: the packs by
// name, each with its members in the order the writer stored them (as write_world lists
// them).
inline std::vector<devkit::world::PackInfo> packs_in(const std::filesystem::path& out) {
  const std::filesystem::path data = out / std::string(rules::install::packs::DATA_DIR_NAME);
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(data))
    if (e.path().extension().string() == rules::install::packs::PACK_SUFFIX) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  std::vector<devkit::world::PackInfo> packs;
  for (const std::filesystem::path& f : files) {
    devkit::world::PackInfo info{f.stem().string(), {}};
    const auto archive = client::assets::zip::ZipArchive::open(f);
    for (const auto& entry : archive->entries()) info.members.push_back(entry.name);
    packs.push_back(std::move(info));
  }
  return packs;
}

// The world these tests read: the one ctest's walk_world fixture wrote for the whole run
// (read only, side by side with the walks), or, run outside ctest, one written here.
class DevWorld : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (auto shared = fixture_world()) {
      out_ = new std::filesystem::path(*shared);
      packs_ = new std::vector<devkit::world::PackInfo>(packs_in(*shared));
      return;
    }
    dir_ = new TempDir();
    out_ = new std::filesystem::path(dir_->path());
    packs_ = new std::vector<devkit::world::PackInfo>(devkit::world::write_world(dir_->path()));
  }
  static void TearDownTestSuite() {
    delete packs_;
    delete out_;
    delete dir_;
    packs_ = nullptr;
    out_ = nullptr;
    dir_ = nullptr;
  }
  static const std::filesystem::path& out() { return *out_; }
  static std::string member(const std::string& name) {
    client::assets::vfs::PackFS fs(out() / "Data");
    return fs.read(client::assets::vfs::key_of(name));
  }
  static std::vector<std::string> members_where(bool (*pred)(const std::string&)) {
    std::vector<std::string> names;
    for (const auto& p : *packs_)
      for (const auto& m : p.members)
        if (pred(client::assets::vfs::lower(m))) names.push_back(m);
    return names;
  }
  static inline TempDir* dir_ = nullptr;
  static inline std::filesystem::path* out_ = nullptr;
  static inline std::vector<devkit::world::PackInfo>* packs_ = nullptr;
};

}  // namespace ks2::test
