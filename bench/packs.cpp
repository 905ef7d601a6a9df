// Pack namespace costs: opening and indexing, LZMA reads against liblzma alone, views
// of big members cold and warm, and a zone's prefetch at 1 to 8 workers. Every archive
// is generated once into one scratch folder.
#include <benchmark/benchmark.h>
#include <lzma.h>

#include <chrono>
#include <map>
#include <memory>

#include "bench/paired.h"
#include "client/assets/vfs.h"
#include "client/assets/zip.h"
#include "core/log.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace {

namespace vfs = ks2::client::assets::vfs;
namespace zip = ks2::client::assets::zip;
namespace fs = std::filesystem;
using ks2::bench::Clock;
using ks2::test::PackWriter;

ks2::test::TempDir& scratch() {
  static ks2::test::TempDir dir = [] {
    ks2::core::log::set_level(spdlog::level::warn);  // no mount lines between results
    return ks2::test::TempDir();
  }();
  return dir;
}

// A folder holding one pack of `members` small stored members in 100 folders.
fs::path index_folder(int members) {
  static std::map<int, fs::path> made;
  if (auto it = made.find(members); it != made.end()) return it->second;
  fs::path dir = scratch() / ("index" + std::to_string(members));
  PackWriter w;
  for (int i = 0; i < members; ++i) {
    w.add("npc/D" + std::to_string(i % 100) + "/Member" + std::to_string(i) + ".mda", "x", false);
  }
  w.write(dir / "Characters.pak");
  return made[members] = dir;
}

