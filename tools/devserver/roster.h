// The development server's saved state, one JSON file in its state folder
// (saves.json): the development account's characters with the spot each last stood on,
// and the digests of the log-in tokens it issued. Written through the rules' store
// (atomically, at once); a file that does not read is moved aside and the development
// characters start again at the spawn.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rules/common/store.h"

namespace ks2::devserver {

namespace fs = std::filesystem;

// The development world's account. Its password is the setting KS2_DEVSERVER_PASSWORD,
// DEV_PASSWORD when that is unset or empty.
inline constexpr std::string_view DEV_ACCOUNT = "dev";
inline constexpr std::string_view DEV_PASSWORD = "amberfield";
inline constexpr const char* PASSWORD_ENV = "KS2_DEVSERVER_PASSWORD";
// The password the development account takes now.
std::string dev_password();
// Where a new character stands: the middle of Amberfield.
inline constexpr std::uint32_t SPAWN_MAP = 1;
inline constexpr std::uint32_t SPAWN_X = 900;
inline constexpr std::uint32_t SPAWN_Y = 950;
// The roster's rows.
inline constexpr std::size_t ROSTER_MAX = 5;

struct Hero {
  std::uint32_t id = 0;
  std::string name;
  int cls = 0;
  int gender = 0;
  int level = 1;
  std::uint32_t map = SPAWN_MAP;
  std::uint32_t x = SPAWN_X;
  std::uint32_t y = SPAWN_Y;
  bool spare = false;  // the account's spare, the one character a deletion takes
};

class Roster {
 public:
  explicit Roster(const fs::path& file);

  std::vector<Hero> heroes();
  std::optional<Hero> hero(std::uint32_t id);
  // Adds a character at the spawn; answers it. The caller has checked the name.
  Hero add(std::string_view name, int cls, int gender);
  // Renames a character; false when there is no such character. The caller has checked
  // the name.
  bool rename(std::uint32_t id, std::string_view name);
  // Takes a character off the roster; false when there is no such character.
  bool remove(std::uint32_t id);
  // Saves where a character stands; false when there is no such character.
  bool place(std::uint32_t id, std::uint32_t map, std::uint32_t x, std::uint32_t y);
  // Saves a character's level; false when there is no such character.
  bool set_level(std::uint32_t id, int level);
  // Keeps the digest of an issued token (the five newest are kept).
  void keep_token(const std::string& digest);
  bool knows_token(const std::string& digest);

  const fs::path& path() const { return store_.path(); }

 private:
  rules::store::Store store_;
};

}  // namespace ks2::devserver
