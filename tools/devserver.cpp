// The development server: serves the development world (written by devworld) over QK
// on 127.0.0.1, so that a clone without the game's server can log in, enter the world,
// talk and fight.
//
//   devserver --world DIR --state DIR [--port N] [--round-wait SECONDS] [--save-delay SECONDS]
//             [--sable] [--trace] [--verbose] [--set-aside-damaged] [limits]
//
// The limits of the connections (server/host/host.h's table, every one with a default)
// are listed by --help. --trace logs every message received and sent at debug in the log;
// the standard output and error get warnings and worse only, unless --verbose.
// --set-aside-damaged starts with a damaged store of players' things moved aside, and a
// character journal damaged before its end replayed up to the damage, the rest kept
// beside it; without it such a file stops the start. A stop that cannot write every store exits with 1.
//
// Sable, the development world's scripted second player (her walk-in, her ask to trade and
// her friend request), comes only with --sable: a player of a fresh clone deals with real
// players alone.
//
//   devserver admin <command> --state DIR ...
//
// The operator's account tools (bans of accounts, addresses and devices, deleting and
// finding accounts) on a server's state folder, stopped or running (handed to the running
// server on its admin.sock): tools/devserver/admin.h.
//
// The port is by default the one of the `dev` entry of data/servers.json. The state
// folder receives the certificate the client pins, the key, the account and character
// stores, the mail outbox (outbox/, the e-mail codes), the hold of a running server
// (devserver.lock), its operator's socket (admin.sock) and the log (devserver.log). "listening on
// 127.0.0.1:<port>" on standard output says it is ready; SIGINT or SIGTERM stops it.
#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/audit.h"
#include "core/error.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "core/paced.h"
#include "core/text.h"
#include "proto/servers.h"
#include "rules/common/filewatch.h"
#include "server/host/host.h"
#include "server/serve/start.h"
#include "tools/devserver/admin.h"
#include "tools/devserver/server.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* USAGE =
    "usage: devserver --world DIR --state DIR [--port N] [--round-wait SECONDS] [--save-delay SECONDS]\n"
    "                 [--sable] [--trace] [--verbose] [--set-aside-damaged] [limits]\n"
    "  --state     the state folder, which holds every store: the characters are its\n"
    "              accounts.json (KS2_ACCOUNTS_PATH is not read by this server)\n"
    "  --trace     every message received and sent, one line each, in the log (at debug)\n"
    "  --verbose   the log's lines on the standard error too (else warnings and worse only)\n"
    "  --set-aside-damaged  start even when a store of players' things (letters, guilds,\n"
    "                       friends, the boards, the event spawns) does not read: the file is\n"
    "                       moved aside as <name>.bad-<time> and that store starts empty\n"
    "                       (without it such a file stops the start); a character journal\n"
    "                       damaged before its end is replayed up to the damage, the rest\n"
    "                       kept beside it as <name>.journal.aside-<time>\n"
    "A stop that cannot write every store says which and exits with 1.\n"
    "limits (the defaults; a time in seconds, a size in KiB):\n";

// The limits' options: each names a field of the host's table of limits.
struct LimitOption {
  std::string_view name;
  std::size_t ks2::host::Limits::*count = nullptr;
  std::chrono::milliseconds ks2::host::Limits::*time = nullptr;
  bool kib = false;
  long low = 1;
  long high = 4096;
};
constexpr LimitOption LIMIT_OPTIONS[] = {
    {"--connections", &ks2::host::Limits::connections, nullptr, false, 1, 1 << 20},
    {"--before-login", &ks2::host::Limits::before_login, nullptr, false, 1, 1 << 20},
    {"--per-address", &ks2::host::Limits::per_address, nullptr, false, 1, 1 << 20},
    {"--handshake-wait", nullptr, &ks2::host::Limits::handshake, false, 1, 600},
    {"--hello-wait", nullptr, &ks2::host::Limits::hello, false, 1, 3600},
    {"--login-wait", nullptr, &ks2::host::Limits::login, false, 1, 86400},
    {"--idle", nullptr, &ks2::host::Limits::idle, false, 1, 86400},
    {"--outbox-room", &ks2::host::Limits::outbox_room, nullptr, true, 16, 1 << 20},
    {"--outbox-max", &ks2::host::Limits::outbox_max, nullptr, true, 64, 1 << 20},
    {"--write-stall", nullptr, &ks2::host::Limits::write_stall, false, 1, 600},
    {"--frames-per-turn", &ks2::host::Limits::frames_per_turn, nullptr, false, 1, 4096},
    {"--inbox-frames", &ks2::host::Limits::inbox_frames, nullptr, false, 1, 65536},
    {"--io-threads", &ks2::host::Limits::io_threads, nullptr, false, 0, 64},
    {"--conversation-threads", &ks2::host::Limits::conversation_threads, nullptr, false, 1, 4096},
};

std::string usage_text() {
  return USAGE + ks2::host::describe(ks2::host::Limits{}) + ks2::devserver::ADMIN_USAGE;
}

int usage(const char* why) {
  std::cerr << (why ? std::string(why) + "\n" : "") << usage_text();
  return 2;
}

// Sets the limit `o` names from `v`; answers what is wrong with it, or nothing.
std::optional<std::string> set_limit(ks2::host::Limits& limits, const LimitOption& o, const std::string& v) {
  std::size_t used = 0;
  const long n = std::stol(v, &used);
  if (used != v.size() || n < o.low || n > o.high)
    return std::string(o.name) + " must be a whole number from " + std::to_string(o.low) + " to " +
           std::to_string(o.high);
  if (o.count != nullptr)
    limits.*o.count = o.kib ? static_cast<std::size_t>(n) << 10 : static_cast<std::size_t>(n);
  if (o.time != nullptr) limits.*o.time = std::chrono::seconds(n);
  return std::nullopt;
}

