// The character store's save on the event loop, against a fair baseline inside every
// iteration (lower "ratio" is better):
// - BM_PartialVsFullEncode: a save's encode after one character's gold changes in a store
//   of 10,000 characters (the partial pass: one roster encoded, the cached rest joined)
//   next to a full encode of the same document.
// - BM_TickOnlineVsSave: one online-time report for each of 1,000 online characters,
//   each with the store's save, then the save's encode, next to the same 1,000 saves each
//   after a plain change of the record (both journal and sync each roster: this loop does
//   not batch) and the encode.
// - BM_JournaledChangeVsAppend: one character's gold change with its save, which puts the
//   roster on the journal before it answers, next to a plain append of as many bytes to
//   a file of its own.
// - BM_SyncedChangeVsAppendSync: the same change, whose record is appended and synced
//   (fdatasync) before it answers, next to a plain append of the same bytes and an
//   fdatasync of a file of its own; the two take turns going first.
// - BM_WholeSaveVsWriteSync: a whole save of the store file (`flush`: the temporary file,
//   its fsync, the rename and the folder's fsync) after one character's gold changed, next
//   to a plain write and fsync of the identical bytes to a file of its own; the two take
//   turns going first. Printed beside it: the same bytes through `core::write_atomic` alone
//   over the plain write ("floor"), and the times of one iteration.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "bench/paired.h"
#include "core/files.h"
#include "core/json.h"
#include "core/log.h"
#include "server/accounts/character/growth.h"
#include "server/accounts/character/online.h"
#include "server/accounts/store/store.h"
#include "server/loop.h"

namespace {

namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::bench::ratio;
using ks2::core::Json;
using namespace ks2::server;
using namespace ks2::server::accounts;

constexpr int IDENTITIES = 2'500;
constexpr int PER_IDENTITY = 4;

std::string identity_of(int i) {
  std::string hex = std::to_string(i);
  return std::string(136 - hex.size(), '0') + hex;
}

Json character(int id) {
  Json c = Json::object();
  c["id"] = id;
  c["name"] = "Player" + std::to_string(id);
  for (const char* k :
       {"class", "gender", "reborn", "exp", "gold", "reputation", "online_seconds", "redeem_points"})
    c[k] = id % 97;
  c["level"] = 1 + id % 100;
  c["allocated"] = Json{{"str", 10}, {"vit", 20}, {"dex", 5}, {"int", 0}};
  c["hp"] = 900;
  c["mp"] = 400;
  Json bag = Json::object();
  for (int s = 0; s < 12; ++s) bag[std::to_string(s)] = Json{{"type", 20000 + s}, {"qty", 1 + s}};
  c["inventory"] = std::move(bag);
  c["quests"] = Json{{"3", Json{{"state", "done"}}}, {"9", Json{{"state", "active"}, {"stage", 2}}}};
  c["location"] = Json{{"map", 1}, {"x", 1200}, {"y", 800}};
  c["pets"] = Json::array({Json{{"uid", 1}, {"species", 7}, {"name", "Pup"}, {"level", 10}, {"exp", 40}}});
  c["titles"] = Json::array({1, 2});
  return c;
}

// A store of `identities` x PER_IDENTITY characters in a scratch folder, on a manual loop.
struct Rig {
  fs::path dir = fs::temp_directory_path() / ("ks2_bench_accounts_" + std::to_string(::getpid()));
  struct Cleanup {
    fs::path dir;
    ~Cleanup() {
      std::error_code ec;
      fs::remove_all(dir, ec);
    }
  } cleanup{dir};  // after the store's exit flush
  ManualLoop loop;
  CharacterStore store;

