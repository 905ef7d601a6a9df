// loaddriver: the development server under many players, measured from outside. See
// tools/loaddriver/README.md for what one run does and prints.
#include <signal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/loaddriver/players.h"
#include "tools/loaddriver/process.h"

namespace ld = ks2::loaddriver;
namespace fs = std::filesystem;
using ld::Clock;

namespace {

constexpr const char* USAGE =
    "usage: loaddriver --devserver PROGRAM --devworld PROGRAM [--players N[,N...]] [--crowd N[,N...]]\n"
    "                  [--seconds S] [--addresses K] [--group-nice G] [--server-nice G]\n"
    "                  [--before-login N] [--per-address N] [--places known|new]\n"
    "                  [--json FILE] [--work DIR]\n";

// The thread names of the server's account hashing pool.
constexpr const char* HASH_THREADS = "ks2-hash";
// Lone log-ins whose hashing CPU is measured (the median taken), and the bag answers of
// the player alone, asked every ALONE_EVERY seconds: the baseline of the bag's p99 under
// load, so its p99 is the eleventh slowest of a thousand answers over 20 s (the second
// slowest of a hundred over 5 s swung 0.75 to 4.3 ms on a busy machine, one pause of the
// machine's making the whole figure).
constexpr int HASH_SAMPLES = 3;
constexpr int ALONE_ANSWERS = 1000;
constexpr double ALONE_EVERY = 0.02;
// While the players of a row get in: the lone player, in the world, asks for its bag every
// ARRIVAL_EVERY seconds, and the owner of another account logs in where he registered
// OWNER_AFTER seconds after the row's start, their hashes under way.
constexpr double ARRIVAL_EVERY = 0.05;
constexpr double OWNER_AFTER = 1.0;
// Registrations at once before the rows.
constexpr int REGISTER_THREADS = 32;
// The longest the players of a row may take to get in before the row is given up.
constexpr double LOGIN_BOUND = 600;
// The server runs in a session of its own at the ordinary weight, as an operator starts it
// from a terminal of its own (SERVER_NICE), and the driver's players in another whose
// scheduling group is raised GROUP_NICE steps: on a machine that shares its processors out
// by session, the server gets one session's share as it would beside the operator's other
// work, not the share of the driver's thousand players, and the players those of their own
// machines.
constexpr int GROUP_NICE = 15;
constexpr int SERVER_NICE = 0;

struct Options {
  fs::path devserver, devworld, work, json;
  std::vector<int> rows{50};
  // The crowd's rows: every player walks a circle about the first town's entry spot.
  std::vector<int> crowds;
  int seconds = 20;
  int addresses = 50;
  // The scheduling group's raise of the driver's own session (0: it stays where it was
  // started) and of the server's (0: the ordinary weight).
  int group_nice = GROUP_NICE;
  int server_nice = SERVER_NICE;
  // The server's places before the log-in in all and for one address: -1 raises them for
  // the players, 0 leaves the server's own.
  int before_login = -1;
  int per_address = -1;
  // Each row's players log in at places and on devices their accounts never used (strangers
  // to the server, as honest players on a new machine or network), not where they registered.
  bool new_places = false;
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  bool walking = false;  // --players given: its rows, else only the crowd's when given
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string v = argv[++i];
    try {
      if (a == "--devserver") {
        o.devserver = v;
      } else if (a == "--devworld") {
        o.devworld = v;
      } else if (a == "--work") {
        o.work = v;
      } else if (a == "--json") {
        o.json = v;
      } else if (a == "--seconds") {
        o.seconds = std::clamp(std::stoi(v), 2, 3600);
      } else if (a == "--addresses") {
        o.addresses = std::clamp(std::stoi(v), 1, 250);
      } else if (a == "--group-nice") {
        o.group_nice = std::clamp(std::stoi(v), 0, 19);
      } else if (a == "--before-login" || a == "--per-address") {
        (a == "--before-login" ? o.before_login : o.per_address) = std::clamp(std::stoi(v), 0, 100000);
      } else if (a == "--places") {
        if (v != "known" && v != "new") return std::nullopt;
        o.new_places = v == "new";
      } else if (a == "--server-nice") {
        o.server_nice = std::clamp(std::stoi(v), 0, 19);
      } else if (a == "--players" || a == "--crowd") {
        walking = walking || a == "--players";
        std::vector<int>& rows = a == "--players" ? o.rows : o.crowds;
        rows.clear();
        std::istringstream list(v);
        for (std::string n; std::getline(list, n, ',');)
          if (!n.empty()) rows.push_back(std::clamp(std::stoi(n), 1, 17000));
      } else {
        return std::nullopt;
      }
    } catch (const std::exception&) {
      return std::nullopt;
    }
  }
  if (!walking && !o.crowds.empty()) o.rows.clear();
  if (o.devserver.empty() || o.devworld.empty() || (o.rows.empty() && o.crowds.empty())) return std::nullopt;
  return o;
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  const auto k = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1));
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
  return v[k];
}