// The server list the client reads: KS2_SERVERS_PATH when set, else data/servers.json in
// the tree. The development server listens on the port of its `dev` entry.
fs::path servers_file() {
  if (const char* v = std::getenv("KS2_SERVERS_PATH"); v && *v) return v;
  return fs::path(KS2_SOURCE_ROOT) / "data" / "servers.json";
}

std::uint16_t dev_port() {
  for (const auto& s : ks2::proto::servers::all_servers(servers_file())) {
    if (s.key == "dev") return s.port;
  }
  return 9009;
}

}  // namespace

int main(int argc, char** argv) {
  ks2::devserver::Options options;
  options.trace = false;
  bool sable = false, verbose = false;
  options.crystal_after_fight = true;
  options.wild_fights = true;
  std::optional<long> port;
  if (argc >= 2 && std::string_view(argv[1]) == "admin")
    return ks2::devserver::run_admin(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::cout << usage_text();
      return 0;
    }
    if (a == "--sable" || a == "--trace" || a == "--verbose") {
      (a == "--sable" ? sable : a == "--trace" ? options.trace : verbose) = true;
      continue;
    }
    if (a == "--set-aside-damaged") {
      options.set_aside_damaged = true;
      continue;
    }
    if (i + 1 >= argc) return usage(("missing the value of " + std::string(a)).c_str());
    const std::string v = argv[++i];
    try {
      if (a == "--world") {
        options.world = v;
      } else if (a == "--state") {
        options.state = v;
      } else if (a == "--port") {
        port = std::stol(v);
        if (*port < 0 || *port > 65535) return usage("the port must lie in 0 to 65535");
      } else if (a == "--round-wait") {
        const double s = std::stod(v);
        if (!(s > 0 && s <= 600)) return usage("the round wait must lie above 0 and at most 600 seconds");
        options.round_wait = std::chrono::milliseconds(static_cast<long>(s * 1000));
      } else if (a == "--save-delay") {
        const double s = std::stod(v);
        if (!(s >= 0 && s <= 600)) return usage("the save delay must lie in 0 to 600 seconds");
        options.save_delay = s;
      } else if (const auto* o = std::ranges::find(LIMIT_OPTIONS, a, &LimitOption::name);
                 o != std::end(LIMIT_OPTIONS)) {
        if (const auto wrong = set_limit(options.limits, *o, v)) return usage(wrong->c_str());
      } else {
        return usage(("unknown option " + std::string(a)).c_str());
      }
    } catch (const std::exception&) {
      return usage(("not a number: " + v).c_str());
    }
  }
  if (options.world.empty() || options.state.empty()) return usage(nullptr);
  if (sable) {
    // She walks in, adds the character as a friend a while after entry and asks it to trade
    // once her party has ended (a party's member does not trade).
    options.trade_after = std::chrono::milliseconds(30000);
    options.friend_after = std::chrono::milliseconds(20000);
  } else {
    options.visitor_after.reset();
    options.trade_after.reset();
    options.friend_after.reset();
  }
  options.port = port ? static_cast<std::uint16_t>(*port) : dev_port();

  // The signals are taken by this thread alone, through sigwait, once the server runs.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // The log rotates at 8 MiB, two older files kept; the standard error (which scripts/run
  // keeps in the state folder's stdout.txt) gets warnings and worse unless --verbose.
  if (!verbose) ks2::core::log::console_level(spdlog::level::warn);  // the log file keeps the rest
  ks2::core::log::to_file(options.state / std::string(ks2::devserver::LOG_FILE), 8u << 20, 2);
  ks2::server::serve::keep_audit(options.state);  // the changes' lines, beside the log
  const auto log = ks2::core::log::get("ks2.devserver");
  log->flush_on(spdlog::level::info);  // each line reaches the log file as it is written
  int status = 0;
  try {
    // One server a state folder: the account tools and a second server find it held.
    const auto hold = ks2::devserver::StateLock::take(options.state);
    if (!hold) {
      log->error("another development server is running on {}", options.state.string());
      std::cerr << "devserver: another development server is running on " << options.state.string()
                << " (it holds " << ks2::devserver::LOCK_FILE << "); stop it first\n";
      return 1;
    }
    // Run as a service (or with KS2_FILEWATCH on), the data tables' file times are read by
    // the watcher's thread rather than on the loop at every look.
    if (ks2::rules::filewatch::wanted()) ks2::rules::filewatch::start();
    ks2::devserver::DevServer server(options);
    std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
    int sig = 0;
    sigwait(&stop_signals, &sig);
    log->info("stopping ({})", sig == SIGINT ? "SIGINT" : "SIGTERM");
    status = ks2::devserver::flush_at_stop(server.core(), std::cerr);
  } catch (const std::exception& e) {
    log->error("the development server cannot run: {}", e.what());
    std::cerr << "devserver: " << e.what() << "\n";
    return 1;
  }
  ks2::core::log::tell_held();  // what a pace held back is counted in the log
  log->info(status == 0 ? "stopped" : "stopped with stores not written");
  ks2::core::log::stop_audit_file();  // the log tells how many lines it took
  ks2::core::log::stop_file();
  return status;
}
