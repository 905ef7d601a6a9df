// The entry point: the command line, the server, the language, the application object,
// then its loop, and only the loop, under the crash handler.
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "client/environment.h"
#include "client/net/servers.h"
#include "client/platform/allocator.h"
#include "client/platform/crashlog.h"
#include "client/platform/paths.h"
#include "client/platform/version.h"
#include "client/screens/world/world.h"
#include "client/shell/app.h"
#include "client/startup.h"
#include "core/log.h"
#include "core/text.h"

namespace ks2::client {

namespace {

// Numbers beyond any window are held at this (the size rule refuses them).
constexpr std::int64_t NUMBER_CAP = 1'000'000'000;

// A run of ASCII digits from `i` as a number (held at NUMBER_CAP), or nothing.
std::optional<std::int64_t> digits(const std::u32string& s, std::size_t& i) {
  // Kept to tell an empty run from the number 0.
  const std::size_t start = i;
  std::int64_t v = 0;
  while (i < s.size() && s[i] >= U'0' && s[i] <= U'9') {
    // Holding the value at each digit keeps the next multiplication far from overflow, however
    // long the run is.
    v = std::min(NUMBER_CAP, v * 10 + (s[i] - U'0'));
    ++i;
  }
  if (i == start) return std::nullopt;
  return v;
}

void skip_space(const std::u32string& s, std::size_t& i) {
  while (i < s.size() && core::text::is_space(s[i])) ++i;
}

}  // namespace

// Takes both "--size 1024x768" and "--size=1024x768"; the first match wins. The separate form
// takes the next argument whatever it looks like, and a name standing last has no value. "--size="
// gives an empty string, not nothing.
std::optional<std::string> flag_value(const std::vector<std::string>& args, std::string_view name) {
  const std::string with_sign = std::string(name) + "=";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) return args[i + 1];
    if (args[i].starts_with(with_sign)) return args[i].substr(with_sign.size());
  }
  return std::nullopt;
}

// Reads two numbers parted by x, X or a comma, with spaces allowed around each: " 1024 , 768 "
// gives (1024, 768). It checks the form only, so "0x0" passes here.
std::optional<std::pair<int, int>> parse_size(const std::optional<std::string>& value) {
  if (!value || value->empty()) return std::nullopt;
  const std::u32string s = core::text::to_u32(*value);
  std::size_t i = 0;
  skip_space(s, i);
  const auto w = digits(s, i);
  if (!w) return std::nullopt;
  skip_space(s, i);
  if (i >= s.size() || (s[i] != U'x' && s[i] != U'X' && s[i] != U',')) return std::nullopt;
  ++i;
  skip_space(s, i);
  const auto h = digits(s, i);
  if (!h) return std::nullopt;
  skip_space(s, i);
  // Anything left over refuses the whole text, as in "1024x768px".
  if (i != s.size()) return std::nullopt;
  // Both casts fit, since the cap lies below the largest 32-bit int.
  return std::pair{static_cast<int>(*w), static_cast<int>(*h)};
}

namespace {

// Collects the arguments that match no option, walking the list with the same two value forms that
// flag_value reads.
std::vector<std::string> unknown_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // An option that takes a value may also be written with it: --size=1024x768.
    const std::size_t sign = a.find('=');
    const environment::Option* o = environment::find_option(a);
    if (o == nullptr && sign != std::string::npos) {
      o = environment::find_option(std::string_view(a).substr(0, sign));
      // An option without a value does not accept one: "--help=1" counts as unknown.
      if (o != nullptr && o->argument.empty()) o = nullptr;
    } else if (o != nullptr && !o->argument.empty()) {
      // Skipped so that the 1024x768 of "--size 1024x768" is not reported as an argument of its
      // own.
      ++i;  // its value
    }
    if (o == nullptr) out.push_back(a);
  }
  return out;
}

}  // namespace

std::string usage() {
  return "Usage: ks2 [OPTION]...\nThe desktop client of Kestrun II Thessil.\n\n" +
         environment::options_text() + "\n" + environment::help_text() + "\n" + environment::notes_text();
}

std::string version_text() {
  return "ks2 " + std::string(version::VERSION) + "\nservers admit " + std::string(version::MIN_SUPPORTED) +
         " and later\n";
}

