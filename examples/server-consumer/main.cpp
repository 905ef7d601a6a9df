// Opens a character store in a folder of its own (the one given, else a fresh one made under
// the system's temporary folder), saves it at once, and prints its file.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "server/accounts/store/store.h"
#include "server/loop.h"

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  fs::path dir;
  if (argc > 1) {
    dir = argv[1];
    fs::create_directories(dir);
  } else {
    // A folder no other run shares, made private to its user by mkdtemp.
    std::string pattern = (fs::temp_directory_path() / "server-consumer-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
      std::perror("mkdtemp");
      return 1;
    }
    dir = pattern;
  }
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
