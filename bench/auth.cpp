// The account store's slow paths, each against a fair baseline inside every iteration
// (lower "ratio" is better):
// - BM_HashVsPbkdf2: one password hash at 600,000 iterations next to OpenSSL's PBKDF2 called
//   directly with the same inputs;
// - BM_SaveVsWrite: an e-mail change with its save in a store of 50,000 accounts next to
//   writing the same document's text, each write replacing a file written before;
// - BM_AccountsOnIpVsWalk: the accounts of one address among 50,000 (one in a hundred last
//   logged in from it) next to a plain walk of the same document comparing the member.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "server/auth/addresses.h"
#include "server/auth/passwords.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Json;
using namespace ks2::server;
using namespace ks2::server::auth;

constexpr int ACCOUNTS = 50'000;

void BM_HashVsPbkdf2(benchmark::State& state) {
  const std::string salt(SALT_BYTES, 's');
  Clock::duration ours{}, raw{};
  int turn = 0;
  for (auto _ : state) {
    // Taking turns going first: on a busy machine the second of two long hashes in a row
    // was measured slower than the first.
    ks2::bench::timed_in_turn(
        turn++, [&] { benchmark::DoNotOptimize(hash_password("correct horse", salt, ITERATIONS)); },
        [&] {
          unsigned char out[32];
          PKCS5_PBKDF2_HMAC("correct horse", 13, reinterpret_cast<const unsigned char*>(salt.data()),
                            static_cast<int>(salt.size()), ITERATIONS, EVP_sha256(), sizeof out, out);
          benchmark::DoNotOptimize(out);
        },
        ours, raw);
  }
  state.counters["ratio"] = ratio(ours, raw);
}
BENCHMARK(BM_HashVsPbkdf2)->Unit(benchmark::kMillisecond)->Iterations(4);

Json document() {
  Json accounts = Json::object();
  for (int i = 1; i <= ACCOUNTS; ++i) {
    const std::string name = "player" + std::to_string(i);
    accounts[name] = Json{{"id", i},
                          {"name", name},
                          {"email", name + "@example.org"},
                          {"salt", std::string(32, 'a')},
                          {"hash", std::string(64, 'b')},
                          {"iterations", ITERATIONS},
                          {"verified", true},
                          {"created", 1'700'000'000},
                          {"verified_at", 1'700'000'000}};
  }
  return Json{{"next_id", ACCOUNTS + 1}, {"accounts", accounts}};
}

void BM_SaveVsWrite(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  const fs::path dir = fs::temp_directory_path() / ("ks2_bench_auth_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const Json doc = document();
  // Both files written once before the timing, so that each timed write replaces a file.
  for (const char* name : {"auth.json", "plain.json"})
    ks2::core::write_atomic(dir / name, ks2::core::dump_json(doc, {.indent = 2, .ascii = true}) + "\n",
                            {.sync = false});
  ManualLoop loop;
  SecureRandom random;
  {
    Accounts accounts(Settings{.path = dir / "auth.json", .save_delay = 3.0, .write = {.sync = false}}, loop,
                      random);
    Clock::duration saved{}, plain{};
    int n = 0;
    for (auto _ : state) {
      const int turn = n++;
      const std::string name = "player" + std::to_string(1 + turn % ACCOUNTS);
      ks2::bench::timed_in_turn(
          turn,
          [&] {
            benchmark::DoNotOptimize(
                set_email(accounts, name, "new" + std::to_string(turn + 1) + "@example.org"));
          },
          [&] {
            ks2::core::write_atomic(dir / "plain.json",
                                    ks2::core::dump_json(doc, {.indent = 2, .ascii = true}) + "\n",
                                    {.sync = false});
          },
          saved, plain);
    }
    state.counters["ratio"] = ratio(saved, plain);
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_SaveVsWrite)->Unit(benchmark::kMillisecond)->Iterations(16);

void BM_AccountsOnIpVsWalk(benchmark::State& state) {
  ks2::core::log::set_level(spdlog::level::off);
  const fs::path dir = fs::temp_directory_path() / ("ks2_bench_auth_ip_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  Json doc = document();
  int i = 0;
  for (auto& record : doc["accounts"])
    record["last_ip"] = ++i % 100 == 0 ? std::string("10.0.0.1")
                                       : "10.1." + std::to_string(i / 250) + "." + std::to_string(i % 250);
  ks2::core::write_atomic(dir / "auth.json", ks2::core::dump_json(doc, {.indent = 2, .ascii = true}) + "\n",
                          {.sync = false});
  ManualLoop loop;
  SecureRandom random;
  {
    Accounts accounts(Settings{.path = dir / "auth.json", .save_delay = 3.0, .write = {.sync = false}}, loop,
                      random);
    Clock::duration ours{}, walk{};
    std::size_t found = 0;
    for (auto _ : state) {
      const auto t0 = Clock::now();
      const std::vector<std::string> names = accounts_on_ip(accounts, "10.0.0.1");
      const auto t1 = Clock::now();
      std::vector<std::string> plain;
      for (const auto& record : doc["accounts"]) {
        const auto it = record.find("last_ip");
        if (it != record.end() && it->is_string() && it->get_ref<const std::string&>() == "10.0.0.1")
          plain.push_back(record["name"].get<std::string>());
      }
      std::sort(plain.begin(), plain.end());
      const auto t2 = Clock::now();
      found = names.size() + plain.size();
      benchmark::DoNotOptimize(found);
      ours += t1 - t0;
      walk += t2 - t1;
    }
    state.counters["ratio"] = ratio(ours, walk);
    state.counters["found"] = static_cast<double>(found) / 2.0;  // both walks find them
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_AccountsOnIpVsWalk)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