double since(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

void sleep_s(double s) {
  std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// The development server on `world` and `state`, as its README starts it (its default log
// level), with room for `players` connections from `addresses` addresses. `registering`:
// the accounts it is to make, all at once as a load test's crowd of newcomers would be
// made; the server's pace of new accounts takes as many at once as one address is given
// places, so that many are given that.
struct Server {
  std::unique_ptr<ld::Program> program;
  int port = 0;

  Server(const Options& o, const fs::path& world, const fs::path& state, int players, const std::string& tag,
         int registering = 0) {
    std::vector<std::string> args{"--world",       world.string(),
                                  "--state",       state.string(),
                                  "--port",        "0",
                                  "--connections", std::to_string(players + 32)};
    const auto room = [&](const char* flag, int asked, int raised) {
      if (asked == 0) return;
      args.push_back(flag);
      args.push_back(std::to_string(asked < 0 ? raised : asked));
    };
    room("--before-login", o.before_login, players + 32);
    room("--per-address", o.per_address,
         std::max((players + o.addresses - 1) / o.addresses + 8, registering));
    program = std::make_unique<ld::Program>(o.devserver, args,
                                            state.parent_path() / ("server-" + tag + ".txt"), o.server_nice);
    const std::string ready = "listening on 127.0.0.1:";
    if (!program->wait_said(ready, 120))
      throw std::runtime_error("the development server did not start: " + program->said().substr(0, 2000));
    const std::string said = program->said();
    port = std::atoi(said.c_str() + said.find(ready) + ready.size());
  }
};

// Registers (and verifies) accounts `from` .. n-1, and the lone player's when `from` is 0,
// a few at once.
void register_all(const ld::Target& t, const fs::path& outbox, int from, int n, int addresses) {
  std::atomic<int> next{from == 0 ? -2 : from}, failed{0};
  std::string first_failure;
  std::mutex mu;
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < REGISTER_THREADS; ++w)
      workers.emplace_back([&] {
        for (int i; (i = next.fetch_add(1)) < n;) {
          try {
            ld::register_account(t, ld::account_of(i, addresses), outbox);
          } catch (const std::exception& e) {
            failed.fetch_add(1);
            std::lock_guard lock(mu);
            if (first_failure.empty()) first_failure = e.what();
          }
        }
      });
  }
  if (failed.load() > 0)
    throw std::runtime_error(std::to_string(failed.load()) +
                             " registration(s) failed, the first: " + first_failure);
}

struct Row {
  int players = 0;
  bool crowd = false;
  bool new_places = false;
  std::map<std::string, double> figures;
  std::string first_failure;
};

