// What the walks of the real program against the development server share: the log-in
// typed through the X server, the way out, the server's exchange read back from the log,
// the program's environment and one walk's world, server, pictures and outcome.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "client/gfx/surface.h"
#include "client/net/servers.h"
#include "core/error.h"
#include "core/files.h"
#include "core/text.h"
#include "tests/support/build_paths.h"
#include "tests/support/pixels.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xvfb_run.h"
#include "tests/tools/devserver_rig.h"
#include "tests/tools/devserver_state.h"
#include "tests/tools/walk_world.h"
#include "tools/devserver/errands.h"
#include "tools/devserver/server.h"

namespace ks2::test {

namespace fs = std::filesystem;
using client::gfx::Rgba;

// The log-in every walk starts with: the menu's Start, the information and server screens
// (Return pressed again until the server has answered the connection's hello); the account
// and password typed; then the wait until the server has sent the roster, and the moment the
// program takes to show it.
constexpr const char* LOG_IN = R"SH(xdotool mousemove --window "$wid" 700 314 click 1
sleep 1.0
xdotool key Return
sleep 1.0
press_until Return logged '-> 0x00/0x03 hello echo'
sleep 1.5
xdotool type --delay 40 dev
xdotool key Tab
xdotool type --delay 40 amberfield
xdotool key Return
until_logged '-> 0x03/0x07 character list'
sleep 1.5
)SH";
// The log-in of LOG_IN for another account, with its own password when one is given (else
// the development accounts' own).
inline std::string log_in_as(std::string_view account,
                             std::optional<std::string_view> password = std::nullopt) {
  std::string out = core::text::replace_all(LOG_IN, "type --delay 40 dev\n",
                                            "type --delay 40 " + std::string(account) + "\n");
  if (password)
    out = core::text::replace_all(out, "type --delay 40 amberfield\n",
                                  "type --delay 40 " + std::string(*password) + "\n");
  return out;
}
// A step that waits, up to `seconds`, until the program has said `words` (no single quote)
// on its output, the walk's own: for steps whose length the battle engine decides, such
// as a fight's rounds.
inline std::string until_said(const std::string& words, int seconds = 60) {
  return "for i in $(seq " + std::to_string(seconds * 10) + "); do grep -qF '" + words +
         "' /proc/$$/fd/1 2>/dev/null && break; sleep 0.1; done\n";
}
// The roster's Return on the first character (again while the program has not entered the
// world within 8 seconds: the roster sends one select at most), and the wait until it has:
// the steps after it begin in the world, however long the entry took.
inline const std::string ENTER = "press_until Return said 'entered ' 8\n";
// Makes `file` once the server's log holds `fragment`, so that a walk's script can wait on
// it (until_file) for a step whose length the server's rounds decide.
inline std::jthread file_when_logged(const LogCapture& log, std::string fragment, fs::path file) {
  return std::jthread([&log, fragment = std::move(fragment), file = std::move(file)](std::stop_token stop) {
    while (!stop.stop_requested() && !log.contains(fragment, "ks2.devserver")) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    core::write_atomic(file, "");
  });
}
// A step that waits, up to `seconds`, until `file` is there.
inline std::string until_file(const fs::path& file, int seconds = 150) {
  return "for i in $(seq " + std::to_string(seconds * 10) + "); do [ -e '" + file.string() +
         "' ] && break; sleep 0.1; done\n";
}
// What the program says once a fight's end has played and the world is back.
inline constexpr const char* BACK_FROM_THE_FIGHT = "the fight is over: back in";
// The program's end awaited once `asked` asked for it: 60 s at most, past which the walk
// says so, kills the program and ends with 5, without the "ks2 exit" line.
inline std::string awaited_end(std::string_view asked) {
  return "for i in $(seq 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
         "if kill -0 $pid 2>/dev/null; then\n"
         "  echo \"ks2 did not end within 60 s of " +
         std::string(asked) +
         "\"\n"
         "  kill -KILL $pid\n"
         "  exit 5\n"
         "fi\n"
         "wait $pid\n"
         "echo \"ks2 exit $?\"\n"
         "exit 0";
}
// The way out: Escape, the Exit Game menu's Quit, and the program's end awaited (a Quit
// that did not take, where the Escape met another screen, ends the walk with 5).
inline const std::string QUIT =
    "xdotool key Escape\nsleep 1.0\nxdotool mousemove --window \"$wid\" 400 335 click 1\n" +
    awaited_end("the Exit Game menu's Quit");
// The way out the system asks for: TERM where the steps left the program (a box that any
// key takes down, where QUIT's Escape would change the screen), and its end awaited.
inline const std::string TERM_OUT =
    "kill -0 $pid 2>/dev/null || { echo \"ks2 ended early\"; exit 4; }\nkill -TERM $pid\n" +
    awaited_end("TERM");

// The first of `marks` that the server's exchange does not hold after the ones before it
// (each found within one line), or empty when it holds them all in that order.
inline std::string missing_in_order(const LogCapture& log, const std::vector<std::string>& marks) {
  std::size_t at = 0;
  for (const std::string& line : exchange(log)) {
    if (at < marks.size() && line.find(marks[at]) != std::string::npos) ++at;
  }
  return at < marks.size() ? marks[at] : std::string();
}

