// The client's server list: data/servers.json beside the program (in a development run,
// or the file KS2_SERVERS_PATH names), read and picked from by proto/servers.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "proto/servers.h"

namespace ks2::client::net::servers {

using proto::servers::_clean_fp;
using proto::servers::DEFAULT_PORT;
using proto::servers::ENV_SERVER;
using proto::servers::LOCAL;
using proto::servers::parse_doc;
using proto::servers::pick_in;
using proto::servers::Server;
using proto::servers::servers_in;

namespace fs = std::filesystem;

// The variable that moves the list in a development run (a player build never reads it).
inline constexpr std::string_view PATH_ENV = "KS2_SERVERS_PATH";

// The list file, the design's `PATH`: in a development run KS2_SERVERS_PATH when set and
// not empty, else data/servers.json in the program's folder (worked out on every call).
fs::path path();

// The entry `key` names; else the one KS2_SERVER names; else the list's `default`; else
// its first entry.
inline Server pick(const std::optional<std::string>& key = std::nullopt, const fs::path& file = path()) {
  return proto::servers::pick(key, file);
}

}  // namespace ks2::client::net::servers
