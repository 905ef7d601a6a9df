#include "client/platform/folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <system_error>

#include "core/files.h"
#include "core/text.h"

namespace ks2::client::platform {

namespace {

// A set, non-empty environment value, or nothing.
const char* env(const char* name) {
  const char* v = std::getenv(name);
  return (v && *v) ? v : nullptr;
}

// An XDG base variable counts only when it holds an absolute path.
const char* xdg_env(const char* name) {
  const char* v = env(name);
  return (v && v[0] == '/') ? v : nullptr;
}

}  // namespace

fs::path home_dir() {
  if (const char* h = env("HOME")) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return "/";
}

fs::path local_app_data() {
  if (const char* v = env("LOCALAPPDATA")) return v;
  if (const char* v = xdg_env("XDG_DATA_HOME")) return v;
  return home_dir() / ".local" / "share";
}

fs::path config_dir() {
  if (const char* v = xdg_env("XDG_CONFIG_HOME")) return v;
  return home_dir() / ".config";
}

fs::path pictures_dir() {
  // user-dirs.dirs holds shell-style lines such as XDG_PICTURES_DIR="$HOME/Bilder".
  if (auto text = core::try_read_file(config_dir() / "user-dirs.dirs")) {
    for (const std::string& raw : core::text::split(*text, "\n")) {
      std::string line = core::text::strip(raw);
      constexpr std::string_view key = "XDG_PICTURES_DIR=";
      if (!core::text::starts_with(line, key)) continue;
      std::string value = line.substr(key.size());
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
      if (core::text::starts_with(value, "$HOME")) {
        std::string rest = value.substr(5);
        while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
        fs::path p = home_dir() / rest;
        // A folder equal to the home folder means "no pictures folder set".
        if (!rest.empty()) return p;
      } else if (!value.empty() && value.front() == '/') {
        return value;
      }
    }
  }
  return home_dir() / "Pictures";
}

fs::path executable_path() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return fs::weakly_canonical(p, ec);
}

}  // namespace ks2::client::platform
