// The game servers a client can reach, from a server list (data/servers.json beside the
// program, client/net/servers.h), and the pick of the one a run connects to. The client,
// a launcher and the development server read the same list through it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.h"

namespace ks2::proto::servers {

namespace fs = std::filesystem;

// One entry of the list.
struct Server {
  std::string key;   // always lower case
  std::string name;  // shown to the player
  std::string host;
  std::uint16_t port = 9008;
  // 64 lower-case hexadecimal digits (SHA-256 of the server's certificate); nothing pins
  // the certificate file on this machine instead.
  std::optional<std::string> fingerprint;

  friend bool operator==(const Server&, const Server&) = default;
};

inline constexpr std::uint16_t DEFAULT_PORT = 9008;
inline constexpr const char* ENV_SERVER = "KS2_SERVER";

// The built-in entry used when the list yields no entry.
inline const Server LOCAL{"local", "Local", "127.0.0.1", DEFAULT_PORT, std::nullopt};

// The valid entries of the file in file order, or LOCAL alone. Never empty.
std::vector<Server> all_servers(const fs::path& file);

// The entry `key` names; else the one the environment variable KS2_SERVER names; else
// the file's `default`; else the first entry of all_servers. Keys are matched in lower
// case and not trimmed.
Server pick(const std::optional<std::string>& key, const fs::path& file);

// The same, on a document already read (the parse path, without a file).
// `parse_doc` gives the top-level object of the text, or an empty object when the text
// is not a JSON object.
core::Json parse_doc(std::string_view text);
std::vector<Server> servers_in(const core::Json& doc);
Server pick_in(const core::Json& doc, const std::optional<std::string>& key,
               const std::optional<std::string>& env_choice);

// The file's top-level object, or an empty object when it cannot be read or parsed.
core::Json _doc(const fs::path& file);

// A fingerprint as written (any case, pairs joined by colons or blanks) cleaned to 64
// lower-case hexadecimal digits; nothing when anything other than exactly 64 remain.
std::optional<std::string> _clean_fp(std::optional<std::string_view> raw);

}  // namespace ks2::proto::servers
