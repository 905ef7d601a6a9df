/*
 * Places the program's own folder under the user's configuration folder and reduces core's
 * folder-making result to yes or no.
 */
#include "client/platform/private_dir.h"

#include <string>

#include "client/platform/folders.h"
#include "client/platform/paths.h"
#include "core/files.h"

namespace ks2::client::platform {

fs::path app_config_dir() {
  return config_dir() / std::string(paths::GAME_NAME);
}

bool make_private_dir(const fs::path& dir) {
  return core::make_private_dir(dir).ok;
}

}  // namespace ks2::client::platform