// One hash's CPU seconds on the server (the median over lone log-ins of the lone account,
// read from its hashing threads) and how many hashing threads it runs.
std::pair<double, int> hash_cost(const ld::Target& t, pid_t pid, int addresses) {
  std::vector<double> cpu;
  int threads = 0;
  for (int i = 0; i < HASH_SAMPLES; ++i) {
    const ld::Threads before = ld::threads_named(pid, HASH_THREADS);
    (void)ld::logged_in(t, ld::account_of(-1, addresses));
    // The pool's threads' time is read from /proc once the log-in's answer is out.
    sleep_s(0.05);
    const ld::Threads after = ld::threads_named(pid, HASH_THREADS);
    cpu.push_back(after.cpu - before.cpu);
    threads = after.count;
  }
  return {quantile(cpu, 0.5), threads};
}

// The server's threads by what they do: the loop, the sockets, the conversations and the
// hashing pool (their names' beginnings), for the CPU each part took.
constexpr std::array<const char*, 4> PARTS = {"ks2-loop", "ks2-io", "ks2-talk", "ks2-hash"};

std::array<ld::Threads, PARTS.size()> parts_cpu(pid_t pid) {
  std::array<ld::Threads, PARTS.size()> out{};
  for (std::size_t i = 0; i < PARTS.size(); ++i) out[i] = ld::threads_named(pid, PARTS[i]);
  return out;
}

