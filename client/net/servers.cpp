#include "client/net/servers.h"

#include <cstdlib>

#include "client/platform/paths.h"

namespace ks2::client::net::servers {

fs::path path() {
  // A player's list is the one shipped beside the program: nothing in its environment
  // points the client at other servers (and other pins).
  if (!paths::player_build()) {
    if (const char* v = std::getenv(PATH_ENV.data()); v && *v) return v;
  }
  return paths::bin_dir() / "data" / "servers.json";
}

}  // namespace ks2::client::net::servers