  static Settings settings_in(const fs::path& dir) {
    Settings settings;
    settings.path = dir / "accounts.json";
    settings.monotonic = [] { return 1000.0; };  // no mark or full pass lapses mid-run
    return settings;
  }
  explicit Rig(int identities) : store(settings_in(dir), loop) {
    ks2::core::log::set_level(spdlog::level::err);
    int id = 2;
    for (int i = 0; i < identities; ++i) {
      Json roster = Json::array();
      for (int k = 0; k < PER_IDENTITY; ++k) roster.push_back(character(id++));
      store.accounts()[identity_of(i)] = std::move(roster);
    }
    store.encode(true);
  }
};

void BM_PartialVsFullEncode(benchmark::State& state) {
  Rig rig(IDENTITIES);
  CharacterStore& store = rig.store;
  Clock::duration partial{}, full{};
  int turn = 0;
  for (auto _ : state) {
    const int who = (turn++ * 7919) % IDENTITIES;
    // The change itself (journaled and synced at once: this loop does not batch) and the end
    // of its request's turn of the loop before the clock: what is measured is the save's
    // encode after it.
    grant_gold(store, identity_of(who), 2 + who * PER_IDENTITY, 1);
    rig.loop.run_posted();
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(store.encode());
    const auto t1 = Clock::now();
    benchmark::DoNotOptimize(store.encode(true));
    const auto t2 = Clock::now();
    partial += t1 - t0;
    full += t2 - t1;
  }
  state.counters["ratio"] = ratio(partial, full);
}
BENCHMARK(BM_PartialVsFullEncode)->Unit(benchmark::kMillisecond);

void BM_TickOnlineVsSave(benchmark::State& state) {
  constexpr int ONLINE = 1'000;
  Rig rig(ONLINE);
  CharacterStore& store = rig.store;
  Clock::duration ticks{}, saves{};
  std::int64_t plain = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < ONLINE; ++i)
      benchmark::DoNotOptimize(tick_online(store, identity_of(i), 2 + i * PER_IDENTITY, 60));
    benchmark::DoNotOptimize(store.encode());
    const auto t1 = Clock::now();
    for (int i = 0; i < ONLINE; ++i) {
      // A change as plain as the tick's is (a member of the record set), so that both passes
      // journal and sync the same rosters: the save of an unchanged one writes nothing.
      if (Json* c = store.record(identity_of(i), 2 + i * PER_IDENTITY)) (*c)["online_seconds"] = ++plain;
      store.save(identity_of(i));
    }
    benchmark::DoNotOptimize(store.encode());
    const auto t2 = Clock::now();
    ticks += t1 - t0;
    saves += t2 - t1;
  }
  state.counters["ratio"] = ratio(ticks, saves);
}
BENCHMARK(BM_TickOnlineVsSave)->Unit(benchmark::kMillisecond);

