// Opens a character store in a folder of its own, saves it at once, and prints its file.
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "server/accounts/store.h"
#include "server/loop.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path dir = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / "server-consumer";
  fs::create_directories(dir);
  ks2::server::ManualLoop loop;
  ks2::server::accounts::Settings settings;
  settings.path = dir / "accounts.json";
  settings.save_delay = 0;
  ks2::server::accounts::CharacterStore store(settings, loop);
  store.save();
  store.flush();
  std::printf("%s: %ju bytes\n", settings.path.c_str(),
              static_cast<std::uintmax_t>(fs::file_size(settings.path)));
  return fs::file_size(settings.path) > 0 ? 0 : 1;
}