void BM_OpenAndIndex(benchmark::State& state) {
  fs::path dir = index_folder(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    vfs::PackFS p(dir);
    benchmark::DoNotOptimize(p.files().size());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenAndIndex)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// A pack with one LZMA member of `size` art-like bytes.
struct LzmaPack {
  fs::path dir;
  std::string data;
  std::string compressed;  // the member's data as stored (ZIP LZMA header included)
};
const LzmaPack& lzma_pack(std::int64_t size) {
  static std::map<std::int64_t, LzmaPack> made;
  if (auto it = made.find(size); it != made.end()) return it->second;
  LzmaPack p;
  p.dir = scratch() / ("lzma" + std::to_string(size));
  p.data = ks2::test::art_like_bytes(static_cast<std::size_t>(size), 7);
  p.compressed = ks2::test::zip_lzma(p.data);
  PackWriter().add("npc/Big.mda", p.data).write(p.dir / "Characters.pak");
  return made[size] = std::move(p);
}

void BM_PackRead(benchmark::State& state) {
  const LzmaPack& p = lzma_pack(state.range(0));
  vfs::PackFS fs(p.dir);
  for (auto _ : state) benchmark::DoNotOptimize(fs.read("npc/big.mda"));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PackRead)->RangeMultiplier(2)->Range(256 << 10, 8 << 20)->Unit(benchmark::kMillisecond);

// liblzma decoding a member's stored bytes straight from memory into `out` (its size).
bool raw_lzma(const LzmaPack& p, std::string& out) {
  auto in = reinterpret_cast<const std::uint8_t*>(p.compressed.data());
  lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
  if (lzma_properties_decode(&filters[0], nullptr, in + 4, 5) != LZMA_OK) return false;
  auto* o = static_cast<lzma_options_lzma*>(filters[0].options);
  o->ext_flags = 0;  // the decoded options leave it unset
  o->ext_size_low = static_cast<std::uint32_t>(out.size());
  o->ext_size_high = 0;
  lzma_stream s = LZMA_STREAM_INIT;
  bool ok = lzma_raw_decoder(&s, filters) == LZMA_OK;
  if (ok) {
    s.next_in = in + 9;
    s.avail_in = p.compressed.size() - 9;
    s.next_out = reinterpret_cast<std::uint8_t*>(out.data());
    s.avail_out = out.size();
    ok = lzma_code(&s, LZMA_FINISH) == LZMA_STREAM_END;
  }
  lzma_end(&s);
  free(o);
  return ok;
}

// liblzma decoding the same bytes straight from memory into a preallocated buffer.
void BM_RawLzma(benchmark::State& state) {
  const LzmaPack& p = lzma_pack(state.range(0));
  std::string out(p.data.size(), '\0');
  for (auto _ : state) {
    if (!raw_lzma(p, out)) state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawLzma)->RangeMultiplier(2)->Range(256 << 10, 8 << 20)->Unit(benchmark::kMillisecond);

// A pack member read next to liblzma decoding the same bytes from memory, both inside each
// iteration, taking turns going first (the second of the two finds the 8 MiB output's
// memory warm). "ratio" is liblzma's time over the read's (higher is better).
void BM_PackReadVsRawLzma(benchmark::State& state) {
  const LzmaPack& p = lzma_pack(state.range(0));
  vfs::PackFS fs(p.dir);
  std::string out(p.data.size(), '\0');
  Clock::duration read{}, raw{};
  int turn = 0;
  for (auto _ : state) {
    ks2::bench::timed_in_turn(
        turn++, [&] { benchmark::DoNotOptimize(fs.read("npc/big.mda")); },
        [&] {
          if (!raw_lzma(p, out)) state.SkipWithError("decode failed");
          benchmark::DoNotOptimize(out.data());
        },
        read, raw);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
  state.counters["ratio"] =
      static_cast<double>(raw.count()) / static_cast<double>(std::max<Clock::rep>(1, read.count()));
}
BENCHMARK(BM_PackReadVsRawLzma)->Arg(256 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// A view with no copy in place: read, store and map.
void BM_ViewCold(benchmark::State& state) {
  const LzmaPack& p = lzma_pack(state.range(0));
  fs::path cache = scratch() / "cold";
  ks2::test::ScopedEnv env("KS2_UNPACK_DIR", cache.string());
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    auto fs = std::make_unique<vfs::PackFS>(p.dir);
    state.ResumeTiming();
    benchmark::DoNotOptimize(fs->view("npc/big.mda").data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ViewCold)->Arg(256 << 10)->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

// A view of a copy in place: a map (its CRC checked once per run).
void BM_ViewWarm(benchmark::State& state) {
  const LzmaPack& p = lzma_pack(state.range(0));
  fs::path cache = scratch() / "warm";
  ks2::test::ScopedEnv env("KS2_UNPACK_DIR", cache.string());
  vfs::PackFS fs(p.dir);
  fs.view("npc/big.mda");
  for (auto _ : state) benchmark::DoNotOptimize(fs.view("npc/big.mda").data());
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ViewWarm)->Arg(256 << 10)->Arg(2 << 20)->Arg(8 << 20)->Unit(benchmark::kMicrosecond);

// One zone's worth: a map, eight big NPC sheets and 40 small ones.
const fs::path& zone_pack() {
  static fs::path dir = [] {
    fs::path d = scratch() / "zone";
    PackWriter w;
    w.add("map/Zone1.map", ks2::test::art_like_bytes(1 << 20, 1));
    for (int i = 0; i < 8; ++i)
      w.add("npc/Big" + std::to_string(i) + ".mda", ks2::test::art_like_bytes(400000, 10 + i));
    for (int i = 0; i < 40; ++i)
      w.add("npc/S" + std::to_string(i) + ".mda", ks2::test::art_like_bytes(30000, 50 + i));
    w.write(d / "Characters.pak");
    return d;
  }();
  return dir;
}

void BM_Prefetch(benchmark::State& state) {
  vfs::testing::set_prefetch_threads(static_cast<int>(state.range(0)));
  fs::path cache = scratch() / "prefetch";
  ks2::test::ScopedEnv env("KS2_UNPACK_DIR", cache.string());
  vfs::PackFS fs(zone_pack());
  std::vector<std::string> keys;
  for (const auto& [key, m] : fs.files()) keys.push_back(key);
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(cache);
    state.ResumeTiming();
    fs.prefetch(keys);
  }
}
BENCHMARK(BM_Prefetch)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