// The plain file a journal's record is compared with, beside the store's own files; -1
// (the benchmark skipped) when it cannot be opened.
int open_plain(const Rig& rig, benchmark::State& state) {
  fs::create_directories(rig.dir);
  const int fd = ::open((rig.dir / "plain.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) state.SkipWithError("cannot open the plain file");
  return fd;
}

void BM_JournaledChangeVsAppend(benchmark::State& state) {
  Rig rig(IDENTITIES);
  CharacterStore& store = rig.store;
  const fs::path journal = journal_path_for(store.settings().path);
  const int fd = open_plain(rig, state);
  if (fd < 0) return;
  std::error_code ec;
  Clock::duration journaled{}, appended{};
  int turn = 0;
  for (auto _ : state) {
    const int who = (turn++ * 7919) % IDENTITIES;
    const std::uintmax_t before = fs::exists(journal, ec) ? fs::file_size(journal, ec) : 0;
    const auto t0 = Clock::now();
    grant_gold(store, identity_of(who), 2 + who * PER_IDENTITY, 1);
    const auto t1 = Clock::now();
    const std::string bytes(fs::file_size(journal, ec) - before, 'x');
    const auto t2 = Clock::now();
    benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
    const auto t3 = Clock::now();
    journaled += t1 - t0;
    appended += t3 - t2;
  }
  ::close(fd);
  state.counters["ratio"] = ratio(journaled, appended);
}
BENCHMARK(BM_JournaledChangeVsAppend)->Iterations(1)->Unit(benchmark::kMicrosecond);

void BM_SyncedChangeVsAppendSync(benchmark::State& state) {
  Rig rig(IDENTITIES);
  CharacterStore& store = rig.store;
  const fs::path journal = journal_path_for(store.settings().path);
  const int fd = open_plain(rig, state);
  if (fd < 0) return;
  // Every record holds one roster of the same shape: the first one's size stands for all.
  std::error_code ec;
  grant_gold(store, identity_of(0), 2, 1);
  const std::string bytes(fs::file_size(journal, ec), 'x');
  Clock::duration synced{}, plain_sync{};
  int turn = 0;
  for (auto _ : state) {
    const int who = 1 + (turn * 7919) % (IDENTITIES - 1);
    ks2::bench::timed_in_turn(
        turn++, [&] { grant_gold(store, identity_of(who), 2 + who * PER_IDENTITY, 1); },
        [&] {
          benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
          ::fdatasync(fd);
        },
        synced, plain_sync);
  }
  ::close(fd);
  if (!store.journal_synced()) state.SkipWithError("the journal was not synced");
  state.counters["ratio"] = ratio(synced, plain_sync);
}
BENCHMARK(BM_SyncedChangeVsAppendSync)->Iterations(200)->Unit(benchmark::kMicrosecond);

void BM_WholeSaveVsWriteSync(benchmark::State& state) {
  Rig rig(static_cast<int>(state.range(0)) / PER_IDENTITY);
  CharacterStore& store = rig.store;
  const int identities = static_cast<int>(state.range(0)) / PER_IDENTITY;
  store.save();
  store.flush();  // the file is there: each save replaces it
  const fs::path plain = rig.dir / "plain.json";
  const fs::path bare = rig.dir / "bare.json";
  Clock::duration saved{}, written{}, bare_written{};
  int turn = 0;
  for (auto _ : state) {
    const int who = (turn * 7919) % identities;
    // The change and the end of its request's turn of the loop before the clock, and the
    // bytes the save is to write (a fresh encode, which keeps no text).
    grant_gold(store, identity_of(who), 2 + who * PER_IDENTITY, 1);
    rig.loop.run_posted();
    const std::string bytes = store.encode(true);
    ks2::bench::timed_in_turn(
        turn++, [&] { store.flush(); },
        [&] {
          const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
          if (fd < 0) return;
          benchmark::DoNotOptimize(::write(fd, bytes.data(), bytes.size()));
          ::fsync(fd);
          ::close(fd);
        },
        saved, written);
    // The floor of a whole save: the same bytes through the atomic write alone.
    const auto t0 = Clock::now();
    ks2::core::write_atomic(bare, bytes);
    bare_written += Clock::now() - t0;
  }
  // The save cuts the journal and writes the mark it cut at, one past the mark the encode
  // before it carried: the file is checked against an encode made after the last save, of the
  // same records and the same mark.
  if (ks2::core::read_file(store.settings().path) != store.encode(true))
    state.SkipWithError("the save did not write the bytes of a fresh encode");
  state.counters["ratio"] = ratio(saved, written);
  // Printed only: the two times of one iteration, in milliseconds, and the file's size.
  const auto ms = [&](Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count() / static_cast<double>(state.iterations());
  };
  state.counters["save_ms"] = ms(saved);
  state.counters["write_ms"] = ms(written);
  state.counters["mb"] = static_cast<double>(fs::file_size(plain)) / 1e6;
  // And the atomic write alone over the plain one (its rename and the folder's fsync): what
  // bounds the ratio.
  state.counters["floor"] = ratio(bare_written, written);
}
BENCHMARK(BM_WholeSaveVsWriteSync)
    ->ArgName("characters")
    ->Arg(1'000)
    ->Arg(10'000)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond);

}  // namespace