Row run_row(const Options& o, const fs::path& world, const fs::path& state, int n, bool crowd, int index) {
  Row row;
  row.players = n;
  row.crowd = crowd;
  row.new_places = o.new_places;
  Server server(o, world, state, n, (crowd ? "crowd-" : "") + std::to_string(n));
  const pid_t pid = server.program->pid();
  const ld::Tls tls(state / "server.crt");
  const ld::Grids grids(world / "map");
  const ld::Target target{tls, server.port, 60, &grids};
  const auto [hash_cpu, hash_threads] = hash_cost(target, pid, o.addresses);
  const std::vector<double> lone =
      ld::alone(target, ld::account_of(-1, o.addresses), ALONE_ANSWERS, ALONE_EVERY);
  sleep_s(0.5);  // the lone player's log-off is over

  ld::Field field(n, crowd);
  // The lone player in the world first, its bag asked while the others get in.
  std::vector<double> arrival_bags;
  std::promise<void> watching;
  std::jthread watcher([&] {
    try {
      arrival_bags = ld::watch(
          target, ld::account_of(-1, o.addresses), ARRIVAL_EVERY, [&] { watching.set_value(); },
          [&] { return field.full.load() || field.stop.load(); });
    } catch (const std::exception& e) {
      std::lock_guard lock(field.mu);
      field.failures.push_back(std::string("the lone player while the others got in: ") + e.what());
      watching.set_value();
    }
  });
  watching.get_future().wait();
  double owner_login = -1;
  const double cpu_before = ld::cpu_seconds(pid).value_or(0);
  const auto parts_before = parts_cpu(pid);
  std::array<ld::Threads, PARTS.size()> parts_all_in{}, parts_end{};
  const double load_before = ld::load_average();
  const auto began = Clock::now();
  double all_in = 0, cpu_all_in = 0, cpu_end = 0, peak = 0, resident = 0;
  {
    std::vector<std::jthread> players;
    players.reserve(static_cast<std::size_t>(n) + 1);
    players.emplace_back([&] {
      sleep_s(OWNER_AFTER);
      const auto asked = Clock::now();
      try {
        (void)ld::logged_in(target, ld::account_of(-2, o.addresses));
        owner_login = since(asked);
      } catch (const std::exception& e) {
        std::lock_guard lock(field.mu);
        field.failures.push_back(std::string("the owner's log-in while the others got in: ") + e.what());
      }
    });
    for (int i = 0; i < n; ++i)
      players.emplace_back([&, i] {
        const ld::Account a = ld::account_of(i, o.addresses);
        ld::play(target, o.new_places ? ld::at_new_place(a, index) : a, static_cast<std::size_t>(i), field,
                 began);
      });
    std::optional<Clock::time_point> full_at;
    for (;;) {
      peak = std::max(peak, ld::resident_mib(pid));
      if (!full_at && field.in_world.load() + field.failed.load() >= n) {
        full_at = Clock::now();
        all_in = since(began);
        cpu_all_in = ld::cpu_seconds(pid).value_or(0);
        parts_all_in = parts_cpu(pid);
        field.index_ids();
        field.full_s.store(std::chrono::duration<double>(*full_at - field.origin).count());
        field.full.store(true);
      }
      if (full_at && since(*full_at) >= o.seconds) break;
      if (!full_at && since(began) > LOGIN_BOUND) break;
      sleep_s(0.25);
    }
    cpu_end = ld::cpu_seconds(pid).value_or(0);
    parts_end = parts_cpu(pid);
    resident = ld::resident_mib(pid);
    field.stop.store(true);
  }
  watcher.join();
  server.program->stop();

  const auto users = [&](const std::string& k, double v) { row.figures[k] = v; };
  const double hash_limit = hash_threads > 0 ? n * hash_cpu / hash_threads : 0;
  const double last_in = field.enter_s.empty() ? 0 : *std::ranges::max_element(field.enter_s);
  users("last_in_s", last_in);
  // Where the time went: the last hello answered (connections and hand-shakes), the last
  // log-in answered (the hashes) and the median of each.
  users("last_hello_s", quantile(field.hello_s, 1));
  users("last_login_s", quantile(field.login_s, 1));
  users("hello_p50_s", quantile(field.hello_s, 0.5));
  users("login_p50_s", quantile(field.login_s, 0.5));
  users("all_in_s", all_in);
  users("hash_cpu_s", hash_cpu);
  users("hash_threads", hash_threads);
  users("hash_limit_s", hash_limit);
  users("last_in_over_goal", last_in / (1.5 * hash_limit + 2));
  users("bag_p50_ms", quantile(field.bag_ms, 0.5));
  users("bag_p99_ms", quantile(field.bag_ms, 0.99));
  users("bags", static_cast<double>(field.bag_ms.size()));
  users("alone_p50_ms", quantile(lone, 0.5));
  users("alone_p99_ms", quantile(lone, 0.99));
  users("alone_answers", static_cast<double>(lone.size()));
  users("arrival_bag_p50_ms", quantile(arrival_bags, 0.5));
  users("arrival_bag_p99_ms", quantile(arrival_bags, 0.99));
  users("arrival_bag_max_ms", quantile(arrival_bags, 1));
  users("arrival_bags", static_cast<double>(arrival_bags.size()));
  users("owner_login_s", owner_login);
  users("login_cpu_percent", all_in > 0 ? 100 * (cpu_all_in - cpu_before) / all_in : 0);
  users("cpu_percent", 100 * (cpu_end - cpu_all_in) / o.seconds);
  for (std::size_t i = 0; i < PARTS.size(); ++i) {
    const std::string part = std::string(PARTS[i]).substr(4);
    users(part + "_login_cpu_percent",
          all_in > 0 ? 100 * (parts_all_in[i].cpu - parts_before[i].cpu) / all_in : 0);
    users(part + "_cpu_percent", 100 * (parts_end[i].cpu - parts_all_in[i].cpu) / o.seconds);
    // Of a thread's time ready to run, the share it waited for a processor.
    const auto waited = [](const ld::Threads& a, const ld::Threads& b) {
      const double ready = (b.cpu - a.cpu) + (b.waited - a.waited);
      return ready > 0 ? 100 * (b.waited - a.waited) / ready : 0;
    };
    users(part + "_login_waited_percent", waited(parts_before[i], parts_all_in[i]));
    users(part + "_waited_percent", waited(parts_all_in[i], parts_end[i]));
  }
  // The hash limit on this machine as it was: the hashing threads got a processor for only
  // the rest of their ready time while the players got in.
  const double hash_waited = row.figures["hash_login_waited_percent"] / 100;
  users("hash_limit_busy_s", hash_waited < 1 ? hash_limit / (1 - hash_waited) : 0);
  users("load_before", load_before);
  users("load_after", ld::load_average());
  users("rss_mib", resident);
  users("peak_mib", peak);
  const double ticks = static_cast<double>(std::max<std::uint64_t>(field.ticks, 1));
  // Each player's presence frames per tick it sent, against the others in its view then.
  users("presence_per_tick", static_cast<double>(field.presence) / ticks);
  users("in_view", static_cast<double>(field.in_view) / ticks);
  users("presence_over_view",
        static_cast<double>(field.presence) / static_cast<double>(std::max<std::uint64_t>(field.in_view, 1)));
  users("put_back_per_tick", static_cast<double>(field.put_back) / ticks);
  // Every walker's step told to every player who has it in view within two ticks.
  users("news_checked", static_cast<double>(field.news_checked));
  users("news_late", static_cast<double>(field.news_late));
  users("news_late_pairs", static_cast<double>(field.late_pairs));
  users("news_unmatched", static_cast<double>(field.news_unmatched));
  users("in_world", field.in_world.load());
  users("failures", static_cast<double>(field.failures.size()) + (all_in == 0 ? 1 : 0));
  if (!field.failures.empty()) row.first_failure = field.failures.front();
  if (all_in == 0) row.first_failure = "the players did not all get in within the bound";
  return row;
}

