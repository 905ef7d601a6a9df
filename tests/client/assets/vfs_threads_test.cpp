// Prefetch workers, background unpacking and main-thread reads running together.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client/assets/vfs.h"
#include "tests/support/pack_writer.h"
#include "tests/support/temp_dir.h"

namespace ks2::client::assets::vfs {
namespace {

using test::PackWriter;
using test::ScopedEnv;
using test::TempDir;

// Packs and their expected contents are built once and shared by every test and parameter, so
// tests must only read them; each test makes its own PackFS and unpack directory.
class PackThreads : public ::testing::TestWithParam<int> {
 protected:
  static void SetUpTestSuite() {
    packs = new TempDir;
    contents = new std::vector<std::pair<std::string, std::string>>;
    PackWriter w;
    for (int i = 0; i < 32; ++i) {
      bool big = i % 4 == 0;
      std::string name = "npc/M" + std::to_string(i) + ".mda";
      // Every fourth member reaches UNPACK_MIN and the rest are meant to stay small. Members with
      // i % 7 == 3 are stored uncompressed, so member 24 is both large and stored: the case that
      // must not get an unpacked copy.
      std::string data = test::art_like_bytes(big ? UNPACK_MIN + 1000 * i : 2000 + 100 * i, 100 + i);
      w.add(name, data, i % 7 != 3);
      // Expected keys are lower case although the pack holds "npc/M0.mda", so lookups also cross
      // that difference in case.
      contents->emplace_back("npc/m" + std::to_string(i) + ".mda", data);
    }
    w.write(packs->path() / "Characters.pak");
  }
  static void TearDownTestSuite() {
    delete packs;
    delete contents;
    // The tests change this process-wide setting, so it is put back for later suites.
    testing::set_prefetch_threads(PREFETCH_THREADS());
  }
  std::vector<std::string> keys() const {
    std::vector<std::string> out;
    for (const auto& [k, v] : *contents) out.push_back(k);
    return out;
  }

  static TempDir* packs;
  static std::vector<std::pair<std::string, std::string>>* contents;
};
TempDir* PackThreads::packs = nullptr;
std::vector<std::pair<std::string, std::string>>* PackThreads::contents = nullptr;

TEST_P(PackThreads, PrefetchBesideMainThreadReads) {
  testing::set_prefetch_threads(GetParam());
  TempDir cache;
  ScopedEnv env("KS2_UNPACK_DIR", cache.path().string());
  auto fs = std::make_shared<PackFS>(packs->path());
  std::atomic<bool> done{false};
  std::jthread zone_loads([&] {
    for (int round = 0; round < 3; ++round) fs->prefetch(keys());
    done = true;
  });
  std::jthread preloader([&] {
    for (const auto& k : keys()) fs->unpack_ahead(k);
  });
  int mismatches = 0, reads = 0;
  // Runs until the prefetch rounds end, and for at least two full passes (64 reads) if they end
  // early.
  while (!done || reads < 2 * static_cast<int>(contents->size())) {
    for (const auto& [key, data] : *contents) {
      // With 32 keys a pass, parity stays fixed per key: even indexes, which include all the large
      // members, go through view() and odd ones through read().
      bool ok = (reads % 2 ? fs->read(key) : std::string(fs->view(key).chars())) == data;
      mismatches += ok ? 0 : 1;
      ++reads;
    }
  }
  zone_loads.join();
  preloader.join();
  EXPECT_EQ(mismatches, 0);
  // Whatever the last prefetch held is served once, correctly.
  for (const auto& [key, data] : *contents) EXPECT_EQ(fs->read(key), data) << key;
  for (const auto& [key, data] : *contents) {
    const auto& e = fs->files().at(key).entry;
    bool copied = e.method != zip::METHOD_STORED && e.size >= UNPACK_MIN;
    EXPECT_EQ(fs::exists(cache / unpacked_name(e)), copied) << key;
  }
}

TEST_P(PackThreads, ConcurrentWritersOfOneCopy) {
  TempDir cache;
  ScopedEnv env("KS2_UNPACK_DIR", cache.path().string());
  auto fs = std::make_shared<PackFS>(packs->path());
  // Member 4 is large and compressed, so view() has to unpack it to a file.
  const std::string& key = (*contents)[4].first;
  const std::string& data = (*contents)[4].second;
  // Ints, not bools: vector<bool> packs its bits, and threads writing neighbouring elements would
  // race.
  std::vector<int> good(static_cast<std::size_t>(GetParam()), 0);
  {
    // Leaving this block joins the threads before their results are read.
    std::vector<std::jthread> threads;
    for (int t = 0; t < GetParam(); ++t) {
      threads.emplace_back([&, t] {
        Buffer b = fs->view(key);
        good[static_cast<std::size_t>(t)] = b.mapped() && b.chars() == data;
      });
    }
  }
  for (int g : good) EXPECT_TRUE(g);
  for (const auto& e : fs::directory_iterator(cache.path())) {
    EXPECT_FALSE(e.path().string().ends_with(".tmp"));
  }
}

INSTANTIATE_TEST_SUITE_P(Workers, PackThreads, ::testing::Values(1, 2, 4, 8));

}  // namespace
}  // namespace ks2::client::assets::vfs