// The flag goes before the environment. A flag of "-" reads one line from the stream, and when
// that fails the result is nothing, with no fall back to the environment.
std::optional<std::string> read_password(const std::optional<std::string>& flag, const char* env,
                                         std::istream& in) {
  if (flag && *flag == "-") {
    // The terminal test asks about the process's standard input, so it means something only when
    // the stream is std::cin itself.
    const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
    termios saved{};
    // Echo is touched only if the old settings were read, so there is always a real state to put
    // back.
    const bool quiet_echo = terminal && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (quiet_echo) {
      termios quiet = saved;
      quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
      ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool got = static_cast<bool>(std::getline(in, line));
    // Restored before the result is looked at, so both the failed and the good read return with
    // the echo back.
    if (quiet_echo) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    if (!got) {
      core::log::get("ks2.client.app")->warn("--password -: nothing to read on standard input");
      return std::nullopt;
    }
    // A line ending in CR LF leaves its CR behind, which would otherwise become part of the
    // password.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }
  if (flag) {
    core::log::get("ks2.client.app")
        ->warn(
            "a password given on the command line is visible to other users of this machine; "
            "use --password - or {} instead",
            PASSWORD_ENV);
    return flag;
  }
  if (env) return std::string(env);
  return std::nullopt;
}

// Turns the arguments into a Launch without acting on them; a null stream stands for std::cin.
// Problems such as a bad size or unknown arguments are recorded for main to report.
Launch read_command_line(const std::vector<std::string>& args, std::istream* in) {
  auto non_empty = [](std::optional<std::string> v) -> std::optional<std::string> {
    if (v && v->empty()) return std::nullopt;
    return v;
  };
  // Matches the whole argument only, so "--world=1" does not switch the world on.
  auto has = [&](std::string_view flag) { return std::find(args.begin(), args.end(), flag) != args.end(); };
  Launch l;
  const std::optional<std::string> size = flag_value(args, "--size");
  l.options.size = parse_size(size);
  // Keeps the refused text for the warning; without the flag both stay empty.
  if (size && !l.options.size) l.bad_size = size;
  l.help = has("--help") || has("-h");
  l.unknown = unknown_arguments(args);
  l.server = flag_value(args, "--server");
  l.lang = flag_value(args, "--lang");
  l.options.boot_world = has("--world");
  l.options.auto_account = non_empty(flag_value(args, "--account"));
  l.options.auto_char = non_empty(flag_value(args, "--char"));
  // Asking for the usage reads no password, and a player build reads none at all: its
  // log-in is the player's own.
  if (!l.help && !paths::player_build()) {
    l.options.auto_password = non_empty(
        read_password(flag_value(args, "--password"), std::getenv(PASSWORD_ENV), in ? *in : std::cin));
  }
  // Has to follow the read above, which copied the value into a string of its own. A player build
  // drops the variable too, though it never read it.
  if (!l.help) ::unsetenv(PASSWORD_ENV);  // no process this one starts inherits it
  l.admin = has("--admin");
  if (!paths::player_build()) {
    if (const char* shots = std::getenv(SCREENSHOT_DIR_ENV); shots && *shots) l.screenshot_folder = shots;
  }
  return l;
}

namespace app {

namespace {

std::shared_ptr<spdlog::logger> logger() {
  return core::log::get("ks2.client.app");
}

}  // namespace

void run_loop_guarded(const std::function<std::function<void()>()>& start) {
  // Start-up stands outside the crash handler: a failure there is no crash of the game.
  const std::function<void()> loop = start();
  // An empty function means that start-up decided against running, and nothing is left to guard.
  if (loop) crashlog::run_guarded(loop);
}

int main(int argc, char** argv) {
  platform::tune_allocator();
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  // Usage and version are answered before the log is started or any folder is changed.
  if (std::ranges::any_of(args, [](const std::string& a) { return a == "--help" || a == "-h"; })) {
    std::fputs(usage().c_str(), stdout);
    return 0;
  }
  if (std::ranges::find(args, "--version") != args.end()) {
    std::fputs(version_text().c_str(), stdout);
    return 0;
  }
  start_log(paths::user_dir() / std::string(LOG_FILE_NAME));
  if (paths::player_build()) {
    // Read before the move into the program's folder, against which a relative one would
    // resolve.
    const std::optional<std::string> install_dir = flag_value(args, paths::INSTALL_DIR_OPTION);
    // From here an installed program acts as if started without arguments, so the options read
    // below stay at their defaults. The install folder must therefore be taken out first.
    args.clear();
    if (install_dir) paths::choose_install_dir(*install_dir);
    if (::chdir(paths::bin_dir().c_str()) != 0) {
      logger()->warn("cannot work in {}", paths::bin_dir().string());
    }
  }
  // Set by the start-up closure through its reference, which works because run_loop_guarded calls
  // it before returning.
  int status = 0;
  run_loop_guarded([&]() -> std::function<void()> {
    const Launch launch = read_command_line(args);
    // Only option names are shown: a value may be a mistyped option's secret.
    for (const std::string& a : launch.unknown) {
      if (a.starts_with("-")) {
        // Cuts at the equals sign, so "--foo=bar" is logged as "--foo"; without a sign the whole
        // name is shown.
        logger()->warn("unknown option {} ignored (see --help)", a.substr(0, a.find('=')));
      } else {
        logger()->warn("an argument that is no option was ignored (see --help)");
      }
    }
    if (flag_value(args, paths::INSTALL_DIR_OPTION)) {
      logger()->warn(
          "{} is read by an installed program only; a development run reads its tree's game "
          "files (or KS2_PACK_DIR)",
          paths::INSTALL_DIR_OPTION);
    }
    if (launch.bad_size) {
      logger()->warn("--size {} is not a size such as 1024x768; the window is {} x {}", *launch.bad_size,
                     WIDTH, HEIGHT);
    }
    const net::servers::Server srv = net::servers::pick(launch.server);

    Services services = default_services();
    // The language is settled on these services before they are moved into the App below.
    services.language.set_flag(launch.lang);
    services.language.ensure_picked();
    services.language.install();
    startup::connect_modules();

    AppOptions options = launch.options;
    options.host = srv.host;
    options.port = srv.port;
    options.fingerprint = srv.fingerprint;
    options.server_name = srv.name;
    options.server_key = srv.key;
    std::shared_ptr<App> application;
    try {
      application = std::make_shared<App>(options, std::move(services));
    } catch (const NoDisplayError& e) {
      logger()->error("{}", e.what());
      std::fprintf(stderr, "ks2: %s\n", e.what());
      status = 1;
      // The empty function skips the loop, while main still goes on to close the modules and the
      // log and returns 1.
      return {};
    }
    application->admin_enabled = launch.admin;
    application->screenshot_folder = launch.screenshot_folder;
    // The closure owns a share of the App, which keeps it alive after the start-up function and
    // its locals are gone.
    return [application] {
      screens::world::install_spell_effects(application.get());
      application->run();
      screens::world::uninstall_spell_effects();
    };
  });
  startup::close_modules();
  // The lines of the server's texts held back by their pace are told before the end.
  core::log::stop_file();
  return status;
}

}  // namespace app

}  // namespace ks2::client
