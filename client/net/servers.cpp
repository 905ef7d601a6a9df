#include "client/net/servers.h"

#include <cstdlib>

#include "client/platform/paths.h"

namespace ks2::client::net::servers {

fs::path path() {
  if (const char* v = std::getenv("KS2_SERVERS_PATH"); v && *v) return v;
  return paths::bin_dir() / "data" / "servers.json";
}

}  // namespace ks2::client::net::servers