void print(const Row& r) {
  const auto f = [&](const char* k) { return r.figures.at(k); };
  std::printf(
      "%5d players%s%s: last in %.2f s (hash limit %.2f s: %d threads x %.3f CPU-s a hash; goal 1.5x + 2 s: "
      "%.2f "
      "of it)\n"
      "      bag p50 %.2f ms, p99 %.2f ms (%g answers; alone p50 %.2f, p99 %.2f ms of %g answers: p99 %.1f "
      "times)\n"
      "      server CPU %.0f%% of a core in play (%.0f%% while they got in), resident %.0f MiB (peak %.0f)\n"
      "      presence frames %.2f a player a tick, %.2f others in view (%.2f of it); put back %.3f a tick\n"
      "      steps told within two ticks: %g late of %g judged, %g pairs late (%g records of no report)\n"
      "      the hellos answered by %.2f s (median %.2f), the log-ins by %.2f s (median %.2f)\n"
      "      while they got in: the lone player's bag p50 %.2f ms, p99 %.2f ms, slowest %.2f ms (%g "
      "answers); "
      "the owner's log-in %.2f s\n",
      r.players, r.crowd ? " in a crowd" : "", r.new_places ? " at new places" : "", f("last_in_s"),
      f("hash_limit_s"), static_cast<int>(f("hash_threads")), f("hash_cpu_s"), f("last_in_over_goal"),
      f("bag_p50_ms"), f("bag_p99_ms"), f("bags"), f("alone_p50_ms"), f("alone_p99_ms"), f("alone_answers"),
      f("bag_p99_ms") / std::max(f("alone_p99_ms"), 1e-3), f("cpu_percent"), f("login_cpu_percent"),
      f("rss_mib"), f("peak_mib"), f("presence_per_tick"), f("in_view"), f("presence_over_view"),
      f("put_back_per_tick"), f("news_late"), f("news_checked"), f("news_late_pairs"), f("news_unmatched"),
      f("last_hello_s"), f("hello_p50_s"), f("last_login_s"), f("login_p50_s"), f("arrival_bag_p50_ms"),
      f("arrival_bag_p99_ms"), f("arrival_bag_max_ms"), f("arrival_bags"), f("owner_login_s"));
  std::printf(
      "      by thread, %% of a core while they got in / in play (%% of their ready time waiting for a "
      "processor):");
  for (const char* part : PARTS) {
    const std::string k = std::string(part).substr(4);
    std::printf(" %s %.0f / %.0f (%.0f / %.0f)", k.c_str(), f((k + "_login_cpu_percent").c_str()),
                f((k + "_cpu_percent").c_str()), f((k + "_login_waited_percent").c_str()),
                f((k + "_waited_percent").c_str()));
  }
  std::printf(
      "\n      the machine's load average %.1f before the row, %.1f after; the hash limit with the "
      "processors "
      "the hashing threads got: %.2f s\n",
      f("load_before"), f("load_after"), f("hash_limit_busy_s"));
  if (!r.first_failure.empty())
    std::printf("      %g failure(s), the first: %s\n", f("failures"), r.first_failure.c_str());
  std::fflush(stdout);
}

