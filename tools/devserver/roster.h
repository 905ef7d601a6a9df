// The development account, its password and the characters a fresh state starts with;
// and the reader of the older saved state (saves.json: the development account's
// characters with the spot each last stood on), which the first start of a state folder
// reads once into the stores and then keeps aside as saves.json.migrated.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ks2::devserver {

namespace fs = std::filesystem;

inline constexpr std::string_view SAVES_FILE = "saves.json";

// The development world's account. Its password is the setting KS2_DEVSERVER_PASSWORD,
// DEV_PASSWORD when that is unset or empty.
inline constexpr std::string_view DEV_ACCOUNT = "dev";
inline constexpr std::string_view DEV_PASSWORD = "amberfield";
inline constexpr std::string_view DEV_EMAIL = "dev@kestrun.example.net";
inline constexpr const char* PASSWORD_ENV = "KS2_DEVSERVER_PASSWORD";
// The password the development accounts take now.
std::string dev_password();
// The developer accounts of gms.json (devgm in the development world) are made by the
// server library at the start with the password KS2_DEVSERVER_GM_PASSWORD; none is made
// while it is unset or empty.
inline constexpr const char* GM_PASSWORD_ENV = "KS2_DEVSERVER_GM_PASSWORD";
std::string gm_password();
// The second development account, with the same password, for a second player on the
// same machine (`scripts/run` logs a second client in to it).
inline constexpr std::string_view SECOND_ACCOUNT = "dev2";
inline constexpr std::string_view SECOND_EMAIL = "dev2@kestrun.example.net";
// Where a new character stands: the middle of Amberfield.
inline constexpr std::uint32_t SPAWN_MAP = 1;
inline constexpr std::uint32_t SPAWN_X = 900;
inline constexpr std::uint32_t SPAWN_Y = 950;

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

// The development characters of a fresh state: ZarEdir, Tomlin and the spare.
std::vector<Hero> dev_heroes();
// The second development account's one character: Orrin, of ZarEdir's class and level.
std::vector<Hero> second_heroes();

// "<file>.bad-<UTC date and time>": where a file that does not read is kept.
fs::path aside(const fs::path& file);

// The characters of an older saves.json; the fresh state's when there is no such file.
// A file that does not read is logged and moved aside ("<file>.bad-<UTC stamp>"), and the
// fresh state's characters answered.
std::vector<Hero> read_saves(const fs::path& file);

}  // namespace ks2::devserver