// The pictures a walk made, in the order it made them (copied too where KS2_KEEP_PICTURES
// names a folder).
inline std::vector<client::gfx::Surface> pictures_of(const DevPictures& shots) {
  std::vector<client::gfx::Surface> pics;
  for (const fs::path& p : shots.made()) pics.push_back(load_picture(p));
  if (const char* keep = std::getenv("KS2_KEEP_PICTURES")) {
    for (const fs::path& p : shots.made())
      fs::copy_file(p, fs::path(keep) / p.filename(), fs::copy_options::overwrite_existing);
  }
  return pics;
}

// A walk's server options: the walk's world and state folders, `round_wait` for each order
// of a fight, and passwords hashed at few iterations, so that a log-in is not held up by
// hashing while other walks keep the machine busy.
inline devserver::Options walk_options(const fs::path& world, const fs::path& state,
                                       std::chrono::milliseconds round_wait) {
  devserver::Options options{world, state, 0, round_wait};
  options.iterations = TEST_ITERATIONS;
  return options;
}

// What the program is started with against the development world and server.
// Each walk's server listens on a port of its own, which a server list in the scratch
// folder names as "dev": the walks run side by side.
inline WalkEnv walk_env(const fs::path& world, const devserver::DevServer& server, const fs::path& scratch,
                        const std::string& device) {
  const core::Json list{
      {"servers",
       core::Json::array({core::Json{
           {"key", "dev"}, {"name", "Development"}, {"host", "127.0.0.1"}, {"port", server.port()}}})},
      {"default", "dev"}};
  core::write_atomic(scratch / "servers.json", list.dump());
  return {{"KS2_SERVERS_PATH", (scratch / "servers.json").string()},
          {"KS2_PACK_DIR", (world / "Data").string()},
          {"KS2_MAP_DIR", (world / "map").string()},
          {"KS2_DATA_DIR", (world / "data").string()},
          {"KS2_UNPACK_DIR", "off"},
          {"KS2_NPC_SYNC", "off"},
          {"KS2_TLS_CERT", server.cert_path().string()},
          {"KS2_TOKEN_STORE", (scratch / "tokens.json").string()},
          {"KS2_DEVICE_ID", device}};
}

// One walk of the real program against a development server of its own, on a port and a
// state folder of its own, serving the walks' world (walk_world.h): the server started,
// the steps run after the log-in and before the way out, and the pictures read back (and
// kept where KS2_KEEP_PICTURES names a folder).
struct DevWalk {
  // False, with the reason, when the server does not start. `tweak` changes the server's
  // options before it starts (Sable kept away, another round wait).
  bool start(std::string& why, const std::function<void(devserver::Options&)>& tweak = {}) {
    if (place && !place_before_start(state.path(), 1001, place->map, place->x, place->y)) {
      why = "the main character could not be placed";
      return false;
    }
    options.world = world.path();
    options.state = state.path();
    options.iterations = TEST_ITERATIONS;
    if (!visitor) options.visitor_after.reset();
    try {
      if (tweak) tweak(options);
      server = std::make_unique<devserver::DevServer>(options);
    } catch (const core::ConnectionError& e) {
      why = std::string("the development server did not start: ") + e.what();
      return false;
    }
    return true;
  }
  // The same with the server's own options (its world and state folders are the walk's).
  bool start(std::string& why, devserver::Options given) {
    options = std::move(given);
    return start(why);
  }
  // `way_out` ends the program after the steps (QUIT, or TERM_OUT).
  void run(const fs::path& binary, const std::string& steps, const std::string& device,
           const std::string& way_out = QUIT) {
    run_script(binary, std::string(LOG_IN) + steps + way_out, device);
  }
  // The same with a script that is the whole walk from the menu on: its own log-in (with
  // pictures on the way) and its own way out.
  void run_script(const fs::path& binary, const std::string& script, const std::string& device) {
    WalkEnv env = walk_env(world.path(), *server, scratch.path(), device);
    env.insert(env.end(), more_env.begin(), more_env.end());
    status = run_walk(scratch.path(), binary, shots, script, out, env, {"--server", "dev"});
    pics = pictures_of(shots);
    server.reset();
  }
  // Set before start(): where the main character stands at entry (nothing: where the
  // roster has it), and whether Sable comes by (false: the character stays put).
  struct Place {
    std::uint32_t map, x, y;
  };
  std::optional<Place> place;
  bool visitor = true;
  // More of the program's environment (a log level), after the walk's own.
  WalkEnv more_env;
  const DevPictures shots{};
  WalkWorld world;
  TempDir state, scratch;
  // The server's options; start() fills in the world and state folders.
  devserver::Options options{{}, {}, 0, std::chrono::milliseconds(250)};
  std::unique_ptr<devserver::DevServer> server;
  int status = -1;
  std::string out;
  std::vector<client::gfx::Surface> pics;
};

// Starts a walk's server whose field meets wild packs (see WildField), its fights waiting
// past the client's countdown, so that the countdown's own attack is the order.
inline bool start_wild_walk(DevWalk& walk, std::string& why) {
  walk.visitor = false;
  return walk.start(why, [](devserver::Options& o) {
    o.round_wait = std::chrono::milliseconds(40000);
    o.wild_fights = true;
  });
}

}  // namespace ks2::test
