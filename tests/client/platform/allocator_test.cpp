// The allocator's settings and the hand-back of freed pages: memory freed between blocks
// that stay is resident until the hand-back, and gone from the process's figure after it.
#include "client/platform/allocator.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace ks2::client::platform {
namespace {

// The process's resident memory in KiB (VmRSS), 0 when it cannot be read.
long resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string key;
  long value = 0;
  while (status >> key) {
    if (key == "VmRSS:") {
      status >> value;
      return value;
    }
    status.ignore(4096, '\n');
  }
  return 0;
}

// A sanitizer brings its own allocator: clang says so through __has_feature, GCC through
// its __SANITIZE_*__ macros.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define KS2_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define KS2_OWN_ALLOCATOR 1
#endif

TEST(Allocator, FreedPagesBetweenKeptBlocksGoBackOnlyWhenHandedBack) {
#if defined(KS2_OWN_ALLOCATOR) || !defined(__GLIBC__)
  GTEST_SKIP() << "this build's allocator is not the C library's";
#else
  if (resident_kib() == 0) GTEST_SKIP() << "no /proc/self/status";
  tune_allocator();
  release_freed_memory();
  // 48 MiB of blocks under the mapping threshold, each written, with a small block kept
  // after each one: what is freed lies in holes the heap's top cannot give back.
  constexpr std::size_t BLOCK = 256 << 10;
  constexpr int BLOCKS = 192;
  std::vector<void*> freed, kept;
  for (int i = 0; i < BLOCKS; ++i) {
    void* big = std::malloc(BLOCK);
    ASSERT_NE(big, nullptr);
    std::memset(big, 0x5a, BLOCK);
    freed.push_back(big);
    kept.push_back(std::malloc(64));
  }
  const long full = resident_kib();
  for (void* p : freed) std::free(p);
  const long after_free = resident_kib();
  release_freed_memory();
  const long after_release = resident_kib();
  for (void* p : kept) std::free(p);
  constexpr long MIB_KIB = 1024;
  EXPECT_GT(full - after_free, -MIB_KIB) << "freeing alone keeps the pages";
  EXPECT_LT(full - after_free, 16 * MIB_KIB) << "freeing alone keeps the pages";
  EXPECT_GT(after_free - after_release, 32 * MIB_KIB) << "the hand-back returns the holes";
#endif
}

}  // namespace
}  // namespace ks2::client::platform
