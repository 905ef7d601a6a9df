/*
 * Redirects the environment, the machine id file and the client's paths into the scratch folder.
 * The destructor body resets the two overrides first; then the members go in reverse order, so
 * env_ restores the variables before dir_ deletes the folder they pointed to.
 */
#include "tests/support/user_env.h"

#include "client/platform/paths.h"
#include "client/platform/registry.h"

namespace ks2::test {

IsolatedUser::IsolatedUser() {
  auto set = [&](const char* name, std::optional<std::string> value) {
    env_.push_back(std::make_unique<ScopedEnv>(name, std::move(value)));
  };
  set("HOME", home().string());
  set("XDG_CONFIG_HOME", config().string());
  set("XDG_DATA_HOME", (dir_ / "xdgdata").string());
  set("LOCALAPPDATA", local_app_data().string());
  set("KS2_TOKEN_STORE", std::nullopt);
  set("KS2_DEVICE_ID", std::nullopt);
  set("KS2_DATA_DIR", std::nullopt);
  client::platform::testing::set_machine_id_path(machine_id());
  client::paths::testing::set({.player_build = false, .repo = tree()});
}

IsolatedUser::~IsolatedUser() {
  client::paths::testing::reset();
  client::platform::testing::set_machine_id_path(std::nullopt);
}

}  // namespace ks2::test