// The rows as Google Benchmark's JSON shows single iterations, which scripts/bench reads.
void write_json(const fs::path& file, const std::vector<Row>& rows) {
  std::ostringstream out;
  out << "{\n  \"benchmarks\": [";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    const std::string name = std::string(r.crowd ? "Crowd" : "Outside") +
                             (r.new_places ? "AtNewPlaces" : "") + "/players:" + std::to_string(r.players);
    out << (i ? "," : "") << "\n    {\"name\": \"" << name << "\", \"run_name\": \"" << name
        << "\", \"run_type\": \"iteration\"";
    for (const auto& [k, v] : r.figures) out << ", \"" << k << "\": " << (std::isfinite(v) ? v : 0);
    out << "}";
  }
  out << "\n  ]\n}\n";
  std::ofstream(file) << out.str();
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> o = parse(argc, argv);
  if (!o) {
    std::fputs(USAGE, stderr);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  if (o->group_nice > 0 && !ld::own_scheduling_group(o->group_nice))
    std::printf("the players run in the session they were started in (no group of their own at nice -%d)\n",
                o->group_nice);
  try {
    fs::path work = o->work;
    if (work.empty()) {
      std::string tmpl = (fs::temp_directory_path() / "loaddriver-XXXXXX").string();
      if (!::mkdtemp(tmpl.data()))
        throw std::runtime_error("no scratch folder in " + fs::temp_directory_path().string());
      work = tmpl;
    }
    const fs::path world = work / "world";
    fs::create_directories(work);
    fs::remove_all(world);
    const std::string make_world = "'" + o->devworld.string() + "' '" + world.string() + "' >'" +
                                   (work / "devworld.txt").string() + "' 2>&1";
    if (std::system(make_world.c_str()) != 0)
      throw std::runtime_error("devworld could not write the development world; see " +
                               (work / "devworld.txt").string());
    std::vector<Row> rows;
    bool failed = false;
    for (const bool crowd : {false, true}) {
      const std::vector<int>& counts = crowd ? o->crowds : o->rows;
      if (counts.empty()) continue;
      // A crowd's characters on a state folder of their own: the walkers' saved spots are
      // all over the map, a crowd's about the entry spot where each was made.
      const fs::path state = work / (crowd ? "state-crowd" : "state");
      fs::create_directories(state);
      const int most = *std::ranges::max_element(counts);
      // A --work folder of an earlier run keeps its accounts: only those it lacks are made.
      const fs::path registered = state / "registered.txt";
      int had = 0;
      std::ifstream(registered) >> had;
      if (had < most) {
        Server server(*o, world, state, REGISTER_THREADS, "register", most - had + 2);
        const ld::Tls tls(state / "server.crt");
        const auto began = Clock::now();
        register_all({tls, server.port, 120}, state / "outbox", had, most, o->addresses);
        std::printf("registered %d accounts in %.1f s\n", most - had + (had == 0 ? 2 : 0), since(began));
        std::ofstream(registered) << most << "\n";
      }
      for (const int n : counts) {
        rows.push_back(run_row(*o, world, state, n, crowd, static_cast<int>(rows.size())));
        print(rows.back());
        failed = failed || rows.back().figures.at("failures") > 0;
        if (!o->json.empty()) write_json(o->json, rows);
      }
    }
    if (o->work.empty()) fs::remove_all(work);
    return failed ? 1 : 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "loaddriver: %s\n", e.what());
    return 1;
  }
}
