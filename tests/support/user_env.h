// A user of one's own for a test: every per-user folder (home, configuration, local
// application data), the machine id file and the development tree point into a scratch
// folder, and the environment switches of the stores are cleared.
#pragma once

#include <memory>
#include <vector>

#include "tests/support/temp_dir.h"

namespace ks2::test {

class IsolatedUser {
 public:
  IsolatedUser();
  ~IsolatedUser();
  IsolatedUser(const IsolatedUser&) = delete;
  IsolatedUser& operator=(const IsolatedUser&) = delete;

  const TempDir& dir() const { return dir_; }
  fs::path home() const { return dir_ / "home"; }
  fs::path config() const { return dir_ / "config"; }                // $XDG_CONFIG_HOME
  fs::path local_app_data() const { return dir_ / "localappdata"; }  // $LOCALAPPDATA
  fs::path machine_id() const { return dir_ / "machine-id"; }        // not made
  fs::path tree() const { return dir_ / "tree"; }                    // development tree

 private:
  TempDir dir_;
  std::vector<std::unique_ptr<ScopedEnv>> env_;
};

}  // namespace ks2::test
