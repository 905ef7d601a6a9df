// Stand-ins for the two registry uses of the client on a system without a registry:
//   - the machine's id (HKLM ...\Cryptography\MachineGuid on Windows) is the systemd
//     machine id in /etc/machine-id;
//   - values under the current user's key (HKEY_CURRENT_USER) live in the JSON file
//     "registry.json" in the program's private configuration folder, as
//     {"<key>": {"<value name>": "<text>"}}. Keys and value names match regardless of
//     ASCII letter case, as they do in the registry. Only text values (REG_SZ) exist.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace ks2::client::platform {

namespace fs = std::filesystem;

// The machine's id, trimmed; the empty text when it cannot be read.
std::string machine_guid();
// The file machine_guid() reads.
fs::path machine_id_path();

// The file that holds the per-user values.
fs::path registry_path();
// The text value `name` under `key`; nothing when the file, the key or the value is
// missing, unreadable or not text.
std::optional<std::string> read_user_value(std::string_view key, std::string_view name);
// Sets the text value `name` under `key`, keeping every other value the file holds.
// False when it could not be written.
bool write_user_value(std::string_view key, std::string_view name, std::string_view value);

namespace testing {

// Points machine_guid() at another file (nothing restores /etc/machine-id).
void set_machine_id_path(std::optional<fs::path> path);

}  // namespace testing

}  // namespace ks2::client::platform
